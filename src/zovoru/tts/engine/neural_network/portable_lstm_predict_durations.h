// The LSTM duration predictor: one duration in seconds per parametric
// synthesis target, from the target's linguistic features.
//
// A word's pause length replaces the predicted durations of its targets;
// with apply_voicemod the word's `dur_scale` multiplies them; every
// duration is at least one frame shift and at most
// kMaxUnitDurationSeconds, and is appended to the target's `durations`.
// The configured initial and final silences become the pause lengths of the
// first and last words (unless they have one).
//
//   PortableLstmPredictDurations predictor(&model, in_stats, out_stats,
//                                          synthesis_config, frame_config,
//                                          apply_voicemod, 0);
//   if (!predictor.Init()) ...
//   if (!predictor.Run(&utterance)) ...   // durations, frames and timing
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_DURATIONS_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_DURATIONS_H_

#include "zovoru/tts/engine/neural_network/portable_lstm_predict_base.h"

namespace zovoru {
namespace tts {

class PortableLstmPredictDurations : public PortableLstmPredictBase {
 public:
  // The coarse-coding length is not used: the duration network has no
  // extra features.
  PortableLstmPredictDurations(
      const nusk::NeuralNetworkConfig* model,
      const lstm::MeanStdDev& input_mean_std_dev,
      const lstm::MeanStdDev& output_mean_std_dev,
      const ParametricSynthesisConfig& synthesis_config,
      const AcousticFrameConfig& frame_config, bool apply_voicemod,
      int32 coarse_coding_length);

  // Checks the statistics, one output, the network's widths; takes the
  // silences.
  bool Init() override;
  // Durations of every target, then the frames and the timing. False when
  // any step fails.
  bool Run(Utterance* utterance) const override;
  // Durations of every target with the caller's inference object (its
  // state is cleared afterwards).
  bool RunBatch(nusk::InferenceRunner* neural_network,
                Utterance* utterance) const override;
  // The duration of one target, continuing the inference object's
  // sequence; the silences are applied at the utterance's first target.
  bool RunOneStep(nusk::InferenceRunner* neural_network, Utterance* utterance,
                  Specification* spec) const;

  // At least one frame shift (after an ERROR record).
  float ClampDuration(float duration) const;

 private:
  void ApplySilences(Utterance* utterance) const;
  // Pause length, voice modification and limits for a network output x;
  // appends the result. False after an ERROR record for a duration that is
  // not finite.
  bool AdjustAndAppend(float x, const Utterance& utterance,
                       Specification* spec) const;

  float initial_silence_seconds_ = 0;
  float final_silence_seconds_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_DURATIONS_H_
