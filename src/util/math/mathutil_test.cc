#include "util/math/mathutil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;

TEST(MathUtilTest, LinearRootsAsQuadratic) {
  double r1 = 7, r2 = 7;
  EXPECT_EQ(MathUtil::LinearRootsAsQuadratic(2, -4, &r1, &r2), 2);
  EXPECT_EQ(r1, 2);
  EXPECT_EQ(r2, std::numeric_limits<double>::infinity());
  EXPECT_EQ(MathUtil::LinearRootsAsQuadratic(0, 0, &r1, &r2), 1);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  r1 = r2 = 7;
  EXPECT_EQ(MathUtil::LinearRootsAsQuadratic(0, 3, &r1, &r2), 0);
  EXPECT_EQ(r1, 7);
  EXPECT_EQ(r2, 7);
}

std::vector<double> Sorted(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(MathUtilTest, CubicRealRoots) {
  double r1 = 0, r2 = 0, r3 = 0;
  EXPECT_TRUE(MathUtil::CubicRealRoots(-6, 11, -6, &r1, &r2, &r3));
  EXPECT_THAT(Sorted({r1, r2, r3}),
              ElementsAre(DoubleNear(1, 1e-12), DoubleNear(2, 1e-12),
                          DoubleNear(3, 1e-12)));

  r2 = r3 = 42;
  EXPECT_FALSE(MathUtil::CubicRealRoots(0, 0, -8, &r1, &r2, &r3));
  EXPECT_NEAR(r1, 2, 1e-12);
  EXPECT_EQ(r2, 42);
  EXPECT_EQ(r3, 42);

  // (x + 1)^3: a triple root.
  EXPECT_TRUE(MathUtil::CubicRealRoots(3, 3, 1, &r1, &r2, &r3));
  EXPECT_EQ(r1, -1);
  EXPECT_EQ(r2, -1);
  EXPECT_EQ(r3, -1);
}

std::vector<double> QuarticRoots(double a, double b, double c, double d) {
  double roots[4];
  const int n = MathUtil::QuarticRealRoots(a, b, c, d, roots);
  return Sorted(std::vector<double>(roots, roots + n));
}

TEST(MathUtilTest, QuarticRealRoots) {
  // (x-1)(x-2)(x-3)(x-4)
  EXPECT_THAT(QuarticRoots(-10, 35, -50, 24),
              ElementsAre(DoubleNear(1, 1e-9), DoubleNear(2, 1e-9),
                          DoubleNear(3, 1e-9), DoubleNear(4, 1e-9)));
  EXPECT_TRUE(QuarticRoots(0, 0, 0, 1).empty());  // x^4 + 1
  // (x^2 + 1)(x - 1)(x + 2) = x^4 + x^3 - x^2 + x - 2
  EXPECT_THAT(QuarticRoots(1, -1, 1, -2),
              ElementsAre(DoubleNear(-2, 1e-9), DoubleNear(1, 1e-9)));
  // (x-1)^2 (x-3)^2: each double root counts once.
  EXPECT_THAT(QuarticRoots(-8, 22, -24, 9),
              ElementsAre(DoubleNear(1, 1e-6), DoubleNear(3, 1e-6)));
  // A vanishing constant term of the depressed quartic: x (x-1)(x-2)(x+3)
  // = x^4 - 7x^2 + 6x; the root 0 is reported with the cubic's three.
  EXPECT_THAT(QuarticRoots(0, -7, 6, 0),
              ElementsAre(DoubleNear(-3, 1e-9), DoubleNear(0, 1e-9),
                          DoubleNear(1, 1e-9), DoubleNear(2, 1e-9)));
  // The same with a cubic factor of one real root: x^4 + x =
  // x (x + 1)(x^2 - x + 1).
  EXPECT_THAT(QuarticRoots(0, 0, 1, 0),
              ElementsAre(DoubleNear(-1, 1e-9), DoubleNear(0, 1e-9)));
}

TEST(MathUtilTest, ExtendedGcd) {
  const struct {
    int a, b, gcd, x, y;
  } kCases[] = {
      {240, 46, 2, -9, 47}, {46, 240, 2, 47, -9}, {7, 0, 7, 1, 0},
      {0, 5, 5, 0, 1},      {12, 4, 4, 0, 1},     {17, 5, 1, -2, 7},
  };
  for (const auto& c : kCases) {
    int x = 99, y = 99;
    EXPECT_EQ(MathUtil::ExtendedGcd(c.a, c.b, &x, &y), c.gcd)
        << c.a << " " << c.b;
    EXPECT_EQ(x, c.x) << c.a << " " << c.b;
    EXPECT_EQ(y, c.y) << c.a << " " << c.b;
  }
  // The most negative int divided by -1 would overflow.
  int x = 0, y = 0;
  const int kMin = std::numeric_limits<int>::min();
  EXPECT_EQ(MathUtil::ExtendedGcd(kMin, -1, &x, &y), -1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
}

TEST(MathUtilTest, HarmonicNumberAndLogarithms) {
  double error = 0;
  const double h10 = MathUtil::HarmonicNumber(10, &error);
  EXPECT_EQ(error, 1 / 2560000.0);
  // The error term is not the series' next term: about 4e-7 off for 10.
  EXPECT_NEAR(h10, 7381.0 / 2520, 1e-6);
  EXPECT_NEAR(MathUtil::HarmonicNumber(1, &error), 1.0, 1e-2);

  EXPECT_NEAR(MathUtil::StirlingLogFactorial(20), std::lgamma(21.0), 1e-9);
  EXPECT_NEAR(MathUtil::LogBinomial(10, 3), std::log(120.0), 1e-12);
  EXPECT_NEAR(MathUtil::LogBinomial(10, 7), std::log(120.0), 1e-12);
  EXPECT_EQ(MathUtil::LogBinomial(5, 0), 0);
  EXPECT_EQ(MathUtil::LogBinomial(5, 5), 0);
  // 16 and more through Stirling's approximation.
  EXPECT_NEAR(MathUtil::LogBinomial(40, 20),
              std::lgamma(41.0) - 2 * std::lgamma(21.0), 1e-9);
}

TEST(MathUtilDeathTest, ContractViolations) {
  double error;
  EXPECT_DEATH(MathUtil::HarmonicNumber(0, &error), "Check failed: n > 0 ");
  EXPECT_DEATH(MathUtil::LogBinomial(3, 4), "Check failed: n >= k ");
  EXPECT_DEATH(MathUtil::LogBinomial(0, 0), "Check failed: n > 0 ");
  EXPECT_DEATH(MathUtil::LogBinomial(3, -1), "Check failed: k >= 0 ");
}

}  // namespace
