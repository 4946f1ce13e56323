#include "voicedata/voice/speech_measure.h"

#include <cmath>
#include <random>

#include "gtest/gtest.h"

namespace voicedata {
namespace {

// One second at 16 kHz of each kind of signal: a pulse train of a voice's
// pitch is voiced, noise and silence are not, and a quiet hum far below
// the loudest frame is not counted.
TEST(SpeechMeasureTest, VoicedFrames) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0, 0.1);
  const int rate = 16000;
  Audio pulses, white, silence, mixed;
  pulses.sample_rate = white.sample_rate = silence.sample_rate =
      mixed.sample_rate = rate;
  for (int i = 0; i < rate; ++i) {
    // 125 Hz pulses through a decaying resonance.
    const int phase = i % 128;
    pulses.samples.push_back(0.5 * std::exp(-phase / 20.0) *
                             std::cos(2 * M_PI * 700 * phase / rate));
    white.samples.push_back(noise(random));
    silence.samples.push_back(0.0f);
  }
  // Half a second of the pulses, then a quiet hum 40 dB down.
  for (int i = 0; i < rate; ++i) {
    mixed.samples.push_back(
        i < rate / 2 ? pulses.samples[i]
                     : 0.002 * std::sin(2 * M_PI * 150.0 * i / rate));
  }
  const SpeechMeasure voiced = MeasureSpeech(pulses);
  EXPECT_DOUBLE_EQ(voiced.seconds, 1.0);
  EXPECT_EQ(voiced.frames, 100);
  EXPECT_GE(voiced.voiced_frames, 98);
  EXPECT_NEAR(voiced.peak, 0.5, 1e-6);
  EXPECT_LE(MeasureSpeech(white).voiced_frames, 2);
  EXPECT_EQ(MeasureSpeech(silence).voiced_frames, 0);
  EXPECT_EQ(MeasureSpeech(silence).peak, 0);
  const SpeechMeasure half = MeasureSpeech(mixed);
  EXPECT_GE(half.voiced_frames, 48);
  EXPECT_LE(half.voiced_frames, 51);
  // Nothing to measure.
  EXPECT_EQ(MeasureSpeech(Audio()).frames, 0);
  Audio short_audio;
  short_audio.sample_rate = rate;
  short_audio.samples.assign(100, 0.5f);
  EXPECT_EQ(MeasureSpeech(short_audio).voiced_frames, 0);
}

}  // namespace
}  // namespace voicedata
