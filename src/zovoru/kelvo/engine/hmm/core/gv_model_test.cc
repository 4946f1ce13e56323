/*
 * Checks how a GvModel is stored and compared. Models are written to bytes, and those bytes are
 * read or mapped back through sources backed by stdio or by memory, so the stored layout is pinned
 * as well as the round trip. Malformed input must make both loading calls fail. The remaining
 * tests cover unaligned mapping, tolerant comparison with its log records, and a failing write.
 */
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"

#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::Kind;
using ::zovoru::kelvo::testutil::Le32;
using ::zovoru::kelvo::testutil::LogCapture;
using ::zovoru::kelvo::testutil::Saved;
using ::zovoru::kelvo::testutil::Source;

std::string Double(double v) {
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}

class GvModelTest : public ::testing::TestWithParam<Kind> {};

TEST_P(GvModelTest, RoundTripAndLayout) {
  GvModel model;
  model.Allocate(2);
  model.mutable_mean()[0] = 1.5;
  model.mutable_mean()[1] = -2.0;
  model.mutable_variance()[0] = 4.0;
  model.mutable_variance()[1] = 0.25;
  const std::string bytes =
      Saved([&](tts::FileResource* f) { return model.Write(f); });
  // The layout is a 4-byte count, then all the means, then all the variances, not mean and
  // variance pairs: 4 + 4 * 8 = 36 bytes here.
  EXPECT_EQ(bytes,
            Le32(2) + Double(1.5) + Double(-2.0) + Double(4.0) + Double(0.25));
  Source source(GetParam(), bytes);
  GvModel read;
  ASSERT_TRUE(read.Read(source.get()));
  EXPECT_TRUE(read.Equals(model, 0.0f));
  Source empty(GetParam(), Le32(0));
  GvModel zero;
  ASSERT_TRUE(zero.Read(empty.get()));
  EXPECT_EQ(zero.dimension(), 0);
}

TEST_P(GvModelTest, RefusesBadDimensionsAndShortBodies) {
  const std::string body = Double(1) + Double(2) + Double(3) + Double(4);
  // The body holds 32 bytes, enough for two dimensions; a count of 3 needs 48.
  const std::string cases[] = {
      Le32(static_cast<uint32>(-1)) + body,  // negative
      Le32(0x7fffffff) + body,               // far beyond the bytes
      Le32(3) + body,                        // one pair short
      Le32(2) + body.substr(0, 30),          // cut inside the variances
      std::string("\x01\x00", 2),            // no whole dimension
  };
  for (const std::string& bytes : cases) {
    LogCapture log;
    Source source(GetParam(), bytes);
    GvModel model;
    EXPECT_FALSE(model.Read(source.get()));
    // Read may have moved the first source's position, so Map gets a fresh one.
    Source again(GetParam(), bytes);
    GvModel mapped;
    EXPECT_FALSE(mapped.Map(again.get()));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GvModelTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         testutil::KindName);

TEST(GvModelMapTest, MapsMisalignedMemory) {
  const std::string bytes =
      Le32(1) + Double(3.0) + Double(0.5) + std::string("tail");
  for (int misalign : {0, 1, 4}) {
    Source source(Kind::kMemory, bytes, misalign);
    GvModel model;
    ASSERT_TRUE(model.Map(source.get()));
    EXPECT_EQ(model.mean()[0], 3.0);
    EXPECT_EQ(model.variance()[0], 0.5);
    // The count, one mean and one variance take 4 + 8 + 8 = 20 bytes; "tail" stays unread for
    // whatever follows the model.
    EXPECT_EQ(source->Tell(), 20);
  }
}

TEST(GvModelEqualsTest, LogsEachDifferingMean) {
  GvModel a;
  GvModel b;
  a.Allocate(3);
  b.Allocate(3);
  b.mutable_mean()[0] = 1.0;
  b.mutable_mean()[2] = 0.5;
  b.mutable_variance()[1] = 0.1;
  SetLogLevel(LOGGER_DEBUG);
  LogCapture log;
  EXPECT_FALSE(a.Equals(b, 0.1f));
  // Restored before the ASSERT below, which would leave the test on failure with debug logging
  // still on.
  SetLogLevel(LOGGER_INFO);
  // Means 0 and 2 differ by more than 0.1; the variance's difference of 0.1 must add no record.
  ASSERT_EQ(log.Texts().size(), 2u);
  EXPECT_EQ(log.Texts()[0], "Mean coeff 0 differs, 0.000000 vs 1.000000");
  GvModel c;
  c.Allocate(2);
  // Different dimensions are unequal however large the tolerance.
  EXPECT_FALSE(a.Equals(c, 10.0f));
}

TEST(GvModelWriteTest, ReadOnlyResourceFails) {
  Source source(Kind::kStdio, "");
  GvModel model;
  model.Allocate(1);
  LogCapture log;
  EXPECT_FALSE(model.Write(source.get()));
  // The count is the first thing written, so the failure is reported there.
  EXPECT_EQ(log.Texts().back(), "Failed to write dimension");
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
