// The English voice as the main job serves it: the pipeline definition of
// data/en_us_voice/ over the voice data that tools/build_voice_data.sh has
// built into this build directory, through the controller in a buffered
// session with timing, as the synthesis service runs one for a page.
// Skipped when the data has not been built.
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "timepoints/kelvo2_word_timepoints.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace voicedata {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

TEST(EnglishVoiceTest, SpeaksWithWordTimesInOrder) {
  const std::string data = TTS_VOICEDATA_DIR;
  const std::string pipeline = ReadFile(std::string(TTS_SOURCE_DIR) +
                                        "/data/en_us_voice/en_us.pipeline");
  ASSERT_FALSE(pipeline.empty());
  // The definition and every file it names, into the host's file table.
  zovoru::tts::testing_util::TestFiles files;
  files.Add("en_us/en_us.pipeline", pipeline);
  const std::regex path_field("path: *\"([^\"]*)\"");
  for (auto it =
           std::sregex_iterator(pipeline.begin(), pipeline.end(), path_field);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1].str();
    if (!std::ifstream(data + "/" + name)) {
      GTEST_SKIP() << data << "/" << name
                   << " is missing; run tools/build_voice_data.sh";
    }
    files.Add("en_us/" + name, ReadFile(data + "/" + name));
  }
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(controller.InitFromPipelineFile("en_us/en_us.pipeline", "en_us"));

  const std::string text = "On December 18, 2026, it cost $3.75.";
  zovoru::tts::Sentence sentence;
  sentence.add_say()->set_text(text);
  zovoru::tts::SessionParams params;
  params.set_buffered_mode(true);
  params.set_time_pointing(true);
  zovoru::tts::TtsSession* session = controller.StartSession(sentence, params);
  ASSERT_NE(session, nullptr);
  zovoru::tts::TtsControllerEvent event;
  size_t bytes = 0;
  int rate = 0;
  std::vector<float> times;
  std::vector<int32> positions;
  int status;
  while ((status = controller.Read(session, &event)) == 1) {
    if (event.has_audio()) {
      bytes += event.audio().samples().size();
      rate = event.audio().sample_rate();
    }
    if (event.event_type() == zovoru::tts::TTS_EVENT_AUDIO_FINISHED) {
      EXPECT_TRUE(zovoru::tts::CollectWordTimepoints(event.utterance(), &times,
                                                     &positions));
    }
  }
  zovoru::tts::TtsController::ReleaseSession(session);
  EXPECT_EQ(status, 0);
  ASSERT_GT(rate, 0);
  const double seconds = bytes / 2.0 / rate;
  // About a dozen words: a few seconds of speech.
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 8.0);
  // Word times and text positions both move forward, inside the audio and
  // the text.
  ASSERT_GT(times.size(), 5u);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i], times[i - 1]) << i;
    EXPECT_GE(positions[i], positions[i - 1]) << i;
  }
  EXPECT_LE(times.back(), seconds);
  EXPECT_LT(positions.back(), static_cast<int32>(text.size()));
}

}  // namespace
}  // namespace voicedata
