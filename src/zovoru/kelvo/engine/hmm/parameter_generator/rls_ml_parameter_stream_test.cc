/*
 * Checks the streaming generator from its buffer sizes up to whole tracks. The expected values
 * come from pushed means that must pass through unchanged, from the whole-utterance generator run
 * on the same PDFs, or from a run without global variance. The tests share one window set and one
 * PDF formula, so their results are repeatable.
 */
#include "zovoru/kelvo/engine/hmm/parameter_generator/rls_ml_parameter_stream.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/parameter_generator/ml_parameter_generator.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::zovoru::kelvo::testutil::LogCapture;

// A static window and two difference windows, each of the latter reaching one frame to either
// side; the streams built on them therefore lag by range + 1 calls.
const char kWindows[] = "1 1.0\n3 -0.5 0.0 0.5\n3 1.0 -2.0 1.0";

// Deterministic PDFs of `dims` static dimensions over the three windows.
std::vector<RlsPdf> MakePdfs(int frames, int dims) {
  std::vector<RlsPdf> pdfs(frames, RlsPdf(3 * dims));
  for (int t = 0; t < frames; ++t) {
    for (int v = 0; v < 3 * dims; ++v) {
      const float mean =
          v < dims ? std::sin(0.3f * t + v) * (v + 1) : 0.1f * ((t + v) % 3);
      // Precisions run from 1 to 2.5 and are never 0, so no window is skipped inside the utterance
      // unless a test clears one.
      pdfs[t][v] = {mean, 1.0f + 0.5f * ((t * 7 + v) % 4)};
    }
  }
  return pdfs;
}

TEST(RlsMlParameterStreamTest, InitSizesTheRing) {
  std::unique_ptr<DynamicWindow> windows(NewDynamicWindow(kWindows));
  RlsMlParameterStream stream;
  stream.windows = windows.get();
  EXPECT_FALSE(stream.Init(6, 2, 0, nullptr));
  // Range 1 needs more than 4 + 2 + 1 = 7 slots and stays at the minimum of 256. Range 300 needs
  // more than 1203, so 1024 is too small and the size doubles to 2048.
  ASSERT_TRUE(stream.Init(6, 2, 1, nullptr));
  EXPECT_EQ(stream.ring_size, 256);
  EXPECT_EQ(stream.counter, 0);
  EXPECT_EQ(stream.covariances.size(), 5u);
  ASSERT_TRUE(stream.Init(6, 2, 300, nullptr));
  EXPECT_EQ(stream.ring_size, 2048);
  // A window reaching further than the range cannot be applied.
  std::unique_ptr<DynamicWindow> wide(NewDynamicWindow("1 1.0\n5 1 1 1 1 1"));
  stream.windows = wide.get();
  LogCapture log;
  // The five coefficients reach two frames to the right, beyond range 1. Range 2 just fits: the
  // width of 4 equals twice the range.
  EXPECT_FALSE(stream.Init(4, 2, 1, nullptr));
  EXPECT_TRUE(stream.Init(4, 2, 2, nullptr));
  stream.PushPdf(RlsPdf(3));
  EXPECT_EQ(log.Texts().back(), "Mismatching stream/PDF dimensions: 3 != 4");
}

// With no dynamic window the means must come out untouched after a delay of 2 calls. The second
// value has precision 0, which shows that a mean without information is still passed on.
TEST(RlsMlParameterStreamTest, StaticWindowOutputsThePushedMeansLate) {
  std::unique_ptr<DynamicWindow> windows(NewDynamicWindow("1 1.0"));
  RlsMlParameterStream stream;
  stream.windows = windows.get();
  ASSERT_TRUE(stream.Init(2, 2, 2, nullptr));
  RlsMlParameterGenerator generator(nullptr);
  for (int call = 0; call < 10; ++call) {
    stream.PushPdf({{1.0f * call, 1.0f}, {-1.0f * call, 0.0f}});
    generator.GenerateFrame(&stream, false, false, nullptr);
    if (call >= 2) {
      EXPECT_EQ(stream.output[0], call - 2.0f);
      EXPECT_EQ(stream.output[1], 2.0f - call);
    }
  }
}

