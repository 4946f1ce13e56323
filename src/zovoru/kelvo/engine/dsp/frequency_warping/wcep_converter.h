// Conversion between Hz, normalised angles (0 .. pi for 0 .. Nyquist) and a
// warped frequency scale: the mel scale W(f) = 1127 ln(1 + f / 700), or its
// first-order all-pass approximation W(f) = |theta_alpha(2 pi f / fs)| with
// the all-pass constant alpha of the sample rate. The warped factors map the
// warped scale onto angles so that the Nyquist frequency lands on pi.
#ifndef ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_WCEP_CONVERTER_H_
#define ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_WCEP_CONVERTER_H_

#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

namespace zovoru {
namespace kelvo {

enum FrequencyScaleType { kMelScale = 1, kMelScaleApprox = 3 };

template <FrequencyScaleType kType>
class FrequencyScaleConverter {
 public:
  static constexpr float kMinAcceptableSampleRate = 1000.0f;

  FrequencyScaleConverter() = default;
  virtual ~FrequencyScaleConverter() = default;

  // Fills the factors for `sample_rate`; false (logged) below 1000 Hz or
  // for a rate that is not a number.
  bool Initialize(float sample_rate);

  // The warped value of a frequency in Hz (mel, or radians for the all-pass
  // approximation).
  float Warp(float hz) const;

  float pi() const { return pi_; }
  float sample_rate() const { return sample_rate_; }
  float hz_to_rad() const { return hz_to_rad_; }
  float rad_to_hz() const { return rad_to_hz_; }
  float warped_to_rad() const { return warped_to_rad_; }
  float rad_to_warped() const { return rad_to_warped_; }
  // The all-pass constant of the sample rate.
  float alpha() const { return allpass_approximation_.warp_factor(); }

 private:
  float pi_ = 3.14159274f;
  float sample_rate_ = 0.0f;
  float hz_to_rad_ = 0.0f;
  float rad_to_hz_ = 0.0f;
  float warped_to_rad_ = 0.0f;
  float rad_to_warped_ = 0.0f;
  MelWarpFactorTable allpass_approximation_;
};

using MelScaleConverter = FrequencyScaleConverter<kMelScale>;
using MelScaleApproxConverter = FrequencyScaleConverter<kMelScaleApprox>;

template <>
float FrequencyScaleConverter<kMelScale>::Warp(float hz) const;
template <>
float FrequencyScaleConverter<kMelScaleApprox>::Warp(float hz) const;

extern template class FrequencyScaleConverter<kMelScale>;
extern template class FrequencyScaleConverter<kMelScaleApprox>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_WCEP_CONVERTER_H_
