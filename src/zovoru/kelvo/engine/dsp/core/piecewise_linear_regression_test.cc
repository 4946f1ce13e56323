/*
 * Pins down the failing estimation call and its untouched model, then compares a small design
 * matrix with hand-worked weights and tries knots with too little data.
 */
#include "zovoru/kelvo/engine/dsp/core/piecewise_linear_regression.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace sigmod {
namespace {

using ::testing::HasSubstr;
using zovoru::kelvo::testutil::LogCapture;

TEST(PiecewiseLinearRegressionTest, EstimationAlwaysFails) {
  std::vector<float> model = {9};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PiecewiseLinearRegressionEstimationSecure(
      {1, 2, 3}, {1, 2, 3, 4}, {1}, nullptr, &model));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("data_x.size() (3) == data_y.size() (4)."));
  LogCapture log;
  // The sizes match here and the NaN pair is merely dropped, so the call gets as far as the final
  // message.
  EXPECT_FALSE(PiecewiseLinearRegressionEstimationSecure(
      {1, 2, 3}, {1, std::numeric_limits<float>::quiet_NaN(), 3}, {2}, nullptr,
      &model));
  EXPECT_THAT(log.text(), HasSubstr("is not supported in Pellarn - yet..."));
  EXPECT_EQ(model, std::vector<float>{9});
}

TEST(PiecewiseLinearRegressionTest, DesignMatrix) {
  Eigen::MatrixXf m;
  ASSERT_TRUE(BuildPiecewiseLinearRegressionMatrix(
      {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f}, {1, 2, 3}, &m));
  Eigen::MatrixXf expected(3, 8);
  // Rows are knots and columns are positions. Each column sums to 1, as at 2.5, which is shared
  // equally by knots 2 and 3.
  expected << 1, 1, 1, 0.5f, 0, 0, 0, 0,  //
      0, 0, 0, 0.5f, 1, 0.5f, 0, 0,       //
      0, 0, 0, 0, 0, 0.5f, 1, 1;
  EXPECT_TRUE(m.isApprox(expected)) << m;

  // Without knots there is no support to check, so an empty matrix counts as success.
  ASSERT_TRUE(BuildPiecewiseLinearRegressionMatrix({1, 2}, {}, &m));
  EXPECT_EQ(m.rows(), 0);

  LogCapture log;
  // For knot 0 the lower bound is the first position, 1, which is not counted. Only 2 remains, one
  // short of the required two.
  EXPECT_FALSE(BuildPiecewiseLinearRegressionMatrix({1, 2}, {0, 10}, &m));
  EXPECT_FALSE(BuildPiecewiseLinearRegressionMatrix({}, {1}, &m));
  EXPECT_THAT(log.text(), HasSubstr("not enough data points"));
}

}  // namespace
}  // namespace sigmod
