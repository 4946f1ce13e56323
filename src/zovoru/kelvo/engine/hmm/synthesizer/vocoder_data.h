// The vocoding companion of an HMM synthesis state: the MLSA vocoder and
// the excitation the control parameters select (0 cosine mixed excitation,
// 1 pulse mixed excitation, 2 pulse/noise), with the per-frame operations
// the HMM voices drive: first and further frames of excitation, loading
// the spectrum into the vocoder (optionally with the pole-scaling hook),
// and synthesizing a frame in utterance or buffered mode.
#ifndef ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_VOCODER_DATA_H_
#define ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_VOCODER_DATA_H_

#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/dsp/mlsa_vocoder.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/cosine_embedded_mixed_excitation.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/utterance_parameters.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Pulses of height sqrt(period) with the period interpolated across each
// frame, Gaussian noise (polar method over a 15-bit generator) where F0 is
// 0.
class PulseNoiseExcitation {
 public:
  bool Initialize(const HmmVoice& voice);
  bool Initialize(int sample_rate, int frame_period);
  // Writes one frame from the F0 track's next value; past the end of the
  // track the frame is unvoiced.
  bool GenerateFrame(const std::vector<float>& f0, float* output);
  // Writes one frame for the F0 value (Hz, 0 unvoiced).
  bool Excite(float f0, float* output);
  float NextGaussian();

  float period() const { return period_; }

 private:
  int32 sample_rate_ = 16000;
  int32 frame_period_ = 80;
  int32 interpolation_period_ = 1;
  float period_ = -1.0f;
  float pulse_counter_ = 0.0f;
  uint32 random_state_ = 1;
  int32 has_spare_ = 0;
  float r1_ = 0.0f, r2_ = 0.0f, scale_ = 0.0f;
  int32 frame_index_ = 0;
};

}  // namespace hmm

class VocoderData {
 public:
  enum ExcitationKind { kCosine = 0, kPulses = 1, kPulseNoise = 2 };

  VocoderData() = default;
  ~VocoderData();
  VocoderData(const VocoderData&) = delete;
  VocoderData& operator=(const VocoderData&) = delete;

  // Creates and sets up the vocoder and the excitation; false, after an
  // error, when either fails or the excitation type is unknown.
  bool Initialize(const hmm::SynthesisControlParams& params,
                  const hmm::HmmVoice& voice);

  // The first frame hands the F0 track over. False when the excitation
  // refuses the frame (the output is then untouched).
  bool GenerateFirstFrameExcitation(hmm::UtteranceParameters* parameters,
                                    float* output);
  bool GenerateNextFrameExcitation(hmm::UtteranceParameters* parameters,
                                   float* output);
  // Loads frame 0's spectrum into the vocoder.
  bool SetFrameSpectrum(const hmm::SynthesisControlParams& params,
                        hmm::UtteranceParameters* parameters);
  // The same with the pole-scaling hook armed when the spectral stream has
  // per-frame scale entries for two frames or more. The high-pass variant
  // is refused (false, with an error).
  // SetFrameSpectrumWithPoleScaling when `parameters` arm the pole-scaling
  // postfilter, else SetFrameSpectrum.
  bool SetUpSpectrum(const hmm::SynthesisControlParams& params,
                     hmm::UtteranceParameters* parameters);
  bool SetFrameSpectrumWithPoleScaling(
      const hmm::SynthesisControlParams& params,
      hmm::UtteranceParameters* parameters, bool do_deemphasis,
      bool apply_hp_filter, float scale_over_emphasis);
  bool SynthesizeFrame(const hmm::SynthesisControlParams& params,
                       hmm::UtteranceParameters* parameters, int frame,
                       int16* output, int* position);
  bool SynthesizeBufferedFrame(const hmm::SynthesisControlParams& params,
                               hmm::UtteranceParameters* parameters, int frame,
                               int16* output);

  // The frame of excitation the vocoder reads: the parameters' buffer, or
  // one of this object's own when the parameters have none.
  float* ExcitationBuffer(hmm::UtteranceParameters* parameters);

  hmm::MlsaVocoder* vocoder() { return vocoder_.get(); }
  int excitation_type() const { return excitation_type_; }

 private:
  float* SpectrumRow(hmm::UtteranceParameters* parameters, int frame);

  std::unique_ptr<hmm::MlsaVocoder> vocoder_;
  hmm::PulseNoiseExcitation pulse_noise_;
  std::unique_ptr<hmm::CosineEmbeddedMixedExcitation> cosine_excitation_;
  std::unique_ptr<hmm::PulsesEmbeddedMixedExcitation> pulses_excitation_;
  int excitation_type_ = kPulseNoise;
  std::vector<float> own_excitation_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_SYNTHESIZER_VOCODER_DATA_H_
