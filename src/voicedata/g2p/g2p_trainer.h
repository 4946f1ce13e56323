// Training of the grapheme-to-phoneme model from a lexicon: the words of
// the lexicon (spellings lower-cased, phonemes without stress) are split
// into a training set and a fixed held-out set of about one word in twenty
// (chosen by a hash of the lower-cased spelling), the training words are
// aligned, the joint n-gram model is trained on the alignments and spelt
// out as a transducer.
#ifndef VOICEDATA_G2P_G2P_TRAINER_H_
#define VOICEDATA_G2P_G2P_TRAINER_H_

#include <fst/fstlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "voicedata/g2p/aligner.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace voicedata {

// The graphemes of a spelling: its UTF-8 characters, ASCII capitals
// lower-cased.
std::vector<std::string> SpellingGraphemes(const std::string& spelling);

// Whether a spelling belongs to the held-out set: the 32-bit FNV-1a hash of
// the lower-cased spelling is divisible by `modulus`.
bool IsHeldOut(const std::string& spelling, int modulus);

struct G2pData {
  std::vector<G2pExample> train;
  // Held-out lower-cased spelling to every pronunciation it has.
  std::map<std::string, std::vector<std::vector<std::string>>> test;
};

// Collects the words of a lexicon ("sil" and entries without spelling
// left out); every pronunciation of a spelling is one example.
G2pData CollectG2pData(const zovoru::tts::FlexibleLexicon& lexicon,
                       int holdout_modulus);

struct G2pTrainerOptions {
  int order = 7;
  // Count cut-off of JointNgramModel::Prune (1: none) and the shortest
  // n-grams it applies to.
  int min_count = 1;
  int prune_from_order = 3;
  AlignerOptions aligner;
};

// Aligns, trains and compiles; `progress` receives one line per step.
bool TrainG2pModel(const std::vector<G2pExample>& train,
                   const G2pTrainerOptions& options, fst::StdVectorFst* model,
                   std::string* error,
                   const std::function<void(const std::string&)>& progress);

// Bytes read once from the file `path`, presented to the engine's loaders
// as that file (its records name it); the bytes must outlive the object.
class NamedMemoryFile : public zovoru::tts::MemoryFileResourceImpl<
                            zovoru::tts::SimpleFileResource> {
 public:
  NamedMemoryFile(const std::string& bytes, const std::string& path)
      : MemoryFileResourceImpl(bytes.data(), static_cast<int64>(bytes.size())) {
    set_path(path);
  }
};

// The largest text lexicon that the engine's text parser reads (2 GiB less
// a byte): the programs refuse a larger one before they read it.
constexpr long long kMaxTextLexiconBytes = 2147483647;

// Loads the text lexicon at `path` into `lexicon`, opening it once so that
// the bytes loaded are those of the file checked, and refusing a folder, a
// file that cannot be read and one larger than kMaxTextLexiconBytes before
// anything is read; false with one line naming the file in `error` else.
bool LoadTextLexiconFile(const std::string& path,
                         zovoru::tts::FlexibleLexicon* lexicon,
                         std::string* error);

// Writes the model as a const FST with its symbol tables, whole (a write
// that fails leaves no cut file).
bool WriteG2pModel(const fst::StdVectorFst& model, const std::string& path,
                   std::string* error);

}  // namespace voicedata

#endif  // VOICEDATA_G2P_G2P_TRAINER_H_
