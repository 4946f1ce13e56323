#include "voicedata/hts/hts_converter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace voicedata {
namespace hts {

const char kVoiceFileName[] = "en_us_slt_hmm.voice";
const char kParameterFileName[] = "en_us_slt_hmm.params";
const char kLicenceFileName[] = "COPYRIGHT.festvox-us-slt-hts";

namespace {

namespace hmm = zovoru::kelvo::hmm;
using zovoru::tts::FileResource;

// One converted tree set in the engine's text form.
struct TreeSetText {
  hmm::ModelType type;
  std::string text;
};

// Writes a node and its subtree, parents before children, as the engine's
// reader creates nodes from the lines that name them.
void WriteSubtree(const HtsTree& tree, int index, std::ostringstream* out) {
  const HtsTreeNode* node = nullptr;
  for (const HtsTreeNode& n : tree.nodes) {
    if (n.index == index) node = &n;
  }
  if (node == nullptr) return;
  auto child_text = [](const std::string& child) {
    int unused = 0;
    return IsNodeIndex(child, &unused) ? child : "\"" + child + "\"";
  };
  char line[64];
  std::snprintf(line, sizeof(line), "%6d ", node->index);
  *out << line << node->question << " " << child_text(node->no_child) << " "
       << child_text(node->yes_child) << "\n";
  for (const std::string* child : {&node->no_child, &node->yes_child}) {
    int child_index = 0;
    if (IsNodeIndex(*child, &child_index)) {
      WriteSubtree(tree, child_index, out);
    }
  }
}

// Walks the GV tree answering every question no; the leaf's PDF number.
int GvLeafForLongUtterances(const HtsTreeSet& trees, std::string* leaf) {
  if (trees.trees.empty()) return 1;
  const HtsTree& tree = trees.trees[0];
  if (tree.nodes.empty()) {
    *leaf = tree.single_leaf;
    return LeafPdfNumber(tree.single_leaf);
  }
  int index = 0;
  for (size_t steps = 0; steps <= tree.nodes.size(); ++steps) {
    const HtsTreeNode* node = nullptr;
    for (const HtsTreeNode& n : tree.nodes) {
      if (n.index == index) node = &n;
    }
    if (node == nullptr) return -1;
    if (!IsNodeIndex(node->no_child, &index)) {
      *leaf = node->no_child;
      return LeafPdfNumber(node->no_child);
    }
  }
  return -1;
}

class Converter {
 public:
  Converter(const HtsVoiceData& voice, ConversionReport* report,
            std::string* error)
      : voice_(voice), report_(report), error_(error) {}

  bool ConvertTrees(const HtsTreeSet& trees, const std::string& what,
                    const std::vector<int>& pdf_counts, hmm::ModelType type);
  bool Fail(const std::string& message) {
    *error_ = message;
    return false;
  }

  const HtsVoiceData& voice_;
  ConversionReport* report_;
  std::string* error_;
  std::vector<TreeSetText> tree_sets_;
};

bool Converter::ConvertTrees(const HtsTreeSet& trees, const std::string& what,
                             const std::vector<int>& pdf_counts,
                             hmm::ModelType type) {
  // The questions the trees ask, rewritten once each, in the order the set
  // defines them.
  std::map<std::string, int> uses;
  for (const HtsTree& tree : trees.trees) {
    for (const HtsTreeNode& node : tree.nodes) ++uses[node.question];
  }
  std::ostringstream out;
  for (const HtsQuestion& question : trees.questions) {
    auto used = uses.find(question.name);
    if (used == uses.end()) continue;
    RewrittenQuestion rewritten;
    std::string message;
    if (!RewriteQuestion(question, &rewritten, &message)) {
      return Fail(what + ": " + message);
    }
    ++report_->questions;
    report_->nodes += used->second;
    for (const std::string& key : rewritten.approximations) {
      report_->approximation_uses[key] += used->second;
      report_->approximation_questions[key][question.name] += used->second;
    }
    out << "QS " << rewritten.name << " { ";
    for (size_t i = 0; i < rewritten.patterns.size(); ++i) {
      out << (i == 0 ? "" : ",") << "\"" << rewritten.patterns[i] << "\"";
    }
    out << " }\n";
  }
  out << "\n";
  for (size_t t = 0; t < trees.trees.size(); ++t) {
    const HtsTree& tree = trees.trees[t];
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
      if (number < 1 || number > count) {
        return Fail(what + ": tree " + std::to_string(t + 1) + " names leaf \"" +
                    leaf + "\" but that state has " + std::to_string(count) +
                    " PDFs");
      }
    }
    out << "{*}[" << tree.state << "]\n";
    if (tree.nodes.empty()) {
      out << " \"" << tree.single_leaf << "\"\n\n";
      continue;
    }
    out << "{\n";
    WriteSubtree(tree, 0, &out);
    out << "}\n\n";
  }
  tree_sets_.push_back({type, out.str()});
  return true;
}

// The engine's tree section: one subsection per stream, in the order the
// voice lists its streams.
class TreeSections : public hmm::TreeRegistryInterface {
 public:
  explicit TreeSections(const std::vector<TreeSetText>& sets) : sets_(sets) {}
  bool Load(FileResource*, const std::vector<hmm::ModelType>&) override {
    return false;
  }
  bool Save(FileResource* file,
            const std::vector<hmm::ModelType>& model_types) const override {
    file->Printf("%s\n", hmm::OpeningTag(hmm::kSectionTrees).c_str());
    for (hmm::ModelType type : model_types) {
      const TreeSetText* set = nullptr;
      for (const TreeSetText& s : sets_) {
        if (s.type == type) set = &s;
      }
      if (set == nullptr) return false;
      const std::string name = hmm::ModelTypeName(type);
      file->Printf("%s\n", hmm::OpeningTag(name).c_str());
      if (file->Write(set->text.data(), 1, set->text.size()) !=
          static_cast<int64>(set->text.size())) {
        return false;
      }
      file->Printf("%s\n", hmm::ClosingTag(name).c_str());
    }
    file->Printf("%s\n", hmm::ClosingTag(hmm::kSectionTrees).c_str());
    return true;
  }

