/*
 * Checks the byte rounding, the entry count limit and the stored form of the table. The stored
 * form is compared byte for byte after Write and then read back with Map from a memory source.
 * Damaged forms are fed to Map as well, each matched to the log message of the check that should
 * stop it.
 */
#include "zovoru/kelvo/engine/common/core/quantized_triangle.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::Bytes;
using testutil::Kind;
using testutil::Le32;
using testutil::LogCapture;
using testutil::Saved;
using testutil::Source;

TEST(QuantizedTriangleTest, QuantizeRoundsHalvesDownAndClamps) {
  struct Case {
    float scale;
    float v;
    int byte;
  };
  // Each row is scale, value, expected byte. At scale 10, 0.25 becomes 2.5 and goes down to 2,
  // while 0.26 becomes 2.6 and goes up to 3. Scale 0 leaves the value unscaled, so 7.2 gives 7.
  const Case cases[] = {
      {10, 0.25f, 2},     {10, 0.26f, 3}, {10, -1, 0},      {10, 100, 255},
      {1, 2.5f, 2},       {1, 2.51f, 3},  {1, 255.4f, 255}, {0, 2.5f, 2},
      {0, 7.2f, 7},       {0, 300, 255},  {10, NAN, 0},     {10, INFINITY, 255},
      {10, -INFINITY, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.v);
    QuantizedTriangle t;
    t.set_scale(c.scale);
    EXPECT_EQ(t.QuantizeToByte(c.v), c.byte);
  }
  QuantizedTriangle t;
  t.set_scale(10);
  EXPECT_FLOAT_EQ(t.Quantize(0.25f), 0.2f);
  // 100 is clamped to byte 255, so 25.5 is the largest value scale 10 can give back.
  EXPECT_FLOAT_EQ(t.Quantize(100), 25.5f);
}

TEST(QuantizedTriangleTest, EntryCountsAreExactOrRefused) {
  EXPECT_EQ(QuantizedTriangle::EntryCount(0), 0);
  EXPECT_EQ(QuantizedTriangle::EntryCount(1), 0);
  EXPECT_EQ(QuantizedTriangle::EntryCount(4), 6);
  // n x n wraps to 0 in 32 bits here.
  EXPECT_EQ(QuantizedTriangle::EntryCount(65536), 2147450880);
  // The last count that fits: the 32-bit maximum is 4294967295, and one more item adds 92682
  // entries.
  EXPECT_EQ(QuantizedTriangle::EntryCount(92682), 4294930221);
  EXPECT_EQ(QuantizedTriangle::EntryCount(92683), -1);
  EXPECT_EQ(QuantizedTriangle::EntryCount(0xFFFFFFFF), -1);
  QuantizedTriangle t;
  LogCapture log;
  // 100000 items would need 4999950000 entries.
  EXPECT_FALSE(t.Allocate(100000));
  EXPECT_THAT(log.text(), HasSubstr("too many entries"));
}

TEST(QuantizedTriangleTest, StoredFormMapsInPlace) {
  QuantizedTriangle t;
  t.set_scale(10);
  ASSERT_TRUE(t.Allocate(4));
  // Entry i gets i + 1, so the stored bytes show the order and none can pass for a zero left by
  // Allocate.
  for (uint32 i = 0; i < t.size(); ++i) t.set_entry(i, i + 1);
  const std::string stored =
      Saved([&](tts::FileResource* f) { return t.Write(f); });
  // The first four bytes are 10.0f, 0x41200000, in little-endian order.
  EXPECT_EQ(stored,
            Bytes({0, 0, 0x20, 0x41}) + Le32(4) + Bytes({1, 2, 3, 4, 5, 6}));

  // The extra "x" lies beyond the form: Map must stop at 14, which is 4 bytes of scale, 4 of n and
  // 6 entries.
  Source source(Kind::kMemory, stored + "x");
  QuantizedTriangle mapped;
  ASSERT_TRUE(mapped.Map(source.get()));
  EXPECT_EQ(source->Tell(), 14);
  EXPECT_FALSE(mapped.owned());
  EXPECT_EQ(mapped.scale(), 10.0f);
  EXPECT_EQ(mapped.n(), 4u);
  EXPECT_EQ(mapped.size(), 6u);
  EXPECT_EQ(mapped.entry(5), 6);

  QuantizedTriangle small;
  small.set_scale(2);
  ASSERT_TRUE(small.Allocate(1));
  // One item has no pairs, so the form is the 8-byte header alone.
  EXPECT_EQ(Saved([&](tts::FileResource* f) { return small.Write(f); }),
            Bytes({0, 0, 0, 0x40}) + Le32(1));

  Source stdio(Kind::kStdio, stored);
  LogCapture log;
  // The same valid bytes are refused here just because the resource is not held in memory.
  EXPECT_FALSE(QuantizedTriangle().Map(stdio.get()));
  EXPECT_THAT(log.text(), HasSubstr("not held in memory"));
}

TEST(QuantizedTriangleTest, TruncatedOrOversizedFormsAreRefused) {
  const std::string scale = Bytes({0, 0, 0x20, 0x41});
  struct Case {
    std::string stored;
    const char* message;
  };
  // The first two rows end inside the scale and inside n. 4 items need 6 bytes but only 5 follow.
  // 70000 items need 2449965000 entries, which fits 32 bits, so that row fails for lack of data;
  // 100000 items already fail on the count.
  const Case cases[] = {
      {Bytes({0, 0}), "Failed to read the header"},
      {scale + Bytes({4, 0}), "Failed to read the header"},
      {scale + Le32(4) + "abcde", "Truncated byte triangle"},
      {scale + Le32(70000) + "abc", "Truncated byte triangle"},
      {scale + Le32(100000) + "abc", "are too many"},
      {scale + Le32(0xFFFFFFFF), "are too many"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Source source(Kind::kMemory, c.stored);
    QuantizedTriangle t;
    LogCapture log;
    EXPECT_FALSE(t.Map(source.get()));
    // The size and pointer must still be empty even where the header was read correctly.
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.data(), nullptr);
    EXPECT_THAT(log.text(), HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
