/*
 * Tests the numeric helpers against known answers and against each other. The lattice filter must
 * agree with the direct form of the predictor from LevinsonDurbin, and noise from SeededRandom
 * drives a process whose coefficient the recursion must recover. Random tests use fixed seeds, so
 * their results repeat from run to run. The one test that watches the log shares a file-level
 * pointer with its callback and has to set and release the two in order.
 */
#include "zovoru/kelvo/engine/dsp/core/artool.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pointwise;

// RecordWarning holds no state of its own and finds the test's vector through this pointer, which
// must be set before the callback is installed.
std::vector<std::string>* warnings = nullptr;
void RecordWarning(int level, const char*, const char* message) {
  if (level == LOGGER_WARN) warnings->push_back(message);
}

TEST(LevinsonDurbinTest, KnownSequenceInBothPrecisions) {
  // The first two orders by hand: k[0] = -0.6 leaves an error of 1 - 0.36 = 0.64; the next sum is
  // 0.2 - 0.6 * 0.6 = -0.16, so k[1] = 0.16 / 0.64 = 0.25.
  const double r[] = {1, 0.6, 0.2, -0.1, -0.15};
  double a[5], k[4];
  ASSERT_TRUE(LevinsonDurbin(4, r, a, k));
  EXPECT_THAT(k,
              Pointwise(DoubleNear(1e-7), {-0.6, 0.25, 0.1666667, -0.0785714}));
  EXPECT_THAT(a, Pointwise(DoubleNear(1e-7), {1.0, -0.7214286, 0.1151786,
                                              0.2223214, -0.0785714}));

  const float rf[] = {1, 0.6f, 0.2f, -0.1f, -0.15f};
  float af[5], kf[4];
  ASSERT_TRUE(LevinsonDurbin(4, rf, af, kf));
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(af[i], a[i], 1e-5);
}

TEST(LevinsonDurbinTest, ZeroEnergyWarnsAndLeavesNeutralPredictor) {
  std::vector<std::string> seen;
  warnings = &seen;
  SetLogCallback(RecordWarning);
  const double r[] = {0, 0.5, 0.2, 0.1};
  // Filled with 9 so that an entry the function failed to reset would show.
  double a[4] = {9, 9, 9, 9}, k[3] = {9, 9, 9};
  EXPECT_FALSE(LevinsonDurbin(3, r, a, k));
  // Removed before the assertions, since a failing ASSERT returns at once and would leave the
  // callback pointing at a destroyed vector.
  SetLogCallback(nullptr);
  EXPECT_THAT(a, ElementsAre(1, 0, 0, 0));
  EXPECT_THAT(k, ElementsAre(0, 0, 0));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_THAT(seen[0], HasSubstr("] LevinsonDurbin: zero energy"));
  EXPECT_THAT(seen[0], HasSubstr("artool-inl.h:"));
}

TEST(LevinsonDurbinTest, PerfectlyPredictableSignalStaysFinite) {
  // A constant signal: the first order already predicts it exactly, and the
  // error that later orders would divide by is zero.
  const double r[] = {1, 1, 1, 1};
  // The first order gives k[0] = -1 and an error of 1 - 1 = 0, so the recursion stops and the
  // remaining entries keep their zeros.
  double a[4], k[3];
  EXPECT_TRUE(LevinsonDurbin(3, r, a, k));
  EXPECT_THAT(a, ElementsAre(1, -1, 0, 0));
  EXPECT_THAT(k, ElementsAre(-1, 0, 0));
}

