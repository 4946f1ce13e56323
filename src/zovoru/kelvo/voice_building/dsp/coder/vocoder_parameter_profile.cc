/*
 * Derives a vocoder's parameter layout from a profile name and a sample rate, storing the fields
 * that hold for any name before the name is checked.
 */
#include "zovoru/kelvo/voice_building/dsp/coder/vocoder_parameter_profile.h"

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/dsp/core/saturating_cast.h"
#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"

namespace zovoru {
namespace kelvo {
namespace {

const float kRates[] = {8000, 10000, 12000, 16000, 22050, 32000};
const float kFactors[] = {0.31f, 0.35f, 0.37f, 0.42f, 0.46f, 0.46f};

}  // namespace

bool VocoderParameterProfile::Init(const std::string& name, float sample_rate) {
  sample_rate_ = sample_rate;
  // Rates between table entries are interpolated: 11025 lies 1025/2000 of the way from 10000 to
  // 12000, giving 0.35 + 0.02 * 0.5125 = 0.36025.
  sigmod::InterpolatorLinear<float> factors;
  factors.Initialize(kRates, kFactors, 6);
  warping_factor_ = factors.Interpolate(sample_rate);
  name_ = name;
  if (name != "SWOP_APR_MGC_LF0_D_A") return false;
  window_count_ = 3;
  spectral_dimension_ = 40;
  hmm::ApBands bands(SaturatingCast<int>(sample_rate));
  ENSURE(bands.Init(false));
  band_count_ = bands.NumBands();
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
