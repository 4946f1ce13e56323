/*
 * Compares the warping, tilt and power tools with closed forms, such as a first-order filter's log
 * amplitude and the rule that adding d to c_0 multiplies the power by exp(2 d). Results of one
 * tool are fed into another: a tilt mel-cepstrum must give back the r it was built from. Refusals
 * are checked by their message, which shows which condition stopped the call.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/mcep_dsp_tools.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;

const std::vector<float> kMcep = {0.5f, 0.8f, -0.3f, 0.2f, 0.1f, -0.05f};

TEST(MelWarpFactorTableTest, FactorsByRate) {
  MelWarpFactorTable table;
  const struct {
    // 4000 and 96000 lie outside the table and take its end values; 11025 falls between two
    // entries.
    float rate, factor;
  } cases[] = {{16000, 0.42f}, {44100, 0.46f}, {96000, 0.46f},
               {4000, 0.31f},  {8000, 0.31f},  {11025, 0.36025f}};
  for (const auto& c : cases) {
    ASSERT_TRUE(table.Initialize(c.rate));
    EXPECT_NEAR(table.warp_factor(), c.factor, 1e-5) << c.rate;
  }
}

TEST(SpectralTiltTest, TiltMcepAndItsCoefficient) {
  // The old content must be replaced, not appended to.
  std::vector<float> tilt = {7};
  ComputeTiltMcep(0.42f, 0, 10, &tilt);
  EXPECT_EQ(tilt, std::vector<float>(10, 0.0f));
  ComputeTiltMcep(0.42f, 0.5f, 0, &tilt);
  EXPECT_TRUE(tilt.empty());

  // The tilt filter (1 - r) / (1 - r z^-1) has gain 1 at 0 Hz, and the tilt
  // coefficient of its own spectrum is r again (its normalised first
  // autocorrelation).
  for (float r : {-0.6f, 0.3f, 0.8f}) {
    // At r = -0.6 the series ratio b is about -0.81, so 60 coefficients leave only a negligible
    // tail.
    ComputeTiltMcep(0.42f, r, 60, &tilt);
    EXPECT_NEAR(McepLogAmplitude(tilt, 0.42f, 0.0f), 0, 1e-3) << r;
    const float omega = 1.3f;
    // |1 - r e^(-jw)|^2 is 1 - 2 r cos w + r^2; for r = 0.8 the result is about -1.71.
    const float expected = std::log(std::fabs(1 - r)) -
                           0.5f * std::log(1 - 2 * r * std::cos(omega) + r * r);
    EXPECT_NEAR(McepLogAmplitude(tilt, 0.42f, omega), expected, 1e-3) << r;
    EXPECT_NEAR(ComputeSpectralTiltCoefficient(0.42f, tilt), r, 0.02) << r;
  }
}

TEST(McepPowerRatioTest, RatioOfPowers) {
  float ratio = 0;
  ASSERT_TRUE(ComputeMcepPowerRatio(kMcep, kMcep, 0.42f, &ratio));
  EXPECT_EQ(ratio, 1);
  std::vector<float> louder = kMcep;
  louder[0] += 0.3f;
  ASSERT_TRUE(ComputeMcepPowerRatio(louder, kMcep, 0.42f, &ratio));
  EXPECT_NEAR(ratio, std::exp(0.6f), 1e-3);
  ASSERT_TRUE(ComputeMcepPowerRatio(louder, kMcep, 0, &ratio, 0.42f));
  // With no coefficients each log amplitude is 0, so the ratio is 64 / 64.
  EXPECT_EQ(ratio, 1);
  // A log amplitude beyond the fast exponential's range saturates instead
  // of leaving its domain.
  std::vector<float> huge = kMcep;
  // The exponent, about 2 * 100 * 1.4427 = 289, is clamped to 126.
  huge[0] = 100;
  ASSERT_TRUE(ComputeMcepPowerRatio(huge, kMcep, 0.42f, &ratio));
  EXPECT_GT(ratio, 1e30f);
  huge[0] = -100;
  ASSERT_TRUE(ComputeMcepPowerRatio(huge, kMcep, 0.42f, &ratio));
  EXPECT_LT(ratio, 1e-30f);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(ComputeMcepPowerRatio(kMcep, {1, 2}, 0.42f, &ratio));
  // Three coefficients fit the first vector but not the second, so this reaches the last size
  // check.
  EXPECT_FALSE(ComputeMcepPowerRatio(kMcep, {1, 2}, 3, &ratio, 0.42f));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("Error: !(mcep_1.size() == mcep_2.size())"));
  EXPECT_THAT(errors, HasSubstr("Error: !(wanted <= mcep_2.size())"));
}

TEST(McepPowerNormalizationTest, GenericAndFortyCoefficientForms) {
  // Size 6 takes the general loop and size 40 the fixed-length one.
  for (int size : {6, 40}) {
    McepPowerNormalization normalization;
    normalization.Initialize(size, 0.42f);
    ASSERT_EQ(normalization.cosine_table().rows(), size);
    std::vector<float> a(size + 2, 0.0f);
    for (int m = 0; m < size; ++m) a[m] = 0.5f / (m + 1);
    std::vector<float> b = a;
    // Lowering c_0 by 0.25 divides the power by exp(0.5).
    b[0] -= 0.25f;
    b[size + 1] = 99;  // beyond the table: ignored
    float ratio = 0;
    ASSERT_TRUE(normalization.ComputePowerRatio(a, a, &ratio));
    EXPECT_EQ(ratio, 1);
    ASSERT_TRUE(normalization.ComputePowerRatio(a, b, &ratio));
    EXPECT_NEAR(ratio, std::exp(0.5f), 1e-3) << size;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(normalization.ComputePowerRatio(a, {1}, &ratio));
    // Equal sizes pass the first check, so this call fails on being shorter than the table.
    EXPECT_FALSE(normalization.ComputePowerRatio({1, 2}, {1, 2}, &ratio));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(errors, HasSubstr("mcep_1.size() (" + std::to_string(size + 2) +
                                  ") == mcep_2.size() (1)."));
    EXPECT_THAT(errors, HasSubstr("mcep_size (" + std::to_string(size) +
                                  ") <= mcep_1.size() (2)."));
  }
  McepPowerNormalization other;
  other.Initialize(12, 0.42f);
  float ratio = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(other.ComputePowerRatio_40Mcep(std::vector<float>(40),
                                              std::vector<float>(40), &ratio));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("condition failed: mcep_size (12) == 40 (40)."));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