TEST(InterpolatedLatticeFilterTest, ImpulseResponses) {
  const double impulse[] = {1, 0, 0, 0};
  double out[4];
  const double half[] = {0.5};
  std::vector<double> state(1, 0.0);
  EXPECT_TRUE(InterpolatedLatticeFilter(impulse, 4, half, half, &state, out));
  // With one coefficient each output is the input minus half the previous output, which halves the
  // impulse and flips its sign at each step.
  EXPECT_THAT(out, ElementsAre(1, -0.5, 0.25, -0.125));

  // The row glides from the start row (first sample) to the end row (last).
  const double zero[] = {0};
  state.assign(1, 0.0);
  // The three samples use coefficients 0, 0.25 and 0.5: the outputs are 1, then -0.25 * 1, then
  // -0.5 * -0.25 = 0.125. The state is reset first because the previous call left its last error
  // there.
  InterpolatedLatticeFilter(impulse, 3, zero, half, &state, out);
  EXPECT_THAT(std::vector<double>(out, out + 3), ElementsAre(1, -0.25, 0.125));

  // One sample uses the start row only.
  state.assign(1, 0.0);
  InterpolatedLatticeFilter(impulse, 1, half, zero, &state, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(std::isfinite(state[0]));
}

TEST(InterpolatedLatticeFilterTest, MatchesDirectFormOfLevinsonDurbin) {
  const double r[] = {1, 0.5, -0.2, 0.1};
  double a[4], k[3];
  ASSERT_TRUE(LevinsonDurbin(3, r, a, k));
  std::vector<double> input(40, 0.0);
  input[0] = 1;
  input[7] = -0.5;
  // Filtered in two pieces, the state carried between them.
  std::vector<double> state(3, 0.0), lattice(40);
  // The start and end rows are equal, so the coefficients stand still and splitting the input
  // changes nothing. With different rows, each call would run through the full glide by itself.
  InterpolatedLatticeFilter(input.data(), 15, k, k, &state, lattice.data());
  InterpolatedLatticeFilter(input.data() + 15, 25, k, k, &state,
                            lattice.data() + 15);
  // y[t] = x[t] - sum a[j] y[t - j].
  for (int t = 0; t < 40; ++t) {
    double y = input[t];
    // The bound j <= t treats outputs before the first sample as zero, matching the zeroed lattice
    // state.
    for (int j = 1; j <= 3 && j <= t; ++j) y -= a[j] * lattice[t - j];
    EXPECT_NEAR(lattice[t], y, 1e-12) << t;
  }
}

TEST(InterpolatedLatticeFilterTest, OrderZeroCopies) {
  const double in[] = {1, 2, 3};
  double out[3];
  std::vector<double> state;
  // The null rows are never read, because an empty state makes the filter copy its input and
  // return.
  EXPECT_TRUE(InterpolatedLatticeFilter(in, 3, nullptr, nullptr, &state, out));
  EXPECT_THAT(out, ElementsAre(1, 2, 3));
}

#ifdef __GLIBC__
TEST(SeededRandomTest, SameSequenceAsTheCLibrary) {
  // Includes the edge seeds: 0, which is replaced by 1, and the largest unsigned value, which
  // becomes -1 as a signed word and takes the path that corrects negative words.
  for (unsigned seed : {814u, 0u, 1u, 4294967295u}) {
    SeededRandom random(seed);
    std::srand(seed);
    for (int i = 0; i < 1000; ++i) {
      // Stops at the first mismatch, since draws after it would most likely differ too and flood
      // the output.
      ASSERT_EQ(random.Next(), std::rand()) << "seed " << seed << " draw " << i;
    }
  }
  // The process-wide form draws the same deviates.
  SeededRandom random(814);
  std::srand(814);
  for (int i = 0; i < 100; ++i) {
    // Exact equality holds because both forms run the same arithmetic on equal draws. The order in
    // which the two arguments are evaluated does not matter, as each has its own generator.
    EXPECT_EQ(GaussianRandom(1.0, 4.0), GaussianRandom(1.0, 4.0, &random));
  }
}
#endif

TEST(SeededRandomTest, SeedRestartsAndZeroIsOne) {
  SeededRandom a(0), b(1);
  std::vector<int32> first;
  for (int i = 0; i < 50; ++i) {
    first.push_back(a.Next());
    EXPECT_EQ(first.back(), b.Next());
    EXPECT_GE(first.back(), 0);
  }
  // Reseeding must restore the table and both positions in it, or the replay would diverge from
  // the recorded values.
  a.Seed(1);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(a.Next(), first[i]);
}

TEST(GaussianRandomTest, MeanAndVariance) {
  SeededRandom random(814);
  const int n = 40000;
  double sum = 0, sum2 = 0;
  for (int i = 0; i < n; ++i) {
    const double v = GaussianRandom(3.0, 4.0, &random);
    sum += v;
    sum2 += v * v;
  }
  const double mean = sum / n;
  // The standard error of the mean is 2 / sqrt(40000) = 0.01, so the tolerance is five times that.
  // For the variance it is about 0.028, and 0.15 leaves a similar margin.
  EXPECT_NEAR(mean, 3.0, 0.05);
  EXPECT_NEAR(sum2 / n - mean * mean, 4.0, 0.15);
}

TEST(LevinsonDurbinTest, RecoversAnAutoregressiveProcess) {
  // x[t] = 0.8 x[t-1] + noise: the autocorrelation of a long realisation
  // gives a predictor close to 1 - 0.8 z^-1 and almost nothing beyond it.
  SeededRandom random(7);
  std::vector<double> x(20000);
  double previous = 0;
  for (double& v : x) {
    v = 0.8 * previous + GaussianRandom(0, 1, &random);
    previous = v;
  }
  // These are plain sums, not averages. The recursion uses only ratios of them, so a common scale
  // factor cancels.
  double r[4] = {0, 0, 0, 0};
  for (int lag = 0; lag < 4; ++lag) {
    for (size_t t = lag; t < x.size(); ++t) r[lag] += x[t] * x[t - lag];
  }
  double a[4], k[3];
  ASSERT_TRUE(LevinsonDurbin(3, r, a, k));
  EXPECT_NEAR(a[1], -0.8, 0.03);
  EXPECT_NEAR(a[2], 0.0, 0.03);
  EXPECT_NEAR(a[3], 0.0, 0.03);
  EXPECT_NEAR(k[0], -0.8, 0.03);
}

TEST(IntegerUtilitiesTest, NextPowerOfTwoAndGreatestCommonDivisor) {
  // The last two rows bracket the upper limit: 2^31 is its own answer, while the next integer has
  // no larger 32-bit power and wraps to 0.
  const struct {
    uint32 n, expected;
  } powers[] = {{0, 1},
                {1, 1},
                {2, 2},
                {3, 4},
                {1000, 1024},
                {1025, 2048},
                {1u << 31, 1u << 31},
                {(1u << 31) + 1, 0}};
  for (const auto& c : powers) {
    EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
  }
  // Covers both argument orders, a pair with no common factor, and a zero and a negative argument,
  // which are refused with -1.
  const struct {
    int a, b, expected;
  } divisors[] = {{48000, 16000, 16000},
                  {44100, 16000, 100},
                  {16000, 22050, 50},
                  {7, 13, 1},
                  {0, 5, -1},
                  {5, -3, -1}};
  for (const auto& c : divisors) {
    EXPECT_EQ(GreatestCommonDivisor(c.a, c.b), c.expected)
        << c.a << ", " << c.b;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
