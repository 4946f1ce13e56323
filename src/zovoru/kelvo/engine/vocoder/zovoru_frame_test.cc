/*
 * Checks the harmonic grid, input limits and text output of ZovoruFrame, and the index handling of
 * CircularBuffer. Frames are set up through Initialize alone, with no sampler run, so their
 * per-harmonic arrays other than frequencies stay empty. Tests that reuse one frame rely on a
 * successful Initialize replacing the earlier raw data and flags.
 */
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/vocoder/circular_buffer.h"
#include "zovoru/kelvo/engine/vocoder/common.h"

namespace zovoru {
namespace kelvo {
namespace {

// The cases lie on both sides of the 40 Hz voicing limit and above the 800 Hz fold. 1000 Hz halves
// once to 500; 5000 Hz is clipped to 4000 and halves three times to the same 500, a period of 32
// samples.
TEST(ZovoruFrameTest, HarmonicGridFromF0) {
  const struct {
    float rate, f0;
    bool voiced;
    int t0, harmonics;
    float f0_actual;
  } kCases[] = {
      {16000, 39.9f, false, 160, 80, 100},
      {16000, 40, true, 400, 200, 40},
      {16000, 1000, true, 32, 16, 500},
      {16000, 5000, true, 32, 16, 500},  // clipped to 4000, then folded
      {16000, 0, false, 160, 80, 100},
      {16000, -5, false, 160, 80, 100},
      {16000, 200, true, 80, 40, 200},
      {22050, 0, false, 221, 110, 22050.0f / 221.0f},
  };
  for (const auto& c : kCases) {
    ZovoruFrame frame;
    ASSERT_TRUE(frame.Initialize(c.rate, 3, {1, 2}, {}, {}, c.f0)) << c.f0;
    EXPECT_EQ(frame.f0 != 0.0f, c.voiced) << c.f0;
    EXPECT_EQ(frame.t0, c.t0) << c.f0;
    EXPECT_EQ(frame.num_sinusoids, c.harmonics) << c.f0;
    EXPECT_FLOAT_EQ(frame.f0_actual, c.f0_actual) << c.f0;
    ASSERT_EQ(static_cast<int>(frame.frequencies.size()), c.harmonics);
    // The top harmonic is the count times the spacing, for example 200 * 40 = 8000 Hz, right at
    // half the rate.
    EXPECT_FLOAT_EQ(frame.frequencies.back(), c.harmonics * c.f0_actual);
    EXPECT_EQ(frame.frame_index, 3);
    EXPECT_TRUE(frame.amplitudes.empty());
    EXPECT_FALSE(frame.Sanity());  // until the sampler fills the arrays
  }
}

TEST(ZovoruFrameTest, RefusesBadValues) {
  ZovoruFrame frame;
  EXPECT_FALSE(frame.Initialize(3999, 0, {}, {}, {}, 100));
  EXPECT_TRUE(frame.Initialize(4000, 0, {}, {}, {}, 100));
  EXPECT_FALSE(frame.Initialize(16000, 0, {1, NAN}, {}, {}, 100));
  // The magnitude limit itself is refused, with either sign, and one bad entry is enough to fail
  // the call.
  EXPECT_FALSE(frame.Initialize(16000, 0, {}, {1e11f}, {}, 100));
  EXPECT_FALSE(frame.Initialize(16000, 0, {}, {}, {-1e11f}, 100));
  EXPECT_FALSE(frame.Initialize(16000, 0, {}, {}, {}, NAN));
  EXPECT_TRUE(IsGoodValue(99999));
  EXPECT_FALSE(IsGoodValue(NAN));
}

TEST(ZovoruFrameTest, AmplitudesOnlyAndRanges) {
  ZovoruFrame frame;
  ASSERT_TRUE(frame.Initialize(16000, 0, {1}, {}, {}, 100));
  EXPECT_TRUE(frame.amplitudes_only);
  ASSERT_TRUE(frame.Initialize(16000, 0, {1}, {}, {0.5f}, 100));
  EXPECT_FALSE(frame.amplitudes_only);
  ASSERT_TRUE(frame.Initialize(16000, 0, {1}, {0.5f}, {}, 100));
  EXPECT_FALSE(frame.amplitudes_only);
  EXPECT_TRUE(InRange(0, frame));
  EXPECT_FALSE(InRange(frame.num_sinusoids, frame));
  EXPECT_FALSE(InRange(-1, frame));
  // This range fails on its negative end, while {2, 1} has two valid indices and fails on their
  // order.
  EXPECT_FALSE(InRange(SinusoidRange{0, -1}, frame));
  EXPECT_FALSE(InRange(SinusoidRange{2, 1}, frame));
  EXPECT_TRUE(InRange(SinusoidRange{0, frame.num_sinusoids - 1}, frame));
  std::ostringstream text;
  WriteZovoruFrame(text, frame);
  EXPECT_NE(text.str().find("frame[0].message.raw_amplitudes = [ 1 ];"),
            std::string::npos);
  EXPECT_NE(text.str().find("frame[0].message.processed = 0;"),
            std::string::npos);
}

TEST(CircularBufferTest, OverflowGetAndRelease) {
  CircularBuffer<int> buffer;
  EXPECT_EQ(buffer.Get(0), nullptr);
  for (int i = 0; i < 256; ++i) {
    ASSERT_TRUE(buffer.Push(std::make_unique<int>(i)));
  }
  EXPECT_TRUE(buffer.IsFull());
  // A refused push uses up no index: end_index stays at 255 and the next accepted item gets 256.
  EXPECT_FALSE(buffer.Push(std::make_unique<int>(256)));
  EXPECT_EQ(buffer.end_index(), 255);
  // Releases item 0 but keeps item 1, which makes room for exactly the one push below. Index 0 is
  // then gone for both Get and Set.
  ASSERT_TRUE(buffer.DeleteUntilItem(1));
  EXPECT_EQ(buffer.Get(0), nullptr);
  ASSERT_TRUE(buffer.Push(std::make_unique<int>(256)));
  EXPECT_EQ(*buffer.Get(256), 256);
  EXPECT_EQ(*buffer.Get(1), 1);
  EXPECT_EQ(buffer.Get(257), nullptr);
  EXPECT_FALSE(buffer.Set(0, nullptr));
  buffer.Clear();
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.start_index(), -1);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
