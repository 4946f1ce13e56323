/*
 * Checks LPC analysis at pitch marks, noise synthesis from reflection rows, gain rescaling and the
 * small signal helpers. Inputs are seeded noise, a sinusoid, constants or short arrays, so the
 * expected values come from theory or from arithmetic done by hand. Outputs are often pre-filled
 * with values that cannot be right, which shows whether a refused call still writes them. The
 * synthesis tests share NoiseSetup, whose length, marks, rows and gains have to agree with each
 * other.
 */
#include "zovoru/kelvo/engine/common/core/lpc_analysis.h"

#include <cmath>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/dsp/core/artool.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

// Noise through the all-pole filter 1 / (1 + a1 z^-1 + a2 z^-2).
std::vector<double> ColouredNoise(int n, double a1, double a2, double scale) {
  // The fixed seed gives the same samples on every run, so the loose statistical limits in the
  // tests cannot fail at random.
  SeededRandom random(1234);
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) {
    double v = scale * GaussianRandom(0.0, 1.0, &random);
    // The feedback terms read outputs already stored in x, so the samples must be made in rising
    // order. The first two samples take the missing past as zero.
    if (i >= 1) v -= a1 * x[i - 1];
    if (i >= 2) v -= a2 * x[i - 2];
    x[i] = v;
  }
  return x;
}

bool AllFinite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// Sum of squared first differences over sum of squares: near 0 for low
// frequencies, near 4 for the highest.
double Roughness(const std::vector<double>& x) {
  // For a steady sinusoid of w radians per sample the ratio is about 2 - 2 cos(w), which gives the
  // range 0 to 4. The loop starts at 1, so x[0] enters only through the first difference, and some
  // later sample must be nonzero for the division.
  double energy = 0, diff = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    energy += x[i] * x[i];
    diff += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
  }
  return diff / energy;
}

TEST(AnalyzeLpcAtPitchMarksTest, FramesInsideAndOutsideTheSignal) {
  const int order = 4, frame = 200;
  // With a1 = 0.9 and a2 = 0.2 the first reflection coefficient of this filter is 0.9 / (1 + 0.2)
  // = 0.75, which leaves room above the 0.5 asked for below.
  const std::vector<double> x = ColouredNoise(2000, 0.9, 0.2, 100.0);
  // 99 is the first mark whose frame starts at 0 (h = 100); 1899 is the last
  // whose frame ends at 1999.
  const std::vector<int32> marks = {98, 99, 1000, 1899, 1900};
  const int m = marks.size();
  // The 7s are neither neutral nor plausible results, so a row that the call left unwritten would
  // show up.
  std::vector<double> lpc(m * (order + 1), 7), k(m * order, 7), gains(m, 7);
  // One frame outside the signal makes the whole result false, yet the other marks are still
  // analysed. A 200-sample frame runs from mark - 99 to mark + 100, so mark 98 would start at -1
  // and mark 1900 would end at 2000, one past the last sample.
  EXPECT_FALSE(AnalyzeLpcAtPitchMarks(x.data(), x.size(), marks.data(), m,
                                      frame, order, lpc.data(), gains.data(),
                                      k.data()));
  for (int i : {0, 4}) {
    EXPECT_THAT(
        std::vector<double>(lpc.begin() + i * 5, lpc.begin() + i * 5 + 5),
        ElementsAre(1, 0, 0, 0, 0));
    EXPECT_THAT(std::vector<double>(k.begin() + i * 4, k.begin() + i * 4 + 4),
                ElementsAre(0, 0, 0, 0));
    EXPECT_EQ(gains[i], 0);
  }
  // For this filter the expected rms is about 100 / sqrt((1 - 0.75 * 0.75) * (1 - 0.2 * 0.2)),
  // near 154, so the gain limit of 10 only tells an analysed frame from a rejected one.
  for (int i : {1, 2, 3}) {
    EXPECT_GT(gains[i], 10.0);
    EXPECT_EQ(lpc[i * 5], 1.0);
    // A high-pass signal: the first reflection coefficient (-r1 / r0) is
    // strongly positive.
    EXPECT_GT(k[i * 4], 0.5);
    // The LPC row is the step-up of the reflection row.
    double a[5];
    ReflectionToLpc(&k[i * 4], order, a);
    EXPECT_THAT(a, Pointwise(DoubleNear(1e-9),
                             std::vector<double>(lpc.begin() + i * 5,
                                                 lpc.begin() + i * 5 + 5)));
  }

  // Without LPC or reflection outputs the gains are the same.
  std::vector<double> gains_only(m);
  // The result is not tested here, since the two outer marks make it false again.
  AnalyzeLpcAtPitchMarks(x.data(), x.size(), marks.data(), m, frame, order,
                         nullptr, gains_only.data(), nullptr);
  EXPECT_EQ(gains_only, gains);
}