TEST(RlsMlParameterStreamTest, ApproachesTheWholeUtteranceSolution) {
  const int frames = 60;
  const int dims = 2;
  const std::vector<RlsPdf> pdfs = MakePdfs(frames, dims);
  std::unique_ptr<DynamicWindow> windows(NewDynamicWindow(kWindows));
  // The whole-utterance solution.
  MlParameterStream whole;
  whole.windows = windows.get();
  whole.num_frames = frames;
  whole.static_dim = dims;
  whole.vector_size = 3 * dims;
  // The order matters: the buffer size follows from the dimensions, the area is sized by it, and
  // the statistics are written after the area is attached.
  whole.ComputeBufferSize(frames, 3 * dims, dims, false);
  std::vector<float> area(whole.buffer_size);
  whole.AttachBuffer(area.data(), nullptr);
  for (int t = 0; t < frames; ++t) {
    for (int v = 0; v < 3 * dims; ++v) {
      whole.work.means(t, v) = pdfs[t][v].first;
      whole.work.inverse_variances(t, v) = pdfs[t][v].second;
    }
  }
  ASSERT_TRUE(MlParameterGenerator(nullptr).Generate(&whole, false, false));

  RlsMlParameterStream stream;
  stream.windows = windows.get();
  // Range 12 lets each frame be corrected by later windows for many calls before it is output,
  // which brings the result close to the full solution.
  ASSERT_TRUE(stream.Init(3 * dims, dims, 12, nullptr));
  Track track;
  RlsMlParameterGenerator generator(nullptr);
  generator.GenerateTrack(pdfs, nullptr, &stream, false, false, &track);
  ASSERT_EQ(track.num_frames(), frames);
  ASSERT_EQ(track.num_channels(), dims);
  // The windows that reach beyond the utterance are skipped here and cut
  // short there, so only the frames away from both ends agree.
  for (int t = 5; t < frames - 5; ++t) {
    for (int d = 0; d < dims; ++d) {
      // The tolerance is absolute near 0 and relative for large values: 0.02 at 0, 0.06 at 2.
      EXPECT_NEAR(track.value(t, d), whole.params(t, d),
                  0.02f * (1 + std::fabs(whole.params(t, d))))
          << t << " " << d;
    }
  }
  // Fewer PDFs than the delay still fill every frame.
  RlsMlParameterStream short_stream;
  short_stream.windows = windows.get();
  ASSERT_TRUE(short_stream.Init(3 * dims, dims, 12, nullptr));
  Track short_track;
  generator.GenerateTrack(std::vector<RlsPdf>(pdfs.begin(), pdfs.begin() + 3),
                          nullptr, &short_stream, false, false, &short_track);
  ASSERT_EQ(short_track.num_frames(), 3);
  for (int t = 0; t < 3; ++t)
    EXPECT_TRUE(std::isfinite(short_track.value(t, 0)));
}

// Windows centred on frames 7, 8 and 9 all touch frame 8 and are skipped. Its covariance with
// other frames stays 0, so no other window moves it either, and the comparison can be exact.
TEST(RlsMlParameterStreamTest, FramesWithoutInformationKeepTheirMeans) {
  std::unique_ptr<DynamicWindow> windows(NewDynamicWindow(kWindows));
  std::vector<RlsPdf> pdfs = MakePdfs(20, 1);
  pdfs[8][0].second = 0.0f;  // no static information at frame 8
  RlsMlParameterStream stream;
  stream.windows = windows.get();
  ASSERT_TRUE(stream.Init(3, 1, 2, nullptr));
  Track track;
  RlsMlParameterGenerator(nullptr).GenerateTrack(pdfs, nullptr, &stream, false,
                                                 false, &track);
  EXPECT_EQ(track.value(8, 0), pdfs[8][0].first);
  for (int t = 0; t < 20; ++t) EXPECT_TRUE(std::isfinite(track.value(t, 0)));
}

TEST(RlsMlParameterStreamTest, GlobalVarianceOnMaskedFramesOnly) {
  std::unique_ptr<DynamicWindow> windows(NewDynamicWindow(kWindows));
  GvModel gv;
  gv.Allocate(2);
  gv.mutable_mean()[0] = gv.mutable_mean()[1] = 9.0;
  const std::vector<RlsPdf> pdfs = MakePdfs(30, 2);
  // The statistics are set after Init because Init with a GV model resets them to zero. A target
  // of 9, variance 1, mean 0 and weight 1 make an adjusted value exactly three times the plain
  // one.
  auto run = [&](bool use_gv, const BitVector* mask, float variance) {
    RlsMlParameterStream stream;
    stream.windows = windows.get();
    EXPECT_TRUE(stream.Init(6, 2, 2, &gv));
    stream.gv.weight = 1.0f;
    stream.gv_stats = {{0.0f, variance}, {0.0f, variance}};
    Track track;
    RlsMlParameterGenerator(nullptr).GenerateTrack(pdfs, mask, &stream, use_gv,
                                                   false, &track);
    return track;
  };
  const Track plain = run(false, nullptr, 1.0f);
  BitVector mask(30, false);
  // Marking every third frame also checks the alignment: with a delay of 3 calls, the bit must be
  // looked up by track frame and not by call number.
  for (int t = 0; t < 30; t += 3) mask.Set(t);
  const Track adjusted = run(true, &mask, 1.0f);
  const Track unmasked = run(true, nullptr, 1.0f);
  const Track flat = run(true, &mask, 0.0f);
  for (int t = 0; t < 30; ++t) {
    // The first dimension is never adjusted without gv_on_first.
    EXPECT_EQ(adjusted.value(t, 0), plain.value(t, 0));
    EXPECT_EQ(unmasked.value(t, 1), plain.value(t, 1));
    EXPECT_EQ(flat.value(t, 1), plain.value(t, 1));
    if (t % 3 == 0) {
      EXPECT_FLOAT_EQ(adjusted.value(t, 1), 3.0f * plain.value(t, 1));
    } else {
      EXPECT_EQ(adjusted.value(t, 1), plain.value(t, 1));
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
