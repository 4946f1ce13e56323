// Tests of track warping, the dynamic features and the warped lattice
// filter.
#include "zovoru/kelvo/engine/hmm/dsp/warp.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/hmm/dsp/dynamic_features.h"
#include "zovoru/kelvo/engine/hmm/dsp/warped_lattice_filter.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::LogCapture;

// The first row sets the channel count, so later rows must not be longer. An empty list gives a
// track of zero frames and one channel.
Track MakeTrack(const std::vector<std::vector<float>>& frames) {
  Track track;
  track.Resize(static_cast<int>(frames.size()),
               frames.empty() ? 1 : static_cast<int>(frames[0].size()));
  for (size_t t = 0; t < frames.size(); ++t) {
    for (size_t c = 0; c < frames[t].size(); ++c) {
      track.set_value(static_cast<int>(t), static_cast<int>(c), frames[t][c]);
    }
  }
  return track;
}

// Frame i has its only 1 in channel i. Different frames then have similarity 0 and equal ones 1,
// so alignment costs are exactly 1 or 0 and the cheapest path is easy to predict.
std::vector<std::vector<float>> UnitVectors(int n) {
  std::vector<std::vector<float>> frames(n, std::vector<float>(n, 0.0f));
  for (int i = 0; i < n; ++i) frames[i][i] = 1.0f;
  return frames;
}

TEST(WarpTest, IdenticalTracksFollowTheDiagonal) {
  const Track a = MakeTrack(UnitVectors(5));
  Track out;
  std::vector<int> mapping;
  ASSERT_TRUE(WarpTrack(a, a, &out, &mapping, true));
  // The end pair is not on the path: the last frame maps to nB - 2.
  EXPECT_THAT(mapping, ElementsAre(0, 1, 2, 3, 3));
  EXPECT_EQ(out.num_frames(), 5);
  EXPECT_EQ(out.value(2, 2), 1.0f);
}

TEST(WarpTest, DuplicatedFramesMapToTheirCopies) {
  const auto units = UnitVectors(4);
  std::vector<std::vector<float>> doubled;
  for (const auto& f : units) {
    doubled.push_back(f);
    doubled.push_back(f);
  }
  const Track a = MakeTrack(units);
  const Track b = MakeTrack(doubled);
  Track out;
  std::vector<int> mapping;
  ASSERT_TRUE(WarpTrack(a, b, &out, &mapping, true));
  // Frame k of A equals frames 2k and 2k + 1 of B, so halving the mapped index accepts either
  // copy. The traceback stops at (0, 1), which gives 1, 2, 4 for these three frames.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mapping[k] / 2, k) << k;
}

TEST(WarpTest, RefusalsLeaveTheOutput) {
  const Track a = MakeTrack(UnitVectors(5));
  // The 7 marks the output so that a refused call writing to it would be noticed.
  Track out = MakeTrack({{7.0f}});
  // Both the length and the values are wrong on purpose: the refused call must still refill the
  // mapping with five zeros, one per frame of A.
  std::vector<int> mapping = {9, 9, 9};
  LogCapture log;
  EXPECT_FALSE(WarpTrack(a, a, &out, &mapping, false));
  EXPECT_THAT(mapping, ElementsAre(0, 0, 0, 0, 0));
  EXPECT_THAT(log.text(), HasSubstr("Dynamic frequency warping not"));
  // The single frame has five channels like the other track, so only the frame count can cause the
  // refusal.
  const Track single = MakeTrack({{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}});
  EXPECT_FALSE(WarpTrack(single, a, &out, &mapping, true));
  EXPECT_EQ(out.value(0, 0), 7.0f);
  // Silent frames compare as dissimilar instead of dividing by zero.
  const Track silent = MakeTrack({{0.0f}, {0.0f}, {1.0f}});
  // Frames 0 and 1 have norm 0, so any pair with them costs 1; only the pair of last frames costs
  // 0.
  EXPECT_TRUE(WarpTrack(silent, silent, &out, &mapping, true));
}

TEST(WarpTest, ApplyFrameMapping) {
  Track track = MakeTrack({{1.0f}, {2.0f}, {3.0f}});
  // The mapping both repeats a frame and goes backwards. The last entry still reads the old frame
  // 0, giving 3, 3, 1.
  ASSERT_TRUE(ApplyFrameMapping({2, 2, 0}, &track));
  ASSERT_EQ(track.num_frames(), 3);
  EXPECT_EQ(track.value(0, 0), 3.0f);
  EXPECT_EQ(track.value(1, 0), 3.0f);
  EXPECT_EQ(track.value(2, 0), 1.0f);
  LogCapture log;
  // Valid entries are 0 to 2 here, so 5 is refused and the track keeps its three frames.
  EXPECT_FALSE(ApplyFrameMapping({5}, &track));
  EXPECT_EQ(track.num_frames(), 3);
}

