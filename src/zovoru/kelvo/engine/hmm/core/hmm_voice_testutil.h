// A standard HMM voice built in code for tests: storage kind 0, voice type 0,
// 16 kHz, frame period 80, warping 0.42, 5 states, mel-cepstrum of 3 x 4
// dimensions, log F0 as 3 multi-space streams, optional GV models. Its
// regular trees ask one question (is the centre phone a?) and its standard
// pools hold two PDFs per state, so that a model name with centre phone a
// gets PDF 0 in every stream and any other name PDF 1 (the trees start right
// after the header in a saved voice).
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_TESTUTIL_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/fast_spec_query.h"
#include "zovoru/kelvo/engine/hmm/decision_trees/regular_decision_tree_registry.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/pdf_pools.h"
#include "zovoru/kelvo/engine/hmm/pdf_pools/standard_pdf_pool.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace testutil {

constexpr int kNumStates = 5;
constexpr int kMcpDimension = 12;  // 3 windows x 4 coefficients
constexpr int kLf0Dimension = 3;   // 3 multi-space streams
// Offset of the trees in a saved standard voice.
constexpr int kHeaderEnd = 324;

// The TREES section of the test voice: per stream one question "C-a"
// ("*-a+*", the centre phone a) and one tree per state (a single tree for
// the durations) whose yes leaf is PDF 1 and no leaf PDF 2.
inline std::string TestTreesText() {
  std::string text = OpeningTag(kSectionTrees) + "\n";
  for (ModelType type : {MODEL_TYPE_MCP, MODEL_TYPE_LF0, MODEL_TYPE_DUR}) {
    const std::string name = ModelTypeName(type);
    text += OpeningTag(name) + "\nQS \"C-a\" { \"*-a+*\" }\n";
    const int trees = type == MODEL_TYPE_DUR ? 1 : kNumStates;
    for (int k = 0; k < trees; ++k) {
      const std::string leaf = name + "_s" + std::to_string(k + 2) + "_";
      text += "{*}[" + std::to_string(k + 2) + "]\n   0 C-a \"" + leaf +
              "2\" \"" + leaf + "1\"\n\n";
    }
    text += ClosingTag(name) + "\n";
  }
  return text + ClosingTag(kSectionTrees) + "\n";
}

// The pools of a standard voice between the MODELS tags: the state count,
// then the duration, mel-cepstral, mixed-excitation (when the voice has
// it), log-F0 and supra-segmental (when it has it, one state) records.
class TestPools : public PdfPoolsInterface {
 public:
  bool Load(tts::FileResource* file, bool has_mixed_excitation,
            bool has_supra_segmental, bool f0_gtd) override {
    has_me_ = has_mixed_excitation;
    has_supra_ = has_supra_segmental;
    if (file->SafeRead(&num_states_, 1) != 1 || num_states_ < 0) return false;
    // The engine's bound: at most kMaxStates states, each with at least its
    // 2-byte PDF count present.
    if (num_states_ > PdfPools<StandardHmmVoiceTraits>::kMaxStates ||
        !stored_form::HasBytes(file, 2ull * static_cast<uint64>(num_states_),
                               "PDF pool states")) {
      return false;
    }
    return duration_.Load(file, num_states_, true) &&
           mcp_.Load(file, num_states_, false) &&
           (!has_me_ || me_.Load(file, num_states_, false)) &&
           lf0_.Load(file, num_states_, f0_gtd) &&
           (!has_supra_ || supra_.Load(file, 1, false));
  }
  bool Save(tts::FileResource* file) const override {
    return file->Write(&num_states_, 4, 1) == 1 &&
           duration_.Save(file, num_states_, true) &&
           mcp_.Save(file, num_states_, false) &&
           (!has_me_ || me_.Save(file, num_states_, false)) &&
           lf0_.Save(file, num_states_) &&
           (!has_supra_ || supra_.Save(file, 1, false));
  }

  // Two PDFs per state: durations 3 and 6 frames; mel-cepstra with means
  // 0.1 (PDF 1) and -0.1 (PDF 2) times the coefficient number; log F0
  // log(120) voiced (PDF 1) and unvoiced (PDF 2).
  void Build() {
    num_states_ = kNumStates;
    duration_.set_dimension(1);
    mcp_.set_dimension(kMcpDimension);
    lf0_.set_dimension(kLf0Dimension);
    duration_.mutable_states()->assign(kNumStates, {});
    mcp_.mutable_states()->assign(kNumStates, {});
    lf0_.mutable_states()->assign(kNumStates, {});
    for (int s = 0; s < kNumStates; ++s) {
      for (int j = 0; j < 2; ++j) {
        (*duration_.mutable_states())[s].push_back(Pdf{{3.0f * (j + 1), 1.0f}});
        Pdf mcp(kMcpDimension);
        for (int d = 0; d < kMcpDimension; ++d) {
          mcp[d] = {(j == 0 ? 0.1f : -0.1f) * (d % 4), 0.01f};
        }
        (*mcp_.mutable_states())[s].push_back(mcp);
        F0Pdf f0;
        f0.pairs.assign(kLf0Dimension, {4.7875f, 0.01f});
        f0.voiced = j == 0;
        f0.voiced_weight = j == 0 ? 1.0f : 0.0f;
        (*lf0_.mutable_states())[s].push_back(f0);
      }
    }
  }

  int32 num_states_ = 0;
  bool has_me_ = false;
  bool has_supra_ = false;
  StandardPdfPool duration_;
  StandardPdfPool mcp_;
  StandardPdfPool me_;
  StandardF0PdfPool lf0_;
  StandardPdfPool supra_;
};

