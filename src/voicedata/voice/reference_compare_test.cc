#include "voicedata/voice/reference_compare.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/page_testutil.h"

namespace voicedata {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

std::string Wav(const std::vector<int16_t>& samples, int rate, int channels,
                int bits = 16) {
  auto u32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (int16_t s : samples) data += u16(static_cast<uint16_t>(s));
  return "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) +
         u16(channels) + u32(rate) + u32(rate * 2 * channels) +
         u16(2 * channels) + u16(bits) + "data" + u32(data.size()) + data;
}

TEST(ReferenceCompareTest, WaveFiles) {
  Audio audio;
  std::string error;
  ASSERT_TRUE(ParseWav(Wav({0, 16384, -32768, 100}, 16000, 1), &audio, &error))
      << error;
  EXPECT_EQ(audio.sample_rate, 16000);
  EXPECT_THAT(audio.samples, ElementsAre(0.0f, 0.5f, -1.0f, 100 / 32768.0f));
  // Two channels: the first is read.
  ASSERT_TRUE(ParseWav(Wav({1, 2, 3, 4}, 8000, 2), &audio, &error));
  EXPECT_EQ(audio.samples.size(), 2u);
  EXPECT_EQ(audio.samples[1], 3 / 32768.0f);

  const std::string good = Wav({1, 2, 3}, 16000, 1);
  const struct {
    std::string bytes;
    const char* error;
  } bad[] = {
      {"", "not a RIFF"},
      {"RIFF\0\0\0\0WAVX", "not a RIFF"},
      {good.substr(0, good.size() - 2), "past the end"},
      {Wav({1}, 16000, 1, 8), "16-bit PCM"},
      {good.substr(0, 12), "no data"},
      // Rates the analyses are not made for.
      {Wav({1, 2, 3}, 1, 1),
       "its sample rate of 1 Hz is not one the analyses take (8000 to 384000 "
       "Hz)"},
      {Wav({1, 2, 3}, 0, 1), "its sample rate of 0 Hz"},
      {Wav({1, 2, 3}, 7999, 1), "its sample rate of 7999 Hz"},
      {Wav({1, 2, 3}, 384001, 1), "its sample rate of 384001 Hz"},
      {Wav({1, 2, 3}, -1, 1), "its sample rate of 4294967295 Hz"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(ParseWav(c.bytes, &audio, &error));
    EXPECT_THAT(error, HasSubstr(c.error));
  }
  for (const int rate : {8000, 384000}) {
    EXPECT_TRUE(ParseWav(Wav({1, 2, 3}, rate, 1), &audio, &error)) << error;
    EXPECT_EQ(audio.sample_rate, rate);
  }
}

// The programs that read WAVE files refuse one of a rate the analyses are
// not made for with its line (status 1), before any analysis: a second of
// audio at 1 Hz would be 2,599 frames of 2,600 samples. The same samples
// at 32 kHz are compared.
TEST(ReferenceCompareTest, ProgramsRefuseARateTheAnalysesAreNotMadeFor) {
  const std::string dir = ::testing::TempDir();
  std::vector<int16_t> samples(2600);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(8000 * std::sin(0.3 * i));
  }
  const struct {
    int rate;
    int status;
    std::string error;  // after "PROGRAM: [ID: ]"
  } kCases[] = {
      {1, 1,
       "its sample rate of 1 Hz is not one the analyses take (8000 to "
       "384000 Hz)\n"},
      {32000, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rate);
    const std::string wav = dir + "/rate.wav";
    {
      std::ofstream(wav, std::ios::binary) << Wav(samples, c.rate, 1);
      std::ofstream(dir + "/rate.segs") << "0.05 sil\n0.07 aa\n";
      std::ofstream(dir + "/list.txt")
          << "s1 " << wav << " " << dir << "/rate.segs " << wav << " " << dir
          << "/rate.segs\n";
    }
    for (const std::string program : {"voice_compare", "speech_check"}) {
      SCOPED_TRACE(program);
      const std::string argument =
          program == "voice_compare" ? dir + "/list.txt" : wav;
      const int status =
          system(("timeout 60 '" + test_support::ProgramBesideTest(program) +
                  "' '" + argument + "' >/dev/null 2>'" + dir + "/err.txt'")
                     .c_str());
      ASSERT_TRUE(WIFEXITED(status));
      const std::string err = test_support::ReadFileBytes(dir + "/err.txt");
      if (c.status == 0) {
        // speech_check may find the tone no speech; it is read.
        EXPECT_THAT(err, Not(HasSubstr("sample rate")));
        if (program == "voice_compare") {
          EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        continue;
      }
      EXPECT_EQ(WEXITSTATUS(status), c.status);
      EXPECT_EQ(err, program + ": " +
                         (program == "voice_compare" ? "s1: " : "") + wav +
                         ": " + c.error);
    }
  }
}

TEST(ReferenceCompareTest, Segments) {
  std::vector<TimedPhone> phones;
  std::string error;
  // Festival's own form, a header ending in "#", pauses merged.
  ASSERT_TRUE(
      ParseSegments("separator ;\nnfields 1\n#\n0.1750 100 pau\n"
                    "0.2 100 pau\n0.27 100 aa\n0.32 100 n\n",
                    &phones, &error))
      << error;
  ASSERT_EQ(phones.size(), 3u);
  EXPECT_EQ(phones[0].name, "sil");
  EXPECT_DOUBLE_EQ(phones[0].end, 0.2);
  EXPECT_DOUBLE_EQ(phones[2].start, 0.27);
  EXPECT_DOUBLE_EQ(phones[2].end, 0.32);
  ASSERT_TRUE(ParseSegments("0.1 sil\n0.3 k\n\n", &phones, &error));
  EXPECT_EQ(phones.size(), 2u);
  EXPECT_FALSE(ParseSegments("0.1 sil\nx k\n", &phones, &error));
  EXPECT_THAT(error, HasSubstr("line 2"));
  EXPECT_FALSE(ParseSegments("0.1\n", &phones, &error));
}

std::vector<TimedPhone> Phones(const std::vector<std::string>& names) {
  std::vector<TimedPhone> out;
  for (size_t i = 0; i < names.size(); ++i) {
    out.push_back({names[i], 0.1 * i, 0.1 * (i + 1)});
  }
  return out;
}

TEST(ReferenceCompareTest, PhoneMatching) {
  EXPECT_THAT(MatchPhones(Phones({"k", "ae", "t"}), Phones({"k", "ae", "t"})),
              ElementsAre(Pair(0, 0), Pair(1, 1), Pair(2, 2)));
  EXPECT_THAT(MatchPhones(Phones({"k", "ae", "t"}), Phones({"ae", "t", "s"})),
              ElementsAre(Pair(1, 0), Pair(2, 1)));
  EXPECT_TRUE(MatchPhones(Phones({}), Phones({"a"})).empty());
  EXPECT_NEAR(Correlation({{1, 2}, {2, 4}, {3, 6}}), 1.0, 1e-12);
  EXPECT_EQ(Correlation({{1, 2}}), 0);
}

// Phones are counted both ways: the reference's phones the engine says, and
// the engine's phones the reference has, so that phones the engine inserts
// count against it as much as phones it drops. Pauses count neither way.
TEST(ReferenceCompareTest, PhoneCountsBothWays) {
  const struct {
    std::vector<std::string> reference, engine;
    int matched, missed, extra;
    double reference_percent, engine_percent;
  } kCases[] = {
      {{"sil", "k", "ae", "t", "sil"},
       {"sil", "k", "ae", "t", "sil"},
       3,
       0,
       0,
       100,
       100},
      // The engine inserts two phones: all of the reference's are said, but
      // only 3 of the engine's 5 are the reference's.
      {{"sil", "k", "ae", "t", "sil"},
       {"sil", "k", "ae", "ax", "t", "s"},
       3,
       0,
       2,
       100,
       60},
      // The engine drops two phones.
      {{"k", "ae", "t", "s"}, {"k", "t"}, 2, 2, 0, 50, 100},
      // One phone said as another: missed one way, extra the other.
      {{"k", "ae", "t"},
       {"k", "eh", "t", "sil"},
       2,
       1,
       1,
       200.0 / 3,
       200.0 / 3},
      {{}, {"sil"}, 0, 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.engine));
    const SentenceComparison result = CompareSentence(
        Phones(c.reference), Audio(), Phones(c.engine), Audio());
    EXPECT_EQ(result.phones.matched, c.matched);
    EXPECT_EQ(result.phones.MissedReferencePhones(), c.missed);
    EXPECT_EQ(result.phones.ExtraEnginePhones(), c.extra);
    EXPECT_NEAR(result.phones.ReferenceMatchedPercent(), c.reference_percent,
                1e-9);
    EXPECT_NEAR(result.phones.EngineMatchedPercent(), c.engine_percent, 1e-9);
  }
  PhoneCounts total;
  total += PhoneCounts{4, 5, 3};
  total += PhoneCounts{6, 5, 5};
  EXPECT_EQ(total.reference, 10);
  EXPECT_EQ(total.engine, 10);
  EXPECT_EQ(total.matched, 8);
}

// Durations of matched phones, overall and for the phones that the
// reference's comma file marks.
TEST(ReferenceCompareTest, DurationsBeforeCommas) {
  std::vector<TimedPhone> reference =
      Phones({"sil", "t", "aa", "m", "sil", "hh", "iy"});
  std::vector<TimedPhone> engine =
      Phones({"sil", "t", "aa", "m", "sil", "hh", "iy"});
  engine[3].end += 0.05;  // "m", before the comma, 50 ms longer
  engine[6].end += 0.01;  // "iy" 10 ms longer
  std::string error;
  ASSERT_TRUE(MarkPhonesBeforeCommas("\n0.4000001\n", &reference, &error))
      << error;
  EXPECT_TRUE(reference[3].before_comma);
  EXPECT_EQ(std::count_if(reference.begin(), reference.end(),
                          [](const TimedPhone& p) { return p.before_comma; }),
            1);
  const SentenceComparison c =
      CompareSentence(reference, Audio(), engine, Audio());
  EXPECT_EQ(c.phones.matched, 5);
  EXPECT_NEAR(c.duration_abs_error_ms, 60, 1e-6);
  EXPECT_EQ(c.comma_phones, 1);
  EXPECT_NEAR(c.comma_abs_error_ms, 50, 1e-6);

  const struct {
    const char* text;
    const char* error;
  } kBad[] = {
      {"0.4 x\n", "comma line 1"},
      {"\nabc\n", "comma line 2"},
      {"0.45\n", "no phone ends at 0.45"},
      {"0.5\n", "no phone ends at 0.5"},  // a pause
  };
  for (const auto& bad : kBad) {
    EXPECT_FALSE(MarkPhonesBeforeCommas(bad.text, &reference, &error))
        << bad.text;
    EXPECT_THAT(error, HasSubstr(bad.error));
  }
}

// The distortion of cepstra whose difference is known: 10 / ln 10 *
// sqrt(2 * sum of squared differences over c1 and up), whatever c0 does,
// and the same mean along the time alignment when one sequence is the
// other spoken at half speed.
TEST(ReferenceCompareTest, MelCepstralDistortionOfKnownCepstra) {
  const double factor = 10 / std::log(10.0) * std::sqrt(2.0);
  EXPECT_NEAR(MelCepstralDistortion({0, 0, 0}, {7, 0.3, 0.4}), factor * 0.5,
              1e-12);
  EXPECT_NEAR(MelCepstralDistortion({1, 1}, {-3, 1}), 0, 1e-12);
  std::vector<std::vector<double>> a, slow;
  const std::vector<double> offset = {5, 0.1, 0.2, -0.2};
  for (int i = 0; i < 30; ++i) {
    const std::vector<double> frame = {std::sin(i), 3.0 * i, std::cos(i),
                                       0.1 * i * i};
    a.push_back(frame);
    std::vector<double> moved = frame;
    for (size_t m = 0; m < moved.size(); ++m) moved[m] += offset[m];
    slow.push_back(moved);
    slow.push_back(moved);
  }
  const double expected = factor * std::sqrt(0.01 + 0.04 + 0.04);
  EXPECT_NEAR(MelCepstralDistortion(a[3], slow[6]), expected, 1e-12);
  int frames = 0;
  EXPECT_NEAR(AlignedDistortion(a, slow, &frames), expected, 1e-9);
  EXPECT_EQ(frames, 60);
}

// The power spectrum of a known mel-cepstrum analyses back into it.
TEST(ReferenceCompareTest, MelCepstralAnalysisRecoversTheModel) {
  const double alpha = kStandardMelCepstrumAlpha;
  const std::vector<double> model = {0.3, 0.8, -0.4, 0.2, 0.1, -0.05};
  std::vector<double> power(257);
  for (size_t k = 0; k < power.size(); ++k) {
    const double w = M_PI * k / (power.size() - 1);
    const double warped =
        w + 2 * std::atan(alpha * std::sin(w) / (1 - alpha * std::cos(w)));
    double log_amplitude = 0;
    for (size_t m = 0; m < model.size(); ++m) {
      log_amplitude += model[m] * std::cos(m * warped);
    }
    power[k] = std::exp(2 * log_amplitude);
  }
  const std::vector<double> c = MelCepstralAnalysis(power, alpha, 24);
  ASSERT_EQ(c.size(), 25u);
  for (size_t m = 0; m < c.size(); ++m) {
    EXPECT_NEAR(c[m], m < model.size() ? model[m] : 0, 1e-6) << m;
  }
  // Fewer points than a spectrum needs give zeros, not a crash.
  EXPECT_THAT(MelCepstralAnalysis({1.0}, alpha, 2), ElementsAre(0, 0, 0));
}

// The impulse response of 1 / (1 - a z^-1) has the cepstrum a^m / m; at 16
// kHz its standard mel-cepstrum is the analysis of that filter's power
// spectrum, and the gain moves c0 alone.
TEST(ReferenceCompareTest, StandardMelCepstraOfAKnownFilter) {
  const double a = 0.6;
  Audio impulse;
  impulse.sample_rate = 16000;
  impulse.samples.assign(400, 0.0f);  // one 25 ms frame
  double value = 0.2;
  for (size_t i = 200; i < 400; ++i, value *= a) impulse.samples[i] = value;
  const auto frames = StandardMelCepstra(impulse);
  ASSERT_EQ(frames.size(), 1u);
  std::vector<double> power(257);
  for (size_t k = 0; k < power.size(); ++k) {
    const double w = M_PI * k / (power.size() - 1);
    power[k] = 1 / (1 - 2 * a * std::cos(w) + a * a);
  }
  const std::vector<double> expected =
      MelCepstralAnalysis(power, kStandardMelCepstrumAlpha, 24);
  ASSERT_EQ(frames[0].size(), 25u);
  for (size_t m = 1; m < 25; ++m) {
    EXPECT_NEAR(frames[0][m], expected[m], 0.01) << m;
  }
  EXPECT_LT(MelCepstralDistortion(frames[0], expected), 0.1);
  // Without warping the analysis gives the filter's own cepstrum.
  const std::vector<double> plain = MelCepstralAnalysis(power, 0, 24);
  for (int m = 1; m < 25; ++m) {
    EXPECT_NEAR(plain[m], std::pow(a, m) / m, 1e-6) << m;
  }
  // Twice as loud: c0 rises by ln 2, the rest stays.
  Audio louder = impulse;
  for (float& s : louder.samples) s *= 2;
  const auto loud = StandardMelCepstra(louder);
  ASSERT_EQ(loud.size(), 1u);
  EXPECT_NEAR(loud[0][0] - frames[0][0], std::log(2.0), 1e-3);
  EXPECT_LT(MelCepstralDistortion(loud[0], frames[0]), 1e-3);
  // A frame every 5 ms: (4000 - 400) / 80 + 1.
  impulse.samples.resize(4000, 0.0f);
  EXPECT_EQ(StandardMelCepstra(impulse).size(), 46u);
  EXPECT_TRUE(StandardMelCepstra(Audio()).empty());
}

// A file may claim any sample rate: audio shorter than one window of it
// has no frame, and nothing is sized by the rate alone.
TEST(ReferenceCompareTest, NoFramesWhenTheWindowIsLongerThanTheAudio) {
  Audio audio;
  audio.sample_rate = 2000000000;
  audio.samples.assign(1000, 0.5f);
  EXPECT_TRUE(MelCepstra(audio, 24, 0.42, 5).empty());
  EXPECT_TRUE(StandardMelCepstra(audio).empty());
  audio.sample_rate = 16000;
  audio.samples.assign(399, 0.5f);  // one sample short of 25 ms
  EXPECT_TRUE(MelCepstra(audio, 24, 0.42, 5).empty());
  EXPECT_TRUE(StandardMelCepstra(audio).empty());
  audio.samples.push_back(0.5f);
  EXPECT_EQ(MelCepstra(audio, 24, 0.42, 5).size(), 1u);
  EXPECT_EQ(StandardMelCepstra(audio).size(), 1u);
}

// A signal against itself, delayed, and against another signal.
TEST(ReferenceCompareTest, DistortionAfterAlignment) {
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0, 0.01);
  Audio tone, delayed, other;
  tone.sample_rate = delayed.sample_rate = 16000;
  other.sample_rate = 48000;
  for (int i = 0; i < 8000; ++i) {
    tone.samples.push_back(0.3 * std::sin(2 * M_PI * 440 * i / 16000.0) +
                           noise(random));
  }
  delayed.samples.assign(800, 0.0f);
  delayed.samples.insert(delayed.samples.end(), tone.samples.begin(),
                         tone.samples.end());
  for (int i = 0; i < 24000; ++i) {
    other.samples.push_back(0.3 * std::sin(2 * M_PI * 2500 * i / 48000.0) +
                            noise(random));
  }
  const auto a = MelCepstra(tone, 24, 0.42, 5);
  EXPECT_EQ(a.size(), 96u);  // (8000 - 400) / 80 + 1
  EXPECT_EQ(a[0].size(), 25u);
  int frames = 0;
  EXPECT_NEAR(AlignedDistortion(a, a, &frames), 0, 1e-9);
  EXPECT_EQ(frames, 96);
  const double shifted =
      AlignedDistortion(a, MelCepstra(delayed, 24, 0.42, 5), &frames);
  const double different =
      AlignedDistortion(a, MelCepstra(other, 24, 0.42, 5), &frames);
  EXPECT_LT(shifted, 3);
  EXPECT_GT(different, 4 * shifted);
  EXPECT_EQ(AlignedDistortion({}, a, &frames), 0);
  EXPECT_EQ(frames, 0);
}

}  // namespace
}  // namespace voicedata
