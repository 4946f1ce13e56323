#include "voicedata/voice/reference_compare.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace voicedata {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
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
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(ParseWav(c.bytes, &audio, &error));
    EXPECT_THAT(error, HasSubstr(c.error));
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

TEST(ReferenceCompareTest, PhoneMatching) {
  auto phones = [](const std::vector<std::string>& names) {
    std::vector<TimedPhone> out;
    for (size_t i = 0; i < names.size(); ++i) {
      out.push_back({names[i], 0.1 * i, 0.1 * (i + 1)});
    }
    return out;
  };
  EXPECT_THAT(MatchPhones(phones({"k", "ae", "t"}), phones({"k", "ae", "t"})),
              ElementsAre(Pair(0, 0), Pair(1, 1), Pair(2, 2)));
  EXPECT_THAT(MatchPhones(phones({"k", "ae", "t"}), phones({"ae", "t", "s"})),
              ElementsAre(Pair(1, 0), Pair(2, 1)));
  EXPECT_TRUE(MatchPhones(phones({}), phones({"a"})).empty());
  EXPECT_NEAR(Correlation({{1, 2}, {2, 4}, {3, 6}}), 1.0, 1e-12);
  EXPECT_EQ(Correlation({{1, 2}}), 0);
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
