/*
 * Checks the compressors, the equalizer and the bit helpers against values worked out by hand or
 * by a second evaluation. The adaptive tests feed constant levels long enough for the envelope to
 * settle, then compare the gain with the static law. The linear curve is held to bit-exact
 * equality with the general interpolator, including the segment it remembers between samples. Most
 * objects are used for several checks in a row, so the order of calls within a test matters.
 */
#include "zovoru/kelvo/engine/dsp/core/dynamic_range_compression.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

TEST(FastNaturalLogTest, CloseToTheLibraryLogarithm) {
  // The first value is the compressor's floor, the smallest level it passes on. For 3.0 the
  // exponent term is 0 and m is 1.5, so the result is (2.25 - 0.6667) * 0.6931 = 1.0975 against
  // 1.0986.
  for (float v : {0.032767f, 0.5f, 1.0f, 3.0f, 1000.0f, 32767.0f, 1e6f}) {
    EXPECT_NEAR(FastNaturalLog(v), std::log(v), 0.01) << v;
  }
}

TEST(AdaptiveCompressorTest, ThresholdsAndTimeConstants) {
  AdaptiveCompressor compressor;
  // A gain of 2.5 lies halfway between the -8 and -8.5 dB entries; 0.5 and 7 lie outside the table
  // and take its end values.
  const struct {
    float gain, threshold_db;
  } cases[] = {{1, -8}, {3, -8.5f}, {2.5f, -8.25f}, {0.5f, -8}, {7, -10}};
  for (const auto& c : cases) {
    compressor.Initialize(c.gain, 16000);
    EXPECT_FLOAT_EQ(compressor.threshold_db(), c.threshold_db) << c.gain;
  }
  compressor.Initialize(1, 16000);
  EXPECT_NEAR(compressor.threshold(), 9.4761, 1e-4);
  // At 16000 Hz, 1 ms is 16 samples and 15 ms is 240, so the factors are exp(-1/16) and
  // exp(-1/240).
  EXPECT_NEAR(compressor.attack(), 0.939413, 1e-6);
  EXPECT_NEAR(compressor.release(), 0.995842, 1e-6);
}

