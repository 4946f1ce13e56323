/*
 * Tests the four value types by their results, their logged errors and, for a bit set out of
 * range, the end of the process. The stored form of the bit matrix is tested once per source kind,
 * with the bytes spelled out as little-endian words. Where the log matters, a LogCapture is
 * created just before the call that should fail and examined after it. Many inputs sit on a limit,
 * such as the first index past the end or a product that would wrap in 32 bits.
 */
#include "zovoru/kelvo/engine/common/core/basic_types.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::Kind;
using testutil::Le32;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

// BitMatrix

class BitMatrixTest : public ::testing::TestWithParam<Kind> {};

INSTANTIATE_TEST_SUITE_P(Kinds, BitMatrixTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST_P(BitMatrixTest, StoredFormRoundTrips) {
  BitMatrix m;
  m.Resize(3, 5);
  m.Set(2, 4);
  m.Set(0, 1);
  // Bit (2, 4) is 2 x 5 + 4 = 14, the last of the 15.
  EXPECT_TRUE(m.bits().Get(14));
  EXPECT_TRUE(m.Get(2, 4));
  EXPECT_FALSE(m.Get(1, 4));
  const std::string stored =
      Saved([&](tts::FileResource* f) { return m.Write(f); });
  // The last word holds bits 1 and 14: 0x2 + 0x4000 = 0x4002.
  EXPECT_EQ(stored, Le32(3) + Le32(5) + Le32(1) + Le32(15) + Le32(0x4002));

  Source source(GetParam(), stored);
  BitMatrix read;
  ASSERT_TRUE(read.Read(source.get()));
  EXPECT_EQ(read.rows(), 3u);
  EXPECT_EQ(read.cols(), 5u);
  EXPECT_EQ(read.bits(), m.bits());
  read.Reset(2, 4);
  EXPECT_FALSE(read.Get(2, 4));

  // Resizing clears every bit.
  m.Resize(2, 2);
  // Bit 1, set above as (0, 1), lies within the new four bits and would show here if it had been
  // kept.
  EXPECT_EQ(m.bits().ToString(), "0000");
}

// In the last case 0x10000 x 0x10000 is 2^32, which would equal the stored bit count of 0 if the
// product were taken in 32 bits.
TEST_P(BitMatrixTest, TruncatedOrMismatchedFormsAreRefused) {
  const std::string cases[] = {
      Le32(3),                                           // inside the sizes
      Le32(3) + Le32(5) + Le32(1) + Le32(15),            // words missing
      Le32(3) + Le32(6) + Le32(1) + Le32(15) + Le32(0),  // 18 != 15 bits
      Le32(0x10000) + Le32(0x10000) + Le32(1) + Le32(0) + Le32(0),
  };
  for (const std::string& stored : cases) {
    Source source(GetParam(), stored);
    BitMatrix m;
    // Starts with content, so the zero sizes below prove that the failed read emptied the matrix.
    m.Resize(2, 2);
    LogCapture log;
    EXPECT_FALSE(m.Read(source.get()));
    EXPECT_EQ(m.rows(), 0u);
    EXPECT_EQ(m.cols(), 0u);
    EXPECT_FALSE(log.empty());
  }
}

TEST(BitMatrixDeathTest, SetOutsideIsFatal) {
  BitMatrix m;
  m.Resize(3, 5);
  EXPECT_DEATH(m.Set(3, 0), "Out of range in bitvector set \\( 15 >= 15 \\)");
  // The index is 0xFFFFFFFF x 5 + 5 = 5 x 2^32, whose low 32 bits are 0. Cut to 32 bits it would
  // quietly set bit 0; clamping makes it fatal.
  EXPECT_DEATH(m.Set(0xFFFFFFFF, 5), "Out of range in bitvector set");
}

// Crc32

TEST(Crc32Test, StandardCheckValueInOneOrSeveralPieces) {
  const uint8* digits = reinterpret_cast<const uint8*>("123456789");
  EXPECT_EQ(Crc32::Compute(digits, 9), 0xCBF43926u);
  Crc32 crc;
  crc.Update(digits, 4);
  // The lengths 0 and -3 must not disturb the running value, so the pieces of 4 and 5 bytes still
  // give the CRC of all nine.
  crc.Update(digits + 4, 0);
  crc.Update(digits + 4, -3);
  crc.Update(digits + 4, 5);
  EXPECT_EQ(crc.value(), 0xCBF43926u);
  crc.Reset();
  EXPECT_EQ(crc.value(), 0u);
  EXPECT_EQ(Crc32::Compute(digits, 0), 0u);
  EXPECT_EQ(Crc32::Compute(reinterpret_cast<const uint8*>("a"), 1),
            0xE8B7BE43u);
}

// Wave

TEST(WaveTest, EqualsReportsTheFirstDifference) {
  EXPECT_EQ(Wave().sample_rate(), 16000);
  EXPECT_TRUE(Wave().Equals(Wave(), 0));

  const int16 a[] = {100, 200, 300, 400};
  const int16 b[] = {101, 200, 300, 400};
  Wave wa, wb, w3, w22;
  wa.Set(2, 16000, a);
  wb.Set(2, 16000, b);
  w3.Set(3, 16000, a);
  w22.Set(2, 22050, a);
  EXPECT_THAT(wa.samples(), ElementsAre(100, 200));
  // The waves differ by 101 - 100 = 1 in the first sample, and a difference equal to the tolerance
  // is allowed.
  EXPECT_TRUE(wa.Equals(wb, 1));

  struct Case {
    const Wave& other;
    const char* message;
  };
  // Each wave departs from wa in one respect, so each message can only come from its own check.
  const Case cases[] = {{wb, "Sample 0 differs"},
                        {w3, "Different number of samples"},
                        {w22, "Different sample rate"}};
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(wa.Equals(c.other, 0));
    EXPECT_THAT(log.text(), HasSubstr(c.message));
    EXPECT_THAT(log.text(), HasSubstr("[basic_types.cc:"));
  }

  // Both pairs lie 65535 apart, the largest distance between 16-bit samples, once in each
  // direction.
  const int16 extremes[] = {-32768, 32767};
  const int16 flipped[] = {32767, -32768};
  Wave x, y;
  x.Set(2, 8000, extremes);
  y.Set(2, 8000, flipped);
  EXPECT_TRUE(x.Equals(y, 65535));
  EXPECT_FALSE(x.Equals(y, 65534));

  LogCapture log;
  // x still holds two samples here, so an empty result shows that the refused call dropped them.
  x.Set(-1, 8000, extremes);
  EXPECT_TRUE(x.samples().empty());
  EXPECT_FALSE(log.empty());
}

