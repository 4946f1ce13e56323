#include "zovoru/kelvo/engine/dsp/core/polyphase_resample.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;

std::vector<double> Sine(double frequency, double rate, int length,
                         double amplitude) {
  std::vector<double> x(length);
  for (int i = 0; i < length; ++i) {
    x[i] = amplitude * std::sin(2 * M_PI * frequency * i / rate);
  }
  return x;
}

// The amplitude of `frequency` in y (sample rate `rate`) over its middle
// half, by correlation with a sine and a cosine.
double Amplitude(const std::vector<double>& y, double frequency, double rate) {
  const size_t begin = y.size() / 4, end = 3 * y.size() / 4;
  double s = 0, c = 0;
  for (size_t i = begin; i < end; ++i) {
    const double a = 2 * M_PI * frequency * i / rate;
    s += y[i] * std::sin(a);
    c += y[i] * std::cos(a);
  }
  return 2 * std::hypot(s, c) / (end - begin);
}

TEST(PolyphaseResamplerTest, Configuration) {
  PolyphaseResampler up(16000, 22050, false);
  ASSERT_TRUE(up.initialized());
  EXPECT_EQ(up.up_sample_factor(), 441);
  EXPECT_EQ(up.down_sample_factor(), 320);
  EXPECT_NEAR(up.cutoff(), 7903.58, 0.01);
  EXPECT_NEAR(up.transition_width(), 29.0434, 1e-4);
  EXPECT_EQ(up.fir_length(), 1033);
  EXPECT_EQ(up.OutputLength(1000), 1378);

  PolyphaseResampler doubling(8000, 16000, true);
  EXPECT_EQ(doubling.up_sample_factor(), 2);
  EXPECT_EQ(doubling.down_sample_factor(), 1);
  EXPECT_EQ(doubling.fir_length(), 517);
  EXPECT_NEAR(doubling.cutoff(), 3903.58, 0.01);
  EXPECT_EQ(PolyphaseResampler(22050, 16000, false).fir_length(), 1425);
  EXPECT_EQ(PolyphaseResampler(48000, 16000, false).fir_length(), 3099);

  const struct {
    int in, out;
    const char* message;
  } bad[] = {{0, 16000, "up_sample_factor_ (-16000) >= 1 (1)."},
             {-16000, 16000, "fir_length_ ("},
             {16000, -8000, "down_sample_factor_ (-16000) >= 1 (1)."},
             {64000, 16000, "fir_length_ (4133) <= kMaxFilterLength (4096)."},
             {16001, 16000, "up_sample_factor_ (16000) <= kMaxUpSampleFactor"}};
  for (const auto& c : bad) {
    testing::internal::CaptureStderr();
    PolyphaseResampler resampler(c.in, c.out, false);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(resampler.initialized()) << c.in << " " << c.out;
    EXPECT_THAT(errors, HasSubstr(c.message));
    std::vector<double> out = {1, 2};
    EXPECT_FALSE(resampler.Resample(std::vector<double>(10, 1.0), &out));
    EXPECT_EQ(out, (std::vector<double>{1, 2}));
  }
  PolyphaseResampler unconfigured(false);
  std::vector<int16> out;
  EXPECT_FALSE(unconfigured.Resample(std::vector<int16>(5, 1), &out));
  EXPECT_EQ(unconfigured.OutputLength(100), 0);
}

