/*
 * Tabulates, for each pitch period in whole samples, the warped angles of its harmonics up to half
 * the sample rate. Initialize picks the warping formula by rate and fills the rows; readers then
 * look up a row by period.
 */
#include "zovoru/kelvo/engine/vocoder/mel_frequency_warper.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace kelvo {
namespace {

// Never deleted, so references to it stay valid through program exit.
const std::vector<float>& EmptyRow() {
  static const std::vector<float>* const row = new std::vector<float>;
  return *row;
}

}  // namespace

bool MelFrequencyWarper::Initialize(float sample_rate) {
  sample_rate_ = sample_rate;
  ENSURE(mel_scale_converter_.Initialize(sample_rate));
  ENSURE(mel_scale_approx_converter_.Initialize(sample_rate));
  if (sample_rate_ > 22050.0f) {
    ENSURE(Initialize<true>(&mel_scale_converter_));
  } else {
    ENSURE(Initialize<false>(&mel_scale_approx_converter_));
  }
  return true;
}

const std::vector<float>& MelFrequencyWarper::warped_harmonics(
    int period) const {
  if (warped_harmonics_.empty() || period < 0) return EmptyRow();
  // Periods beyond the table share its longest row.
  if (period >= num_periods()) return warped_harmonics_.back();
  return warped_harmonics_[period];
}

template <bool kMel, typename Converter>
bool MelFrequencyWarper::Initialize(Converter* converter) {
  ENSURE(converter->Initialize(sample_rate_));
  // Row k serves period k, so F0 reaches down to about 25 Hz: 640 rows at 16 kHz.
  const int num_rows = static_cast<int>(std::ceil(sample_rate_ / 25.0f));
  warped_harmonics_.resize(num_rows);
  const float rad_to_hz = converter->rad_to_hz();
  const float warped_to_rad = converter->warped_to_rad();
  const float alpha = converter->alpha();
  const float alpha2 = alpha * alpha;
  for (int k = 0; k < num_rows; ++k) {
    std::vector<float>& row = warped_harmonics_[k];
    // Computed in single precision as the readers do, so a quotient that
    // falls just below an integer gives one angle less.
    const float f0 = sample_rate_ / static_cast<float>(k);
    const float half_rate = sample_rate_ * 0.5f;
    const float harmonics = half_rate / f0;
    // Period 80 at 16 kHz is 200 Hz and gets 8000 / 200 = 40 angles. Periods 0 and 1 get none.
    const int count = k == 0 ? 0 : static_cast<int>(harmonics);
    row.resize(count);
    if (count == 0) continue;
    const float step = static_cast<float>(2.0 * M_PI / k);
    float omega = step;
    for (int i = 0; i < count; ++i) {
      if (kMel) {
        row[i] = 1127.0f * std::log((omega * rad_to_hz) / 700.0f + 1.0f) *
                 warped_to_rad;
      } else {
        // Rounding can push the last angle just past pi, where atan2 turns negative; the absolute
        // value keeps it near +pi.
        row[i] = std::fabs(
            std::atan2((1.0f - alpha2) * std::sin(omega),
                       (alpha2 + 1.0f) * std::cos(omega) + alpha * (-2.0f)));
      }
      omega += step;
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