TEST(AnalyzeLpcAtPitchMarksTest, GainOfASinusoidAndOfSilence) {
  std::vector<double> x(1000);
  // Only the first half carries the tone. The 301-sample frame around 250 lies wholly inside it,
  // and the one around 750 wholly inside the zeros.
  for (int i = 0; i < 500; ++i) x[i] = 300.0 * std::sin(0.3 * i);
  const std::vector<int32> marks = {250, 750};
  std::vector<double> lpc(2 * 3), k(2 * 2), gains(2);
  // Silence is not a failure: the result is true although the second frame has no energy to
  // analyse.
  EXPECT_TRUE(AnalyzeLpcAtPitchMarks(x.data(), x.size(), marks.data(), 2, 301,
                                     2, lpc.data(), gains.data(), k.data()));
  // A sinusoid of amplitude 300 has an rms of about 212.1. The frame does not hold a whole number
  // of periods, hence the tolerance of 3.
  EXPECT_NEAR(gains[0], 300.0 / std::sqrt(2.0), 3.0);
  // The silent frame keeps the neutral rows of a zero-energy frame.
  EXPECT_EQ(gains[1], 0.0);
  EXPECT_THAT(std::vector<double>(lpc.begin() + 3, lpc.end()),
              ElementsAre(1, 0, 0));
  EXPECT_THAT(std::vector<double>(k.begin() + 2, k.end()), ElementsAre(0, 0));
}

TEST(AnalyzeLpcAtPitchMarksTest, DegenerateArguments) {
  const std::vector<double> x(100, 1.0);
  const int32 mark = 50;
  double lpc[3] = {7, 7, 7}, k[2] = {7, 7}, gain = 7;
  // A frame length of 0 is refused, but the outputs are still set to the neutral row and a zero
  // gain.
  EXPECT_FALSE(
      AnalyzeLpcAtPitchMarks(x.data(), 100, &mark, 1, 0, 2, lpc, &gain, k));
  EXPECT_THAT(lpc, ElementsAre(1, 0, 0));
  EXPECT_EQ(gain, 0);
  // Order 0: only the gain and the leading 1.
  EXPECT_TRUE(AnalyzeLpcAtPitchMarks(x.data(), 100, &mark, 1, 20, 0, lpc, &gain,
                                     nullptr));
  EXPECT_EQ(lpc[0], 1);
  // A signal that is 1 everywhere has an rms of 1, so the tolerance covers rounding only.
  EXPECT_NEAR(gain, 1.0, 1e-12);
  // No marks at all.
  EXPECT_TRUE(AnalyzeLpcAtPitchMarks(x.data(), 100, nullptr, 0, 20, 2, nullptr,
                                     nullptr, nullptr));
}

TEST(ClampReflectionCoefficientsTest, BothSidesStayInsideTheUnitInterval) {
  // A value is replaced by 0.999 with its sign only when its magnitude reaches 1. That is why
  // -0.9995 passes unchanged although it lies beyond the replacement value. The result tells
  // whether anything was replaced.
  double k[] = {1.0, -1.2, 0.5, -0.9995, 3.0, -1.0};
  EXPECT_TRUE(ClampReflectionCoefficients(k, 6));
  EXPECT_THAT(k, ElementsAre(0.999, -0.999, 0.5, -0.9995, 0.999, -0.999));
  double inside[] = {0.2, -0.3};
  EXPECT_FALSE(ClampReflectionCoefficients(inside, 2));
}

