/*
 * Recomputes the constant tables from their formulas, then exercises the functions that read them.
 * The function tests take exact results at points where interpolation adds nothing, and sweep wide
 * ranges against the standard library within error bounds. Some expectations reuse stored rows, so
 * a table failure is best resolved first. The last test needs asserts compiled in, because it
 * expects the process to abort.
 */
#include "util/math/fastmath.h"

#include <cmath>
#include <cstring>

#include "gtest/gtest.h"

namespace {

// Comparing bits is stricter than ==, which treats 0.0 and -0.0 as equal.
uint64 Bits64(double d) {
  uint64 bits;
  memcpy(&bits, &d, sizeof(bits));
  return bits;
}

uint32 Bits32(float f) {
  uint32 bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// Divides by ln 2 instead of calling std::log2: the table checks compare down to the last bit, and
// another route could round differently.
double Log2(double x) { return std::log(x) / 0.6931471805599453; }

// The stored tables are the rules evaluated in double precision and then
// stored in each column's type.
TEST(FastMathTest, TablesFollowTheirRules) {
  for (int i = 0; i < 128; ++i) {
    const double log = Log2(1 + i / 128.0);
    const double rise = Log2(1 + (i + 1) / 128.0) - log;
    const double power = std::pow(2.0, i / 128.0);
    ASSERT_EQ(Bits64(FastMathDClass::kLogTable[i]), Bits64(log)) << i;
    ASSERT_EQ(Bits64(FastMathDClass::kCoarseSlope[i]),
              Bits64(rise * std::ldexp(1.0, -13)))
        << i;
    // 2^-44 spans the 13 + 31 bits below the row bits; scaling by a power of two adds no rounding
    // here.
    ASSERT_EQ(Bits64(FastMathDClass::kFineSlope[i]),
              Bits64(rise * std::ldexp(1.0, -44)))
        << i;
    // The cast truncates: for i = 1 the product is about 5693.66 and the entry is 5693, not 5694.
    ASSERT_EQ(FastMathDClass::kExpMantissa[i],
              static_cast<int32>((power - 1) * std::ldexp(1.0, 20)))
        << i;
    ASSERT_EQ(Bits64(FastMathDClass::kPowerTable[i]), Bits64(power)) << i;

    const float float_log = static_cast<float>(log);
    ASSERT_EQ(Bits32(FastMathClass::kLogTable[i]), Bits32(float_log)) << i;
    // The slope starts from the rounded float row, not from log, so it also absorbs that row's
    // rounding error.
    ASSERT_EQ(
        Bits32(FastMathClass::kLogSlope[i]),
        Bits32(static_cast<float>((Log2(1 + (i + 1) / 128.0) - float_log) *
                                  std::ldexp(1.0, -16))))
        << i;
    ASSERT_EQ(FastMathClass::kExpMantissa[i],
              static_cast<int32>((power - 1) * std::ldexp(1.0, 23)))
        << i;
  }
  for (int j = 0; j < 256; ++j) {
    ASSERT_EQ(Bits32(FastMathClass::kFineFactor[j]),
              Bits32(static_cast<float>(std::pow(2.0, j / 32768.0))))
        << j;
  }
  EXPECT_EQ(FastMathDClass::kExpStep,
            (FastMathDClass::kPowerTable[1] - 1) * std::ldexp(1.0, -31));

  // Rows that pin the method down.
  EXPECT_EQ(FastMathDClass::kLogTable[1], 0.011227255423254121);
  EXPECT_EQ(FastMathDClass::kExpMantissa[1], 5693);
  EXPECT_EQ(FastMathDClass::kPowerTable[1], 1.0054299011128027);
  EXPECT_EQ(FastMathDClass::kLogTable[64], 0.5849625007211562);
  EXPECT_EQ(FastMathDClass::kExpMantissa[64], 434334);
  EXPECT_EQ(FastMathDClass::kPowerTable[64], 1.4142135623730951);
  EXPECT_EQ(FastMathDClass::kLogTable[127], 0.994353436858858);
  EXPECT_EQ(FastMathDClass::kExpMantissa[127], 1037250);
  EXPECT_EQ(FastMathClass::kExpMantissa[1], 45549);
  EXPECT_EQ(FastMathClass::kExpMantissa[64], 3474675);
  EXPECT_EQ(FastMathClass::kExpMantissa[127], 8298001);
  EXPECT_EQ(FastMathClass::kFineFactor[255], 1.0054086446762085f);
}

TEST(FastMathTest, DoubleLogarithms) {
  const FastMathDClass math;
  EXPECT_EQ(math.FastLog2(8.0), 3.0);
  EXPECT_EQ(math.FastLog2(1.0), 0.0);
  // 3 = 2 * 1.5 gives exponent 1 plus row 64, with no lower mantissa bits left to interpolate.
  EXPECT_EQ(math.FastLog2(3.0), 1.584962500721156);
  EXPECT_EQ(math.VeryFastLog2(3.0), 1.584962500721156);
  EXPECT_EQ(math.FastLog2(0.25), -2.0);
  // Exact at every 1/128 point.
  for (int i = 0; i < 128; ++i) {
    const double x = 1 + i / 128.0;
    ASSERT_EQ(math.FastLog2(x), FastMathDClass::kLogTable[i]) << i;
  }
  // Between them the interpolation adds the rest.
  const double rest = math.FastLog2(3.01) - math.VeryFastLog2(3.01);
  // 3.01 = 2 * 1.505 and 0.505 * 128 = 64.64, so the remainder stays within row 64's rise.
  EXPECT_GT(rest, 0);
  EXPECT_LT(rest,
            FastMathDClass::kLogTable[65] - FastMathDClass::kLogTable[64]);
  for (double x = 1e-3; x < 1e6; x *= 1.0137) {
    // A chord across 1/128 misses log2 by at most about 1.1e-5, near 1; without interpolation the
    // error can reach row 0's whole rise, about 0.0112.
    ASSERT_NEAR(math.FastLog2(x), std::log2(x), 2e-5) << x;
    ASSERT_NEAR(math.VeryFastLog2(x), std::log2(x), 1.2e-2) << x;
  }
}

TEST(FastMathTest, DoubleExponentials) {
  const FastMathDClass math;
  EXPECT_EQ(math.FastExp2(0.5), 1.4142135623730951);
  EXPECT_EQ(math.FastExp2(-1.0), 0.5);
  EXPECT_EQ(math.FastExp2(0.0), 1.0);
  EXPECT_EQ(math.FastExp2(1023.0), std::ldexp(1.0, 1023));
  // 0x3ff is the exponent field of 1 and 0x6a09e is 434334, mantissa row 64; the low 32 bits stay
  // zero.
  EXPECT_EQ(Bits64(math.VeryFastExp2(0.5)), uint64{0x3ff6a09e} << 32);
  EXPECT_EQ(math.VeryFastExp2(3.0), 8.0);
  for (double x = -60; x < 60; x += 0.0173) {
    const double exact = std::exp2(x);
    // The ratio bounds the relative error, since results span about 2^-60 to 2^60.
    ASSERT_NEAR(math.FastExp2(x) / exact, 1.0, 5e-6) << x;
    ASSERT_NEAR(math.VeryFastExp2(x) / exact, 1.0, 3e-3) << x;
  }
}

TEST(FastMathTest, FloatExponential) {
  const FastMathClass math;
  EXPECT_EQ(math.FastExp2(0.0f), 1.0f);
  EXPECT_EQ(math.FastExp2(1.0f), 2.0f);
  // -126 + 383 = 257, the low end of the fixed-point window, yields exponent field 1, the smallest
  // normal float; 126 reaches the other end, 509.
  EXPECT_EQ(math.FastExp2(-126.0f), std::ldexp(1.0f, -126));
  EXPECT_EQ(math.FastExp2(126.0f), std::ldexp(1.0f, 126));
  // e^x as the vocoder computes it.
  EXPECT_NEAR(math.FastExp2(2.0f * 1.4426950216293335f), std::exp(2.0f), 1e-4);
  for (float x = -100; x < 100; x += 0.01731f) {
    // Rounding to 2^-15 shifts x by up to 2^-16, a relative error of about 1.1e-5.
    ASSERT_NEAR(math.FastExp2(x) / std::exp2(x), 1.0, 3e-5) << x;
  }
}

TEST(FastMathDeathTest, ArgumentsOutOfRange) {
  const FastMathDClass math;
  const FastMathClass float_math;
  // The pattern is a regular expression, hence the escaped parentheses; it also pins the function
  // signature that assert prints.
  EXPECT_DEATH(math.FastLog2(0.0),
               "double FastMathDClass::FastLog2\\(double\\) const: "
               "Assertion `d > 0' failed");
  EXPECT_DEATH(math.VeryFastLog2(-1.0), "Assertion `d > 0' failed");
  EXPECT_DEATH(math.FastExp2(1023.5), "Assertion `fabs\\(d\\) <= 1023' failed");
  EXPECT_DEATH(math.VeryFastExp2(-1024),
               "Assertion `fabs\\(d\\) <= 1023' failed");
  EXPECT_DEATH(float_math.FastExp2(126.5f),
               "float FastMathClass::FastExp2\\(float\\) const: "
               "Assertion `fabs\\(f\\) <= 126' failed");
}

}  // namespace
