// The vocoding side of frame-synchronous synthesis: per frame it generates
// the F0 from the log-F0 PDFs with the recursive generator, makes the
// excitation of the configured kind and either filters it through the MLSA
// vocoder with that frame's generated mel-cepstrum, or (Harlune kinds) has
// a Harlune vocoder render the frame and post-processes its samples.
//
// Excitation kinds ("excitation_type"): 0 "ap_embedded" cosine mixed
// excitation + MLSA; 2 (any other word, the default) pulses and noise +
// MLSA; 4, 5, 6 the Harlune vocoders. Kind 1 and any other value are
// refused at set-up.
#ifndef ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_VOCODER_DATA_H_
#define ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_VOCODER_DATA_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/core/synthesis_control_params.h"
#include "zovoru/kelvo/engine/hmm/dsp/mlsa_vocoder.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/cosine_embedded_mixed_excitation.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/frame_synthesis_data.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/harlune_synthesizer.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/vocoder_data.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace embedded {

// Pulses of height sqrt(period) and polar-method Gaussian noise, restarted
// with the noise generator at state 1 by its set-up.
using BasicPulseExcitation = hmm::PulseNoiseExcitation;

// The per-frame steps of a vocoder for frame-synchronous synthesis.
class FrameVocoder {
 public:
  virtual ~FrameVocoder() = default;
  // Start of an utterance: the look-ahead F0 values, the excitation of
  // frame 0 in the frame buffer and the filter primed; `has_samples` false
  // when frame 0 gives no samples.
  virtual bool Start(FrameSynthesisData* data, bool* has_samples) = 0;
  // The F0 and excitation of `frame` (above 0) into the frame buffer;
  // `has_samples` false when the frame gives no samples.
  virtual bool Excite(FrameSynthesisData* data, int frame,
                      bool* has_samples) = 0;
  // One frame period of samples of `frame` from the frame buffer.
  virtual bool Synthesize(FrameSynthesisData* data, int frame,
                          int16_t* out) = 0;
  // After the last frame: the samples a vocoder still holds (none by
  // default).
  virtual bool Finish(FrameSynthesisData* /*data*/,
                      std::vector<int16_t>* tail) {
    tail->clear();
    return true;
  }
};

class VocoderData : public FrameVocoder {
 public:
  enum Kind {
    kApEmbedded = 0,
    kApEmbeddedPulses = 1,
    kPulsesAndNoise = 2,
  };

  VocoderData();
  ~VocoderData() override;
  VocoderData(const VocoderData&) = delete;
  VocoderData& operator=(const VocoderData&) = delete;

  // Sets up what the configured kind needs; `cfg` and `voice` must outlive
  // this object. False (logged) when the kind is refused or its excitation,
  // filter, Harlune vocoder, equalizer or compressor cannot be set up; the
  // per-frame steps then fail.
  bool Initialize(const SynthesisControlParams& cfg, const HmmVoice& voice);

  // The F0 of frame 0 and of the frames the excitation reads ahead (kind
  // 0: as many as its harmonic source's window; others: none).
  bool GenerateInitialF0s(FrameSynthesisData* data, std::vector<float>* f0s);
  bool GenerateFirstExcitation(FrameSynthesisData* data,
                               const std::vector<float>& f0s, float* frame,
                               bool* has_samples);
  // Gives the MLSA filter frame 0's coefficients (no-op on Harlune kinds).
  bool PrimeSpectrum(FrameSynthesisData* data);
  // The F0 (Hz, 0 unvoiced) of frame t: the first voiced frame primes the
  // log-F0 stream, every later voiced frame steps it once; unvoiced frames
  // and frames past the utterance leave it alone.
  bool GenerateF0(FrameSynthesisData* data, int t, float* f0);
  bool GenerateFirstF0(FrameSynthesisData* data, int t, float* f0);
  // The next frame's excitation (Harlune: waveform) from the F0 value that
  // the excitation needs next. `has_samples` false when a Harlune vocoder
  // had no samples for this frame.
  bool GenerateExcitation(FrameSynthesisData* data, float f0, float* frame,
                          bool* has_samples);
  // One frame period of 16-bit samples of frame t.
  bool SynthesizeFrame(FrameSynthesisData* data, int t, int16* out);

  bool Start(FrameSynthesisData* data, bool* has_samples) override;
  bool Excite(FrameSynthesisData* data, int frame, bool* has_samples) override;
  bool Synthesize(FrameSynthesisData* data, int frame, int16_t* out) override;
  // Harlune kinds: the samples still inside the vocoder (the last frame
  // and period), post-processed.
  bool Finish(FrameSynthesisData* data, std::vector<int16_t>* tail) override;

  int32 kind() const { return kind_; }
  int32 num_f0_frames() const { return num_f0_frames_; }
  // Frames by which the excitation's F0 runs ahead of the frame rendered.
  int f0_lookahead() const { return f0_lookahead_; }
  MlsaVocoder* mlsa_vocoder() { return mlsa_vocoder_.get(); }

 private:
  bool IsHarlune() const { return kind_ >= 4 && kind_ <= 6; }
  bool Ready() const;
  // Pushes PDF `index` of `pdfs` (the information-free input at and past
  // the end when `prime`, at the end otherwise) and runs one step.
  void StepStream(RlsMlParameterStream* stream, const std::vector<Pdf>& pdfs,
                  int index, bool prime, bool gv_on_first,
                  const BitVector* voicing);
  float F0FromStream(const RlsMlParameterStream& stream) const;
  HarluneFrameData HarluneData(FrameSynthesisData* data) const;
  // The inputs of the cosine mixed excitation for the frame data.
  ExcitationSynthesisInputs MixedExcitationInputs(
      FrameSynthesisData* data) const;

  std::unique_ptr<MlsaVocoder> mlsa_vocoder_;
  CosineEmbeddedMixedExcitation mixed_excitation_;
  BasicPulseExcitation pulse_excitation_;
  HarluneSynthesizer harlune_synthesizer_;
  // Gain, low-shelf equalizer and compression of the Harlune kinds.
  HarluneRouteOutput harlune_output_;
  int32 num_f0_frames_ = 0;

  const SynthesisControlParams* cfg_ = nullptr;
  int32 kind_ = kPulsesAndNoise;
  bool initialized_ = false;
  int f0_lookahead_ = 0;
  int frame_period_ = 0;
  std::vector<float> coefficients_;
  std::vector<float> harlune_tail_;
};

}  // namespace embedded
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_EMBEDDED_SYNTHESIZER_VOCODER_DATA_H_
