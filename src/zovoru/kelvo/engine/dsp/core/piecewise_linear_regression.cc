/*
 * Builds the hat-function weights that tie data positions to knots, and holds an estimation entry
 * point that checks its data, logs an error and returns false.
 */
#include "zovoru/kelvo/engine/dsp/core/piecewise_linear_regression.h"

#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace sigmod {

bool PiecewiseLinearRegressionEstimationSecure(
    const std::vector<float>& data_x, const std::vector<float>& data_y,
    const std::vector<float>& /*knots*/, const void* /*unused*/,
    std::vector<float>* /*model*/) {
  // The loop indexes data_x by the length of data_y, so a mismatch has to return first.
  ENSURE_EQ(data_x.size(), data_y.size());
  std::vector<float> finite_x, finite_y;
  for (size_t i = 0; i < data_y.size(); ++i) {
    if (std::isfinite(data_y[i])) {
      finite_x.push_back(data_x[i]);
      finite_y.push_back(data_y[i]);
    }
  }
  // The estimation is deliberately unavailable: every call fails here, after
  // the checks, and the model is left alone.
  KELVO_LOG(LogError,
            "piecewise linear regression is not supported in Pellarn - yet...");
  return false;
}

bool BuildPiecewiseLinearRegressionMatrix(const std::vector<float>& data_x,
                                          const std::vector<float>& knots,
                                          Eigen::MatrixXf* matrix) {
  const int h = static_cast<int>(knots.size());
  const int n = static_cast<int>(data_x.size());
  matrix->resize(h, n);
  if (h == 0) return true;
  for (int j = 0; j < h; ++j) {
    // The outer knots have no neighbour on one side and use the first or last data position as
    // that bound.
    const float prev = j == 0 ? (n > 0 ? data_x[0] : 0.0f) : knots[j - 1];
    const float cur = knots[j];
    const float next =
        j == h - 1 ? (n > 0 ? data_x[n - 1] : 0.0f) : knots[j + 1];
    int counted = 0;
    for (int i = 0; i < n; ++i) {
      const float x = data_x[i];
      float value;
      // A knot's support excludes prev and includes next. With knots 1, 2, 3, position 1.5 weighs
      // (2 - 1.5) / 1 = 0.5 for knot 1 and (1.5 - 1) / 1 = 0.5 for knot 2. Neither division can be
      // by zero, since x lies strictly above the lower bound and at or below the upper one.
      if (x <= prev) {
        value = j == 0 ? 1.0f : 0.0f;
      } else if (x > next) {
        value = j == h - 1 ? 1.0f : 0.0f;
      } else if (x <= cur) {
        value = j == 0 ? 1.0f : (x - prev) / (cur - prev);
        ++counted;
      } else {
        value = j == h - 1 ? 1.0f : (next - x) / (next - cur);
        ++counted;
      }
      (*matrix)(j, i) = value;
    }
    // On failure the rows after this one have not been filled, so the matrix is usable only when
    // the result is true.
    if (counted < 2) {
      KELVO_LOG(LogError,
                "not enough data points to estimate piecewise linear "
                "regression matrix");
      return false;
    }
  }
  return true;
}

}  // namespace sigmod
