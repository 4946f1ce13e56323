#include "voicedata/voice/speech_measure.h"

#include <cmath>
#include <random>

#include "gmock/gmock.h"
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

// Digital silence inside speech is audio that is missing: a block of exact
// zeros between voiced stretches fails the check, a quiet pause of low
// noise and zeros before or after the speech do not.
TEST(SpeechMeasureTest, DigitalSilenceInsideSpeechIsAFault) {
  constexpr int rate = 44100;
  std::mt19937 random(5);
  std::normal_distribution<double> hiss(0, 0.0005);
  auto pulses = [](Audio* audio, int n) {
    for (int i = 0; i < n; ++i) {
      const int phase = i % 350;  // 126 Hz
      audio->samples.push_back(0.5 * std::exp(-phase / 50.0) *
                               std::cos(2 * M_PI * 700.0 * phase / rate));
    }
  };
  auto zeros = [](Audio* audio, int n) {
    audio->samples.insert(audio->samples.end(), n, 0.0f);
  };
  struct Case {
    const char* name;
    int gap;       // samples of the pause between two half seconds of speech
    bool digital;  // the pause is exact zeros (else low noise)
    bool fault;
  };
  const Case cases[] = {
      {"a player's empty buffer of 4096 frames", 4096, true, true},
      {"an empty buffer of 512 frames", 512, true, true},
      {"ten milliseconds", 441, true, true},
      {"a few zero samples", 100, true, false},
      {"a quiet pause", 8820, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Audio audio;
    audio.sample_rate = rate;
    zeros(&audio, rate / 2);  // silence before and after the speech
    pulses(&audio, rate / 2);
    const size_t gap_start = audio.samples.size();
    for (int i = 0; i < c.gap; ++i) {
      audio.samples.push_back(c.digital ? 0.0f
                                        : static_cast<float>(hiss(random)));
    }
    pulses(&audio, rate / 2);
    zeros(&audio, rate / 2);
    const SpeechMeasure m = MeasureSpeech(audio);
    EXPECT_GE(m.voiced_frames, 90);
    if (c.digital) {
      EXPECT_NEAR(m.longest_zero_run, static_cast<double>(c.gap) / rate,
                  1.5 / rate);
      EXPECT_NEAR(m.longest_zero_run_start,
                  static_cast<double>(gap_start) / rate, 1.5 / rate);
    } else {
      EXPECT_LT(m.longest_zero_run, 0.001);
    }
    EXPECT_EQ(SpeechFault(m).empty(), !c.fault) << SpeechFault(m);
  }
  EXPECT_THAT(SpeechFault(MeasureSpeech([&] {
                Audio audio;
                audio.sample_rate = rate;
                pulses(&audio, rate / 2);
                zeros(&audio, 4096);
                pulses(&audio, rate / 2);
                return audio;
              }())),
              ::testing::HasSubstr("92.9 ms of digital silence at 0.500 s"));
}

}  // namespace
}  // namespace voicedata
