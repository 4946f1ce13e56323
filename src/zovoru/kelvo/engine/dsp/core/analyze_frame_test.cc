#include "zovoru/kelvo/engine/dsp/core/analyze_frame.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::HasSubstr;
using testutil::LogCapture;

// A harmonic signal with fundamental f0 at `rate`, harmonic h of amplitude
// 1000 / h.
std::vector<float> Harmonics(float f0, float rate, int length) {
  std::vector<float> wave(length, 0.0f);
  for (int h = 1; h * f0 < rate / 2; ++h) {
    for (int i = 0; i < length; ++i) {
      wave[i] += 1000.0f / h * std::sin(2 * M_PI * h * f0 * i / rate + h);
    }
  }
  return wave;
}

class AnalyzeFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = GetLogLevel();
    SetLogLevel(LOGGER_DEBUG);
  }
  void TearDown() override { SetLogLevel(level_); }

  int level_ = 0;
};

TEST_F(AnalyzeFrameTest, EnvelopeFollowsTheHarmonicPeaks) {
  const float rate = 16000, f0 = 160;
  const std::vector<float> wave = Harmonics(f0, rate, 2000);
  float energy = 0;
  std::vector<float> envelope;
  // 600 samples: N = 2048.
  ASSERT_TRUE(AnalyzeFrame(wave, 100, 699, &energy, &envelope, 100, rate));
  ASSERT_EQ(envelope.size(), 1024u);
  // Energy: about the mean square, sum of (1000/h)^2 / 2.
  double power = 0;
  for (int h = 1; h * f0 < rate / 2; ++h) power += 0.5e6 / (h * h);
  EXPECT_NEAR(energy, power, 0.1 * power);
  // The envelope falls like 1/h: ln(1000/h) relative to the frame, so the
  // difference between harmonic 2 and harmonic 8 is about ln 4.
  const float bin = rate / 2048;
  const float at2 = envelope[static_cast<int>(std::round(2 * f0 / bin))];
  const float at8 = envelope[static_cast<int>(std::round(8 * f0 / bin))];
  EXPECT_NEAR(at2 - at8, std::log(4.0f), 0.3);

  // 400 samples: N = 1024.
  ASSERT_TRUE(AnalyzeFrame(wave, 0, 399, &energy, &envelope, 100, rate));
  EXPECT_EQ(envelope.size(), 512u);
}

TEST_F(AnalyzeFrameTest, Failures) {
  const std::vector<float> wave = Harmonics(160, 16000, 2000);
  const std::vector<float> wave240 = Harmonics(240, 16000, 2000);
  const std::vector<float> silence(2000, 0.0f);
  const struct {
    const std::vector<float>* wave;
    int first, last;
    float period;
    const char* message;
  } cases[] = {
      {&wave, 0, -1, 100, "Bad frame size (= 0)"},
      {&wave, 1000, 2000, 100,
       "frame exceeds wave size (first sample = 1000, last_sample = 2000)"},
      {&wave, -5, 300, 100, "frame exceeds wave size"},
      {&wave, 0, 199, 100, "fft size 512 is not supported"},
      {&wave, 0, 1024, 100, "fft size 4096 is not supported"},
      // Period 50 (320 Hz) over a 160 Hz signal: the loudest peak of each
      // search window is its lowest harmonic, so the search moves on by
      // 160 Hz and finds twice the expected count.
      {&wave, 0, 599, 50, "found too many quasi-harmonics"},
      // Period 100 (160 Hz) over a 240 Hz signal: each peak lies at the top
      // of its window and the search moves on by 240 Hz.
      {&wave240, 0, 599, 100, "found too few quasi-harmonics"},
      {&silence, 0, 599, 100, "no spectral peak"},
      {&wave, 0, 599, 0, "bad pitch period"},
      {&wave, 0, 599, 1000000, "does not advance"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    float energy = -1;
    std::vector<float> envelope = {42};
    EXPECT_FALSE(AnalyzeFrame(*c.wave, c.first, c.last, &energy, &envelope,
                              c.period, 16000))
        << c.message;
    EXPECT_THAT(log.text(), HasSubstr(c.message));
    EXPECT_EQ(envelope, std::vector<float>{42}) << c.message;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
