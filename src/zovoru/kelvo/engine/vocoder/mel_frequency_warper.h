// The warped angles of the harmonics of every integer pitch period at one
// sample rate: row k holds, for the fundamental fs / k, the warped angles
// (0 .. pi) of harmonics 1, 2, ... up to the Nyquist frequency. Rates above
// 22050 Hz warp on the mel scale, the others with the first-order all-pass
// approximation whose constant the sample-rate table gives.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_MEL_FREQUENCY_WARPER_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_MEL_FREQUENCY_WARPER_H_

#include <cmath>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

namespace zovoru {
namespace kelvo {

class MelFrequencyWarper {
 public:
  MelFrequencyWarper() = default;

  // False (logged) below 1000 Hz or for a rate that is not a number.
  bool Initialize(float sample_rate) {
    sample_rate_ = sample_rate;
    ENSURE_GE(sample_rate_, 1000.0f);
    MelWarpFactorTable table;
    ENSURE(table.Initialize(sample_rate_));
    const float alpha = table.warp_factor();
    const float pi = 3.14159274f;
    const float rad_to_hz = 1.0f / (pi / (sample_rate_ * 0.5f));
    const float warped_to_rad =
        pi / (1127.0f * std::log((sample_rate_ * 0.5f) / 700.0f + 1.0f));
    const bool mel = sample_rate_ > 22050.0f;
    const int rows = static_cast<int>(std::ceil(sample_rate_ / 25.0f));
    warped_harmonics_.resize(rows);
    for (int k = 0; k < rows; ++k) {
      std::vector<float>& row = warped_harmonics_[k];
      const float f0 = sample_rate_ / static_cast<float>(k);
      const int m = k == 0 ? 0 : static_cast<int>((sample_rate_ * 0.5f) / f0);
      row.resize(m);
      const float step = static_cast<float>(6.283185307179586 / k);
      float w = step;
      for (int i = 0; i < m; ++i) {
        if (mel) {
          row[i] = 1127.0f * std::log((w * rad_to_hz) / 700.0f + 1.0f) *
                   warped_to_rad;
        } else {
          row[i] = std::fabs(std::atan2(
              (1.0f - alpha * alpha) * std::sin(w),
              (alpha * alpha + 1.0f) * std::cos(w) + alpha * (-2.0f)));
        }
        w += step;
      }
    }
    return true;
  }

  float sample_rate() const { return sample_rate_; }
  int num_periods() const { return static_cast<int>(warped_harmonics_.size()); }
  // A longer period gets the last row, a negative one the empty row 0.
  const std::vector<float>& warped_harmonics(int period) const {
    static const std::vector<float> kEmpty;
    if (warped_harmonics_.empty() || period < 0) return kEmpty;
    if (period >= num_periods()) return warped_harmonics_.back();
    return warped_harmonics_[period];
  }

 private:
  float sample_rate_ = 0.0f;
  std::vector<std::vector<float>> warped_harmonics_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_MEL_FREQUENCY_WARPER_H_
