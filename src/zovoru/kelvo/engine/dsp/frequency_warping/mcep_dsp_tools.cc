/*
 * Evaluates mel-cepstra as cosine sums at warped frequencies and builds tilt and power measures
 * from those values. Power ratios sum over the midpoints of equal bands from 0 to pi, either
 * directly with McepLogAmplitude or through a cosine table that has to be initialised first. Both
 * routes feed PowerSum, whose clamped exponential bounds each term, and the band width cancels in
 * the ratio.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

#include <cmath>

#include "base/logging.h"
#include "util/math/fastmath.h"

namespace zovoru {
namespace kelvo {
namespace {

// log2(e), which turns exp(y) into 2^(y log2(e)).
constexpr float kLog2E = 1.442695f;

// Allocated once and never deleted, so the reference stays valid even during static destruction.
const std::vector<float>& WarpTableFrequencies() {
  static const std::vector<float>* const table = new std::vector<float>{
      8000, 10000, 12000, 16000, 22050, 32000, 44100, 48000};
  return *table;
}

// Paired by index with WarpTableFrequencies, so both lists must keep the same length and order.
const std::vector<float>& WarpTableFactors() {
  static const std::vector<float>* const table = new std::vector<float>{
      0.31f, 0.35f, 0.37f, 0.42f, 0.46f, 0.46f, 0.46f, 0.46f};
  return *table;
}

// The sum of exp(2 s) terms over `count` band log amplitudes.
class PowerSum {
 public:
  // Computes exp(2 s) as 2^(2 s log2(e)): s = 0.3 gives 2^0.866, about 1.82. The exponent reaches
  // the clamp at |s| of about 43.7.
  void Add(float log_amplitude) {
    sum_ += ClampedFastExp2(2.0f * log_amplitude * kLog2E);
  }
  float sum() const { return sum_; }

 private:
  float sum_ = 0;
};

}  // namespace

float ClampedFastExp2(float x) {
  static const FastMathClass fast_math;
  if (x > 126.0f) x = 126.0f;
  if (x < -126.0f) x = -126.0f;
  // NaN stays NaN through the library exponential (the table method needs a
  // number).
  if (x != x) return x;
  return fast_math.FastExp2(x);
}

float AllPassWarpFrequency(float alpha, float omega) {
  const float a2 = alpha * alpha;
  // The absolute value matters at the top end: pi rounded to float lies just above pi, so its sine
  // is slightly negative and atan2 would return about -pi.
  return std::fabs(std::atan2((1 - a2) * std::sin(omega),
                              (1 + a2) * std::cos(omega) - 2 * alpha));
}

float McepLogAmplitude(const std::vector<float>& mcep, float alpha, float omega,
                       int count) {
  // A non-negative count is used as given, so it must not exceed mcep.size().
  const int n = count < 0 ? static_cast<int>(mcep.size()) : count;
  const float beta = AllPassWarpFrequency(alpha, omega);
  float sum = 0;
  for (int k = 0; k < n; ++k) sum += mcep[k] * std::cos(k * beta);
  return sum;
}

MelWarpFactorTable::MelWarpFactorTable() {
  CHECK(interp_.Initialize(WarpTableFrequencies(), WarpTableFactors()));
}

bool MelWarpFactorTable::Initialize(float sample_rate) {
  // For example, 11025 Hz lies 1025/2000 of the way from 0.35 to 0.37, giving 0.36025.
  warp_factor_ = interp_.Interpolate(sample_rate);
  return true;
}

float ComputeSpectralTiltCoefficient(float alpha,
                                     const std::vector<float>& mcep) {
  // Starts at pi / 64 and steps by pi / 32, the midpoints of 32 equal bands.
  float omega = 0.049087387f;
  float weighted = 0, total = 0;
  for (int j = 0; j < 32; ++j) {
    const float power = std::exp(2.0f * McepLogAmplitude(mcep, alpha, omega));
    weighted += std::cos(omega) * power;
    total += power;
    omega += 0.09817477f;
  }
  return weighted / total;
}

void ComputeTiltMcep(float alpha, float r, int n, std::vector<float>* out) {
  if (n <= 0) {
    out->clear();
    return;
  }
  out->assign(n, 0.0f);
  (*out)[0] = std::log(1 - r) - std::log(1 - alpha * r);
  // In the all-pass variable x the filter's log is a constant plus ln(1 + alpha x) - ln(1 - b x),
  // whose power series give the terms (b^m - (-alpha)^m) / m. With alpha 0.42 and r 0.5, b is 0.08
  // / 0.79 = 0.101 and c_1 is 0.521. At r = 0, b equals -alpha and the terms cancel.
  const float b = (r - alpha) / (1 - alpha * r);
  float b_power = 1, alpha_power = 1;
  for (int m = 1; m < n; ++m) {
    b_power *= b;
    alpha_power *= -alpha;
    (*out)[m] = (b_power - alpha_power) / m;
  }
}

bool ComputeMcepPowerRatio(const std::vector<float>& mcep_1,
                           const std::vector<float>& mcep_2, float alpha,
                           float* power_ratio) {
  ENSURE(mcep_1.size() == mcep_2.size());
  return ComputeMcepPowerRatio(mcep_1, mcep_2, static_cast<int>(mcep_1.size()),
                               power_ratio, alpha);
}

bool ComputeMcepPowerRatio(const std::vector<float>& mcep_1,
                           const std::vector<float>& mcep_2,
                           int max_mcep_number, float* power_ratio,
                           float alpha) {
  const size_t wanted = max_mcep_number < 0 ? 0 : max_mcep_number;
  // A negative number must be refused here, since McepLogAmplitude would take it to mean all
  // coefficients.
  if (max_mcep_number < 0) {
    LOG(ERROR) << "Error: !(max_mcep_number >= 0)";
    base_logging::ConditionFailedHook();
    return false;
  }
  ENSURE(wanted <= mcep_1.size());
  ENSURE(wanted <= mcep_2.size());
  PowerSum first, second;
  // Midpoints of 64 bands: pi / 128, then steps of pi / 64.
  float omega = 0.024543693f;
  for (int j = 0; j < 64; ++j) {
    first.Add(McepLogAmplitude(mcep_1, alpha, omega, max_mcep_number));
    second.Add(McepLogAmplitude(mcep_2, alpha, omega, max_mcep_number));
    omega += 0.049087387f;
  }
  *power_ratio = first.sum() / second.sum();
  return true;
}

void McepPowerNormalization::Initialize(int mcep_size, float alpha) {
  const int rows = mcep_size > 0 ? mcep_size : 0;
  cosine_table_.resize(rows, 128);
  const float a2 = alpha * alpha;
  float omega = 0.012271847f;
  for (int i = 0; i < 128; ++i) {
    const float beta = std::fabs(std::atan2(
        (1 - a2) * std::sin(omega), (1 + a2) * std::cos(omega) - 2 * alpha));
    for (int m = 0; m < rows; ++m) cosine_table_(m, i) = std::cos(m * beta);
    omega += 0.024543693f;
  }
}

bool McepPowerNormalization::ComputePowerRatio(const std::vector<float>& mcep_1,
                                               const std::vector<float>& mcep_2,
                                               float* power_ratio) const {
  ENSURE_EQ(mcep_1.size(), mcep_2.size());
  const size_t mcep_size = cosine_table_.rows();
  ENSURE_LE(mcep_size, mcep_1.size());
  if (mcep_size == 40) {
    ENSURE(ComputePowerRatio_40Mcep(mcep_1, mcep_2, power_ratio));
    return true;
  }
  PowerSum first, second;
  for (int i = 0; i < cosine_table_.cols(); ++i) {
    float s1 = 0, s2 = 0;
    for (size_t m = 0; m < mcep_size; ++m) {
      s1 += mcep_1[m] * cosine_table_(m, i);
      s2 += mcep_2[m] * cosine_table_(m, i);
    }
    first.Add(s1);
    second.Add(s2);
  }
  *power_ratio = first.sum() / second.sum();
  return true;
}

// Repeats the checks because it can also be called directly.
bool McepPowerNormalization::ComputePowerRatio_40Mcep(
    const std::vector<float>& mcep_1, const std::vector<float>& mcep_2,
    float* power_ratio) const {
  const size_t mcep_size = cosine_table_.rows();
  if (mcep_size != 40) {
    LOG(ERROR) << "condition failed: mcep_size (" << mcep_size
               << ") == 40 (40).";
    base_logging::ConditionFailedHook();
    return false;
  }
  ENSURE_EQ(mcep_1.size(), mcep_2.size());
  if (mcep_1.size() < 40) {
    LOG(ERROR) << "condition failed: mcep_size (40) <= mcep_1.size() ("
               << mcep_1.size() << ").";
    base_logging::ConditionFailedHook();
    return false;
  }
  PowerSum first, second;
  for (int i = 0; i < 128; ++i) {
    // Eigen stores matrices column by column by default, so the 40 cosines of one band are
    // contiguous and a plain pointer can walk them.
    const float* column = &cosine_table_(0, i);
    float s1 = 0, s2 = 0;
    for (int m = 0; m < 40; ++m) {
      s1 += mcep_1[m] * column[m];
      s2 += mcep_2[m] * column[m];
    }
    first.Add(s1);
    second.Add(s2);
  }
  *power_ratio = first.sum() / second.sum();
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
