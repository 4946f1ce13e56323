/*
 * Converts between sample rates with a Gaussian-windowed sinc filter, held as one row of integer
 * taps per output phase. Initialize derives the cutoff, filter length and up and down factors, and
 * must succeed before Resample will run. Each Resample call then designs the table, walks the
 * input with integer positions and saturates the sums. Floating-point input takes the same path
 * after being scaled to integers by its peak.
 */
#include "zovoru/kelvo/engine/dsp/core/polyphase_resample.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/core/artool.h"
#include "zovoru/kelvo/engine/dsp/core/saturating_cast.h"

namespace zovoru {
namespace kelvo {

PolyphaseResampler::PolyphaseResampler(int input_rate, int output_rate,
                                       bool wide_accumulation)
    : wide_accumulation_(wide_accumulation) {
  // The result is not passed on here; after a failure initialized_ stays false and Resample
  // returns false.
  Initialize(input_rate, output_rate);
}

PolyphaseResampler::PolyphaseResampler(bool wide_accumulation)
    : wide_accumulation_(wide_accumulation) {}

// The flag is cleared first and set only after the last check, so a failed call also disables a
// converter that worked before.
bool PolyphaseResampler::Initialize(double input_rate, double output_rate) {
  gain_ = 1.0;
  initialized_ = false;
  input_rate_ = input_rate;
  const int in = SaturatingCast<int>(input_rate);
  const int out = SaturatingCast<int>(output_rate);
  // Dividing by the common divisor gives the smallest factors: 16000 to 24000 has divisor 8000, so
  // up is 3 and down is 2.
  const int g = GreatestCommonDivisor(std::min(in, out), std::max(in, out));
  const double half = std::min(input_rate, output_rate) * 0.5;
  // The band edge lies 125 below half the lower rate, whichever side that is. For 16000 to 24000
  // the edge is 7875, the transition width about 29.04 and the computed length 1033.
  const double edge = half - 125.0;
  transition_width_ = (half - edge) / 4.3039;
  cutoff_ = edge + 0.984 * transition_width_;
  fir_length_ = SaturatingCast<int32>(1.8757 * input_rate / transition_width_);
  // An odd length gives a centre tap, with (n - 1) / 2 taps on either side as Filter expects.
  if (fir_length_ % 2 == 0) ++fir_length_;
  ENSURE_GE(fir_length_, 1);
  ENSURE_LE(fir_length_, kMaxFilterLength);
  up_sample_factor_ = SaturatingCast<int32>(std::floor(output_rate / g));
  ENSURE_GE(up_sample_factor_, 1);
  ENSURE_LE(up_sample_factor_, kMaxUpSampleFactor);
  down_sample_factor_ = SaturatingCast<int32>(std::floor(input_rate / g));
  // A negative output rate passes the checks above (the divisor is then -1
  // and the up-sampling factor positive); refuse it here.
  ENSURE_GE(down_sample_factor_, 1);
  initialized_ = true;
  return true;
}

// Rates, factors and the initialized state are kept, so conversion can go on without another
// Initialize.
void PolyphaseResampler::Reset() {
  gain_ = 1.0;
  position_ = 0;
  offset_ = 0;
  phase_ = 0;
}

int PolyphaseResampler::OutputLength(int input_length) const {
  if (!initialized_ || down_sample_factor_ <= 0) return 0;
  // The product is formed in double, so it cannot overflow int. Five samples at 3/2 give
  // floor(7.5) = 7.
  return SaturatingCast<int>(
      std::floor(static_cast<double>(input_length) * up_sample_factor_ /
                 down_sample_factor_));
}

void PolyphaseResampler::DesignFilter(std::vector<int32>* table) const {
  const int n = fir_length_;
  const int L = up_sample_factor_;
  const int64 M = down_sample_factor_;
  table->assign(static_cast<size_t>(L) * n, 0);
  const double two_pi = 2.0 * M_PI;
  for (int j = 0; j < L; ++j) {
    // Row j serves outputs lying this fraction of an input sample past the centre sample. With L =
    // 3 and M = 2 the fractions are 0, 2/3 and 1/3.
    const double frac =
        std::fmod(static_cast<double>(M * j) / static_cast<double>(L), 1.0);
    for (int i = 0; i < n; ++i) {
      // This is the time from input tap i to the output instant, zero at the centre tap when frac
      // is 0. The taps computed from it carry a factor of 65536, which the shift by 16 in Filter
      // removes.
      const double t = ((n - 1) * 0.5 + frac - i) / input_rate_;
      const double x = (cutoff_ * two_pi) * t;
      const double sinc =
          std::fabs(x) < 1e-50 ? 1.0 : std::sin(std::fmod(x, two_pi)) / x;
      const double spread = 2.0 * transition_width_ * t;
      const double window = std::exp(spread * -M_PI * spread);
      (*table)[static_cast<size_t>(j) * n + i] = SaturatingCast<int32>(
          (65536.0 * gain_) * (window * (2.0 * cutoff_ * sinc)) / input_rate_);
    }
  }
}

template <typename Sample>
void PolyphaseResampler::Filter(const std::vector<Sample>& input,
                                const std::vector<int32>& table, int64 low,
                                int64 high, std::vector<int64>* results) {
  const int n = fir_length_;
  const int64 half = (n - 1) / 2;
  const int64 last = static_cast<int64>(input.size()) - 1;
  const int L = up_sample_factor_;
  const int64 M = down_sample_factor_;
  // Every call converts its own input from its first sample.
  position_ = 0;
  offset_ = 0;
  phase_ = 0;
  for (int64& result : *results) {
    // For L = 3 and M = 2 the centres run 0, 0, 1, then 2, 2, 3. Integer arithmetic keeps them
    // from drifting over long inputs.
    offset_ = M * phase_ / L;
    const int64 c = position_ + offset_;
    // Taps that reach beyond either end are skipped, which treats the input as zero there.
    const int64 lo = std::max<int64>(c - half, 0);
    const int64 hi = std::min<int64>(c + half, last);
    const int32* row = table.data() + static_cast<size_t>(phase_) * n;
    int64 acc = 0;
    for (int64 m = lo; m <= hi; ++m) {
      acc +=
          static_cast<int64>(row[m - c + half]) * static_cast<int64>(input[m]);
    }
    // Arithmetic shift: rounds toward minus infinity.
    result = std::min(std::max(acc >> 16, low), high);
    if (++phase_ == L) {
      phase_ = 0;
      position_ += M;
    }
  }
}

bool PolyphaseResampler::Resample(const std::vector<int16>& input,
                                  std::vector<int16>* output) {
  if (!initialized_) return false;
  std::vector<int64> results(OutputLength(static_cast<int>(
      std::min<size_t>(input.size(), std::numeric_limits<int>::max()))));
  std::vector<int32> table;
  DesignFilter(&table);
  // Clamping to the int16 range here means the narrowing copy below loses nothing.
  Filter(input, table, -32768, 32767, &results);
  output->assign(results.begin(), results.end());
  return true;
}

bool PolyphaseResampler::Resample(const std::vector<double>& input,
                                  std::vector<double>* output) {
  if (!initialized_) return false;
  std::vector<int64> results(OutputLength(static_cast<int>(
      std::min<size_t>(input.size(), std::numeric_limits<int>::max()))));
  // Scale so that the peak maps to 26214; non-finite samples do not count
  // for the peak and saturate in the conversion.
  double peak = 0;
  for (double v : input) {
    if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
  }
  // Silent, empty or wholly non-finite input ends here, which also keeps the scale below from
  // being a zero divisor.
  if (peak == 0) {
    output->assign(results.size(), 0.0);
    return true;
  }
  // With a peak of 2 the scale is 2.5, and a sample of 1 becomes 0.4 * 32767, about 13107.
  const double scale = 1.25 * peak;
  std::vector<int32> quantized(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    quantized[i] = SaturatingCast<int32>(input[i] / scale * 32767.0);
  }
  std::vector<int32> table;
  DesignFilter(&table);
  // The wide limits let filter overshoot pass 32767 unclipped; 40000 comes back as about 1.22
  // times the scale.
  Filter(quantized, table, std::numeric_limits<int32>::min(),
         std::numeric_limits<int32>::max(), &results);
  output->resize(results.size());
  for (size_t k = 0; k < results.size(); ++k) {
    (*output)[k] = static_cast<double>(results[k]) / 32767.0 * scale;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
