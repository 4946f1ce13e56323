// The layout of a vocoder's acoustic parameters for voice building: for a
// profile name and a sample rate, the all-pass warping factor and, for the
// known profile "SWOP_APR_MGC_LF0_D_A", the spectral dimension (40), the
// number of aperiodicity bands of the rate and the number of windows (3:
// statics, deltas and accelerations).
#ifndef ZOVORU_KELVO_VOICE_BUILDING_DSP_CODER_VOCODER_PARAMETER_PROFILE_H_
#define ZOVORU_KELVO_VOICE_BUILDING_DSP_CODER_VOCODER_PARAMETER_PROFILE_H_

#include <string>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

class VocoderParameterProfile {
 public:
  // True for the known profile at a rate with an aperiodicity band layout.
  // The name, rate and warping factor are stored whatever the result; the
  // other fields only for the known profile.
  bool Init(const std::string& name, float sample_rate);

  const std::string& name() const { return name_; }
  float sample_rate() const { return sample_rate_; }
  float warping_factor() const { return warping_factor_; }
  int spectral_dimension() const { return spectral_dimension_; }
  int band_count() const { return band_count_; }
  int window_count() const { return window_count_; }

 private:
  std::string name_;
  float sample_rate_ = 0;
  float warping_factor_ = 0;
  int32 spectral_dimension_ = 0;
  int32 band_count_ = 0;
  int32 window_count_ = 0;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_VOICE_BUILDING_DSP_CODER_VOCODER_PARAMETER_PROFILE_H_
