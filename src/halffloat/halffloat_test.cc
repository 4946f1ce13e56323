/*
 * Pins both conversion directions with tables of edge cases, then runs through all 65536 half
 * patterns to check exact values and round trips. Expected values come from ldexp arithmetic and
 * not from the bit shifts under test.
 */
#include "halffloat/halffloat.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "gtest/gtest.h"

namespace {

float FromBits(uint32 bits) {
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

uint32 ToBits(float f) {
  uint32 bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

// For -2.5f the sign gives 0x8000, the exponent 128 - 112 = 16 gives 0x4000 and the fraction gives
// 0x100, hence 0xC100. For 1.5 * 2^-15 the exponent is 112, so 0x600 is shifted right by one to
// 0x0300.
TEST(HalfFloatTest, FloatToHalfTruncates) {
  const struct {
    float value;
    uint16 half;
  } kCases[] = {
      {1.0f, 0x3C00},
      {-2.5f, 0xC100},
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {65504.0f, 0x7BFF},
      {65520.0f, 0x7BFF},  // no rounding up to infinity
      {65535.99f, 0x7BFF},
      {65536.0f, 0x7C00},
      {1000000.0f, 0x7C00},
      {-1000000.0f, 0xFC00},
      {1.0f + std::ldexp(1.0f, -10), 0x3C01},
      {1.0f + 1.5f * std::ldexp(1.0f, -10), 0x3C01},  // no rounding up
      {std::ldexp(1.0f, -14), 0x0400},                // smallest normal half
      {std::ldexp(1.0f, -15), 0x0200},
      {std::ldexp(1.5f, -15), 0x0300},
      {std::ldexp(1.0f, -24), 0x0001},
      {-std::ldexp(1.0f, -24), 0x8001},
      {std::ldexp(1.0f, -25), 0x0000},
      {-std::ldexp(1.0f, -25), 0x8000},
      {std::numeric_limits<float>::denorm_min(), 0x0000},
      {-std::numeric_limits<float>::denorm_min(), 0x8000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
      {FromBits(0x7FC00000), 0x7E00},  // quiet NaN
      {FromBits(0x7F800001), 0x7C00},  // payload only in the dropped bits
      {FromBits(0xFF802000), 0xFC01},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FloatToHalf(c.value), c.half)
        << c.value << " bits " << std::hex << ToBits(c.value);
  }
}

TEST(HalfFloatTest, HalfToFloat) {
  const struct {
    uint16 half;
    float value;
    // Expected from HalfToFloatFlushSubnormals; it differs from value just in the subnormal rows.
    float flushed;
  } kCases[] = {
      {0x3C00, 1.0f, 1.0f},
      {0xC100, -2.5f, -2.5f},
      {0x7BFF, 65504.0f, 65504.0f},
      {0x0400, std::ldexp(1.0f, -14), std::ldexp(1.0f, -14)},
      {0x0001, std::ldexp(1.0f, -24), 0.0f},
      {0x03FF, 1023 * std::ldexp(1.0f, -24), 0.0f},
      {0x8001, -std::ldexp(1.0f, -24), -0.0f},
      {0x8000, -0.0f, -0.0f},
      {0x7C00, std::numeric_limits<float>::infinity(),
       std::numeric_limits<float>::infinity()},
      {0xFC00, -std::numeric_limits<float>::infinity(),
       -std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : kCases) {
    // Bit comparison tells -0.0 from 0.0.
    EXPECT_EQ(ToBits(HalfToFloat(c.half)), ToBits(c.value)) << c.half;
    EXPECT_EQ(ToBits(HalfToFloatFlushSubnormals(c.half)), ToBits(c.flushed))
        << c.half;
  }
  // A NaN keeps its payload.
  EXPECT_EQ(ToBits(HalfToFloat(0x7E01)), 0x7FC02000u);
}

TEST(HalfFloatTest, EveryHalfRoundTrips) {
  // The counter is wider than 16 bits because a uint16 would wrap to 0 after 0xFFFF and the loop
  // would not end.
  for (uint32 h = 0; h <= 0xFFFF; ++h) {
    const uint16 half = static_cast<uint16>(h);
    // This also covers infinities and NaN payloads, which the arithmetic check below leaves out.
    ASSERT_EQ(FloatToHalf(HalfToFloat(half)), half) << h;
    const int exponent = (h >> 10) & 0x1F;
    const int fraction = h & 0x3FF;
    if (exponent != 31) {
      // A normal half is (1024 + fraction) * 2^(exponent - 25): 0x3C00 has exponent 15 and
      // fraction 0, so 1024 * 2^-10 = 1. A subnormal has no implicit 1024 and the fixed scale
      // 2^-24.
      const float magnitude =
          exponent == 0
              ? std::ldexp(static_cast<float>(fraction), -24)
              : std::ldexp(static_cast<float>(1024 + fraction), exponent - 25);
      ASSERT_EQ(HalfToFloat(half), (h & 0x8000) ? -magnitude : magnitude) << h;
    }
    // Subnormals flush to zero and cannot come back, so patterns with a zero exponent are skipped.
    if ((h & 0x7C00) != 0) {
      ASSERT_EQ(FloatToHalf(HalfToFloatFlushSubnormals(half)), half) << h;
    }
  }
}

}  // namespace
