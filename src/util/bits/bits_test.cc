/*
 * Checks the bit utilities against hand-computed values and against single-bit inputs at every
 * position. Zero, the top bit and all ones are covered because the portable forms treat them at
 * the edge of their shifts. The buffer counts share two short arrays, whose differences per byte
 * are 8, 0, 2 and 1.
 */
#include "util/bits/bits.h"

#include "gtest/gtest.h"

namespace {

TEST(BitsTest, Logarithms) {
  const struct {
    uint32 n;
    int floor;
    int ceil;
  } kCases[] = {
      {0, -1, -1},
      {1, 0, 0},
      {2, 1, 1},
      {3, 1, 2},
      {5, 2, 3},
      {8, 3, 3},
      {0x80000000u, 31, 31},
      {0xFFFFFFFFu, 31, 32},
  };
  // A 32-bit value must give the same rounded-up logarithm at all three widths, so one expectation
  // serves them all.
  for (const auto& c : kCases) {
    EXPECT_EQ(Bits::Log2Floor_Portable(c.n), c.floor) << c.n;
    EXPECT_EQ(Bits::Log2Ceil(c.n), c.ceil) << c.n;
    EXPECT_EQ(Bits::Log2Ceil64(c.n), c.ceil) << c.n;
    EXPECT_EQ(Bits::Log2Ceil128(c.n, 0), c.ceil) << c.n;
  }
  EXPECT_EQ(Bits::Log2Ceil64(uint64{1} << 40), 40);
  EXPECT_EQ(Bits::Log2Ceil64((uint64{1} << 40) + 1), 41);
  // All ones lies just below 2^64, so the result is one more than the highest bit index.
  EXPECT_EQ(Bits::Log2Ceil64(~uint64{0}), 64);
  EXPECT_EQ(Bits::Log2Ceil128(0, 1), 64);  // 2^64
  EXPECT_EQ(Bits::Log2Ceil128(1, 1), 65);
  EXPECT_EQ(Bits::Log2Ceil128(~uint64{0}, 0), 64);
  EXPECT_EQ(Bits::Log2Ceil128(0, uint64{1} << 63), 127);
  // 3 * 2^64 has its top bit at 65 and is no power of two, so it rounds up to 66.
  EXPECT_EQ(Bits::Log2Ceil128(0, 3), 66);
}

TEST(BitsTest, BitPositions) {
  EXPECT_EQ(Bits::LeadingZeros32_Portable(0), 32);
  EXPECT_EQ(Bits::LeadingZeros64_Portable(0), 64);
  EXPECT_EQ(Bits::LowestSetBit_Portable(0), 31);
  for (int i = 0; i < 32; ++i) {
    const uint32 bit = uint32{1} << i;
    EXPECT_EQ(Bits::LowestSetBit_Portable(bit), i);
    // The extra high bit must not draw the search away from the lowest one; below, an extra low
    // bit does the same for leading zeros.
    EXPECT_EQ(Bits::LowestSetBit_Portable(bit | 0x80000000u), i);
    EXPECT_EQ(Bits::LeadingZeros32_Portable(bit), 31 - i);
    EXPECT_EQ(Bits::LeadingZeros32_Portable(bit | 1), 31 - i);
  }
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(Bits::LeadingZeros64_Portable(uint64{1} << i), 63 - i);
  }
  EXPECT_EQ(Bits::LowestSetBit_Portable(0x80), 7);
}

TEST(BitsTest, Counts) {
  const unsigned char a[4] = {0xFF, 0x0F, 0x00, 0x81};
  const unsigned char b[4] = {0x00, 0x0F, 0x03, 0x80};
  // 8 + 4 + 0 + 2.
  EXPECT_EQ(Bits::CountBits(a, 4), 14);
  EXPECT_EQ(Bits::CountBits(a, 0), 0);
  EXPECT_EQ(Bits::CountBits(a, -1), 0);
  EXPECT_EQ(Bits::HammingDistance(a, b, 4), 11);  // 8 + 0 + 2 + 1
  EXPECT_EQ(Bits::HammingDistance(a, b, -3), 0);
  // Capped: the full distance when within the cap, else the first running
  // sum above it.
  const struct {
    int num_bytes;
    int cap;
    int expected;
  } kCases[] = {{4, 12, 11}, {4, 11, 11}, {4, 3, 8}, {4, 8, 10},
                {4, -1, 0},  {0, 5, 0},   {2, 0, 8}};
  // The running sums are 8, 8, 10 and 11. A cap of 8 is not exceeded until the third byte, hence
  // 10, while a cap of 3 stops at the first.
  for (const auto& c : kCases) {
    EXPECT_EQ(Bits::CappedHammingDistance(a, b, c.num_bytes, c.cap), c.expected)
        << c.num_bytes << " " << c.cap;
  }
}

}  // namespace