TEST(ReflectionToLpcTest, UndoesLevinsonDurbin) {
  // The recursion yields both the polynomial and its reflection coefficients from one
  // autocorrelation, so rebuilding the polynomial from k alone must give a again. Both polynomials
  // have order + 1 entries, with the leading 1 included.
  const double r[] = {1, 0.6, 0.2, -0.1, -0.15};
  double a[5], k[4], back[5];
  ASSERT_TRUE(LevinsonDurbin(4, r, a, k));
  ReflectionToLpc(k, 4, back);
  EXPECT_THAT(back, Pointwise(DoubleNear(1e-12), a));
  // Order 0 reads no coefficient and writes just the leading 1 over the 5.
  double only[1] = {5};
  ReflectionToLpc(k, 0, only);
  EXPECT_EQ(only[0], 1);
}

// Four marks 100 samples apart, order-2 rows.
struct NoiseSetup {
  std::vector<int32> marks = {1000, 1100, 1200, 1300};
  std::vector<double> rows;
  std::vector<double> gains = {100, 100, 400, 400};
  // Both end marks count as samples: 1300 - 1000 + 1 = 301. SynthesizeLpcNoise refuses other
  // lengths for these marks.
  int n() const { return marks.back() - marks.front() + 1; }
  explicit NoiseSetup(double k1) {
    // Rows lie one after another, two coefficients for each mark, so the count of rows must stay
    // equal to the number of marks.
    for (int m = 0; m < 4; ++m) {
      rows.push_back(k1);
      rows.push_back(0.1);
    }
  }
};

TEST(SynthesizeLpcNoiseTest, RepeatableAndLinearInTheGains) {
  NoiseSetup s(-0.5);
  std::vector<double> first, second, doubled;
  ASSERT_TRUE(SynthesizeLpcNoise(s.n(), s.marks.data(), s.rows.data(),
                                 s.gains.data(), 16000, 2, 4, &first));
  ASSERT_EQ(first.size(), 301u);
  ASSERT_TRUE(AllFinite(first));
  ASSERT_TRUE(SynthesizeLpcNoise(s.n(), s.marks.data(), s.rows.data(),
                                 s.gains.data(), 16000, 2, 4, &second));
  // Exact equality holds only if the noise restarts inside each call and no state is carried over
  // from the call before.
  EXPECT_EQ(first, second);
  std::vector<double> twice = s.gains;
  for (double& g : twice) g *= 2;
  ASSERT_TRUE(SynthesizeLpcNoise(s.n(), s.marks.data(), s.rows.data(),
                                 twice.data(), 16000, 2, 4, &doubled));
  for (size_t i = 0; i < first.size(); ++i) {
    // The tolerance grows with the sample, and the added 1 keeps it usable where the sample is
    // near zero.
    EXPECT_NEAR(doubled[i], 2 * first[i], 1e-9 * (1 + std::fabs(first[i])));
  }
}

TEST(SynthesizeLpcNoiseTest, EnergyFollowsTheGains) {
  NoiseSetup s(-0.5);
  std::vector<double> y;
  ASSERT_TRUE(SynthesizeLpcNoise(s.n(), s.marks.data(), s.rows.data(),
                                 s.gains.data(), 16000, 2, 4, &y));
  // Samples 0 to 99 lie between the first two marks, both with gain 100, and samples 201 to 300
  // between the last two, both with gain 400. The stretch between them, where the gain changes, is
  // left out. The expected ratio is 400 / 100 = 4, with wide limits because 100 random samples
  // give only a rough rms.
  const double quiet = Rms(y.data(), 100);
  const double loud = Rms(y.data() + 201, 100);
  EXPECT_NEAR(quiet, 100.0, 30.0);
  EXPECT_NEAR(loud / quiet, 4.0, 1.0);
}

