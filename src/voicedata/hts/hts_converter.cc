/*
 * Turns a parsed HTS voice into an engine voice file, a parameter file and a copy of the licence.
 * ConvertHtsVoice drives the work: it checks the streams and options, has Converter rewrite the
 * trees as text, reads that text back through the engine's tree reader, copies the PDFs into Pools
 * and saves everything through ConvertedVoice. Output begins once the conversion is complete; the
 * voice goes first, then the parameters, then the licence, so a late failure leaves the earlier
 * files in place. Errors travel as a false return with the text in one string owned by the caller.
 */
#include "voicedata/hts/hts_converter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/program_files.h"
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/core/pdf.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_io.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace voicedata {
namespace hts {

// The voice name is also passed to ParameterFileText, so a rename here reaches both the file on
// disk and the parameter text made for it.
const char kVoiceFileName[] = "en_us_slt_hmm.voice";
const char kParameterFileName[] = "en_us_slt_hmm.params";
const char kLicenceFileName[] = "COPYRIGHT.festvox-us-slt-hts";

namespace {

namespace hmm = zovoru::kelvo::hmm;
using zovoru::tts::FileResource;

// One converted tree set in the engine's text form.
struct TreeSetText {
  // Selects the registry entry the set is added under once its text has been read back.
  hmm::ModelType type;
  std::string text;
};

// Writes a node and its subtree, parents before children, as the engine's
// reader creates nodes from the lines that name them.
void WriteSubtree(const HtsTree& tree, int index, std::ostringstream* out) {
  // The search is linear, so writing a whole tree takes time quadratic in its node count. If two
  // nodes had the same index, the later one would be taken.
  const HtsTreeNode* node = nullptr;
  for (const HtsTreeNode& n : tree.nodes) {
    if (n.index == index) node = &n;
  }
  // An index that no node carries adds nothing here, although the parent's line, already written,
  // still names it.
  if (node == nullptr) return;
  // Node numbers stay bare and leaf names get quotes, which is how the text tells them apart: -1
  // stays -1, while mgc_s2_1 becomes "mgc_s2_1".
  auto child_text = [](const std::string& child) {
    int unused = 0;
    return IsNodeIndex(child, &unused) ? child : "\"" + child + "\"";
  };
  // The buffer holds just the padded number, so 64 bytes suffice for any int. The question name
  // has no length limit and goes straight to the stream.
  char line[64];
  std::snprintf(line, sizeof(line), "%6d ", node->index);
  *out << line << node->question << " " << child_text(node->no_child) << " "
       << child_text(node->yes_child) << "\n";
  // The no branch is written in full before the yes branch. The recursion goes as deep as the tree
  // and relies on child links that never lead back to an ancestor.
  for (const std::string* child : {&node->no_child, &node->yes_child}) {
    int child_index = 0;
    if (IsNodeIndex(*child, &child_index)) {
      WriteSubtree(tree, child_index, out);
    }
  }
}

// Walks the GV tree answering every question no; the leaf's PDF number.
int GvLeafForLongUtterances(const HtsTreeSet& trees, std::string* leaf) {
  // Without a tree the first PDF is taken and `leaf` is left as the caller set it; the report then
  // gives the number without a leaf name.
  if (trees.trees.empty()) return 1;
  const HtsTree& tree = trees.trees[0];
  // A tree without nodes is one leaf, so there is no question to answer.
  if (tree.nodes.empty()) {
    *leaf = tree.single_leaf;
    return LeafPdfNumber(tree.single_leaf);
  }
  int index = 0;
  // A path that visits no node twice ends within this many steps. The bound therefore stops a walk
  // whose links form a loop, and the -1 after it is refused by the caller's range check.
  for (size_t steps = 0; steps <= tree.nodes.size(); ++steps) {
    const HtsTreeNode* node = nullptr;
    for (const HtsTreeNode& n : tree.nodes) {
      if (n.index == index) node = &n;
    }
    if (node == nullptr) return -1;
    // When the child is a node, the call has also put its number into `index`, which moves the
    // walk down for the next round.
    if (!IsNodeIndex(node->no_child, &index)) {
      *leaf = node->no_child;
      return LeafPdfNumber(node->no_child);
    }
  }
  return -1;
}

// Collects the converted tree sets and carries the report and error pointers that the steps share.
// It keeps references to the voice and word classes, so both must outlive it.
class Converter {
 public:
  Converter(const HtsVoiceData& voice, const WordClasses& word_classes,
            ConversionReport* report, std::string* error)
      : voice_(voice),
        word_classes_(word_classes),
        report_(report),
        error_(error) {}

  // Checks and rewrites one set of trees and appends its text to tree_sets_; on failure nothing is
  // appended. `what` starts each error message, and `pdf_counts` must hold at least one entry.
  bool ConvertTrees(const HtsTreeSet& trees, const std::string& what,
                    const std::vector<int>& pdf_counts, hmm::ModelType type);
  // Returns false so that a caller can record the message and leave in one statement.
  bool Fail(const std::string& message) {
    *error_ = message;
    return false;
  }

  const HtsVoiceData& voice_;
  const WordClasses& word_classes_;
  ConversionReport* report_;
  std::string* error_;
  // Filled in call order: durations, mel-cepstra, log F0.
  std::vector<TreeSetText> tree_sets_;
};

bool Converter::ConvertTrees(const HtsTreeSet& trees, const std::string& what,
                             const std::vector<int>& pdf_counts,
                             hmm::ModelType type) {
  // The questions the trees ask, rewritten once each, in the order the set
  // defines them.
  std::map<std::string, int> uses;
  // Counted before any output because the questions are written ahead of the trees, and these
  // counts decide which questions are written at all.
  for (const HtsTree& tree : trees.trees) {
    for (const HtsTreeNode& node : tree.nodes) ++uses[node.question];
  }
  std::ostringstream out;
  for (const HtsQuestion& question : trees.questions) {
    auto used = uses.find(question.name);
    // A question no tree asks is dropped before it is rewritten, so one that cannot be mapped does
    // no harm unless a node uses it.
    if (used == uses.end()) continue;
    RewrittenQuestion rewritten;
    std::string message;
    if (!RewriteQuestion(question, word_classes_, &rewritten, &message)) {
      return Fail(what + ": " + message);
    }
    // A question asked by three nodes adds 1 here and 3 to the node count. The call runs once per
    // tree set, so a question asked in two sets is counted twice.
    ++report_->questions;
    report_->nodes += used->second;
    // A question that needs two approximations adds its nodes under both keys, so the uses over
    // all keys can add up to more than the node count.
    for (const std::string& key : rewritten.approximations) {
      report_->approximation_uses[key] += used->second;
      report_->approximation_questions[key][question.name] += used->second;
    }
    // The name must equal the one WriteSubtree prints for the nodes, which comes from the tree
    // itself; otherwise a node would ask a question the text does not define.
    out << "QS " << rewritten.name << " { ";
    for (size_t i = 0; i < rewritten.patterns.size(); ++i) {
      out << (i == 0 ? "" : ",") << "\"" << rewritten.patterns[i] << "\"";
    }
    out << " }\n";
  }
  out << "\n";
  for (size_t t = 0; t < trees.trees.size(); ++t) {
    const HtsTree& tree = trees.trees[t];
    // Trees past the end of the list share its last count. Durations pass a single count that
    // serves whatever trees they have; a stream with counts 2 and 1 gives 2 to its first tree and
    // 1 to its second.
    const int count = pdf_counts[std::min(t, pdf_counts.size() - 1)];
    // Every leaf must name a PDF of its state.
    std::vector<std::string> leaves;
    if (tree.nodes.empty()) leaves.push_back(tree.single_leaf);
    for (const HtsTreeNode& node : tree.nodes) {
      for (const std::string* child : {&node.no_child, &node.yes_child}) {
        int unused = 0;
        if (!IsNodeIndex(*child, &unused)) leaves.push_back(*child);
      }
    }
    for (const std::string& leaf : leaves) {
      const int number = LeafPdfNumber(leaf);
      // Leaf numbers start at 1. With one PDF in the state, a leaf numbered 2 is refused here,
      // before its number could lead past the end of the pool.
      if (number < 1 || number > count) {
        return Fail(what + ": tree " + std::to_string(t + 1) +
                    " names leaf \"" + leaf + "\" but that state has " +
                    std::to_string(count) + " PDFs");
      }
    }
    out << "{*}[" << tree.state << "]\n";
    // A lone leaf follows its header directly, without the braces that enclose a node list.
    if (tree.nodes.empty()) {
      out << " \"" << tree.single_leaf << "\"\n\n";
      continue;
    }
    out << "{\n";
    // Index 0 is the root, the same start as in the walk of the GV tree.
    WriteSubtree(tree, 0, &out);
    out << "}\n\n";
  }
  tree_sets_.push_back({type, out.str()});
  return true;
}

// The PDF pools between the MODELS tags, in the engine's standard pools:
// the number of states, then the duration, mel-cepstral and log-F0 records.
class Pools : public hmm::PdfPoolsInterface {
 public:
  // Loading is refused: these pools are filled by Build and then just saved.
  bool Load(FileResource*, bool, bool, bool) override { return false; }
  // The order of the writes is the order of the records in the file, and the chain stops at the
  // first one that fails.
  bool Save(FileResource* file) const override {
    return file->Write(&num_states_, sizeof(num_states_), 1) == 1 &&
           duration_.Save(file, num_states_, true) &&
           mcp_.Save(file, num_states_, false) && lf0_.Save(file, num_states_);
  }

  // Copies the HTS PDFs: durations as one-dimensional PDFs per state, the
  // mel-cepstra as they are, log F0 with its voicing decided at a voiced
  // weight above 0.5 (as the HTS engine decides it).
  void Build(const HtsVoiceData& voice, const HtsStream& mcp,
             const HtsStream& lf0) {
    // Must be set before the loops below, which size the pools by it and use it to find the second
    // half of each duration PDF.
    num_states_ = voice.num_states;
    duration_.set_dimension(1);
    duration_.mutable_states()->assign(num_states_, {});
    // One HTS duration PDF covers all states, means first and variances after them. With 5 states,
    // state 2 takes values 2 and 7. Adding the PDFs in their original order keeps leaf n at
    // position n - 1 in every state.
    for (const HtsPdf& pdf : voice.duration_pdfs) {
      for (int s = 0; s < num_states_; ++s) {
        (*duration_.mutable_states())[s].push_back(
            hmm::Pdf{{pdf[s], pdf[num_states_ + s]}});
      }
    }
    // Each window adds a full set of coefficients: 45 coefficients under 3 windows make 135
    // dimensions.
    const int mcp_dim = mcp.vector_length * mcp.num_windows;
    mcp_.set_dimension(mcp_dim);
    mcp_.mutable_states()->assign(num_states_, {});
    for (int s = 0; s < num_states_; ++s) {
      for (const HtsPdf& pdf : mcp.pdfs[s]) {
        hmm::Pdf pairs(mcp_dim);
        // Means fill the first half and variances the second, so with 6 dimensions the last pair
        // is made of values 5 and 11.
        for (int d = 0; d < mcp_dim; ++d) pairs[d] = {pdf[d], pdf[mcp_dim + d]};
        (*mcp_.mutable_states())[s].push_back(pairs);
      }
    }
    const int lf0_dim = lf0.vector_length * lf0.num_windows;
    lf0_.set_dimension(lf0_dim);
    lf0_.mutable_states()->assign(num_states_, {});
    for (int s = 0; s < num_states_; ++s) {
      // The layout is that of the mel-cepstra with the voiced weight as one more value at the end:
      // 3 dimensions take values 0 to 2 for means, 3 to 5 for variances and 6 for the weight.
      for (const HtsPdf& pdf : lf0.pdfs[s]) {
        hmm::F0Pdf f0;
        f0.pairs.resize(lf0_dim);
        for (int d = 0; d < lf0_dim; ++d) {
          f0.pairs[d] = {pdf[d], pdf[lf0_dim + d]};
        }
        // The comparison is strict, so a weight of exactly 0.5 counts as unvoiced.
        f0.voiced = pdf.back() > 0.5f;
        // The original weight is not kept: 0.7 becomes 1 and 0.3 becomes 0.
        f0.voiced_weight = f0.voiced ? 1.0f : 0.0f;
        (*lf0_.mutable_states())[s].push_back(f0);
      }
    }
  }

  // Save writes this field byte for byte, so its width is part of the file layout.
  int32_t num_states_ = 0;
  hmm::StandardPdfPool duration_;
  hmm::StandardPdfPool mcp_;
  hmm::StandardF0PdfPool lf0_;
};

// The standard voice kind as the converter writes it.
class ConvertedVoice : public hmm::HmmVoice {
 public:
  // Trees and pools are held by reference and must stay alive until Save has run.
  ConvertedVoice(const hmm::RegularDecisionTreeRegistry& trees,
                 const Pools& pools, int cepstral_order)
      : trees_(trees), pools_(pools), cepstral_order_(cepstral_order) {}
  using hmm::HmmVoice::Load;
  bool Load(FileResource*, const zovoru::kelvo::TreeMap*) override {
    return false;
  }
  bool Save(FileResource* file) override {
    return SaveVoice(file, trees_, pools_);
  }
  bool Compress(const hmm::HmmVoice&) override { return false; }
  int GetCepstralOrder() const override { return cepstral_order_; }

 private:
  const hmm::RegularDecisionTreeRegistry& trees_;
  const Pools& pools_;
  int cepstral_order_;
};

// The value of "NAME=value" in an HTS stream option, or `fallback`.
float OptionValue(const std::string& option, const std::string& name,
                  float fallback) {
  // Pieces are split at commas and names compared exactly, without trimming: "ALPHA=0.42,GAMMA=0"
  // gives 0.42 for ALPHA, whereas a space before a name would hide it.
  std::istringstream in(option);
  std::string piece;
  while (std::getline(in, piece, ',')) {
    const size_t equals = piece.find('=');
    if (equals == std::string::npos || piece.substr(0, equals) != name) {
      continue;
    }
    char* end = nullptr;
    const std::string text = piece.substr(equals + 1);
    const float value = std::strtof(text.c_str(), &end);
    // A value that does not start with a number is passed over and the search goes on. Text after
    // the number is ignored.
    if (end != text.c_str()) return value;
  }
  return fallback;
}

// The source is read completely before the target is written, so an unreadable licence creates no
// target file. The hint about the package is added just to read errors.
bool CopyFile(const std::string& from, const std::string& to,
              std::string* error) {
  std::string text;
  if (!base::ReadWholeFile(from, &text, error)) {
    *error += " (the licence file: is the package installed?)";
    return false;
  }
  return base::WriteWholeFile(to, text, error);
}

}  // namespace

std::string ConversionReport::ToString() const {
  std::ostringstream out;
  out << questions << " questions rewritten, asked by " << nodes
      << " tree nodes.\n";
  for (const auto& entry : gv_choice) {
    out << "Global variance of " << entry.first << ": PDF " << entry.second
        << ".\n";
  }
  for (const std::string& note : notes) out << note << "\n";
  // Every kind of approximation the rewriting knows, used or not, from the
  // table the rewriting itself takes them from.
  out << "Features mapped to the closest engine feature:\n";
  // Going by the table rather than by the counters makes unused kinds appear too, with 0 nodes and
  // "none" for questions.
  for (const auto& kind : ApproximationNotes()) {
    const auto uses = approximation_uses.find(kind.first);
    out << "- " << kind.first << ", used by "
        << (uses == approximation_uses.end() ? 0 : uses->second)
        << " tree nodes: " << kind.second << "\n  questions:";
    // ConvertTrees fills both maps together, so a kind is either present in both or missing from
    // both.
    const auto questions = approximation_questions.find(kind.first);
    if (questions == approximation_questions.end()) {
      out << " none";
    } else {
      // The questions come out sorted by name, each with its node count, as in "R-Word_GPOS==det
      // (1)".
      for (const auto& question : questions->second) {
        out << " " << question.first << " (" << question.second << ")";
      }
    }
    out << "\n";
  }
  return out.str();
}

// The report is cleared at the start and may be partly filled when false is returned. The checks
// run first because later steps rely on them, such as Pools::Build on the two streams and their
// layout.
bool ConvertHtsVoice(const HtsVoiceData& voice, const WordClasses& word_classes,
                     const std::string& directory,
                     const std::string& licence_path, ConversionReport* report,
                     std::string* error) {
  *report = ConversionReport();
  Converter converter(voice, word_classes, report, error);
  const HtsStream* mcp = voice.FindStream("MCP");
  const HtsStream* lf0 = voice.FindStream("LF0");
  // A third stream is refused rather than dropped, as nothing below would carry it over.
  if (mcp == nullptr || lf0 == nullptr || voice.streams.size() != 2) {
    return converter.Fail(
        "the HTS voice must have exactly the streams MCP and LF0");
  }
  // Pools::Build takes the last value of each log-F0 PDF as its voiced weight, which just a
  // multi-space stream has.
  if (mcp->is_msd || !lf0->is_msd || lf0->vector_length != 1) {
    return converter.Fail(
        "expected a plain MCP stream and a one-dimensional multi-space LF0 "
        "stream");
  }
  // The frame period counts samples: 80 at 16000 Hz is 5 ms.
  if (voice.sampling_frequency > 48000 || voice.frame_period > 2000) {
    return converter.Fail(
        "sampling rate " + std::to_string(voice.sampling_frequency) +
        " or frame period " + std::to_string(voice.frame_period) +
        " is outside what the engine's voice file accepts");
  }
  // A voice that states no format is accepted; a stated one must match exactly.
  if (!voice.fullcontext_format.empty() &&
      voice.fullcontext_format != "HTS_TTS_ENG") {
    return converter.Fail("unsupported FULLCONTEXT_FORMAT \"" +
                          voice.fullcontext_format +
                          "\" (the questions are rewritten from HTS_TTS_ENG)");
  }
  const float alpha = OptionValue(mcp->option, "ALPHA", 0.42f);
  const float gamma = OptionValue(mcp->option, "GAMMA", 0.0f);
  // Written as a negated range so that NaN, which strtof can return, is refused as well.
  if (!(alpha >= 0.0f && alpha <= 1.0f)) {
    return converter.Fail("MCP option ALPHA is outside 0 to 1");
  }
  if (gamma != 0.0f) {
    return converter.Fail(
        "MCP option GAMMA is not 0: generalized cepstra are not converted");
  }
  if (mcp->option.find("LN_GAIN=1") != std::string::npos) {
    report->notes.push_back("MCP option LN_GAIN=1 is not kept.");
  }
  if (voice.header.count("GV_OFF_CONTEXT") != 0) {
    report->notes.push_back(
        "GV_OFF_CONTEXT (" + voice.header.at("GV_OFF_CONTEXT") +
        ") is not kept: the engine takes the mel-cepstral global-variance "
        "statistics over every frame, pauses included, and blends the "
        "refined mel-cepstrum into the voiced frames only.");
  }

  // One count serves all duration trees, because each duration PDF spans all states.
  std::vector<int> counts(1, static_cast<int>(voice.duration_pdfs.size()));
  if (!converter.ConvertTrees(voice.duration_trees, "DURATION_TREE", counts,
                              hmm::MODEL_TYPE_DUR)) {
    return false;
  }
  for (const HtsStream* stream : {mcp, lf0}) {
    // One count per state, in state order, to match the stream's trees one by one.
    counts.clear();
    for (const HtsPdfList& list : stream->pdfs) {
      counts.push_back(static_cast<int>(list.size()));
    }
    if (!converter.ConvertTrees(
            stream->trees, "STREAM_TREE[" + stream->name + "]", counts,
            stream == mcp ? hmm::MODEL_TYPE_MCP : hmm::MODEL_TYPE_LF0)) {
      return false;
    }
  }

  // The trees go through the engine's own reader, which checks them as a
  // voice load will, and its registry writes them.
  hmm::RegularDecisionTreeRegistry trees;
  for (const TreeSetText& set : converter.tree_sets_) {
    zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> text(
        set.text.data(), static_cast<int64>(set.text.size()));
    // The set belongs to this loop until AddTreeSet takes it, hence the delete when reading fails.
    auto* tree_set = new hmm::RegularDecisionTreeSet;
    if (!hmm::LoadRegularDecisionTreeSet(&text, "", tree_set)) {
      delete tree_set;
      return converter.Fail(std::string("the converted ") +
                            hmm::ModelTypeName(set.type) +
                            " trees do not read back");
    }
    trees.AddTreeSet(set.type, tree_set);
  }
  // Runs after all three sets have been added, since the table covers the questions of the whole
  // registry.
  if (!trees.BuildQueryData()) {
    return converter.Fail("the question table of the trees cannot be built");
  }
  Pools pools;
  pools.Build(voice, *mcp, *lf0);
  // The order is one less than the vector length, because the vector also holds coefficient 0: 45
  // values give order 44. Trees and pools are declared earlier and so outlive this object.
  ConvertedVoice engine_voice(trees, pools, mcp->vector_length - 1);
  engine_voice.set_voice_type(0);
  engine_voice.set_sample_rate(voice.sampling_frequency);
  engine_voice.set_frame_period(voice.frame_period);
  engine_voice.set_frequency_warping(alpha);
  engine_voice.set_gamma_stage(0);
  engine_voice.BuildStreamList();
  // With global variance in just one stream neither model is set: the loop below then adds the
  // windows alone, and a note goes into the report.
  const bool use_gv = mcp->use_gv && lf0->use_gv;
  for (const HtsStream* stream : {mcp, lf0}) {
    const hmm::ModelType type =
        stream == mcp ? hmm::MODEL_TYPE_MCP : hmm::MODEL_TYPE_LF0;
    std::string text;
    for (const std::string& window : stream->windows) text += window + "\n";
    hmm::DynamicWindow* window = hmm::NewDynamicWindow(text);
    if (window == nullptr) {
      return converter.Fail("STREAM_WIN[" + stream->name +
                            "]: the windows do not read as coefficient lines");
    }
    engine_voice.SetWindow(type, window);
    if (!use_gv) continue;
    std::string leaf;
    const int number = GvLeafForLongUtterances(stream->gv_trees, &leaf);
    // The test also catches the -1 of a failed walk. Past it, number - 1 is a valid index into
    // gv_pdfs.
    if (number < 1 || number > static_cast<int>(stream->gv_pdfs.size())) {
      return converter.Fail("GV_TREE[" + stream->name + "] leads to leaf \"" +
                            leaf + "\", which names no PDF of GV_PDF[" +
                            stream->name + "]");
    }
    // Reads like "2 (gv_lf0_2) of 2".
    report->gv_choice[stream->name] =
        std::to_string(number) + (leaf.empty() ? "" : " (" + leaf + ")") +
        " of " + std::to_string(stream->gv_pdfs.size());
    const HtsPdf& pdf = stream->gv_pdfs[number - 1];
    auto* model = new hmm::GvModel;
    model->Allocate(stream->vector_length);
    for (int d = 0; d < stream->vector_length; ++d) {
      model->mutable_mean()[d] = pdf[d];
      // The parameter generation reads the stored variance as a precision.
      model->mutable_variance()[d] = 1.0 / pdf[stream->vector_length + d];
    }
    engine_voice.SetGvModel(type, model);
  }
  if (mcp->use_gv != lf0->use_gv) {
    report->notes.push_back(
        "Only one stream has global variance; the engine needs both or none, "
        "so none is kept.");
  }

  const std::string voice_path = directory + "/" + kVoiceFileName;
  // Saved into a file in memory, then written whole to the voice's path
  // (a write that fails leaves no cut file).
  bool saved = true;
  std::string written_error;
  if (!base::WriteThroughMemoryFile(
          voice_path,
          [&engine_voice, &saved](const std::string& memory_path,
                                  std::string*) {
            std::unique_ptr<zovoru::tts::SimpleFileResource> file(
                zovoru::tts::SimpleFileResource::Create(memory_path, 1));
            // Flushing counts towards success, as bytes still buffered would be missing when the
            // memory file is copied to its path.
            saved = file != nullptr && engine_voice.Save(file.get()) &&
                    file->Flush();
            return saved;
          },
          &written_error)) {
    // `saved` tells the two failures apart: it turns false just when the engine's save fails,
    // which brings no text of its own. Otherwise the message comes from the memory file or the
    // final write.
    return converter.Fail(saved ? written_error
                                : base::PrintableText(voice_path) +
                                      ": writing the voice failed");
  }
  const std::string params_path = directory + "/" + kParameterFileName;
  // Takes the same use_gv that decided about the models, so the parameters agree with what the
  // voice file holds.
  if (!base::WriteWholeFile(
          params_path, ParameterFileText(kVoiceFileName, use_gv, word_classes),
          error)) {
    return false;
  }
  if (!licence_path.empty() &&
      !CopyFile(licence_path, directory + "/" + kLicenceFileName, error)) {
    return false;
  }
  return true;
}

}  // namespace hts
}  // namespace voicedata