 private:
  const std::vector<TreeSetText>& sets_;
};

// The PDF pools between the MODELS tags: the number of states, then the
// duration pool, the mel-cepstral pool and the multi-space log-F0 pool.
class PoolSection : public hmm::PdfPoolsInterface {
 public:
  explicit PoolSection(const HtsVoiceData& voice) : voice_(voice) {}
  bool Load(FileResource*, bool, bool, bool) override { return false; }
  bool Save(FileResource* file) const override {
    const HtsStream* mcp = voice_.FindStream("MCP");
    const HtsStream* lf0 = voice_.FindStream("LF0");
    if (mcp == nullptr || lf0 == nullptr) return false;
    bool ok = WriteInt(file, voice_.num_states);
    // Durations: per PDF the means of all states, then their variances.
    ok = ok && WriteInt(file, static_cast<int32_t>(voice_.duration_pdfs.size()));
    for (const HtsPdf& pdf : voice_.duration_pdfs) {
      ok = ok && WriteFloats(file, pdf.data(), pdf.size());
    }
    // Mel-cepstra: the dimension, the PDF count of each state, then per PDF
    // its means and its variances (HTS stores them the same way).
    const int32_t mcp_dim = mcp->vector_length * mcp->num_windows;
    ok = ok && WriteInt(file, mcp_dim);
    for (const HtsPdfList& list : mcp->pdfs) {
      ok = ok && WriteInt(file, static_cast<int32_t>(list.size()));
    }
    for (const HtsPdfList& list : mcp->pdfs) {
      for (const HtsPdf& pdf : list) {
        ok = ok && WriteFloats(file, pdf.data(), 2 * mcp_dim);
      }
    }
    // Log F0: per dimension mean, variance, voiced and unvoiced weight.
    const int32_t lf0_dim = lf0->vector_length * lf0->num_windows;
    ok = ok && WriteInt(file, lf0_dim);
    for (const HtsPdfList& list : lf0->pdfs) {
      ok = ok && WriteInt(file, static_cast<int32_t>(list.size()));
    }
    for (const HtsPdfList& list : lf0->pdfs) {
      for (const HtsPdf& pdf : list) {
        const float voiced = std::min(1.0f, std::max(0.0f, pdf.back()));
        for (int32_t d = 0; d < lf0_dim; ++d) {
          const float values[4] = {pdf[d], pdf[lf0_dim + d], voiced,
                                   1.0f - voiced};
          ok = ok && WriteFloats(file, values, 4);
        }
      }
    }
    return ok;
  }

 private:
  static bool WriteInt(FileResource* file, int32_t value) {
    return file->Write(&value, sizeof(value), 1) == 1;
  }
  static bool WriteFloats(FileResource* file, const float* values,
                          size_t count) {
    return file->Write(values, sizeof(float), count) ==
           static_cast<int64>(count);
  }
  const HtsVoiceData& voice_;
};

// The standard voice kind as the converter writes it.
class ConvertedVoice : public hmm::HmmVoice {
 public:
  ConvertedVoice(const TreeSections& trees, const PoolSection& pools,
                 int cepstral_order)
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
  const TreeSections& trees_;
  const PoolSection& pools_;
  int cepstral_order_;
};

// The value of "NAME=value" in an HTS stream option, or `fallback`.
float OptionValue(const std::string& option, const std::string& name,
                  float fallback) {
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
    if (end != text.c_str()) return value;
  }
  return fallback;
}