// The standard voice kind over a real tree registry and standard pools.
// Loading also checks every leaf against the PDF counts of its pool.
class TestVoice : public HmmVoice {
 public:
  using HmmVoice::Load;
  bool Load(tts::FileResource* file, const TreeMap* params) override {
    if (!LoadVoice(file, &trees_, &pools_)) return false;
    return trees_.CheckLeaves(MODEL_TYPE_DUR, {pools_.duration_.num_pdfs(0)}) &&
           trees_.CheckLeaves(MODEL_TYPE_MCP, pools_.mcp_.PdfCounts()) &&
           trees_.CheckLeaves(MODEL_TYPE_LF0, pools_.lf0_.PdfCounts()) &&
           CheckSynthesisSettings(*file, params, pools_.mcp_.dimension(),
                                  pools_.has_me_ ? pools_.me_.dimension() : 0);
  }
  bool Save(tts::FileResource* file) override {
    return SaveVoice(file, trees_, pools_);
  }
  bool Compress(const HmmVoice& source) override {
    return CopyRegressionClassMap(source);
  }
  int GetCepstralOrder() const override { return kMcpDimension / 3 - 1; }

  // Fills the trees and pools of the code-built voice.
  bool BuildModels() {
    const std::string text = TestTreesText();
    tts::MemoryFileResourceImpl<tts::SimpleFileResource> file(
        text.data(), static_cast<int64>(text.size()));
    pools_.Build();
    return trees_.Load(&file, {MODEL_TYPE_MCP, MODEL_TYPE_LF0, MODEL_TYPE_DUR});
  }

  // The 0-based PDF index of `state` (0 for the durations) of a model.
  int FindPdf(ModelType type, const std::string& model_name, int state) const {
    const RegularDecisionTreeSet* set = trees_.GetTreeSet(type);
    TrieSpecQuery query(&trees_.query_data());
    query.Initialize(model_name);
    int32 pdf = 0;
    if (set == nullptr ||
        !set->FindPdfIndex(&trees_, model_name, static_cast<uint16>(state),
                           &pdf, &query)) {
      return -1;
    }
    return pdf - 1;
  }

  RegularDecisionTreeRegistry trees_;
  TestPools pools_;
};

// A standard voice over the engine's own regular trees and standard pool
// set, loaded as the synthesizer's standard voice kind loads one: the
// voice base's sections, the trees and pools with every check of their
// counts against the bytes, then the checks of what synthesis would run.
class StandardPoolsVoice : public HmmVoice {
 public:
  using HmmVoice::Load;
  bool Load(tts::FileResource* file, const TreeMap* params) override {
    return LoadVoice(file, &trees_, &pools_) &&
           CheckSynthesisSettings(*file, params, pools_.mcp_dimension,
                                  pools_.me_dimension,
                                  pools_.lf0_pool.dimension());
  }
  bool Save(tts::FileResource* file) override {
    return SaveVoice(file, trees_, pools_);
  }
  bool Compress(const HmmVoice& source) override {
    return CopyRegressionClassMap(source);
  }
  int GetCepstralOrder() const override { return pools_.mcp_dimension / 3 - 1; }

  RegularDecisionTreeRegistry trees_;
  PdfPools<StandardHmmVoiceTraits> pools_;
};

inline const char* kWindowText = "1 1.0\n3 -0.5 0.0 0.5\n3 1.0 -2.0 1.0";

// Fills `voice` with the standard settings, windows, optionally GV models
// (means i, precisions 1/(i+1)) and optionally a regression-class mapping.
inline void BuildStandardVoice(HmmVoice* voice, bool with_gv,
                               bool with_classes = false) {
  TestVoice* test_voice = dynamic_cast<TestVoice*>(voice);
  if (test_voice != nullptr) test_voice->BuildModels();
  voice->set_voice_type(0);
  voice->set_sample_rate(16000);
  voice->set_frame_period(80);
  voice->set_frequency_warping(0.42f);
  voice->set_gamma_stage(0);
  voice->BuildStreamList();
  voice->SetWindow(MODEL_TYPE_MCP, NewDynamicWindow(kWindowText));
  voice->SetWindow(MODEL_TYPE_LF0, NewDynamicWindow(kWindowText));
  if (with_gv) {
    const int dims[2] = {kMcpDimension, kLf0Dimension};
    const ModelType types[2] = {MODEL_TYPE_MCP, MODEL_TYPE_LF0};
    for (int s = 0; s < 2; ++s) {
      GvModel* model = new GvModel;
      model->Allocate(dims[s]);
      for (int i = 0; i < dims[s]; ++i) {
        model->mutable_mean()[i] = i;
        model->mutable_variance()[i] = 1.0 / (i + 1);
      }
      voice->SetGvModel(types[s], model);
    }
  }
  if (with_classes) {
    RegressionClassMapping* map = voice->mutable_regression_class_mapping();
    for (int state = 0; state < kNumStates; ++state) {
      map->Add(RegressionClassMapping::MakeKey(MODEL_TYPE_MCP, state, -1, 0),
               static_cast<uint16>(state % 2));
      for (int sub = 3; sub <= 5; ++sub) {
        map->Add(RegressionClassMapping::MakeKey(MODEL_TYPE_LF0, state, sub, 0),
                 1);
      }
    }
    map->Build(RegressionClassMapping::kDefaultBuildFlags);
  }
}

}  // namespace testutil
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_TESTUTIL_H_
