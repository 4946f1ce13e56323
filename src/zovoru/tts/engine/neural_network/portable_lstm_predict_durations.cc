/*
 * Predicts a duration for each synthesis target of an utterance, then has frames and times built
 * from them. Run does it all with an inference object of its own; RunBatch and RunOneStep stop at
 * the durations and use the caller's. On both ways a word's pause length can replace the network's
 * value, which is then scaled if asked and held between one frame shift and the longest unit
 * duration. Init has to come first, since it checks the network and fetches the silences.
 */
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_durations.h"

#include <cmath>
#include <vector>

#include "base/logging.h"
#include "zovoru/tts/engine/neural_network/parametric_synthesis_config_util.h"
#include "zovoru/tts/engine/utterance/specification_helper.h"

namespace zovoru {
namespace tts {

namespace {
constexpr Specification::Type kType = Specification::PARAMETRIC_SYNTHESIS;
}  // namespace

PortableLstmPredictDurations::PortableLstmPredictDurations(
    const nusk::NeuralNetworkConfig* model,
    const lstm::MeanStdDev& input_mean_std_dev,
    const lstm::MeanStdDev& output_mean_std_dev,
    const ParametricSynthesisConfig& synthesis_config,
    const AcousticFrameConfig& frame_config, bool apply_voicemod,
    int32 /*coarse_coding_length*/)
    : PortableLstmPredictBase(model, input_mean_std_dev, output_mean_std_dev,
                              synthesis_config, frame_config, apply_voicemod,
                              0) {}

bool PortableLstmPredictDurations::Init() {
  ENSURE(normalizer_.InitDurations());
  ENSURE(CheckNetworkWidths());
  const DurationSilences silences = GetDurationSilences(synthesis_config_);
  initial_silence_seconds_ = silences.initial_seconds;
  final_silence_seconds_ = silences.final_seconds;
  return true;
}

// NaN would pass through this comparison unchanged, so AdjustAndAppend rejects it before calling
// here.
float PortableLstmPredictDurations::ClampDuration(float duration) const {
  if (duration < frame_shift_) {
    LOG(ERROR) << "Overwriting duration from " << duration << " to "
               << frame_shift_ << ".";
    return frame_shift_;
  }
  return duration;
}

void PortableLstmPredictDurations::ApplySilences(Utterance* utterance) const {
  DurationSilences silences;
  silences.initial_seconds = initial_silence_seconds_;
  silences.final_seconds = final_silence_seconds_;
  // An utterance without words has no word to take them (logged there); its
  // targets then keep their predicted durations.
  ApplyDurationSilences(silences, utterance->mutable_linguistic());
}

bool PortableLstmPredictDurations::AdjustAndAppend(float x,
                                                   const Utterance& utterance,
                                                   Specification* spec) const {
  // A target whose word cannot be found keeps the prediction unscaled.
  const Word* word = FindWordOfSpecification(utterance, *spec);
  // A pause length replaces the prediction before the scale is applied: a pause of 0.2 with a
  // scale of 1.5 stores 0.3 when apply_voicemod_ is set and 0.2 otherwise. A pause of 0 ends up as
  // one frame shift.
  float duration = x;
  if (word != nullptr && word->has_pause_length()) {
    duration = word->pause_length();
  }
  if (apply_voicemod_) duration *= WordDurScale(word);
  // Tested after scaling, since the pause length and the scale come from the utterance and may be
  // not finite even when the prediction is.
  if (!std::isfinite(duration)) {
    LOG(ERROR) << "Error: the duration (" << duration << ") is not finite.";
    return false;
  }
  if (duration > kMaxUnitDurationSeconds) {
    LOG(ERROR) << "Overwriting duration from " << duration << " to "
               << kMaxUnitDurationSeconds << ".";
    duration = kMaxUnitDurationSeconds;
  }
  spec->add_durations(ClampDuration(duration));
  return true;
}

bool PortableLstmPredictDurations::RunBatch(
    nusk::InferenceRunner* neural_network, Utterance* utterance) const {
  ENSURE_NE(utterance, static_cast<Utterance*>(nullptr));
  ENSURE_NE(neural_network, static_cast<nusk::InferenceRunner*>(nullptr));
  SpecificationHelper specs(utterance, kType);
  const int n = specs.num_specs();
  Eigen::MatrixXf input(input_size_, n);
  const std::vector<float> extra_features;
  for (int i = 0; i < n; ++i) {
    const Specification* spec = specs.GetMutable(i);
    ENSURE(nn_utils_.FeatureToFrame(spec->feature_data(), extra_features, i,
                                    &input));
  }
  Eigen::MatrixXf output(output_size_, n);
  // The reset afterwards lets the same inference object start its next utterance afresh.
  ENSURE(Predict(true, neural_network, &input, &output));
  // Every output is checked before any target changes.
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(output(0, i))) {
      LOG(ERROR) << "Error: the predicted duration of target " << i << " ("
                 << output(0, i) << ") is not finite.";
      return false;
    }
  }
  // Has to come before the loop: AdjustAndAppend reads the pause lengths that this writes into the
  // words.
  ApplySilences(utterance);
  for (int i = 0; i < n; ++i) {
    ENSURE(AdjustAndAppend(output(0, i), *utterance, specs.GetMutable(i)));
  }
  return true;
}

// Keeps the recurrent state after the step, so the caller must pass the targets in order and clear
// the state itself between utterances.
bool PortableLstmPredictDurations::RunOneStep(
    nusk::InferenceRunner* neural_network, Utterance* utterance,
    Specification* spec) const {
  ENSURE_NE(spec, static_cast<Specification*>(nullptr));
  ENSURE_NE(neural_network, static_cast<nusk::InferenceRunner*>(nullptr));
  ENSURE_NE(utterance, static_cast<Utterance*>(nullptr));
  Eigen::MatrixXf input(input_size_, 1);
  const std::vector<float> extra_features;
  ENSURE(nn_utils_.FeatureToFrame(spec->feature_data(), extra_features, 0,
                                  &input));
  Eigen::MatrixXf output(output_size_, 1);
  ENSURE(Predict(false, neural_network, &input, &output));
  // Both silences are written along with the first target, so the last word already has its pause
  // length when its own targets come up.
  if (spec->links().has_own_index() && spec->links().own_index() == 0) {
    ApplySilences(utterance);
  }
  return AdjustAndAppend(output(0, 0), *utterance, spec);
}

bool PortableLstmPredictDurations::Run(Utterance* utt) const {
  const SpecificationHelper specs(*utt, kType);
  const int specification_size = specs.num_specs();
  ENSURE_NE(specification_size, 0);
  // May be null; RunBatch checks the pointer before using it and fails.
  std::unique_ptr<nusk::InferenceRunner> neural_network = NewInference();
  ENSURE(RunBatch(neural_network.get(), utt));
  // Frames come first because AddTimingInfo needs output 0. If the frames are not admitted this
  // still succeeds, and the times are written beside an empty frame list.
  ENSURE(parametric_utils_.AddAcousticFrames(utt));
  // The same flag made AdjustAndAppend scale the durations, so passing it on keeps the scale from
  // being applied twice.
  ENSURE(parametric_utils_.AddTimingInfo(apply_voicemod_, utt));
  return true;
}

}  // namespace tts
}  // namespace zovoru