// Matrix

std::vector<float> Values(const Matrix& m) {
  // Copies in storage order, so the expected lists read row after row.
  return std::vector<float>(m.data(), m.data() + m.num_cols() * m.num_rows());
}

TEST(MatrixTest, ResizeKeepsTheSharedBlock) {
  Matrix m;
  EXPECT_EQ(m.data(), nullptr);
  ASSERT_TRUE(m.Resize(3, 2));
  EXPECT_THAT(Values(m), ElementsAre(0, 0, 0, 0, 0, 0));
  for (int i = 0; i < 6; ++i) m.data()[i] = i + 1;
  ASSERT_TRUE(m.Resize(3, 2));
  EXPECT_THAT(Values(m), ElementsAre(1, 2, 3, 4, 5, 6));
  // Resize takes columns first. The rows 1 2 3 and 4 5 6 lose their third column and a row of
  // zeros is added.
  ASSERT_TRUE(m.Resize(2, 3));
  EXPECT_EQ(m.num_cols(), 2);
  EXPECT_EQ(m.num_rows(), 3);
  EXPECT_THAT(Values(m), ElementsAre(1, 2, 4, 5, 0, 0));
  // Access takes the row first, unlike Resize: offset 1 x 2 + 1 = 3 holds the 5.
  EXPECT_EQ(m(1, 1), 5);
  // Without columns there are no values and the block is gone, but the row count is still 3 until
  // Clear.
  ASSERT_TRUE(m.Resize(0, 3));
  EXPECT_EQ(m.data(), nullptr);
  m.Clear();
  EXPECT_EQ(m.num_rows(), 0);
}

TEST(MatrixTest, RefusedSizesLeaveTheMatrixAlone) {
  Matrix m;
  m.Resize(2, 2);
  m(1, 1) = 7;
  LogCapture log;
  EXPECT_FALSE(m.Resize(-1, 2));
  EXPECT_FALSE(m.Resize(0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_EQ(m.num_cols(), 2);
  EXPECT_EQ(m(1, 1), 7);
  EXPECT_FALSE(log.empty());
}

TEST(MatrixTest, AssignmentCopiesIncludingToItself) {
  Matrix small;
  small.Resize(2, 2);
  for (int i = 0; i < 4; ++i) small.data()[i] = i + 1;
  Matrix big;
  big.Resize(5, 5);
  big = small;
  EXPECT_EQ(big.num_cols(), 2);
  EXPECT_EQ(big.num_rows(), 2);
  EXPECT_THAT(Values(big), ElementsAre(1, 2, 3, 4));
  // Each matrix must own its block; with a shared one, both destructors would free the same
  // memory.
  EXPECT_NE(big.data(), small.data());

  // Reaches the self-assignment check through a second name for the same object.
  Matrix& alias = big;
  big = alias;
  EXPECT_THAT(Values(big), ElementsAre(1, 2, 3, 4));

  const Matrix copy(big);
  EXPECT_THAT(Values(copy), ElementsAre(1, 2, 3, 4));
  // An empty source leaves nothing to copy, yet the old block must still be released and the sizes
  // reset.
  big = Matrix();
  EXPECT_EQ(big.data(), nullptr);
  EXPECT_EQ(big.num_cols(), 0);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
