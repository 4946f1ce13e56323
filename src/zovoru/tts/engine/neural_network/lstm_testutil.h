// Fixtures of the LSTM tests: utterances with a chain of one word,
// syllable, phoneme and parametric synthesis target per unit, and a fake
// inference object that returns scripted outputs.
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_LSTM_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_LSTM_TESTUTIL_H_

#include <deque>
#include <vector>

#include "zovoru/lstm/mean_stddev.pb.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/inference_engine.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {
namespace testing_util {

// One unit per duration list (an empty list adds a target without
// durations); every target has `features` float feature values.
inline Utterance ChainUtterance(const std::vector<std::vector<float>>& units,
                                int features = 2) {
  Utterance utt;
  LinguisticStructure* ls = utt.mutable_linguistic();
  auto* specs = utt.mutable_parametric_synthesis_data()
                    ->mutable_input()
                    ->mutable_target_spec();
  for (size_t i = 0; i < units.size(); ++i) {
    const int n = static_cast<int>(i);
    Word* word = ls->add_words();
    word->mutable_links()->set_own_index(n);
    word->mutable_links()->set_first_child(n);
    word->mutable_links()->set_last_child(n);
    Syllable* syllable = ls->add_syllables();
    syllable->mutable_links()->set_own_index(n);
    syllable->mutable_links()->set_parent(n);
    syllable->mutable_links()->set_first_child(n);
    syllable->mutable_links()->set_last_child(n);
    Phoneme* phoneme = ls->add_phonemes();
    phoneme->mutable_links()->set_own_index(n);
    phoneme->mutable_links()->set_parent(n);
    phoneme->mutable_links()->set_first_child(n);
    phoneme->mutable_links()->set_last_child(n);
    Specification* spec = specs->Add();
    spec->mutable_links()->set_own_index(n);
    spec->mutable_links()->set_parent(n);
    for (int f = 0; f < features; ++f) {
      spec->mutable_feature_data()->add_float_features(0.1f * (n + f));
    }
    for (float d : units[i]) spec->add_durations(d);
  }
  return utt;
}

// A small real network: an LSTM of 4 cells over the inputs into a linear
// layer of n_outputs.
inline void MakeTinyNetwork(nusk::NeuralNetworkConfig* config, int n_inputs,
                            int n_outputs, uint32 seed) {
  using namespace nusk::testing_util;  // NOLINT
  Values values(seed);
  StartNetwork(config, n_inputs, n_outputs, 2);
  MakeLstm(AddLayer(config, 0, 0, nusk::kInputLayerMode, 1, 1)->mutable_lstm(),
           n_inputs, 4, 4, false, false, 0, nusk::TYPE_FLOAT, &values);
  MakeDnn(AddLayer(config, 1, 1, nusk::kOutputLayerMode, -1, -1)->mutable_dnn(),
          4, n_outputs, nusk::LINEAR, 1, nusk::TYPE_FLOAT, &values);
}

// Statistics of `size` values with the given mean and deviation.
inline lstm::MeanStdDev Stats(int size, float mean = 0.0f, float std = 1.0f) {
  lstm::MeanStdDev stats;
  for (int i = 0; i < size; ++i) {
    stats.add_mean(mean);
    stats.add_std_dev(std);
  }
  return stats;
}

// Returns the scripted outputs one run after the other (the last one
// again when they run out) and records every input it was given.
class FakeRunner : public nusk::InferenceRunner {
 public:
  FakeRunner(int inputs, std::vector<std::vector<float>> outputs)
      : input_(inputs), outputs_(outputs.begin(), outputs.end()) {}
  int32 max_batch_size() const override { return 1; }
  bool IsRecurrent() const override { return true; }
  void ResetState() override { ++resets; }
  void ResetBatchState(int32) override { ++resets; }
  void ClearBatch() override {}
  float* MutableInput(int32) override { return input_.data(); }
  const float* GetOutput(int32) const override { return current_.data(); }
  bool SetNumFrames(int32, bool) override { return true; }
  bool Run() override {
    inputs.push_back(input_);
    if (!outputs_.empty()) {
      current_ = outputs_.front();
      if (outputs_.size() > 1) outputs_.pop_front();
    }
    return true;
  }

  std::vector<std::vector<float>> inputs;
  int resets = 0;

 private:
  std::vector<float> input_;
  std::deque<std::vector<float>> outputs_;
  std::vector<float> current_;
};

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_LSTM_TESTUTIL_H_
