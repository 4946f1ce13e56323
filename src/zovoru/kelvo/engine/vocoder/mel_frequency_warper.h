// The warped angles of the harmonics of every integer pitch period at one
// sample rate: row k holds, for the fundamental fs / k, the warped angles
// (0 .. pi) of harmonics 1, 2, ... up to the Nyquist frequency. Rates above
// 22050 Hz warp on the mel scale, the others with the all-pass
// approximation. All warping happens once, in Initialize; readers look a row
// up per frame.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_MEL_FREQUENCY_WARPER_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_MEL_FREQUENCY_WARPER_H_

#include <vector>

#include "zovoru/kelvo/engine/dsp/frequency_warping/wcep_converter.h"

namespace zovoru {
namespace kelvo {

class MelFrequencyWarper {
 public:
  MelFrequencyWarper() = default;

  // Builds the table for `sample_rate`: ceil(fs / 25) rows, so fundamentals
  // down to just above 25 Hz. False (logged) below 1000 Hz or for a rate
  // that is not a number; the table then keeps what it held.
  bool Initialize(float sample_rate);

  float sample_rate() const { return sample_rate_; }
  int num_periods() const { return static_cast<int>(warped_harmonics_.size()); }
  // The angles of period `period` (0 .. num_periods() - 1); a longer period
  // gets the last row, a negative one the empty row 0.
  const std::vector<float>& warped_harmonics(int period) const;

 private:
  // Builds the table with `converter`: the mel scale when kMel, else the
  // all-pass approximation.
  template <bool kMel, typename Converter>
  bool Initialize(Converter* converter);

  float sample_rate_ = 0.0f;
  std::vector<std::vector<float>> warped_harmonics_;
  MelScaleApproxConverter mel_scale_approx_converter_;
  MelScaleConverter mel_scale_converter_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_MEL_FREQUENCY_WARPER_H_
