// The per-voice, read-only description of how a voice's acoustic frames
// are vocoded: rates, frame period, stream sizes, coder type, the vocoder
// parameters, the morphing palette and the prerequisite data that every
// vocoder of the voice shares.
#ifndef ZOVORU_TTS_ENGINE_DSP_VOCODING_VOCODING_DATA_H_
#define ZOVORU_TTS_ENGINE_DSP_VOCODING_VOCODING_DATA_H_

#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_converter.h"
#include "zovoru/kelvo/engine/vocoder/harlune_params.pb.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"
#include "zovoru/kelvo/public/zovoru_morphing_transform.pb.h"
#include "zovoru/tts/engine/dsp/base/dsp_coder_types.pb.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"

namespace zovoru {
namespace tts {

class VocodingData {
 public:
  static constexpr int kLargeMcepSize = 80;

  VocodingData() = default;
  VocodingData(const VocodingData&) = delete;
  VocodingData& operator=(const VocodingData&) = delete;

  // Copies the parameters, derives the rest from the configuration and, on
  // success, copies the palette.
  bool Init(const AcousticFrameConfig& spec, const kelvo::HarluneParams& params,
            const kelvo::ZovoruMorphingTransformPalette& palette);
  // Sizes, rates, coder type, the converter (coder types 43 and 44) and
  // the prerequisite data from the configuration. False, logged, without
  // an amplitude or aperiodicity spec, or a spec without windows.
  bool Init(const AcousticFrameConfig& spec);

  int amplitude_size() const { return amplitude_size_; }
  int aperiodicity_size() const { return aperiodicity_size_; }
  bool use_linear_ap() const { return use_linear_ap_; }
  int input_sample_rate() const { return input_sample_rate_; }
  int frame_period() const { return frame_period_; }
  float freq_warp() const { return freq_warp_; }
  bool use_mel_lsp() const { return use_mel_lsp_; }
  const kelvo::McepConverter& mcep_converter() const { return mcep_converter_; }
  DspCoderType dsp_type() const { return dsp_type_; }
  const kelvo::HarlunePrerequisiteData<float>& precomputed() const {
    return precomputed_;
  }
  const kelvo::HarluneParams& harlune_params() const { return harlune_params_; }
  const kelvo::ZovoruMorphingTransformPalette& morphing_palette() const {
    return morphing_palette_;
  }

 private:
  int amplitude_size_ = 0;
  int aperiodicity_size_ = 0;
  bool use_linear_ap_ = false;
  int input_sample_rate_ = 0;
  int frame_period_ = 0;
  float freq_warp_ = 0;
  bool use_mel_lsp_ = false;
  kelvo::McepConverter mcep_converter_;
  DspCoderType dsp_type_ = PROC_TYPE_SWOP_APR_MGC_LF0_D_A;
  kelvo::HarlunePrerequisiteData<float> precomputed_;
  kelvo::HarluneParams harlune_params_;
  kelvo::ZovoruMorphingTransformPalette morphing_palette_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_DSP_VOCODING_VOCODING_DATA_H_
