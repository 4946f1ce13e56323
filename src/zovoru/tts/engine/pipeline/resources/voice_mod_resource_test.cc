#include "zovoru/tts/engine/pipeline/resources/voice_mod_resource.h"

#include <google/protobuf/util/message_differencer.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::ParseText;
using testing_util::TestFiles;

constexpr char kVoiceMod[] =
    "f0_target { t: 0.5 v: 120 } f0_scale: 1.5 words_per_minute: 180 "
    "advanced { word_index: 2 factor: F0 }";

TEST(VoiceModResourceTest, ReadsBinaryAndTextFiles) {
  TestFiles files;
  files.Add("voice/mod.txt", kVoiceMod);
  files.Add("voice/mod.bin",
            ParseText<VoiceMod>(kVoiceMod).SerializeAsString());
  for (const char* path : {"mod.txt", "mod.bin"}) {
    SCOPED_TRACE(path);
    vrella::ResourceManager mgr;
    ASSERT_TRUE(
        LoadDef("mod", "VoiceMod",
                std::string("[zovoru.tts.DataSourceParams.id] { path: '") +
                    path + "' }",
                &mgr)
            .ok());
    const VoiceMod* loaded = nullptr;
    ASSERT_TRUE(mgr.GetResource("mod", &loaded).ok());
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(
        *loaded, ParseText<VoiceMod>(kVoiceMod)));
    // A target pair without deviation reads back the default.
    EXPECT_FLOAT_EQ(loaded->f0_target(0).deviation(), 1.0f);
  }
}

TEST(VoiceModResourceTest, Failures) {
  TestFiles files;
  files.Add("voice/bad.txt", "no_such_field: 1");
  vrella::ResourceManager mgr;
  ::testing::internal::CaptureStderr();
  const Res no_params = LoadDef("mod", "VoiceMod", "", &mgr);
  const Res missing =
      LoadDef("mod", "VoiceMod",
              "[zovoru.tts.DataSourceParams.id] { path: 'x' }", &mgr);
  const Res bad =
      LoadDef("mod", "VoiceMod",
              "[zovoru.tts.DataSourceParams.id] { path: 'bad.txt' }", &mgr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(no_params.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_THAT(no_params.message(),
              HasSubstr("Invalid params: expected DataSourceParams"));
  EXPECT_EQ(missing.code(), TTS_INITIALIZATION_ERROR);
  EXPECT_EQ(bad.code(), TTS_INITIALIZATION_ERROR);
  const VoiceMod* loaded = nullptr;
  EXPECT_FALSE(mgr.GetResource("mod", &loaded).ok());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
