/*
 * Applies one square transform to means and diagonal variances stacked as equal blocks of rows.
 * The biased variant for means runs the plain one first, then offsets the first block. Shapes are
 * checked against the block count, and a mismatch makes the call fail.
 */
#include "zovoru/kelvo/engine/voice_conversion/odfww_common.h"

namespace zovoru {
namespace kelvo {

bool ApplyTransformToMeans(const Eigen::MatrixXf& transform,
                           const Eigen::MatrixXd& data, int number_substreams,
                           Eigen::MatrixXd* transformed_data) {
  const int64 stream_size = data.rows();
  const int64 transform_dim = transform.rows();
  ENSURE(stream_size == transform_dim * number_substreams);
  ENSURE(transform.cols() == transform_dim);
  transformed_data->resize(data.rows(), data.cols());
  // Eigen does not mix float and double in one product, hence the cast.
  const Eigen::MatrixXd a = transform.cast<double>();
  for (int s = 0; s < number_substreams; ++s) {
    // Eigen evaluates this product into a temporary before assigning it, so transformed_data may
    // be the same matrix as data.
    transformed_data->middleRows(s * transform_dim, transform_dim) =
        a * data.middleRows(s * transform_dim, transform_dim);
  }
  return true;
}

bool ApplyTransformAndBiasToMeans(const Eigen::MatrixXf& transform,
                                  const Eigen::VectorXd& bias,
                                  const Eigen::MatrixXd& data,
                                  int number_substreams,
                                  Eigen::MatrixXd* transformed_data) {
  ENSURE(ApplyTransformToMeans(transform, data, number_substreams,
                               transformed_data));
  if (bias.size() == 0) return true;
  const int64 transform_dim = transform.rows();
  // Checked after the transform has run, so a wrong bias length fails with transformed_data
  // already overwritten.
  ENSURE(transform_dim == bias.size());
  // A constant offset drops out of dynamic features, so only the static rows move: rows 0 to 39 of
  // 120 for three blocks of 40.
  transformed_data->topRows(transform_dim).colwise() += bias;
  return true;
}

// A transform row (0.5, 2) on variances (4, 1) gives 0.25 * 4 + 4 * 1 = 5. There is no bias
// argument because adding a constant leaves a variance unchanged.
bool ApplyTransformToVars(const Eigen::MatrixXf& transform,
                          const Eigen::MatrixXd& variances,
                          int number_substreams,
                          Eigen::MatrixXd* transformed_variances) {
  const int64 stream_size = variances.rows();
  const int64 transform_dim = transform.rows();
  ENSURE(stream_size == transform_dim * number_substreams);
  ENSURE(transform.cols() == transform_dim);
  transformed_variances->resize(variances.rows(), variances.cols());
  // The diagonal of A diag(v) A' is (A .* A) v.
  const Eigen::MatrixXd squared = transform.cast<double>().cwiseAbs2();
  for (int s = 0; s < number_substreams; ++s) {
    const Eigen::MatrixXd blocked_data =
        variances.middleRows(s * transform_dim, transform_dim);
    transformed_variances->middleRows(s * transform_dim, transform_dim) =
        squared * blocked_data;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
