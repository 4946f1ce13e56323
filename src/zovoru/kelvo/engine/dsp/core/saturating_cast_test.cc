/*
 * Checks SaturatingCast just inside, on and beyond the limits of several integer types, and for
 * infinities and NaN.
 */
#include "zovoru/kelvo/engine/dsp/core/saturating_cast.h"

#include <limits>

#include "base/integral_types.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

TEST(SaturatingCastTest, TruncatesInRangeAndSaturatesOutside) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 2147483647.5 is still below 2^31 and is truncated, while 2147483648.0 is the first value to
  // saturate. The lowest int32 is written as -2147483647 - 1 because the literal 2147483648 does
  // not fit an int.
  const struct {
    double value;
    int32 expected;
  } cases32[] = {{2.9, 2},
                 {-2.9, -2},
                 {2147483647.5, 2147483647},
                 {2147483648.0, 2147483647},
                 {-2147483648.7, -2147483647 - 1},
                 {-1e30, -2147483647 - 1},
                 {inf, 2147483647},
                 {-inf, -2147483647 - 1},
                 {nan, 0}};
  for (const auto& c : cases32) {
    EXPECT_EQ(SaturatingCast<int32>(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(SaturatingCast<int64>(1e300), std::numeric_limits<int64>::max());
  // -9.3e18 lies below -2^63, about -9.22e18, whereas 4e18 on the next line is in range and must
  // come back unchanged.
  EXPECT_EQ(SaturatingCast<int64>(-9.3e18f), std::numeric_limits<int64>::min());
  EXPECT_EQ(SaturatingCast<int64>(4e18), static_cast<int64>(4e18));
  EXPECT_EQ(SaturatingCast<int16>(40000.0f), 32767);
  EXPECT_EQ(SaturatingCast<int16>(-40000.0f), -32768);
  EXPECT_EQ(SaturatingCast<uint32>(-5.0), 0u);
  EXPECT_EQ(SaturatingCast<uint32>(5e9), 4294967295u);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