TEST(AdaptiveCompressorTest, QuietPassesLoudIsReduced) {
  AdaptiveCompressor compressor;
  compressor.Initialize(1, 16000);
  // ln(1000) is 6.91, below the threshold of 9.476, so the target stays 0 and the gain stays 1.
  EXPECT_FLOAT_EQ(compressor.ProcessSample(1000), 1000);
  EXPECT_EQ(compressor.envelope(), 0);
  EXPECT_EQ(compressor.ProcessSample(0), 0);
  EXPECT_EQ(compressor.envelope(), 0);
  // A NaN sample does not spoil the state.
  EXPECT_TRUE(std::isnan(
      compressor.ProcessSample(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(compressor.envelope(), 0);
  float out = 0;
  // 2000 samples are 125 attack times, so the envelope settles at (10.397 - 9.476) * -6/7 =
  // -0.7895, and exp of that is 0.454.
  for (int i = 0; i < 2000; ++i) out = compressor.ProcessSample(32767);
  EXPECT_NEAR(compressor.envelope(), -0.7895, 2e-3);
  EXPECT_NEAR(compressor.gain(), 0.454, 5e-3);
  EXPECT_NEAR(out, 0.454 * 32767, 200);
  // Released again on silence.
  for (int i = 0; i < 16000; ++i) compressor.ProcessSample(1);
  // The gain is a running product of approximate steps, so its return to 1 also shows that the
  // errors of the attack and the release do not pile up.
  EXPECT_NEAR(compressor.gain(), 1, 1e-3);

  // The exact, stereo and decibel forms reach the same reduction.
  AdaptiveCompressor exact;
  exact.Initialize(1, 16000);
  for (int i = 0; i < 2000; ++i) out = exact.ProcessSampleExact(32767);
  EXPECT_NEAR(out, 0.454 * 32767, 100);
  AdaptiveCompressor stereo;
  stereo.Initialize(1, 16000);
  float left = 0, right = 0;
  for (int i = 0; i < 2000; ++i) {
    // ProcessStereo overwrites both samples, so they are loaded afresh on each pass.
    left = 32767;
    right = -100;
    stereo.ProcessStereo(&left, &right);
  }
  EXPECT_NEAR(left, 0.454 * 32767, 200);
  // -100 is far below the threshold by itself; it is reduced because the pair shares the gain of
  // the louder left sample.
  EXPECT_NEAR(right, -45.4, 1);
  AdaptiveCompressor decibel;
  decibel.Initialize(1, 16000);
  for (int i = 0; i < 2000; ++i) out = decibel.ProcessSampleDecibel(32767);
  EXPECT_NEAR(20 * std::log10(out / 32767), -8 * 6.0 / 7, 0.05);
}

TEST(DynamicRangeCompressorTest, Algorithms) {
  DynamicRangeCompressor compressor;
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kNone);
  EXPECT_FLOAT_EQ(compressor.ProcessSample(40000), 32767);
  EXPECT_FLOAT_EQ(compressor.ProcessSample(-40000), -32767);
  EXPECT_TRUE(std::isnan(
      compressor.ProcessSample(std::numeric_limits<float>::quiet_NaN())));

  ASSERT_TRUE(compressor.Initialize("linear", 1, 16000));
  // Beyond the knee, 40000 gives 26214 + 10510 * 6553 / 36044 = 28124.78, and 70000 lies past the
  // table and takes its end value.
  const struct {
    float in, out;
  } curve[] = {{16384, 16384},      {-16384, -16384},   {1000, 1000},
               {29490, 26214},      {40000, 28124.78f}, {70000, 32767},
               {-20000, -19096.14f}};
  for (const auto& c : curve) {
    EXPECT_NEAR(compressor.ProcessSample(c.in), c.out, 0.05) << c.in;
  }

  ASSERT_TRUE(compressor.Initialize("adaptive", 1, 16000));
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kAdaptive);
  EXPECT_FLOAT_EQ(compressor.ProcessSample(1000), 1000);

  {
    LogCapture log;
    EXPECT_FALSE(compressor.Initialize("loud", 1, 16000));
    EXPECT_THAT(log.text(), HasSubstr("algorithm `loud` is not supported"));
  }
  // The unknown name has replaced the adaptive algorithm that was set before.
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kClippingOnly);
  EXPECT_TRUE(DynamicRangeCompressor::IsSupportedName("non"));
  EXPECT_FALSE(DynamicRangeCompressor::IsSupportedName("none"));

  // Both configuration enums: NO, LINEAR, ADAPTIVE.
  EXPECT_TRUE(compressor.Initialize(HarluneParams::NO_COMPRESSION, 1, 16000));
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kNone);
  EXPECT_TRUE(compressor.Initialize(HarluneParams::ADAPTIVE, 1, 16000));
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kAdaptive);
  EXPECT_TRUE(compressor.Initialize(
      tts::WavegenConfig::LINEAR_DYNAMIC_RANGE_COMPRESSION, 1, 16000));
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kLinear);
  // 7 is outside the enum's three handled values; unlike an unknown name, it leaves the linear
  // algorithm in place.
  EXPECT_FALSE(compressor.Initialize(
      static_cast<tts::WavegenConfig::DynamicRangeCompressionType>(7), 1,
      16000));
  EXPECT_EQ(compressor.algorithm(), DynamicRangeCompressor::kLinear);
}

// Comparing bit patterns tells 0.0 from -0.0 and lets identical NaNs match, which == on floats
// does not.
uint32 Bits(float x) {
  uint32 bits;
  memcpy(&bits, &x, sizeof(bits));
  return bits;
}

float FromBits(uint32 bits) {
  float x;
  memcpy(&x, &bits, sizeof(x));
  return x;
}

// The linear curve's table, as the general segment search evaluates it.
constexpr float kCurveIn[6] = {-65534, -29490, -16384, 16384, 29490, 65534};
// These repeat kIn and kOut of LinearTransferCurve, so a change to the curve has to be made here
// too.
constexpr float kCurveOut[6] = {-32767, -26214, -16384, 16384, 26214, 32767};

