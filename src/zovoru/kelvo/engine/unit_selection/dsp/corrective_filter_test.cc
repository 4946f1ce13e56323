/*
 * Checks the smoothing filter chain stage by stage against values that can be worked out by hand:
 * the weighted correction, the all-pole fit, the moving mean and the lattice filter, then the
 * bounded queue helper. Inputs are flat envelopes, a known one-pole response, squares and
 * impulses, so that each expected number follows from a short formula. Rejected calls are checked
 * through their return value and, in places, through the captured log text.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/corrective_filter.h"

#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// Equal envelopes give a correction of 0, thus an amplitude of 1 at each bin and an
// autocorrelation that is a lone peak at lag 0. Nothing is left to predict, so the coefficients
// vanish and the gain is 1. Both supported sizes are run.
TEST(CorrectiveFilterTest, EqualEnvelopesGiveAPassThroughFilter) {
  for (int bins : {512, 1024}) {
    const std::vector<float> envelope(bins, 2.0f);
    std::vector<float> k;
    float gain = 0;
    ASSERT_TRUE(ComputeCorrectiveFilter(16000, envelope, envelope, 40, false,
                                        &k, &gain));
    ASSERT_EQ(40u, k.size());
    for (float v : k) EXPECT_NEAR(0.0f, v, 1e-4);
    EXPECT_NEAR(1.0f, gain, 1e-3);
  }
}

TEST(CorrectiveFilterTest, CorrectionBandsAndRamps) {
  // 16000 Hz, 512 bins: 0.064 bins per Hz (band up to bin 448, falling to
  // 0 at bin 480; ramp from bin 243.2 to 288, for nasals 96 to 160).
  const int bins = 512;
  // With the reference at 0, the raw difference is simply the negated current level, and the
  // expected values show the weights directly.
  const std::vector<float> reference(bins, 0.0f);
  // Half way up the ramp, bin 266 has the weight (266 - 243.2) / 44.8, about 0.51. The nasal rows
  // use bins on either side of the lower ramp: 200 lies past its end at 160 and 80 before its
  // start at 96.
  struct {
    const char* name;
    float current;
    bool nasal;
    int bin;
    float expected;
  } cases[] = {
      {"below the ramp", 1.0f, false, 200, 0.0f},
      {"inside the band, above the reference", 1.0f, false, 300, -1.0f},
      {"inside the band, below the reference", -1.0f, false, 300, 0.0f},
      {"above the band, both ways", -1.0f, false, 500, 1.0f},
      {"half way up the ramp", 1.0f, false, 266, -(266 - 243.2f) / 44.8f},
      {"nasal at full strength", 1.0f, true, 200, -1.0f},
      {"nasal below its ramp", 1.0f, true, 80, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> current(bins, c.current);
    std::vector<float> correction;
    ASSERT_TRUE(ComputeLogSpectralCorrection(16000, reference, current, c.nasal,
                                             &correction));
    ASSERT_EQ(513u, correction.size());
    EXPECT_NEAR(c.expected, correction[c.bin], 1e-4);
  }
  // The capture must exist before the failing calls whose message is searched below.
  LogCapture log;
  std::vector<float> k;
  float gain;
  // The message gives the transform length, twice the number of bins, so 256 bins are reported as
  // 512.
  EXPECT_FALSE(ComputeCorrectiveFilter(16000, std::vector<float>(256, 0),
                                       std::vector<float>(256, 0), 40, false,
                                       &k, &gain));
  EXPECT_NE(std::string::npos,
            log.messages().find("FFT size 512 is not supported"));
  EXPECT_FALSE(ComputeCorrectiveFilter(16000, std::vector<float>(512, 0),
                                       std::vector<float>(1024, 0), 40, false,
                                       &k, &gain));
}

TEST(CorrectiveFilterTest, FitFollowsAResonance) {
  // An all-pole response 1 / |1 - 0.9 z^-1|: the fit finds a1 = -0.9.
  std::vector<float> amplitude(513);
  // Both ends are included, from frequency 0 to half the sampling rate, which gives the 513 values
  // that a transform of 1024 needs.
  for (int b = 0; b <= 512; ++b) {
    const double w = M_PI * b / 512;
    const double re = 1 - 0.9 * std::cos(w);
    const double im = 0.9 * std::sin(w);
    amplitude[b] = static_cast<float>(1 / std::sqrt(re * re + im * im));
  }
  std::vector<float> lpc;
  std::vector<float> k;
  const float gain = LpcFromAmplitudeSpectrum1024(amplitude, 4, &lpc, &k);
  EXPECT_NEAR(-0.9f, lpc[1], 1e-3);
  EXPECT_NEAR(0.0f, lpc[2], 1e-3);
  EXPECT_NEAR(1.0f, gain, 1e-2);
  // The longer fit expects 1025 values, so these 513 are refused with a gain of 0.
  EXPECT_EQ(0.0f, LpcFromAmplitudeSpectrum2048(amplitude, 4, &lpc, &k));
}

TEST(CorrectiveFilterTest, RunningSum) {
  std::vector<float> v(20, 3.0f);
  // Runs in place; a constant must survive both the averaged middle and the copied edges.
  ASSERT_TRUE(RunningSumFilter(v, 7, &v));
  for (float x : v) EXPECT_FLOAT_EQ(3.0f, x);
  std::vector<float> ramp;
  for (int i = 0; i < 10; ++i) ramp.push_back(static_cast<float>(i * i));
  std::vector<float> out;
  ASSERT_TRUE(RunningSumFilter(ramp, 3, &out));
  EXPECT_FLOAT_EQ(0.0f, out[0]);
  // Output 2 averages the squares at 1, 2 and 3, while the first and last values are copied
  // unaveraged.
  EXPECT_FLOAT_EQ((1 + 4 + 9) / 3.0f, out[2]);
  EXPECT_FLOAT_EQ(81.0f, out[9]);
  // A width equal to the length is already too large.
  std::vector<float> short_one(7, 1.0f);
  EXPECT_FALSE(RunningSumFilter(short_one, 7, &out));
  EXPECT_FALSE(RunningSumFilter(ramp, -1, &out));
}

TEST(CorrectiveFilterTest, LatticeFilter) {
  // Zero coefficients: a gain ramp.
  std::vector<float> signal(11, 1.0f);
  std::vector<float> state;
  const std::vector<float> zeros(3, 0.0f);
  // Filters in place over 11 samples, so sample 5 lies exactly half way along the gain ramp.
  ASSERT_TRUE(TimeVaryingLatticeFilter(1.0f, 0.5f, signal, 0, 10, zeros, zeros,
                                       &state, &signal));
  EXPECT_FLOAT_EQ(1.0f, signal[0]);
  EXPECT_FLOAT_EQ(0.75f, signal[5]);
  EXPECT_FLOAT_EQ(0.5f, signal[10]);
  // One pole: 1 / (1 + k z^-1) with k = -0.5 gives the impulse response
  // 0.5^t; two adjacent calls equal one call over the joined range.
  std::vector<float> impulse(8, 0.0f);
  impulse[0] = 1.0f;
  const std::vector<float> k = {-0.5f};
  std::vector<float> whole;
  std::vector<float> whole_state;
  // The filter does not grow its output but checks the end index against its size, so the vector
  // is sized first.
  whole.resize(8);
  ASSERT_TRUE(TimeVaryingLatticeFilter(1, 1, impulse, 0, 7, k, k, &whole_state,
                                       &whole));
  for (int t = 0; t < 8; ++t) EXPECT_FLOAT_EQ(std::pow(0.5f, t), whole[t]);
  std::vector<float> split(8);
  std::vector<float> split_state;
  // The state after sample 2 holds the last output, 0.25, from which the second call continues
  // with 0.125.
  ASSERT_TRUE(TimeVaryingLatticeFilter(1, 1, impulse, 0, 2, k, k, &split_state,
                                       &split));
  ASSERT_TRUE(TimeVaryingLatticeFilter(1, 1, impulse, 3, 7, k, k, &split_state,
                                       &split));
  // Exact comparison works because the gain and coefficients are constant: their steps are 0 for
  // either range length, and both runs do the same arithmetic.
  EXPECT_EQ(whole, split);
  LogCapture log;
  // In turn: an end before the start, an end one past the last sample, and coefficient sets of
  // different lengths.
  EXPECT_FALSE(
      TimeVaryingLatticeFilter(1, 1, impulse, 4, 3, k, k, &state, &split));
  EXPECT_FALSE(
      TimeVaryingLatticeFilter(1, 1, impulse, 0, 8, k, k, &state, &split));
  EXPECT_FALSE(
      TimeVaryingLatticeFilter(1, 1, impulse, 0, 7, k, zeros, &state, &split));
  EXPECT_NE(std::string::npos,
            log.messages().find("incorrect start/end sample indices (4, 3"));
}

TEST(PushBackBoundedTest, KeepsTheNewestEntries) {
  std::list<int> queue = {1, 2, 3};
  // 3 + 1 - 3 leaves one entry too many, so the oldest goes.
  PushBackBounded(4, 1, 3, &queue);
  EXPECT_EQ((std::list<int>{2, 3, 4}), queue);
  std::vector<int> v = {1};
  // 1 + 2 just fills the limit of 3, so nothing is dropped.
  PushBackBounded(0, 2, 3, &v);
  EXPECT_EQ((std::vector<int>{1, 0, 0}), v);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
