// Fitting a piecewise-linear curve with given knots to data points.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_PIECEWISE_LINEAR_REGRESSION_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_PIECEWISE_LINEAR_REGRESSION_H_

#include <vector>

#include "Eigen/Core"

namespace sigmod {

// Checks the data (equal sizes; pairs with a non-finite y are dropped) and
// then fails: the estimation itself is not available on this platform, so
// callers always take their failure path. `unused` is not read; the model
// values are never written.
bool PiecewiseLinearRegressionEstimationSecure(const std::vector<float>& data_x,
                                               const std::vector<float>& data_y,
                                               const std::vector<float>& knots,
                                               const void* unused,
                                               std::vector<float>* model);

// The design matrix of a fit with the given knots at the given (ascending)
// data positions: knots x positions, each column the hat-function weights of
// one position (the first knot holds 1 from the start of the data up to
// itself, the last from itself to the end). False, after an error message,
// when a knot has fewer than two positions in its support.
bool BuildPiecewiseLinearRegressionMatrix(const std::vector<float>& data_x,
                                          const std::vector<float>& knots,
                                          Eigen::MatrixXf* matrix);

}  // namespace sigmod

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_PIECEWISE_LINEAR_REGRESSION_H_
