#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"

#include <cmath>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

TEST(FastMathFunctionsTest, CosineFollowsTheLibraryWithinTableError) {
  const FastMathFunctions<float> math;
  EXPECT_EQ(math.FastCos(0.0f), 1.0f);
  EXPECT_EQ(math.FastCos(6.2831855f), 1.0f);
  const struct {
    float from, to, step, tolerance;
  } kRanges[] = {
      {-20.0f, 20.0f, 0.0137f, 2e-5f},  // several turns both ways
      {0.0f, 3.2f, 0.001f, 2e-5f},      // the vocoder's usual angles
      {200.0f, 260.0f, 0.173f, 1e-4f},  // high cepstral orders
  };
  for (const auto& r : kRanges) {
    for (float x = r.from; x < r.to; x += r.step) {
      ASSERT_NEAR(math.FastCos(x), std::cos(x), r.tolerance) << x;
      ASSERT_NEAR(math.FastSin(x), std::sin(x), r.tolerance) << x;
    }
  }
  // Wrapping: x and x + 2 pi differ only by the rounding of the argument.
  EXPECT_NEAR(math.FastCos(1.0f), math.FastCos(1.0f + 6.2831855f), 1e-5f);
  // A non-finite angle reads as 0 rather than overflowing the index.
  EXPECT_EQ(math.FastCos(INFINITY), 1.0f);
}

TEST(FastMathFunctionsTest, Exp2AndSafeExp) {
  const FastMathFunctions<float> math;
  EXPECT_EQ(math.FastExp2(0.0f), 1.0f);
  EXPECT_EQ(math.FastExp2(-126.0f), std::ldexp(1.0f, -126));
  for (float f = -100.0f; f <= 100.0f; f += 0.731f) {
    ASSERT_NEAR(math.FastExp2(f) / std::exp2(f), 1.0f, 5e-5f) << f;
  }
  EXPECT_EQ(math.SafeExp(-30.5f), 0.0f);
  EXPECT_NEAR(math.SafeExp(1.0f), 2.7182817f, 1e-3f);
  // Far beyond the exponential's range: clamped, not a failed assertion.
  EXPECT_GT(math.SafeExp(1000.0f), 1e37f);
  EXPECT_EQ(math.SafeExp(NAN), 0.0f);
}

TEST(FastMathFunctionsTest, EveryObjectStartsItsOwnSequenceAt814) {
  FastMathFunctions<float> a;
  const int first = a.random()->Next();
  const int second = a.random()->Next();
  FastMathFunctions<float> b;
  EXPECT_EQ(b.random()->Next(), first);
  EXPECT_EQ(b.random()->Next(), second);
  EXPECT_EQ(a.random_seed(), 814);
  VocoderRandom r(814);
  EXPECT_EQ(r.Next(), first);
  for (int i = 0; i < 1000; ++i) {
    const float u = r.NextUnit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
