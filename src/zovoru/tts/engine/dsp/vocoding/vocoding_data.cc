/*
 * Derives from a voice's frame configuration the numbers and shared data its vocoders work from.
 * The three-argument Init stores the parameters, runs the one-argument Init and stores the palette
 * only if that succeeds. A failed check returns false at once and leaves the fields set before it
 * in place.
 */
#include "zovoru/tts/engine/dsp/vocoding/vocoding_data.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace tts {

// Before C++17 a constexpr static member needs this definition once it is bound to a reference, as
// EXPECT_EQ does.
constexpr int VocodingData::kLargeMcepSize;

bool VocodingData::Init(const AcousticFrameConfig& spec,
                        const kelvo::HarluneParams& params,
                        const kelvo::ZovoruMorphingTransformPalette& palette) {
  harlune_params_ = params;
  ENSURE(Init(spec));
  morphing_palette_ = palette;
  return true;
}

bool VocodingData::Init(const AcousticFrameConfig& spec) {
  input_sample_rate_ = spec.sample_rate();
  // Rounding keeps float error from losing a sample: 22050 * 0.005 = 110.25 gives 110.
  frame_period_ = static_cast<int>(
      std::round(static_cast<float>(spec.sample_rate()) * spec.frame_shift()));
  use_linear_ap_ = spec.use_linear_ap();
  freq_warp_ = spec.frequency_warping();
  dsp_type_ = spec.dsp_type();
  use_mel_lsp_ = spec.mgc_gamma_stage() != 0;
  ENSURE(spec.has_amplitude_spec());
  // A stream without windows has no static size.
  ENSURE_GT(spec.amplitude_spec().windows_size(), 0);
  // Dimensionality counts all windows together: 75 values over 3 windows give 25.
  amplitude_size_ = spec.amplitude_spec().dimensionality() /
                    spec.amplitude_spec().windows_size();
  if (dsp_type_ == PROC_TYPE_SWOP_APR_LF0 ||
      dsp_type_ == PROC_TYPE_SWOP_APR_LF0_D_A) {
    ENSURE(mcep_converter_.Initialize(amplitude_size_, kLargeMcepSize,
                                      freq_warp_));
  }
  ENSURE(spec.has_aperiodicity_spec());
  ENSURE_GT(spec.aperiodicity_spec().windows_size(), 0);
  aperiodicity_size_ = spec.aperiodicity_spec().dimensionality() /
                       spec.aperiodicity_spec().windows_size();
  ENSURE(precomputed_.Initialize(input_sample_rate_, amplitude_size_));
  return true;
}

}  // namespace tts
}  // namespace zovoru
