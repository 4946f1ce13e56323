// The pipeline engine's vocoding driver: turns the acoustic frames of an
// utterance's first parametric-synthesis output into 16-bit audio with the
// Harlune vocoder that the voice's coder type calls for, applying the
// per-word F0 and duration factors and the speech-morphing targets that the
// utterance carries. Run vocodes a whole utterance; RunOneFrame one frame
// for the streaming stages, which end an utterance with Flush.
#ifndef ZOVORU_TTS_ENGINE_DSP_VOCODING_VOCODING_H_
#define ZOVORU_TTS_ENGINE_DSP_VOCODING_VOCODING_H_

#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/vocoder/harlune.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"
#include "zovoru/tts/engine/dsp/vocoding/vocoding_data.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/public/voice_mod.pb.h"

namespace zovoru {
namespace tts {

class Vocoder {
 public:
  using McepBandApHarlune = kelvo::Harlune<
      kelvo::SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter>;
  using MlspBandApHarlune =
      kelvo::Harlune<kelvo::SpectralSamplerForMelLspWithBandAperiodicities>;
  using McepApHarlune = kelvo::Harlune<
      kelvo::SpectralSamplerForMcepWithDbAperiodicitiesAndPostFilter>;
  using VocoderParam = ParametricSynthesisOutput_AcousticFrame_VocoderParam;

  Vocoder() = default;
  Vocoder(const Vocoder&) = delete;
  Vocoder& operator=(const Vocoder&) = delete;

  // Creates a fresh vocoder of the voice's kind for one utterance. False
  // (silently) for a coder type that no vocoder serves.
  bool Initialize(const VocodingData* vocoding_data, float output_sample_rate);

  int frame_period() const;
  // The selected vocoder's output rate; -1 when there is none.
  int output_sample_rate() const;

  // Vocodes every frame, the tail included, into the utterance's audio and
  // appends the pitch marks and voicing flags to its output 0.
  bool Run(Utterance* utt);
  // The samples that became available with frame `frame_index` of output
  // 0. parent_index is the frame's synthesis target, or -1 to take it
  // from the frame's links.
  bool RunOneFrame(const Utterance& utt, const VocoderParam& vocoder_param,
                   int frame_index, int parent_index,
                   std::vector<float>* waveform);
  // After the last frame: the rest of the utterance's samples.
  bool Flush(std::vector<float>* waveform);

 private:
  // Calls f with the vocoder that the coder type selects (false when none).
  template <typename F>
  bool WithHarlune(F f) const;

  template <typename H>
  bool InitHarlune(H* harlune, float output_sample_rate);
  bool VocoderParamToZovoruFrame(const VocoderParam& vocoder_param,
                                 int frame_index, kelvo::ZovoruFrame* frame);
  template <typename H>
  bool SetMorphing(const Utterance& utt, H* harlune);
  template <typename H>
  bool SetMorphing(const ZovoruMorphingTargets& targets, H* harlune);
  template <typename H>
  bool PushFrameAndPullAudio(const kelvo::ZovoruFrame& frame,
                             float f0_scale_factor, float duration_scale_factor,
                             H* harlune, std::vector<float>* waveform);
  bool SetPitchmarksAndVoicings(Utterance* utt);
  void UpdateVoiceMod(const Utterance& utt, int frame_index, int parent_index);
  void GetScaleFactors(float* f0_scale_factor,
                       float* duration_scale_factor) const;

  std::unique_ptr<McepBandApHarlune> mcep_bandap_harlune_;
  std::unique_ptr<MlspBandApHarlune> mlsp_bandap_harlune_;
  std::unique_ptr<McepApHarlune> mcep_ap_harlune_;
  const VocodingData* vocoding_data_ = nullptr;
  const VoiceMod* voice_mod_ = nullptr;
  const VoiceMod* previous_voice_mod_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_DSP_VOCODING_VOCODING_H_