bool CopyFile(const std::string& from, const std::string& to,
              std::string* error) {
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    *error = from + ": cannot open the licence file (is the package "
                    "installed?)";
    return false;
  }
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  if (!out) {
    *error = to + ": cannot write the licence file";
    return false;
  }
  return true;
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
  out << "Features mapped to the closest engine feature:\n";
  for (const auto& entry : approximation_uses) {
    const auto note = ApproximationNotes().find(entry.first);
    out << "- " << entry.first << ", used by " << entry.second
        << " tree nodes: "
        << (note == ApproximationNotes().end() ? std::string()
                                               : note->second)
        << "\n  questions:";
    const auto& questions = approximation_questions.at(entry.first);
    for (const auto& question : questions) {
      out << " " << question.first << " (" << question.second << ")";
    }
    out << "\n";
  }
  return out.str();
}

bool ConvertHtsVoice(const HtsVoiceData& voice, const std::string& directory,
                     const std::string& licence_path, ConversionReport* report,
                     std::string* error) {
  *report = ConversionReport();
  Converter converter(voice, report, error);
  const HtsStream* mcp = voice.FindStream("MCP");
  const HtsStream* lf0 = voice.FindStream("LF0");
  if (mcp == nullptr || lf0 == nullptr || voice.streams.size() != 2) {
    return converter.Fail(
        "the HTS voice must have exactly the streams MCP and LF0");
  }
  if (mcp->is_msd || !lf0->is_msd || lf0->vector_length != 1) {
    return converter.Fail(
        "expected a plain MCP stream and a one-dimensional multi-space LF0 "
        "stream");
  }
  if (voice.sampling_frequency > 48000 || voice.frame_period > 2000) {
    return converter.Fail("sampling rate " +
                          std::to_string(voice.sampling_frequency) +
                          " or frame period " +
                          std::to_string(voice.frame_period) +
                          " is outside what the engine's voice file accepts");
  }
  if (!voice.fullcontext_format.empty() &&
      voice.fullcontext_format != "HTS_TTS_ENG") {
    return converter.Fail("unsupported FULLCONTEXT_FORMAT \"" +
                          voice.fullcontext_format +
                          "\" (the questions are rewritten from HTS_TTS_ENG)");
  }
  const float alpha = OptionValue(mcp->option, "ALPHA", 0.42f);
  const float gamma = OptionValue(mcp->option, "GAMMA", 0.0f);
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
        ") is not kept: the engine applies global variance everywhere.");
  }

  std::vector<int> counts(1, static_cast<int>(voice.duration_pdfs.size()));
  if (!converter.ConvertTrees(voice.duration_trees, "DURATION_TREE", counts,
                              hmm::MODEL_TYPE_DUR)) {
    return false;
  }
  for (const HtsStream* stream : {mcp, lf0}) {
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

  TreeSections trees(converter.tree_sets_);
  PoolSection pools(voice);
  ConvertedVoice engine_voice(trees, pools, mcp->vector_length - 1);
  engine_voice.set_voice_type(0);
  engine_voice.set_sample_rate(voice.sampling_frequency);
  engine_voice.set_frame_period(voice.frame_period);
  engine_voice.set_frequency_warping(alpha);
  engine_voice.set_gamma_stage(0);
  engine_voice.BuildStreamList();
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
    if (number < 1 || number > static_cast<int>(stream->gv_pdfs.size())) {
      return converter.Fail("GV_TREE[" + stream->name + "] leads to leaf \"" +
                            leaf + "\", which names no PDF of GV_PDF[" +
                            stream->name + "]");
    }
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
  {
    std::unique_ptr<zovoru::tts::SimpleFileResource> file(
        zovoru::tts::SimpleFileResource::Create(voice_path, 1));
    if (file == nullptr) {
      return converter.Fail(voice_path + ": cannot open for writing");
    }
    if (!engine_voice.Save(file.get()) || !file->Flush()) {
      return converter.Fail(voice_path + ": writing the voice failed");
    }
  }
  const std::string params_path = directory + "/" + kParameterFileName;
  {
    std::ofstream out(params_path, std::ios::binary);
    out << ParameterFileText(kVoiceFileName, use_gv);
    if (!out) return converter.Fail(params_path + ": writing failed");
  }
  if (!licence_path.empty() &&
      !CopyFile(licence_path, directory + "/" + kLicenceFileName, error)) {
    return false;
  }
  return true;
}

}  // namespace hts
}  // namespace voicedata
