#include "zovoru/tts/engine/pipeline/resources/voice_params_util.h"

#include <google/protobuf/text_format.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

// The engine's description record, as far as the filling touches it.
struct Voice {
  std::string name = "old";
  std::string language = "old";
  std::string vendor = "vendor";
  int32 sample_rate = 11;
  int32 quality = 7;
  std::string region = "old";
  int32 gender = 7;
  bool supports_set_sample_rate = true;
};

VoiceParams Params(const std::string& text) {
  VoiceParams params;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &params))
      << text;
  return params;
}

const char kComplete[] =
    "language: 'en' region: 'us' sample_rate: 22050 description: 'A voice' ";

TEST(FillVoiceDescriptionTest, FillsTheDescription) {
  struct Case {
    std::string params;
    std::string name, description, region;
    int32 gender, quality;
    bool supports_set_sample_rate;
  } cases[] = {
      {kComplete, "p:A voice", "A voice", "US", 7, 7, false},
      {std::string(kComplete) +
           "server_voice_name: 'srv' gender: 'male' "
           "quality: 'high' supports_set_sample_rate: true",
       "p:srv", "A voice", "US", 1, 4, true},
      {"server_voice_name: 'srv' language: '' region: 'en-gb\xC3\xA9' "
       "sample_rate: 8000 gender: 'female' quality: 'normal'",
       "p:srv", "", "EN-GB\xC3\xA9", 2, 3, false},
      // Comparisons are exact: unknown texts leave the codes as they were.
      {std::string(kComplete) + "gender: 'Male' quality: 'low'", "p:A voice",
       "A voice", "US", 7, 7, false},
      {std::string(kComplete) + "gender: 'FEMALE'", "p:A voice", "A voice",
       "US", 7, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Voice voice;
    std::string description = "stale";
    EXPECT_TRUE(
        FillVoiceDescription(Params(c.params), "p:", &voice, &description));
    EXPECT_EQ(voice.name, c.name);
    EXPECT_EQ(description, c.description);
    EXPECT_EQ(voice.region, c.region);
    EXPECT_EQ(voice.gender, c.gender);
    EXPECT_EQ(voice.quality, c.quality);
    EXPECT_EQ(voice.supports_set_sample_rate, c.supports_set_sample_rate);
    EXPECT_EQ(voice.vendor, "vendor");
  }
}

TEST(FillVoiceDescriptionTest, StopsAtTheFirstMissingOrBadField) {
  struct Case {
    std::string params;
    const char* error;
    const char* name;      // as left behind
    const char* language;  // as left behind
    int32 sample_rate;     // as left behind
  } cases[] = {
      {"language: 'en' region: 'us' sample_rate: 16000",
       "Neither ServerVoiceName, nor VoiceDescription found in project", "old",
       "old", 11},
      {"description: 'd' region: 'us' sample_rate: 16000",
       "Failed to find language in pipeline file", "d", "old", 11},
      {"description: 'd' language: 'en' sample_rate: 16000",
       "Failed to find region in pipeline file", "d", "en", 11},
      {"description: 'd' language: 'en' region: 'us'",
       "Failed to find sample rate in pipeline file", "d", "en", 11},
      {"description: 'd' language: 'en' region: 'us' sample_rate: 0",
       "Invalid sample rate in pipeline file: 0", "d", "en", 11},
      {"description: 'd' language: 'en' region: 'us' sample_rate: -8000",
       "Invalid sample rate in pipeline file: -8000", "d", "en", 11},
      {"description: 'd' language: 'en' region: 'us' sample_rate: 96001",
       "Invalid sample rate in pipeline file: 96001 (a voice speaks at 1 to "
       "96000 Hz)",
       "d", "en", 11},
      {"description: 'd' language: 'en' region: 'us' "
       "sample_rate: 2147483647",
       "Invalid sample rate in pipeline file: 2147483647", "d", "en", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Voice voice;
    std::string description;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(
        FillVoiceDescription(Params(c.params), "", &voice, &description));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.error));
    EXPECT_EQ(voice.name, c.name);
    EXPECT_EQ(voice.language, c.language);
    EXPECT_EQ(voice.sample_rate, c.sample_rate);
    EXPECT_EQ(voice.gender, 7);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
