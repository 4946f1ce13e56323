// A standard HMM voice built in code for tests: storage kind 0, voice type 0,
// 16 kHz, frame period 80, warping 0.42, 5 states, mel-cepstrum of 3 x 4
// dimensions, log F0 as 3 multi-space streams, optional GV models. Its trees
// and pools are small text sections standing in for the real ones, written
// where the real ones go (the trees start right after the header).
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_HMM_VOICE_TESTUTIL_H_

#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/file_utils.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/io_section_tags.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace testutil {

constexpr int kNumStates = 5;
constexpr int kMcpDimension = 12;  // 3 windows x 4 coefficients
constexpr int kLf0Dimension = 3;   // 3 multi-space streams
// Offset of the trees in a saved standard voice.
constexpr int kHeaderEnd = 324;

// A TREES section with one "*-a+*" question tree per stream.
class TextTrees : public TreeRegistryInterface {
 public:
  bool Load(tts::FileResource* file,
            const std::vector<ModelType>& model_types) override {
    if (ReadToken(file) != OpeningTag(kSectionTrees)) return false;
    trees_.clear();
    for (ModelType type : model_types) {
      std::string text;
      if (!ReadSection(file, ModelTypeName(type), &text, true)) return false;
      trees_.push_back(text);
    }
    return ReadToken(file) == ClosingTag(kSectionTrees);
  }
  bool Save(tts::FileResource* file,
            const std::vector<ModelType>& model_types) const override {
    file->Printf("%s\n", OpeningTag(kSectionTrees).c_str());
    for (ModelType type : model_types) {
      const std::string name = ModelTypeName(type);
      file->Printf("%s\nQS \"C-a\" {*-a+*}\n{*}[2] \"C-a\" %s_1 %s_2\n%s\n",
                   OpeningTag(name).c_str(), name.c_str(), name.c_str(),
                   ClosingTag(name).c_str());
    }
    file->Printf("%s\n", ClosingTag(kSectionTrees).c_str());
    return true;
  }
  std::vector<std::string> trees_;
};

// One line per pool as the pools' body; the loader checks the flags it got.
class TextPools : public PdfPoolsInterface {
 public:
  bool Load(tts::FileResource* file, bool has_mixed_excitation,
            bool /*has_supra_segmental*/, bool /*f0_gtd*/) override {
    const std::string line = ReadLine(file);
    return line == Describe() && !has_mixed_excitation;
  }
  bool Save(tts::FileResource* file) const override {
    file->Printf("%s\n", Describe().c_str());
    return true;
  }
  static std::string Describe() {
    return "dur " + std::to_string(kNumStates) + " mcp " +
           std::to_string(kMcpDimension) + " lf0 " +
           std::to_string(kLf0Dimension);
  }
};

// The standard voice kind over the two stand-ins.
class TestVoice : public HmmVoice {
 public:
  using HmmVoice::Load;
  bool Load(tts::FileResource* file, const TreeMap* /*params*/) override {
    return LoadVoice(file, &trees_, &pools_);
  }
  bool Save(tts::FileResource* file) override {
    return SaveVoice(file, trees_, pools_);
  }
  bool Compress(const HmmVoice& source) override {
    return CopyRegressionClassMap(source);
  }
  int GetCepstralOrder() const override { return kMcpDimension / 3 - 1; }

  TextTrees trees_;
  TextPools pools_;
};

inline const char* kWindowText = "1 1.0\n3 -0.5 0.0 0.5\n3 1.0 -2.0 1.0";

// Fills `voice` with the standard settings, windows, optionally GV models
// (means i, precisions 1/(i+1)) and optionally a regression-class mapping.
inline void BuildStandardVoice(HmmVoice* voice, bool with_gv,
                               bool with_classes = false) {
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