TEST(DynamicRangeCompressorTest, LinearCurveUnderTheKneeIsTheSegmentsLine) {
  // Every float of magnitude below 16384, both zeros and the subnormals
  // among them, gives bit for bit the middle segment's line as the search
  // evaluates it there.
  DynamicRangeCompressor compressor;
  ASSERT_TRUE(compressor.Initialize("linear", 1, 16000));
  const float x0 = kCurveIn[2], y0 = kCurveOut[2];
  const float dx = kCurveIn[3] - kCurveIn[2], dy = kCurveOut[3] - kCurveOut[2];
  int mismatches = 0;
  // Bit patterns of non-negative floats rise with their value, so counting up to that of 16384
  // visits each float below the knee. With both signs this is over two billion samples.
  for (uint32 magnitude = 0; magnitude < Bits(16384.0f); ++magnitude) {
    for (uint32 sign : {0u, 0x80000000u}) {
      const float x = FromBits(magnitude | sign);
      // Here dx and dy are both 32768, so only the sum with 16384 rounds: x = 0.001 comes out as
      // 1/512.
      if (Bits(compressor.ProcessSample(x)) !=
              Bits(y0 + ((x - x0) * dy) / dx) &&
          ++mismatches <= 10) {
        ADD_FAILURE() << "x = " << x << " (" << FloatBitsToString(x) << ")";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DynamicRangeCompressorTest, LinearCurveFollowsTheSearchInAnyOrder) {
  // Samples in every segment, on the corners and next to them, beyond the
  // table, infinite and NaN, in random order, give the plain search's
  // outputs: NaN's among them, which is NaN or the left end value as the
  // segment that the search remembers from the samples before.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  std::vector<float> special = {0.0f, -0.0f, kNaN, -kNaN, kInf, -kInf};
  for (float corner : {16384.0f, 29490.0f, 65534.0f}) {
    for (float c : {corner, -corner}) {
      special.push_back(c);
      special.push_back(std::nextafter(c, 0.0f));
      // Stepping towards 2 * c gives the neighbour farther from zero for either sign.
      special.push_back(std::nextafter(c, 2 * c));
    }
  }
  DynamicRangeCompressor compressor;
  ASSERT_TRUE(compressor.Initialize("linear", 1, 16000));
  // The reference also remembers its last segment, so it has to receive the same samples in the
  // same order as the compressor.
  sigmod::InterpolatorLinear<float> reference;
  ASSERT_TRUE(reference.Initialize(kCurveIn, kCurveOut, 6));
  // The fixed seed repeats the same sequence on each run.
  std::mt19937 random(135);
  std::uniform_real_distribution<float> level(-80000.0f, 80000.0f);
  for (int i = 0; i < 200000; ++i) {
    const float x =
        random() % 4 == 0 ? special[random() % special.size()] : level(random);
    ASSERT_EQ(Bits(compressor.ProcessSample(x)), Bits(reference.Interpolate(x)))
        << "sample " << i << ": " << x;
  }
}

TEST(LowShelfEqualizerTest, FlatGainOfFiveAndAHalf) {
  for (float rate : {8000.0f, 16000.0f, 22050.0f, 48000.0f}) {
    LowShelfEqualizer equalizer;
    ASSERT_TRUE(equalizer.Initialize(rate));
    EXPECT_FLOAT_EQ(equalizer.ProcessSample(1), 5.5f);
    // After the unit impulse the feedback terms cancel the b1 and b2 terms, so the output falls to
    // zero at once apart from rounding.
    for (int i = 0; i < 20; ++i) {
      ASSERT_NEAR(equalizer.ProcessSample(0), 0, 1e-5) << rate;
    }
    // Any signal comes out 5.5 times louder, whatever its frequency.
    for (float f : {100.0f, 800.0f, 3000.0f}) {
      // The filter is not reset between frequencies, so the jumps from one sine to the next are
      // covered as well.
      for (int i = 0; i < 400; ++i) {
        const float x = 1000 * std::sin(2 * M_PI * f * i / rate);
        ASSERT_NEAR(equalizer.ProcessSample(x), 5.5f * x, 0.05f)
            << rate << " " << f << " " << i;
      }
    }
  }
  LowShelfEqualizer equalizer;
  LogCapture log;
  EXPECT_FALSE(equalizer.Initialize(0));
}

TEST(SoftClipTest, ValuesAndBitStrings) {
  EXPECT_NEAR(SoftClip(30000), 24255.67, 0.01);
  EXPECT_NEAR(SoftClip(-30000), -24255.67, 0.01);
  EXPECT_EQ(SoftClip(19999), 19999);
  EXPECT_LT(SoftClip(1e9f), 32767);
  EXPECT_EQ(FloatBitsToString(1.0f), "0:01111111:00000000000000000000000");
  // -2.5 is -1.25 * 2, so the exponent field is 127 + 1 = 128 and the mantissa holds 0.25 as 01
  // followed by zeros.
  EXPECT_EQ(FloatBitsToString(-2.5f), "1:10000000:01000000000000000000000");
  EXPECT_EQ(IntBitsToString(5), "00000000000000000000000000000101");
  EXPECT_EQ(IntBitsToString(-1), std::string(32, '1'));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
