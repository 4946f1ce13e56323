/*
 * Exercises the segment lookup shared by the linear and spline interpolators, the values each
 * computes from it, and the tables they refuse. The lookup starts from the segment of the previous
 * query, so the order of queries within a test matters. Tables are borrowed, so a test that
 * evaluates one keeps its y values alive, and its x values too unless the interpolator made the
 * grid itself.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_splines.h"

namespace sigmod {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zovoru::kelvo::testutil::LogCapture;

const std::vector<float> kX = {0, 1, 3, 4};
const std::vector<float> kY = {0, 2, 1, 5};

// The rows share one interpolator and depend on their order. From segment 0, the query 2 steps to
// the next segment; 5 lies past the end and leaves the index at 2, the last segment; 0.25 then has
// to search back to segment 0.
TEST(InterpolatorLinearTest, ValuesAndCachedSegment) {
  InterpolatorLinear<float> f;
  ASSERT_TRUE(f.Initialize(kX, kY));
  const struct {
    float x, y;
    int cached;
  } cases[] = {{-1, 0, 0},   {0.5f, 1, 0}, {2, 1.5f, 1},
               {3.5f, 3, 2}, {5, 5, 2},    {0.25f, 0.5f, 0}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(f.Interpolate(c.x), c.y) << c.x;
    EXPECT_EQ(f.CachedIndex(), c.cached) << c.x;
  }
  // A jump across several segments bisects.
  std::vector<float> x, y;
  for (int i = 0; i < 100; ++i) {
    x.push_back(i);
    y.push_back(2 * i);
  }
  ASSERT_TRUE(f.Initialize(x, y));
  // Initialize has set the cached segment back to 0, so 77.5 searches upward from there, 3.25
  // searches down from 77, and 98.5 searches up again to the last segment.
  EXPECT_FLOAT_EQ(f.Interpolate(77.5f), 155);
  EXPECT_FLOAT_EQ(f.Interpolate(3.25f), 6.5f);
  EXPECT_FLOAT_EQ(f.Interpolate(98.5f), 197);
}

TEST(InterpolatorSplinesTest, NaturalSplineThroughThePoints) {
  InterpolatorSplines<float> f;
  ASSERT_TRUE(f.Initialize(kX, kY));
  // The end coefficients are fixed at 0. The inner two solve 6a + 2b = -7.5 and 2a + 6b = 13.5,
  // which gives a = -2.25 and b = 3.
  EXPECT_THAT(f.coefficients(), ElementsAre(0, -2.25, 3, 0));
  for (size_t i = 0; i < kX.size(); ++i) {
    EXPECT_NEAR(f.Interpolate(kX[i]), kY[i], 1e-5);
  }
  EXPECT_FLOAT_EQ(f.Interpolate(-3), 0);
  EXPECT_FLOAT_EQ(f.Interpolate(9), 5);
  // Continuous slope at the inner knots.
  for (float knot : {1.0f, 3.0f}) {
    const float h = 1e-2f;
    const float left = (f.Interpolate(knot) - f.Interpolate(knot - h)) / h;
    const float right = (f.Interpolate(knot + h) - f.Interpolate(knot)) / h;
    // Even with equal slopes the one-sided differences differ by about h times the second
    // derivative, which is twice the coefficient: 0.01 * 6 = 0.06 at knot 3. The tolerance has to
    // stay above that.
    EXPECT_NEAR(left, right, 0.1) << knot;
  }
  // Three points use the one-coefficient shortcut: a parabola-like curve
  // through them.
  const std::vector<float> x3 = {0, 1, 2}, y3 = {0, 1, 0};
  ASSERT_TRUE(f.Initialize(x3, y3));
  // The single equation is 4c = 3 * (-1 - 1), so c = -1.5.
  EXPECT_NEAR(f.coefficients()[1], -1.5, 1e-12);
  EXPECT_NEAR(f.Interpolate(1), 1, 1e-6);
}

TEST(InterpolatorSplinesTest, MatchesACubicOnAUniformGrid) {
  // The uniform-grid form owns its abscissas; copies keep working after the
  // original is gone.
  std::vector<float> y;
  for (int i = 0; i <= 40; ++i) y.push_back(std::sin(i * 0.1f));
  InterpolatorSplines<float>* original = new InterpolatorSplines<float>;
  ASSERT_TRUE(original->Initialize(0.0f, 0.1, y));
  // Copying points the abscissas at the copy's own grid; without that they would dangle after the
  // delete. The y values are still borrowed from the local vector.
  InterpolatorSplines<float> copy(*original);
  delete original;
  // The grid runs to 4, where the sine's second derivative is not zero as the natural spline
  // assumes. The queries stop short of that end, where the fit is worse.
  for (float x = 0.5f; x < 3.5f; x += 0.37f) {
    EXPECT_NEAR(copy.Interpolate(x), std::sin(x), 2e-4) << x;
  }
}

TEST(InterpolatorTest, RefusedTables) {
  LogCapture log;
  InterpolatorLinear<float> linear;
  const std::vector<float> dup = {1, 2, 2, 3}, y4 = {0, 0, 0, 0};
  EXPECT_FALSE(linear.Initialize(dup, y4));
  EXPECT_FALSE(linear.initialized());
  // The first index in the message is the later entry of the offending pair.
  EXPECT_THAT(log.text(), HasSubstr("(X[2] <= X[1]) (2.00000e+00 <= "
                                    "2.00000e+00)"));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> y6(6, 0.0f);
  testing::internal::CaptureStderr();
  // Comparisons with NaN are false, so the order check lets it through. A NaN inside is found when
  // its successor is visited; the last entry has no successor and needs its own check.
  EXPECT_FALSE(linear.Initialize({0, 1, 2, nan, 4, 5}, y6));
  EXPECT_FALSE(linear.Initialize({0, 1, 2, 3, 4, nan}, y6));
  EXPECT_FALSE(linear.Initialize({0, 1, 2, 3}, {0, 1, 2, 3, 4}));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("NaN found in x_data[3]"));
  EXPECT_THAT(errors, HasSubstr("NaN found in last element of x_data: "
                                "x_data[5]"));
  EXPECT_THAT(errors, HasSubstr("condition failed: x_data.size() (4) == "
                                "y_data.size() (5)."));
  // Infinity is accepted as the last abscissa because it is still strictly greater than 1. The
  // vectors are temporaries, so this table must not be queried after the call.
  EXPECT_TRUE(linear.Initialize({0, 1, std::numeric_limits<float>::infinity()},
                                {0, 1, 2}));

  InterpolatorSplines<float> spline;
  log.Clear();
  // Two points pass the table check, and the refusal comes from the coefficient step.
  EXPECT_FALSE(spline.Initialize({0, 1}, {2, 3}));
  EXPECT_THAT(log.text(),
              HasSubstr("x_data = { 0.000000 1.000000 }, y_data = { "
                        "2.000000 3.000000 }"));
  EXPECT_FALSE(spline.Initialize(nullptr, nullptr, 0));
}

// With n = 1 the cached index 0 is already above n - 2 = -1, so a query logs the range message and
// still returns the point's value.
TEST(InterpolatorTest, SinglePointGivesItsValueEverywhere) {
  LogCapture log;
  InterpolatorLinear<float> f;
  const float x = 2, y = 7;
  ASSERT_TRUE(f.Initialize(&x, &y, 1));
  EXPECT_FLOAT_EQ(f.Interpolate(0), 7);
  EXPECT_FLOAT_EQ(f.Interpolate(5), 7);
  EXPECT_THAT(log.text(), HasSubstr("CachedIndex_ out of bounds [0, 0, -1]"));
}

TEST(FixDuplicateXAxisEntriesTest, MergesRunsWithTheirMean) {
  std::vector<float> x = {0, 1, 1, 2}, y = {5, 6, 8, 9};
  ASSERT_TRUE(FixDuplicateXAxisEntries(&x, &y));
  EXPECT_THAT(x, ElementsAre(0, 1, 2));
  EXPECT_THAT(y, ElementsAre(5, 7, 9));

  x = {3};
  y = {4};
  ASSERT_TRUE(FixDuplicateXAxisEntries(&x, &y));
  EXPECT_THAT(x, ElementsAre(3));
  EXPECT_THAT(y, ElementsAre(4));

  // The whole list is one run, with mean 9 / 3 = 3.
  x = {1, 1, 1};
  y = {1, 2, 6};
  ASSERT_TRUE(FixDuplicateXAxisEntries(&x, &y));
  EXPECT_THAT(y, ElementsAre(3));

  // The size check comes before any write, so x keeps both entries.
  x = {1, 2};
  y = {1};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(FixDuplicateXAxisEntries(&x, &y));
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(x, ElementsAre(1, 2));
}

}  // namespace
}  // namespace sigmod
