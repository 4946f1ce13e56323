/*
 * Checks the plateau and straight-line evaluators on tables small enough to work by hand, then the
 * function that fills a whole vector through them. Direct queries cover the flat parts, the ramp
 * and the clamped ends. The later tests cover the walk over the grid, refused points and a table
 * with a single point.
 */
#include "zovoru/kelvo/engine/dsp/core/interpolation.h"

#include <cmath>
#include <limits>
#include <vector>

#include "gtest/gtest.h"

namespace sigmod {
namespace {

TEST(InterpolatorVoicemodTest, HoldsNearThePointsAndRampsBetween) {
  const std::vector<float> x = {0.0f, 1.0f};
  const std::vector<float> y = {0.0f, 8.0f};
  InterpolatorVoicemod<float> voicemod;
  ASSERT_TRUE(voicemod.Initialize(x, y));
  EXPECT_FLOAT_EQ(voicemod.hold_fraction(), 0.125f);
  const struct {
    float x;
    float y;
  } cases[] = {{-1.0f, 0.0f},  {0.1f, 0.0f}, {0.125f, 0.0f}, {0.5f, 4.0f},
               {0.875f, 8.0f}, {0.9f, 8.0f}, {3.0f, 8.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(voicemod.Interpolate(c.x), c.y) << c.x;
  }
  InterpolatorLinear<float> linear;
  ASSERT_TRUE(linear.Initialize(x, y));
  EXPECT_FLOAT_EQ(linear.Interpolate(0.5f), 4.0f);
}

TEST(InterpolateTest, SamplesAtRunningSumsAndClamps) {
  const std::vector<float> x = {0.0f, 0.01f};
  const std::vector<float> y = {1.0f, 3.0f};
  // The five positions are 0, 0.005, 0.01, 0.015 and 0.02, so the last two lie past the points and
  // take the end value 3.
  std::vector<float> out(5, -1.0f);
  ASSERT_TRUE((
      Interpolate<float, InterpolatorLinear<float>>(x, y, 0.0f, 0.005f, &out)));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_NEAR(out[1], 2.0f, 1e-5);
  EXPECT_NEAR(out[2], 3.0f, 1e-5);
  EXPECT_FLOAT_EQ(out[4], 3.0f);

  // An empty output is still validated, and nothing is written.
  std::vector<float> empty;
  EXPECT_TRUE((Interpolate<float, InterpolatorVoicemod<float>>(
      x, y, 0.0f, 0.005f, &empty)));
}

TEST(InterpolateTest, RefusesUnusablePointsAndLeavesTheOutputAlone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> x;
    std::vector<float> y;
  } cases[] = {
      {{}, {}},                                  // no point at all
      {{0.0f, 1.0f}, {1.0f}},                    // sizes differ
      {{0.0f, 1.0f, 1.0f}, {1.0f, 2.0f, 3.0f}},  // equal x values
      {{0.0f, nan, 2.0f}, {1.0f, 2.0f, 3.0f}},   // NaN inside
      {{0.0f, 1.0f, nan}, {1.0f, 2.0f, 3.0f}},   // NaN last
  };
  for (const auto& c : cases) {
    // The fill value 7 makes a write on the failure path visible.
    std::vector<float> out(3, 7.0f);
    EXPECT_FALSE((Interpolate<float, InterpolatorVoicemod<float>>(
        c.x, c.y, 0.0f, 0.005f, &out)));
    EXPECT_EQ(out, std::vector<float>(3, 7.0f));
  }
}

// One point has no segment, so the positions 0, 0.5, 1 and 1.5 all take an end value, whether
// before, on or after the point.
TEST(InterpolateTest, SinglePointGivesItsValueEverywhere) {
  std::vector<float> out(4, 0.0f);
  ASSERT_TRUE((Interpolate<float, InterpolatorVoicemod<float>>(
      {0.5f}, {2.5f}, 0.0f, 0.5f, &out)));
  EXPECT_EQ(out, std::vector<float>(4, 2.5f));
}

}  // namespace
}  // namespace sigmod
