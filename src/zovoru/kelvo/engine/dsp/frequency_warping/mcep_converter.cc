/*
 * Samples warped cosines on a uniform frequency grid into one matrix, then solves the weighted
 * normal equations, (A^T W A)^-1 A^T W, for the matrix that undoes it. The size checks come before
 * either assignment, so a refused call keeps the earlier pair.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_converter.h"

#include <cmath>

#include "Eigen/LU"
#include "base/logging.h"

namespace zovoru {
namespace kelvo {

bool McepConverter::Initialize(int freq_size, int mcep_size, float freq_warp) {
  ENSURE_GE(freq_size, 2);
  ENSURE_GE(mcep_size, 1);
  ENSURE_LE(mcep_size, freq_size);
  const float alpha = freq_warp;
  const float a2 = alpha * alpha;
  const float step = static_cast<float>(M_PI) / (freq_size - 1);
  Eigen::VectorXf weights(freq_size);
  Eigen::MatrixXf lm(freq_size, mcep_size);
  for (int k = 0; k < freq_size; ++k) {
    const float w = k * step;
    const float beta =
        std::atan2((1 - a2) * std::sin(w), (1 + a2) * std::cos(w) - 2 * alpha);
    for (int m = 0; m < mcep_size; ++m) {
      lm(k, m) = std::cos(static_cast<float>(m) * beta);
    }
    weights(k) = (1 - a2) / ((a2 - 2 * alpha * std::cos(w)) + 1);
  }
  cc_lm_ = lm;
  ENSURE_EQ(cc_lm_.cols(), mcep_size);
  ENSURE_EQ(cc_lm_.rows(), freq_size);
  const Eigen::MatrixXf normal =
      cc_lm_.transpose() * weights.asDiagonal() * cc_lm_;
  // Forming A^T W A squares the condition number of A, so the inversion runs in double before the
  // result goes back to float.
  const Eigen::MatrixXd inverse =
      normal.cast<double>().partialPivLu().inverse();
  Eigen::MatrixXf ml = inverse.cast<float>() * cc_lm_.transpose();
  // Scaling the columns applies W on the right.
  for (int k = 0; k < freq_size; ++k) ml.col(k) *= weights(k);
  cc_ml_ = ml;
  ENSURE_EQ(cc_ml_.rows(), mcep_size);
  ENSURE_EQ(cc_ml_.cols(), freq_size);
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
