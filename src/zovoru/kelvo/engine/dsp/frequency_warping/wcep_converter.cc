/*
 * Computes the factors that convert between Hz, angles and the warped scale. Initialize checks the
 * rate, sets up the all-pass constant and then derives the factors, using the Warp specialisation
 * of its scale.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/wcep_converter.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

template <FrequencyScaleType kType>
constexpr float FrequencyScaleConverter<kType>::kMinAcceptableSampleRate;

template <>
float FrequencyScaleConverter<kMelScale>::Warp(float hz) const {
  return 1127.0f * std::log(hz / 700.0f + 1.0f);
}

template <>
float FrequencyScaleConverter<kMelScaleApprox>::Warp(float hz) const {
  return AllPassWarpFrequency(allpass_approximation_.warp_factor(),
                              hz_to_rad_ * hz);
}

template <FrequencyScaleType kType>
bool FrequencyScaleConverter<kType>::Initialize(float sample_rate) {
  sample_rate_ = sample_rate;
  ENSURE_GE(sample_rate_, kMinAcceptableSampleRate);
  ENSURE(allpass_approximation_.Initialize(sample_rate_));
  hz_to_rad_ = pi_ / (sample_rate_ * 0.5f);
  rad_to_hz_ = 1.0f / hz_to_rad_;
  // Warp can run only now: the all-pass version reads both hz_to_rad_ and the warp factor set
  // above. At 16000 Hz its argument is 8000 Hz.
  warped_to_rad_ = pi_ / Warp(sample_rate_ * 0.5f);
  rad_to_warped_ = 1.0f / warped_to_rad_;
  return true;
}

template class FrequencyScaleConverter<kMelScale>;
template class FrequencyScaleConverter<kMelScaleApprox>;

}  // namespace kelvo
}  // namespace zovoru