TEST(DynamicFeaturesTest, ExpansionAndMissingValues) {
  Track one = MakeTrack({{2.0f}});
  ASSERT_TRUE(AppendDynamicFeatures(&one));
  ASSERT_EQ(one.num_channels(), 3);
  // Each channel becomes three: the value, its delta and its second difference. Neighbours outside
  // the track count as 0, so the delta is 0 and the second difference is -2 * 2 = -4.
  EXPECT_EQ(one.value(0, 0), 2.0f);
  EXPECT_EQ(one.value(0, 1), 0.0f);
  EXPECT_EQ(one.value(0, 2), -4.0f);
  Track gap = MakeTrack({{1.0f}, {2.0f}, {kMissingTrackValue}, {4.0f}, {5.0f}});
  ASSERT_TRUE(AppendDynamicFeatures(&gap));
  EXPECT_EQ(gap.value(2, 0), kMissingTrackValue);
  // The windows reach one frame to each side, so the gap at frame 2 spoils the dynamic values of
  // frames 1, 2 and 3, while its neighbours keep their static values.
  for (int t : {1, 2, 3}) {
    EXPECT_EQ(gap.value(t, 1), kMissingTrackValue) << t;
    EXPECT_EQ(gap.value(t, 2), kMissingTrackValue) << t;
  }
  EXPECT_EQ(gap.value(0, 1), 1.0f);  // 0.5 * 2
  Track empty;
  empty.Resize(0, 2);
  // A track without frames still has its channel count tripled, from 2 to 6.
  ASSERT_TRUE(AppendDynamicFeatures(&empty));
  EXPECT_EQ(empty.num_channels(), 6);
  EXPECT_EQ(MakeDefaultDeltaWindows().size(), 3u);
  // From a window description: the delta window is rebuilt, a symmetric
  // window cannot be (its side coefficients are taken as antisymmetric).
  std::unique_ptr<DynamicWindow> windows(
      NewDynamicWindow("1 1.0\n3 -0.5 0.0 0.5\n3 1.0 -2.0 1.0"));
  ASSERT_NE(windows, nullptr);
  const auto made = MakeDeltaWindows(*windows);
  ASSERT_EQ(made.size(), 3u);
  EXPECT_THAT(made[0], ElementsAre(1.0f));
  // Three coefficients come back as five with the centre at index 2, each side value appearing
  // twice.
  EXPECT_THAT(made[1], ElementsAre(-0.5f, -0.5f, 0.0f, 0.5f, 0.5f));
  // The right side of 1.0 -2.0 1.0 is kept and the left side is its negative, hence -1 where the
  // description has 1.
  EXPECT_THAT(made[2], ElementsAre(-1.0f, -1.0f, -2.0f, 1.0f, 1.0f));
}

TEST(WarpedLatticeFilterTest, FlatAndGainOnlySpectra) {
  WarpedLatticeFilter filter;
  ASSERT_TRUE(filter.Initialize(4, 256));
  // Six values are c[0..5]; the cepstral order 5 is independent of the filter's four sections.
  const std::vector<float> zeros(6, 0.0f);
  // A zero cepstrum gives the amplitude exp(0) = 1 in every bin, so only r[0] = 1 is nonzero, the
  // reflections vanish and the gain is 1.
  EXPECT_NEAR(filter.SetCoefficients(zeros.data(), 5), 1.0f, 1e-5);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(filter.target()[i], 0.0f, 1e-6);
  std::vector<float> gain_only(6, 0.0f);
  gain_only[0] = 0.5f;
  // c[0] alone gives the amplitude exp(0.5) in every bin. The power is e, r[0] is e, and the gain
  // is its square root, about 1.6487.
  EXPECT_NEAR(filter.SetCoefficients(gain_only.data(), 5), std::exp(0.5f),
              1e-4);
  EXPECT_NEAR(filter.lpc()[0], 1.0f, 1e-6);
  filter.Reset();
  EXPECT_NEAR(filter.lpc()[0], 1.0f, 1e-6);  // kept by Reset
  EXPECT_NEAR(filter.spectrum()[3], std::exp(0.5f), 1e-5);
  // A single reflection: a[1] = -r1/r0 = k[0].
  WarpedLatticeFilter one;
  ASSERT_TRUE(one.Initialize(1, 64));
  // The log amplitude 0.4 * cos(w) favours low frequencies, so r1 / r0 is positive and the
  // reflection coefficient negative.
  const std::vector<float> tilt = {0.0f, 0.4f};
  one.SetCoefficients(tilt.data(), 1);
  EXPECT_FLOAT_EQ(one.lpc()[1], one.target()[0]);
  EXPECT_LT(one.target()[0], 0.0f);
}

TEST(WarpedLatticeFilterTest, UnsupportedSizesAndNyquist) {
  WarpedLatticeFilter filter;
  // Initialize accepts the size 100; it is refused only when SetCoefficients needs the transform.
  ASSERT_TRUE(filter.Initialize(4, 100));
  const std::vector<float> zeros(3, 0.0f);
  LogCapture log;
  EXPECT_EQ(filter.SetCoefficients(zeros.data(), 2), 0.0f);
  EXPECT_THAT(log.text(), HasSubstr("Invalid conversion FFT order (100)"));
  std::vector<double> packed(64, 0.0), out(64);
  // Only the value at half the sampling rate is set, so the sum is +64 or -64 divided by 64,
  // alternating between 1 and -1.
  packed[1] = 64;
  ASSERT_TRUE(InverseRealFft(64, packed.data(), out.data()));
  for (int n = 0; n < 64; ++n) EXPECT_NEAR(out[n], n % 2 ? -1 : 1, 1e-12);
  // The size is refused before the arrays are read, so their 64 elements are enough.
  EXPECT_FALSE(InverseRealFft(1024, packed.data(), out.data()));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