TEST(SynthesizeLpcNoiseTest, SpectrumFollowsTheReflectionRows) {
  // For steady noise Roughness is about 2 + 2 * k1, since the correlation of neighbouring samples
  // is -k1. That gives about 0.2 for the low setup and 3.8 for the high one.
  NoiseSetup low(-0.9), high(0.9);
  std::vector<double> y_low, y_high;
  ASSERT_TRUE(SynthesizeLpcNoise(low.n(), low.marks.data(), low.rows.data(),
                                 low.gains.data(), 16000, 2, 4, &y_low));
  ASSERT_TRUE(SynthesizeLpcNoise(high.n(), high.marks.data(), high.rows.data(),
                                 high.gains.data(), 16000, 2, 4, &y_high));
  // k1 = -0.9 is the low-pass 1 / (1 - 0.9 z^-1), k1 = 0.9 the high-pass.
  EXPECT_LT(Roughness(y_low), 0.3);
  EXPECT_GT(Roughness(y_high), 3 * Roughness(y_low));
}

TEST(SynthesizeLpcNoiseTest, RefusesWhatDoesNotSpanTheMarks) {
  NoiseSetup s(-0.5);
  // The old contents show that a refused call replaces the vector with n zeros rather than leaving
  // it alone.
  std::vector<double> y = {1, 2, 3};
  EXPECT_FALSE(SynthesizeLpcNoise(s.n() - 1, s.marks.data(), s.rows.data(),
                                  s.gains.data(), 16000, 2, 4, &y));
  EXPECT_EQ(y, std::vector<double>(300, 0.0));
  // No marks at all.
  EXPECT_FALSE(
      SynthesizeLpcNoise(5, nullptr, nullptr, nullptr, 16000, 2, 0, &y));
  EXPECT_EQ(y, std::vector<double>(5, 0.0));
  // Marks out of order.
  const std::vector<int32> shuffled = {1000, 1200, 1100, 1300};
  // The first and last marks still span 301 samples, so the length fits and the order of the inner
  // marks alone causes the refusal.
  EXPECT_FALSE(SynthesizeLpcNoise(301, shuffled.data(), s.rows.data(),
                                  s.gains.data(), 16000, 2, 4, &y));
  EXPECT_EQ(y, std::vector<double>(301, 0.0));
}