TEST(PolyphaseResamplerTest, FrequencyResponseOnSines) {
  const double in_rate = 16000, out_rate = 22050;
  for (bool wide : {false, true}) {
    PolyphaseResampler resampler(in_rate, out_rate, wide);
    const struct {
      double frequency, gain;
    } cases[] = {{440, 1}, {3000, 1}, {7000, 1}, {7990, 0}};
    for (const auto& c : cases) {
      std::vector<double> y;
      ASSERT_TRUE(
          resampler.Resample(Sine(c.frequency, in_rate, 4000, 0.5), &y));
      ASSERT_EQ(y.size(), 5512u);
      EXPECT_NEAR(Amplitude(y, c.frequency, out_rate), 0.5 * c.gain, 0.01)
          << c.frequency;
    }
  }
  // Down-sampling removes what the new rate cannot hold.
  PolyphaseResampler down(22050, 16000, false);
  std::vector<double> y;
  ASSERT_TRUE(down.Resample(Sine(9000, 22050, 4000, 1), &y));
  EXPECT_LT(Amplitude(y, 9000 - 16000, 16000), 0.01);
  ASSERT_TRUE(down.Resample(Sine(1000, 22050, 4000, 1), &y));
  EXPECT_NEAR(Amplitude(y, 1000, 16000), 1, 0.01);
}

TEST(PolyphaseResamplerTest, CallsAreIndependentAndContinuous) {
  PolyphaseResampler resampler(16000, 22050, false);
  const std::vector<double> x = Sine(500, 16000, 3000, 1);
  std::vector<double> first, second;
  ASSERT_TRUE(resampler.Resample(x, &first));
  ASSERT_TRUE(resampler.Resample(x, &second));
  // The second call starts again at the first sample of its own input.
  EXPECT_EQ(first, second);
  // No clicks: away from the edges no step exceeds the sine's steepest
  // slope, and the output follows the sine at the output rate.
  const double steepest = 2 * M_PI * 500 / 22050;
  for (size_t k = 600; k + 600 < first.size(); ++k) {
    ASSERT_LT(std::fabs(first[k] - first[k - 1]), steepest * 1.05) << k;
    ASSERT_NEAR(first[k], std::sin(2 * M_PI * 500 * k / 22050.0), 0.01) << k;
  }
}

TEST(PolyphaseResamplerTest, IntegerSamplesSaturateInsteadOfWrapping) {
  // A full-scale square wave overshoots after filtering (Gibbs): the 16-bit
  // result is clamped, never wrapped to the opposite sign, for both
  // accumulator choices.
  for (bool wide : {false, true}) {
    PolyphaseResampler resampler(16000, 16000, wide);
    std::vector<int16> x(2000);
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = (i / 40) % 2 == 0 ? 32767 : -32768;
    }
    std::vector<int16> y;
    ASSERT_TRUE(resampler.Resample(x, &y));
    ASSERT_EQ(y.size(), x.size());
    int clamped = 0;
    for (size_t i = 100; i + 100 < y.size(); ++i) {
      // Inside each half period the sign follows the input.
      const size_t phase = i % 40;
      if (phase > 5 && phase < 35) {
        ASSERT_EQ(y[i] > 0, x[i] > 0) << i;
      }
      if (y[i] == 32767 || y[i] == -32768) ++clamped;
    }
    EXPECT_GT(clamped, 0);
  }
  // Equal rates: a low-pass filter, not an identity; the centre tap is
  // about 64746 / 65536.
  PolyphaseResampler same(16000, 16000, false);
  std::vector<int16> impulse(2001, 0), y;
  impulse[1000] = 10000;
  ASSERT_TRUE(same.Resample(impulse, &y));
  EXPECT_NEAR(y[1000], 10000 * 64746.0 / 65536, 2);
}

TEST(PolyphaseResamplerTest, EmptyZeroAndNonFiniteInputs) {
  PolyphaseResampler resampler(16000, 22050, false);
  std::vector<double> y = {3};
  ASSERT_TRUE(resampler.Resample(std::vector<double>(), &y));
  EXPECT_TRUE(y.empty());
  ASSERT_TRUE(resampler.Resample(std::vector<double>(100, 0.0), &y));
  EXPECT_EQ(y, std::vector<double>(137, 0.0));
  // A NaN or infinite sample does not break the conversion of the others.
  std::vector<double> x = Sine(300, 16000, 2000, 1);
  x[1000] = std::numeric_limits<double>::quiet_NaN();
  x[1500] = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(resampler.Resample(x, &y));
  for (double v : y) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NEAR(y[400], std::sin(2 * M_PI * 300 * 400 / 22050.0), 0.01);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
