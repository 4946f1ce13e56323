/*
 * Warps mel-cepstra by sampling their log amplitude at displaced frequencies and fitting
 * coefficients to the samples again. Initialize has to succeed first: it prepares the fitting
 * matrix, which the const methods then only read. BuildWarping supplies the displaced frequencies,
 * from which ComputeTransformMatrix makes a reusable matrix, while WarpMcep applies the same two
 * steps directly to one vector. The factor overload only turns its factor into two frequency pairs
 * and calls the list overload.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_transform_piecewise_linear_frequency_warping.h"

#include <cmath>

#include "Eigen/LU"
#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

namespace zovoru {
namespace kelvo {
namespace {

// Matches the layout of projection_, where row k, column i sits at k * number_of_bins_ + i, as
// WarpMcep indexes it.
typedef Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>
    RowMajorMatrixXf;

constexpr float kPi = static_cast<float>(M_PI);

}  // namespace

float McepTransformPiecewiseLinearFrequencyWarping::GridFrequency(int i) const {
  // The half-bin offset keeps the samples off 0 and pi: with 512 bins the first is pi / 1024.
  const float step = static_cast<float>(M_PI / number_of_bins_);
  return static_cast<float>((i + 0.5) * step);
}

bool McepTransformPiecewiseLinearFrequencyWarping::Initialize(
    int order, int number_of_bins, float alpha) {
  ENSURE_GE(order, 0);
  ENSURE_GT(number_of_bins, 0);
  alpha_ = alpha;
  order_ = order;
  // Must be set before the loop, because GridFrequency divides by it.
  number_of_bins_ = number_of_bins;
  const int n = number_of_bins;
  const int size = order + 1;
  Eigen::MatrixXd c(n, size);
  Eigen::VectorXd weights(n);
  const float a2 = alpha * alpha;
  for (int i = 0; i < n; ++i) {
    const float omega = GridFrequency(i);
    const float beta = AllPassWarpFrequency(alpha, omega);
    for (int k = 0; k < size; ++k) {
      c(i, k) = static_cast<double>(std::cos(static_cast<float>(k) * beta));
    }
    weights(i) = static_cast<double>((1 - a2) /
                                     ((a2 - std::cos(omega) * 2 * alpha) + 1));
  }
  // Q = (C^T W C)^-1 C^T W, solved in double and rounded to float only for storage.
  const Eigen::MatrixXd weighted_t = c.transpose() * weights.asDiagonal();
  const Eigen::MatrixXd q =
      (weighted_t * c).partialPivLu().inverse() * weighted_t;
  projection_.resize(static_cast<size_t>(size) * n);
  Eigen::Map<RowMajorMatrixXf>(projection_.data(), size, n) = q.cast<float>();
  initialized_ = true;
  return true;
}

bool McepTransformPiecewiseLinearFrequencyWarping::BuildWarping(
    const std::vector<float>& source_freq,
    const std::vector<float>& target_freq,
    std::vector<float>* warped_grid) const {
  // The added end points pin 0 to 0 and pi to pi, so a target of exactly 0 or pi would repeat an
  // abscissa and be refused.
  std::vector<float> source_extended(1, 0.0f), target_extended(1, 0.0f);
  source_extended.insert(source_extended.end(), source_freq.begin(),
                         source_freq.end());
  target_extended.insert(target_extended.end(), target_freq.begin(),
                         target_freq.end());
  source_extended.push_back(kPi);
  target_extended.push_back(kPi);
  sigmod::InterpolatorLinear<float> warping;
  // Targets are the abscissae, since each output bin looks up the source frequency to read: with
  // source 1.0 and target 1.4, a bin at 0.7 reads 0.5.
  if (!warping.Initialize(target_extended, source_extended)) return false;
  warped_grid->resize(number_of_bins_);
  for (int i = 0; i < number_of_bins_; ++i) {
    (*warped_grid)[i] = warping.Interpolate(GridFrequency(i));
  }
  return true;
}

bool McepTransformPiecewiseLinearFrequencyWarping::ComputeTransformMatrix(
    const std::vector<float>& source_freq,
    const std::vector<float>& target_freq, Eigen::MatrixXf* transform) const {
  if (source_freq.size() != target_freq.size()) {
    KELVO_LOG(LogError,
              "source frequencies size (%d) != target frequencies size (%d)",
              static_cast<int>(source_freq.size()),
              static_cast<int>(target_freq.size()));
    return false;
  }
  ENSURE(initialized_);
  std::vector<float> warped_grid;
  if (!BuildWarping(source_freq, target_freq, &warped_grid)) return false;
  const int size = order_ + 1;
  Eigen::MatrixXf a(number_of_bins_, size);
  for (int i = 0; i < number_of_bins_; ++i) {
    const float beta = AllPassWarpFrequency(alpha_, warped_grid[i]);
    for (int k = 0; k < size; ++k) {
      a(i, k) = std::cos(static_cast<float>(k) * beta);
    }
  }
  Eigen::Map<const RowMajorMatrixXf> q(projection_.data(), size,
                                       number_of_bins_);
  *transform = q * a;
  return true;
}

bool McepTransformPiecewiseLinearFrequencyWarping::ComputeTransformMatrix(
    float frequency_warping_factor, Eigen::MatrixXf* transform) const {
  // NaN fails this comparison too and is refused.
  ENSURE_GT(frequency_warping_factor, 0.25f);
  ENSURE_LT(frequency_warping_factor, 3.0f);
  std::vector<float> source(2, 1e-5f), target(2, 1e-5f);
  // The 1e-5 margins keep these points apart from the fixed ends. Factor 0.8 moves the top of the
  // source to about 2.5133, and bins above that read almost exactly pi; factor 2 spreads 0 to pi /
  // 2 over nearly the whole axis.
  if (frequency_warping_factor <= 1) {
    source[1] = 3.1415827f;
    target[1] = static_cast<float>(frequency_warping_factor * M_PI - 1e-5);
  } else {
    source[1] = static_cast<float>(M_PI / frequency_warping_factor - 1e-5);
    target[1] = 3.1415827f;
  }
  if (!ComputeTransformMatrix(source, target, transform)) {
    KELVO_LOG(LogInfo,
              "Cannot construct Transform matrix for freq warp factor = %f",
              static_cast<double>(frequency_warping_factor));
    return false;
  }
  return true;
}

bool McepTransformPiecewiseLinearFrequencyWarping::WarpMcep(
    const std::vector<float>& source_freq,
    const std::vector<float>& target_freq, bool remove_tilt,
    bool normalize_power, const std::vector<float>& mcep,
    std::vector<float>* warped) const {
  if (source_freq.size() != target_freq.size()) {
    KELVO_LOG(LogError,
              "source frequencies size (%d) != target frequencies size (%d)",
              static_cast<int>(source_freq.size()),
              static_cast<int>(target_freq.size()));
    return false;
  }
  ENSURE(initialized_);
  const int size = order_ + 1;
  ENSURE_EQ(mcep.size(), static_cast<size_t>(size));
  std::vector<float> warped_grid;
  if (!BuildWarping(source_freq, target_freq, &warped_grid)) return false;
  std::vector<float> tilt;
  std::vector<float> flat = mcep;
  if (remove_tilt) {
    // Coefficients are linear in log amplitude, so subtracting the tilt divides the spectrum by
    // the tilt filter's.
    const float r = ComputeSpectralTiltCoefficient(alpha_, mcep);
    ComputeTiltMcep(alpha_, r, size, &tilt);
    for (int k = 0; k < size; ++k) flat[k] -= tilt[k];
  }
  // warped must be a different vector from mcep, which is read again for the power ratio.
  warped->assign(size, 0.0f);
  for (int i = 0; i < number_of_bins_; ++i) {
    const float beta = AllPassWarpFrequency(alpha_, warped_grid[i]);
    // v is the log amplitude at one displaced bin; adding it times column i of the projection
    // avoids building the full transform.
    float v = 0;
    for (int k = 0; k < size; ++k) {
      v += flat[k] * std::cos(static_cast<float>(k) * beta);
    }
    for (int k = 0; k < size; ++k) {
      (*warped)[k] +=
          projection_[static_cast<size_t>(k) * number_of_bins_ + i] * v;
    }
  }
  if (remove_tilt) {
    for (int k = 0; k < size; ++k) (*warped)[k] += tilt[k];
  }
  if (normalize_power) {
    // Power goes as exp(2 c_0), so half the log of the ratio is the shift needed: a ratio of 4
    // adds 0.693.
    float power_ratio = 0;
    if (!ComputeMcepPowerRatio(mcep, *warped, alpha_, &power_ratio)) {
      return false;
    }
    (*warped)[0] += 0.5f * std::log(power_ratio);
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
