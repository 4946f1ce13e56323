// The LSTM voice's synthesizer stage: adds the parametric synthesis targets
// to each utterance, predicts their durations with the duration network and
// every frame's vocoder parameters with the acoustic network, and vocodes
// the frames.
//
// Whole-utterance mode stores the targets, frames and timing in the
// utterance and hands it on with all its audio. Buffered mode (the
// session's `buffered_mode`) predicts and vocodes lazily, one target's
// features at a time, carrying both networks' recurrent state from frame
// to frame, and hands the audio on in chunks of at most
// `audio_buffer_size` samples; no frames are stored. Both modes give the
// same samples: frames of an incomplete last network step repeat the last
// predicted parameters, and the vocoder's tail ends the audio.
//
// Registered as "LstmSynthesizerStream"; its resource references name the
// add-specification resource (`add_specification_ref`), the two model
// resources (`lstm_dur_model_ref`, `lstm_zovoru_model_ref`) and the
// vocoding data (`vocoding_ref`).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_LSTM_SYNTHESIZER_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_LSTM_SYNTHESIZER_STREAM_H_

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zovoru/nusk/inference_engine.h"
#include "zovoru/tts/engine/neural_network/parametric_synthesis_utils.h"
#include "zovoru/tts/engine/pipeline/neural_network/portable_lstm_model_resource.h"
#include "zovoru/tts/engine/pipeline/specification/add_specification_resource.h"
#include "zovoru/tts/engine/pipeline/vocoder/vocoding_stream.h"

namespace zovoru {
namespace tts {

class LstmSynthesizerStream : public VocodingStream {
 public:
  typedef ParametricSynthesisOutput_AcousticFrame Frame;

  LstmSynthesizerStream();
  ~LstmSynthesizerStream() override;

  using VocodingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;

 protected:
  bool InitializeBuffered() override;
  bool Run() override;
  // The stage and its duration model.
  std::string SynthesisName() const override;
  // The queued frames and the last parameters, destroyed.
  void DropRefusedState() override;
  bool FillBuffer(bool* finished) override;

 private:
  // Predicts the next frame of the utterance; when it closes a network
  // step, frames holds the step's parameters. *last_frame once the
  // utterance's last frame has been predicted.
  bool PredictVocoderParams(Utterance* utterance, std::vector<Frame>* frames,
                            bool* last_frame);
  // The samples of one frame.
  bool SynthesizeWaveform(const Utterance& utterance, const Frame& frame,
                          std::vector<float>* sample);
  // Queues the frames of an incomplete last step with the last predicted
  // parameters.
  void QueueTrailingFrames(std::vector<Frame>* frames);

  const AddSpecificationResource* add_specification_resource_ = nullptr;
  const PortableLstmPredictDurationsResource* lstm_dur_resource_ = nullptr;
  const PortableLstmPredictZovoruParamsResource* lstm_zovoru_resource_ =
      nullptr;
  // The name of the duration model's resource, for the records.
  std::string dur_model_ref_;
  std::unique_ptr<nusk::InferenceRunner> dur_net_;
  std::unique_ptr<nusk::InferenceRunner> zovoru_net_;
  std::unique_ptr<ParametricSynthesisUtils> synthesis_utils_;
  int dur_index_ = 0;
  int spec_index_ = -1;
  int predicted_frames_ = 0;
  // Whether the allowance refused the frames of a target of the utterance.
  bool frames_refused_ = false;
  int spec_duration_ = 0;
  int num_specs_ = 0;
  float duration_residual_ = 0;
  bool last_frame_ = false;
  int frames_per_step_ = 0;
  std::deque<Frame> frame_queue_;
  // The parameters of the last predicted frame, for an incomplete last
  // step; whether any frame was predicted yet.
  Frame::VocoderParam last_params_;
  bool has_last_params_ = false;
  // The vocoder's tail has been added: no more samples follow.
  bool audio_done_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_LSTM_SYNTHESIZER_STREAM_H_
