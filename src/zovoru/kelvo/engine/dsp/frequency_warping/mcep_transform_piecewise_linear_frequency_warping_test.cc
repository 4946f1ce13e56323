/*
 * Runs the warping on a smooth mel-cepstrum and compares the warped log amplitude with the input's
 * at the matching source frequency. One warper, initialised before the suite's first test, is
 * shared by the fixture's tests, which call only its const methods. Identity warpings check the
 * fit alone; the other cases check the matrix against direct warping, the tilt and power options,
 * and refusals that must leave the transform untouched.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_transform_piecewise_linear_frequency_warping.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

constexpr float kAlpha = 0.42f;
constexpr int kOrder = 24;

// With only low coefficients set, the warped spectrum stays smooth enough for 25 coefficients to
// fit it closely.
std::vector<float> SmoothMcep() {
  std::vector<float> c(kOrder + 1, 0.0f);
  c[0] = 1;
  c[1] = 0.6f;
  c[2] = -0.3f;
  c[3] = 0.15f;
  return c;
}

class McepWarpingTest : public ::testing::Test {
 protected:
  // Initialize evaluates 512 bins and inverts a 25 x 25 matrix, so it runs once per suite.
  static void SetUpTestSuite() {
    warper_ = new McepTransformPiecewiseLinearFrequencyWarping;
    ASSERT_TRUE(warper_->Initialize(kOrder, 512, kAlpha));
  }
  static void TearDownTestSuite() { delete warper_; }

  static McepTransformPiecewiseLinearFrequencyWarping* warper_;
};

McepTransformPiecewiseLinearFrequencyWarping* McepWarpingTest::warper_ =
    nullptr;

TEST_F(McepWarpingTest, IdentityWarps) {
  Eigen::MatrixXf t;
  // Factor 1 still goes through two pairs near the ends, while the empty lists below leave just
  // the fixed ends.
  ASSERT_TRUE(warper_->ComputeTransformMatrix(1.0f, &t));
  EXPECT_TRUE(
      t.isApprox(Eigen::MatrixXf::Identity(kOrder + 1, kOrder + 1), 1e-3));
  ASSERT_TRUE(warper_->ComputeTransformMatrix({}, {}, &t));
  EXPECT_TRUE(
      t.isApprox(Eigen::MatrixXf::Identity(kOrder + 1, kOrder + 1), 1e-3));
  std::vector<float> warped;
  ASSERT_TRUE(warper_->WarpMcep({}, {}, false, false, SmoothMcep(), &warped));
  for (int k = 0; k <= kOrder; ++k) {
    EXPECT_NEAR(warped[k], SmoothMcep()[k], 1e-3) << k;
  }
}

TEST_F(McepWarpingTest, LinearWarpMovesTheSpectrum) {
  // Factor 0.8: what was at w is now at 0.8 w.
  Eigen::MatrixXf t;
  ASSERT_TRUE(warper_->ComputeTransformMatrix(0.8f, &t));
  const std::vector<float> c = SmoothMcep();
  const Eigen::VectorXf warped =
      t * Eigen::Map<const Eigen::VectorXf>(c.data(), c.size());
  const std::vector<float> w(warped.data(), warped.data() + warped.size());
  // Stops short of 0.8 pi, about 2.513, above which the bins no longer follow the factor. At 0.2
  // the warped spectrum must show what the input has at 0.25.
  for (float omega = 0.2f; omega < 2.4f; omega += 0.3f) {
    EXPECT_NEAR(McepLogAmplitude(w, kAlpha, omega),
                McepLogAmplitude(c, kAlpha, omega / 0.8f), 0.03)
        << omega;
  }
  // WarpMcep gives the same as the matrix.
  std::vector<float> direct;
  // The same two pairs that the factor overload builds for 0.8.
  ASSERT_TRUE(warper_->WarpMcep({1e-5f, 3.1415827f},
                                {1e-5f, 0.8f * 3.1415927f - 1e-5f}, false,
                                false, c, &direct));
  for (int k = 0; k <= kOrder; ++k) EXPECT_NEAR(direct[k], w[k], 1e-3) << k;
}

TEST_F(McepWarpingTest, TiltAndPowerOptions) {
  const std::vector<float> c = SmoothMcep();
  std::vector<float> warped;
  // Moves 1.0 up to 1.4; the ratio below uses the same probe frequencies as the normalisation.
  ASSERT_TRUE(warper_->WarpMcep({1.0f}, {1.4f}, false, true, c, &warped));
  float ratio = 0;
  ASSERT_TRUE(ComputeMcepPowerRatio(c, warped, kAlpha, &ratio));
  EXPECT_NEAR(ratio, 1, 1e-3);
  // Tilt removal with an identity warping gives the input back.
  ASSERT_TRUE(warper_->WarpMcep({}, {}, true, false, c, &warped));
  for (int k = 0; k <= kOrder; ++k) EXPECT_NEAR(warped[k], c[k], 1e-3) << k;
  // A mel-cepstrum of the wrong size is refused.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(warper_->WarpMcep({}, {}, false, false, {1, 2}, &warped));
  testing::internal::GetCapturedStderr();
}

TEST_F(McepWarpingTest, RefusedFactorsAndLists) {
  Eigen::MatrixXf t;
  ASSERT_TRUE(warper_->ComputeTransformMatrix(0.26f, &t));
  ASSERT_TRUE(warper_->ComputeTransformMatrix(2.99f, &t));
  // A 1 x 1 matrix holding 7 marks the output, so a resize or a write would show in the comparison
  // further down.
  Eigen::MatrixXf untouched = Eigen::MatrixXf::Constant(1, 1, 7);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(warper_->ComputeTransformMatrix(0.25f, &untouched));
  EXPECT_FALSE(warper_->ComputeTransformMatrix(3.0f, &untouched));
  EXPECT_FALSE(warper_->ComputeTransformMatrix(NAN, &untouched));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("condition failed: frequency_warping_factor "
                                "(0.25) > 0.25f (0.25)."));
  EXPECT_THAT(errors, HasSubstr("condition failed: frequency_warping_factor "
                                "(3) < 3.0f (3)."));
  // Size mismatches are reported through KELVO_LOG, not through ENSURE, hence the other capture.
  LogCapture log;
  EXPECT_FALSE(warper_->ComputeTransformMatrix({1, 2}, {1}, &untouched));
  EXPECT_THAT(log.text(), HasSubstr("source frequencies size (2) != target "
                                    "frequencies size (1)"));
  // Equal targets are not merged here: refused.
  EXPECT_FALSE(
      warper_->ComputeTransformMatrix({1, 2}, {1.5f, 1.5f}, &untouched));
  EXPECT_EQ(untouched, Eigen::MatrixXf::Constant(1, 1, 7));

  McepTransformPiecewiseLinearFrequencyWarping uninitialized;
  testing::internal::CaptureStderr();
  // The factor itself is in range, so the refusal comes from the initialized_ check in the list
  // overload.
  EXPECT_FALSE(uninitialized.ComputeTransformMatrix(1.0f, &untouched));
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
