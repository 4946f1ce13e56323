// The LSTM acoustic-parameter predictor: the vocoder parameters of every
// analysis frame (amplitude and aperiodicity coefficients, log F0, voicing)
// from the frame's unit features, its position inside the unit and the
// unit's duration.
//
// One network step may give several consecutive frames (frames_per_step,
// the output width over the frame size that the acoustic frame
// configuration declares); the input of a step is taken at the last frame
// of its group.
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_ZOVORU_PARAMS_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_ZOVORU_PARAMS_H_

#include <vector>

#include "zovoru/tts/engine/neural_network/portable_lstm_predict_base.h"

namespace zovoru {
namespace tts {

// The duration fed to the acoustic network for the first and last unit of
// an utterance, in place of their predicted durations.
constexpr float kSilenceDurationInSeconds = 0.5f;

class PortableLstmPredictZovoruParams : public PortableLstmPredictBase {
 public:
  typedef ParametricSynthesisOutput_AcousticFrame Frame;
  typedef ParametricSynthesisOutput_AcousticFrame_VocoderParam VocoderParam;

  // `frame_config` is kept by address and must outlive the predictor.
  PortableLstmPredictZovoruParams(
      const nusk::NeuralNetworkConfig* model,
      const lstm::MeanStdDev& input_mean_std_dev,
      const lstm::MeanStdDev& output_mean_std_dev,
      const ParametricSynthesisConfig& synthesis_config,
      const AcousticFrameConfig& frame_config, bool apply_voicemod,
      int32 coarse_coding_length);

  // Checks the statistics, a frame size above 0, an output of a whole
  // number (at least one) of frames and the network's widths.
  bool Init() override;
  int32 frames_per_step() const { return frames_per_step_; }
  int32 frame_size() const { return frame_size_; }

  // The parameters of every frame of output 0 (none: nothing to do).
  bool Run(Utterance* utterance) const override;
  bool RunBatch(nusk::InferenceRunner* neural_network,
                Utterance* utterance) const override;
  // One network step for the group whose last frame is frame t of the
  // unit's num_frames; fills the first frames_per_step() of *frames.
  bool RunOneStep(const Specification& spec, int32 t, int32 num_frames,
                  float duration_in_seconds,
                  nusk::InferenceRunner* neural_network,
                  std::vector<Frame>* frames) const;

  // Writes the frame that starts at `offset` of the values.
  bool OutputToVocoderParam(const float* values, int32 offset,
                            VocoderParam* vocoder_param) const;

 private:
  const AcousticFrameConfig* frame_config_;
  int32 frames_per_step_ = 1;
  int32 frame_size_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_ZOVORU_PARAMS_H_