TEST(SynthesizeLpcNoiseTest, DegenerateMarksAndRatesStayFinite) {
  NoiseSetup s(-0.5);
  std::vector<double> y;
  // A rate below 50 Hz: the measuring window keeps one sample a side.
  EXPECT_TRUE(SynthesizeLpcNoise(s.n(), s.marks.data(), s.rows.data(),
                                 s.gains.data(), 40, 2, 4, &y));
  EXPECT_TRUE(AllFinite(y));
  // A rate of zero is accepted as well, and must not lead to a division that leaves infinities in
  // the output.
  EXPECT_TRUE(SynthesizeLpcNoise(s.n(), s.marks.data(), s.rows.data(),
                                 s.gains.data(), 0, 2, 4, &y));
  EXPECT_TRUE(AllFinite(y));

  // Adjacent and repeated marks: the sample at the second mark takes that
  // mark's gain, here 0.
  const std::vector<int32> close = {10, 11, 11, 15};
  const std::vector<double> gains = {50, 0, 0, 50};
  // Marks 10 to 15 span six samples, so y[1] is the sample at the repeated mark 11, whose interval
  // has zero length. The gain rises again to 50 at mark 15, which is y[5].
  ASSERT_TRUE(SynthesizeLpcNoise(6, close.data(), s.rows.data(), gains.data(),
                                 16000, 2, 4, &y));
  ASSERT_TRUE(AllFinite(y));
  EXPECT_NE(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_NE(y[5], 0.0);

  // One mark: one sample.
  ASSERT_TRUE(SynthesizeLpcNoise(1, close.data(), s.rows.data(), gains.data(),
                                 16000, 2, 1, &y));
  ASSERT_EQ(y.size(), 1u);
  EXPECT_TRUE(std::isfinite(y[0]));
}

TEST(ApplyGainRatiosTest, InterpolatesFactorsBetweenMarks) {
  const std::vector<double> x(9, 1.0);
  const int32 marks[] = {2, 6};
  const double old_gains[] = {1, 2}, new_gains[] = {2, 1};
  std::vector<double> y(9);
  ApplyGainRatios(x.data(), marks, 2, old_gains, new_gains, 9, y.data());
  // The factors are new over old: 2 / 1 = 2 at sample 2 and 1 / 2 = 0.5 at sample 6. Each sample
  // between loses 1.5 / 4 = 0.375, and the samples outside the marks hold the nearest factor.
  EXPECT_THAT(y, Pointwise(DoubleNear(1e-12),
                           {2.0, 2.0, 2.0, 1.625, 1.25, 0.875, 0.5, 0.5, 0.5}));

  // A zero old gain silences; no marks copy; marks past the end stay inside.
  const double zero_old[] = {0, 1};
  // The factor is 0 at the first mark, where the old gain is 0, and 1 / 1 = 1 at the second, so
  // the ends of y show both.
  ApplyGainRatios(x.data(), marks, 2, zero_old, new_gains, 9, y.data());
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[8], 1.0);
  ApplyGainRatios(x.data(), nullptr, 0, nullptr, nullptr, 9, y.data());
  EXPECT_EQ(y, x);
  const int32 far[] = {-5, 40};
  ApplyGainRatios(x.data(), far, 2, old_gains, new_gains, 9, y.data());
  EXPECT_TRUE(AllFinite(y));
  // Sample 0 lies 5 of the 45 samples past the mark at -5, so its factor is still interpolated, to
  // about 1.833, and not held at an end value.
  EXPECT_NEAR(y[0], 2.0 * (1 - 5.0 / 45) + 0.5 * 5.0 / 45, 1e-12);
}

TEST(SignalHelpersTest, SmallCases) {
  const double x[] = {1, 2, 3, 4};
  double r[3];
  // The sums are not divided by the length: lag 0 is 1 + 4 + 9 + 16 = 30, lag 1 is 2 + 6 + 12 = 20
  // and lag 2 is 3 + 8 = 11.
  Autocorrelation(x, 4, 2, r);
  EXPECT_THAT(r, ElementsAre(30, 20, 11));
  EXPECT_DOUBLE_EQ(Rms(x, 4), std::sqrt(7.5));
  EXPECT_EQ(Rms(x, 0), 0);
  const double w[] = {1, 0, 1, 0};
  // The last argument is the divisor: (1 + 9) / 2 = 5 under the root. A divisor of 0 gives 0
  // instead of a division by zero.
  EXPECT_DOUBLE_EQ(WeightedRms(w, x, 4, 2), std::sqrt(5.0));
  EXPECT_EQ(WeightedRms(w, x, 4, 0), 0);

  std::vector<double> v = {1, 1, 1};
  // The filter works in place and subtracts half of the previous output, not of the previous
  // input: 1, then 1 - 0.5 = 0.5, then 1 - 0.25 = 0.75.
  ApplyFirstOrderFeedback(&v, 0.5);
  EXPECT_THAT(v, ElementsAre(1, 0.5, 0.75));
}

TEST(FillGaussianNoiseTest, RestartsAtEveryCall) {
  std::vector<double> a(500), b(300);
  FillGaussianNoise(&a);
  FillGaussianNoise(&b);
  EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 300), b);
  // This ties the stream to its seed, so a changed seed or generator is noticed even if every call
  // still agrees with the next.
  SeededRandom random(814);
  EXPECT_EQ(a[0], GaussianRandom(0.0, 1.0, &random));
  double sum = 0;
  for (double v : a) sum += v * v;
  EXPECT_NEAR(sum / a.size(), 1.0, 0.2);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
