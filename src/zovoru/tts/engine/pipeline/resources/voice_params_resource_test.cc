#include "zovoru/tts/engine/pipeline/resources/voice_params_resource.h"

#include <google/protobuf/util/message_differencer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using google::protobuf::util::MessageDifferencer;
using testing_util::LoadDef;
using testing_util::ParseText;

TEST(VoiceParamsResourceTest, CopiesOnlyTheVoiceParamsWhateverThePrefixes) {
  const char kVoice[] = R"(description: "test voice" language: "nl"
      region: "BE" speaker: "an" gender: "female" quality: "high"
      sample_rate: 22050 server_voice_name: "nl-be-an"
      engine_overrides_file: "overrides.txt" supports_set_sample_rate: false
      multi_speaker: true)";
  const std::string params = std::string("[zovoru.tts.VoiceParams.id] { ") +
                             kVoice +
                             " } [zovoru.tts.DataSourceParams.id] "
                             "{ path: 'ignored' }";
  for (const std::vector<std::string>& prefixes :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    SCOPED_TRACE(prefixes.size());
    vrella::ResourceManager mgr;
    ASSERT_TRUE(
        LoadDef("voice_params", "VoiceParams", params, &mgr, prefixes).ok());
    const VoiceParams* voice = nullptr;
    ASSERT_TRUE(mgr.GetResource("voice_params", &voice).ok());
    EXPECT_TRUE(
        MessageDifferencer::Equals(*voice, ParseText<VoiceParams>(kVoice)))
        << voice->DebugString();
  }
}

TEST(VoiceParamsResourceTest, EmptyExtensionGivesAnEmptyDescription) {
  vrella::ResourceManager mgr;
  ASSERT_TRUE(
      LoadDef("speaker", "VoiceParams", "[zovoru.tts.VoiceParams.id] {}", &mgr)
          .ok());
  const VoiceParams* voice = nullptr;
  ASSERT_TRUE(mgr.GetResource("speaker", &voice).ok());
  EXPECT_EQ(voice->ByteSizeLong(), 0u);
  EXPECT_FALSE(voice->has_language());
  // Declared under another name, it is not "voice_params".
  EXPECT_EQ(mgr.GetResource("voice_params", &voice).code(),
            vrella::RESOURCE_NOT_DEFINED);
}

// The report of every utterance carries a copy of the voice's parameters: a
// description that takes them past kMaxVoiceParamsBytes is refused at load,
// with the sizes; one within it loads as it is.
TEST(VoiceParamsResourceTest, ParametersPastTheBoundAreRefused) {
  // The bytes of the message beside the description's text: its tag and
  // length (three bytes for a length of 16 KiB to 2 MiB) and the
  // language's.
  const int64_t others = 1 + 3 + 4;
  const struct {
    int64_t description;
    bool loads;
  } cases[] = {
      {0, true},
      {kMaxVoiceParamsBytes - others, true},
      {kMaxVoiceParamsBytes - others + 1, false},
      {int64_t{1} << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string params = "[zovoru.tts.VoiceParams.id] { description: '" +
                               std::string(c.description, 'd') +
                               "' language: 'en' }";
    vrella::ResourceManager mgr;
    const Res res = LoadDef("voice_params", "VoiceParams", params, &mgr);
    const VoiceParams* voice = nullptr;
    if (c.loads) {
      ASSERT_TRUE(res.ok()) << res.message();
      ASSERT_TRUE(mgr.GetResource("voice_params", &voice).ok());
      EXPECT_EQ(voice->description().size(),
                static_cast<size_t>(c.description));
      EXPECT_LE(voice->ByteSizeLong(),
                static_cast<size_t>(kMaxVoiceParamsBytes));
    } else {
      EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
      EXPECT_EQ(res.message(),
                "The voice's parameters take " +
                    std::to_string(c.description + others) +
                    " bytes, more than the " +
                    std::to_string(kMaxVoiceParamsBytes) +
                    " bytes that a voice's parameters may take (the "
                    "report of each utterance carries a copy).");
      EXPECT_EQ(mgr.GetResource("voice_params", &voice).code(),
                vrella::RESOURCE_NOT_DEFINED);
    }
  }
}

TEST(VoiceParamsResourceTest, MissingExtensionOrPrefetchFails) {
  vrella::ResourceManager mgr;
  Res res = LoadDef("voice_params", "VoiceParams",
                    "[zovoru.tts.DataSourceParams.id] { path: 'voice' }", &mgr);
  EXPECT_EQ(res.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(res.message(), "Expected VoiceParams proto!");
  const VoiceParams* voice = nullptr;
  EXPECT_EQ(mgr.GetResource("voice_params", &voice).code(),
            vrella::RESOURCE_NOT_DEFINED);

  // No prefetcher class exists for the voice description.
  res = LoadDef("other", "VoiceParams",
                "[zovoru.tts.VoiceParams.id] {} "
                "[vrella.PrefetchParams.id] { prefetch: true }",
                &mgr);
  EXPECT_EQ(res.code(), vrella::UNREGISTERED_CLASS);
  EXPECT_THAT(res.message(), ::testing::HasSubstr(
                                 "'VoiceParamsRegisteredResourcePrefetcher'"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
