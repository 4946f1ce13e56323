// Reader of HTS voice files (".htsvoice", format version 1.0): a text header
// in sections ([GLOBAL], [STREAM], [POSITION]) of KEY:VALUE lines, then a
// [DATA] line followed by the data block. The [POSITION] entries give
// inclusive byte ranges "first-last" inside the data block:
//
//   - PDF sections (binary, little-endian): one 32-bit count of PDFs per
//     tree, then, tree by tree, every PDF as 32-bit floats: the means of all
//     dimensions, the variances of all dimensions and, for a multi-space
//     stream, one voiced-space weight;
//   - window sections (text): one window each, "count c1 c2 ...";
//   - tree sections (text): question lines "QS name { patterns }" and tree
//     blocks "{*}[state]" with node lines "index question no-child yes-child"
//     (or a lone leaf name).
//
// Every count, offset and range is checked against the bytes present; a
// damaged or truncated file yields an error text naming the file and the
// part that is wrong, never a crash.
#ifndef VOICEDATA_HTS_HTS_VOICE_FILE_H_
#define VOICEDATA_HTS_HTS_VOICE_FILE_H_

#include <map>
#include <string>
#include <vector>

namespace voicedata {
namespace hts {

// One PDF: means, then variances, then (multi-space only) the voiced weight.
typedef std::vector<float> HtsPdf;
// The PDFs of one tree (one state), in file order (leaf number n is
// element n - 1).
typedef std::vector<HtsPdf> HtsPdfList;

struct HtsQuestion {
  std::string name;
  std::vector<std::string> patterns;
};

// A node line of a tree: children are either node indexes (written as
// integers, 0 for the root, negative for the others) or leaf names.
struct HtsTreeNode {
  int index = 0;
  std::string question;
  std::string no_child;
  std::string yes_child;
};

struct HtsTree {
  int state = 0;                   // the number between the brackets
  std::vector<HtsTreeNode> nodes;  // empty for a tree that is a single leaf
  std::string single_leaf;         // the leaf of a single-leaf tree
};

struct HtsTreeSet {
  std::vector<HtsQuestion> questions;
  std::vector<HtsTree> trees;
  // The question of `name`, or null.
  const HtsQuestion* FindQuestion(const std::string& name) const;
};

struct HtsStream {
  std::string name;  // as in STREAM_TYPE, e.g. "MCP", "LF0"
  int vector_length = 0;
  bool is_msd = false;
  int num_windows = 0;
  bool use_gv = false;
  std::string option;
  std::vector<std::string> windows;  // the text of each window
  std::vector<HtsPdfList> pdfs;      // one list per state
  HtsTreeSet trees;
  std::vector<HtsPdf> gv_pdfs;  // empty without GV
  HtsTreeSet gv_trees;          // no trees when the file has no GV tree
};

struct HtsVoiceData {
  std::map<std::string, std::string> header;  // every KEY:VALUE line
  int sampling_frequency = 0;
  int frame_period = 0;
  int num_states = 0;
  std::string fullcontext_format;
  std::vector<HtsPdf> duration_pdfs;  // each num_states means and variances
  HtsTreeSet duration_trees;
  std::vector<HtsStream> streams;  // in STREAM_TYPE order
  // The stream of `name`, or null.
  const HtsStream* FindStream(const std::string& name) const;
};

// Parses the bytes of an HTS voice file; `source` names the file in errors.
bool ParseHtsVoice(const std::string& bytes, const std::string& source,
                   HtsVoiceData* voice, std::string* error);

// Reads and parses the file at `path`.
bool ReadHtsVoiceFile(const std::string& path, HtsVoiceData* voice,
                      std::string* error);

// Parses the text of a tree section; `what` names it in errors.
bool ParseHtsTrees(const std::string& text, const std::string& what,
                   HtsTreeSet* trees, std::string* error);

// The PDF number of a leaf name: the decimal number after its last '_';
// -1 when there is none.
int LeafPdfNumber(const std::string& leaf);

// Whether a node child is a node index (an integer) rather than a leaf.
bool IsNodeIndex(const std::string& child, int* index);

}  // namespace hts
}  // namespace voicedata

#endif  // VOICEDATA_HTS_HTS_VOICE_FILE_H_
