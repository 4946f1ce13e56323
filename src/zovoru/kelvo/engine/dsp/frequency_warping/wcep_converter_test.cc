/*
 * Checks the conversion factors of both scales at ordinary rates, and the refusal of rates that
 * are too low or not a number.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/wcep_converter.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

TEST(FrequencyScaleConverterTest, FactorsMapNyquistToPi) {
  MelScaleConverter mel;
  ASSERT_TRUE(mel.Initialize(16000.0f));
  // Half of 16000 Hz is 8000 Hz, so pi / 8000 times 8000 gives pi back.
  EXPECT_FLOAT_EQ(mel.hz_to_rad() * 8000.0f, mel.pi());
  EXPECT_FLOAT_EQ(mel.rad_to_hz() * mel.hz_to_rad(), 1.0f);
  EXPECT_NEAR(mel.Warp(8000.0f) * mel.warped_to_rad(), M_PI, 1e-5);
  EXPECT_FLOAT_EQ(mel.warped_to_rad() * mel.rad_to_warped(), 1.0f);
  // 700 Hz makes the logarithm's argument 700 / 700 + 1 = 2.
  EXPECT_NEAR(mel.Warp(700.0f), 1127.0f * std::log(2.0f), 1e-3);

  MelScaleApproxConverter approx;
  ASSERT_TRUE(approx.Initialize(11025.0f));
  EXPECT_NEAR(approx.alpha(), 0.36025f, 1e-5);
  // The all-pass maps pi onto pi, so both warped factors are 1.
  EXPECT_NEAR(approx.warped_to_rad(), 1.0f, 1e-5);
  EXPECT_NEAR(approx.rad_to_warped(), 1.0f, 1e-5);
}

TEST(FrequencyScaleConverterTest, RefusesLowOrMissingRates) {
  // NaN fails every ordered comparison, so the lower-bound check refuses it along with the low
  // rates.
  for (float rate : {999.0f, 500.0f, 0.0f, -16000.0f,
                     std::numeric_limits<float>::quiet_NaN()}) {
    MelScaleConverter mel;
    MelScaleApproxConverter approx;
    EXPECT_FALSE(mel.Initialize(rate)) << rate;
    EXPECT_FALSE(approx.Initialize(rate)) << rate;
  }
  MelScaleConverter mel;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mel.Initialize(999.5f));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "condition failed: sample_rate_ (999.5) >= "
                "kMinAcceptableSampleRate (1000)."),
            std::string::npos);
  // The bound is inclusive, and a converter that refused a rate can be initialized again.
  EXPECT_TRUE(mel.Initialize(1000.0f));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
