// The voice's parameters are held once, by the voice, through the English
// voice's pipeline definition spoken by the controller: what a session and
// each of its utterances take does not grow with the voice's description,
// and what it says is the same; the per-voice codes that every word carries
// (the phonology's language and region) are bounded at load. Skipped when
// the data has not been built (failed under TTS_REQUIRE_VOICEDATA).
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/controller/api/tts_controller.h"
#include "zovoru/tts/engine/pipeline/resources/phonology_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/voice_params_resource.h"

namespace voicedata {
namespace {

using ::testing::HasSubstr;
std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// What one text made and the most memory its session held.
struct Spoken {
  int status = -1;
  int utterances = 0;
  std::string phones;  // each pronounced utterance's phones, in order
  std::string samples;
  int64_t peak_bytes = 0;
};

// Speaks `text` in one buffered session of `controller`, as the synthesis
// service does for a page, counting what the session takes from its start
// to its release (the stages run on this thread).
Spoken Speak(zovoru::tts::TtsController* controller, const std::string& text) {
  Spoken spoken;
  zovoru::LoadMemoryScope scope(
      zovoru::LoadBound::Fixed("a session", int64_t{1} << 32));
  {
    zovoru::tts::Sentence sentence;
    sentence.add_say()->set_text(text);
    zovoru::tts::SessionParams params;
    params.set_buffered_mode(true);
    params.set_time_pointing(true);
    zovoru::tts::TtsSession* session =
        controller->StartSession(sentence, params);
    if (session == nullptr) return spoken;
    zovoru::tts::TtsControllerEvent event;
    while ((spoken.status = controller->Read(session, &event)) == 1) {
      spoken.samples += event.audio().samples();
      if (event.event_type() != zovoru::tts::TTS_EVENT_PRONUNCIATIONS_READY) {
        continue;
      }
      ++spoken.utterances;
      for (const auto& phoneme : event.utterance().phonemes()) {
        spoken.phones += phoneme.name() + " ";
      }
      spoken.phones += "/ ";
    }
    zovoru::tts::TtsController::ReleaseSession(session);
  }
  scope.Close();
  spoken.peak_bytes = scope.peak_bytes();
  return spoken;
}

std::string Times(const std::string& text, int n) {
  std::string result;
  for (int i = 0; i < n; ++i) result += text;
  return result;
}

class VoiceParamsShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipeline_ = ReadFile(std::string(TTS_SOURCE_DIR) +
                         "/data/en_us_voice/en_us.pipeline");
    ASSERT_FALSE(pipeline_.empty());
    // Every file the definition names (path: "NAME").
    for (size_t at = pipeline_.find("path:"); at != std::string::npos;
         at = pipeline_.find("path:", at + 1)) {
      const size_t open = pipeline_.find('"', at);
      const size_t close = pipeline_.find('"', open + 1);
      ASSERT_NE(close, std::string::npos);
      const std::string name = pipeline_.substr(open + 1, close - open - 1);
      const std::string path = std::string(TTS_VOICEDATA_DIR) + "/" + name;
      if (!std::ifstream(path)) {
        TTS_MISSING_DATA() << path
                           << " is missing; run tools/build_voice_data.sh";
      }
      data_[name] = ReadFile(path);
    }
  }

  // Puts the voice under `prefix`, its description `extra` bytes longer and
  // the files that `replaced` names in other bytes, into the host's file
  // table.
  void AddVoice(const std::string& prefix, int64_t extra,
                const std::map<std::string, std::string>& replaced = {}) {
    for (const auto& file : data_) {
      const auto other = replaced.find(file.first);
      files_.Add(prefix + "/" + file.first,
                 other != replaced.end() ? other->second : file.second);
    }
    std::string pipeline = pipeline_;
    const std::string field = "description: \"";
    const size_t at = pipeline.find(field);
    ASSERT_NE(at, std::string::npos);
    pipeline.insert(at + field.size(), std::string(extra, 'd'));
    files_.Add(prefix + "/en_us.pipeline", pipeline);
  }

  std::string pipeline_;
  std::map<std::string, std::string> data_;  // by the name the voice gives
  zovoru::tts::testing_util::TestFiles files_;
};

// A voice whose description just fits the bound (about 64 KiB) and the
// shipped one speak texts of 1, 8 and 32 sentences alike, and each session
// takes as much with the one as with the other: less than one copy of the
// description more, however many utterances the text is spoken as (a copy
// in the session or in each utterance would cost 64 KiB each).
TEST_F(VoiceParamsShareTest, WhatASessionTakesDoesNotGrowWithTheDescription) {
  // The shipped voice's parameters take under 200 bytes.
  const int64_t extra = zovoru::tts::kMaxVoiceParamsBytes - 256;
  AddVoice("small", 0);
  AddVoice("large", extra);
  zovoru::tts::TtsController small, large;
  ASSERT_TRUE(small.InitFromPipelineFile("small/en_us.pipeline", "small"));
  ASSERT_TRUE(large.InitFromPipelineFile("large/en_us.pipeline", "large"));
  // A first text makes what the voices make once.
  ASSERT_EQ(Speak(&small, "Hello.").status, 0);
  ASSERT_EQ(Speak(&large, "Hello.").status, 0);
  for (const int sentences : {1, 8, 32}) {
    SCOPED_TRACE(sentences);
    const std::string text = Times("Hi there. ", sentences);
    const Spoken shipped = Speak(&small, text);
    const Spoken described = Speak(&large, text);
    ASSERT_EQ(shipped.status, 0);
    ASSERT_EQ(described.status, 0);
    EXPECT_EQ(shipped.utterances, sentences);
    EXPECT_EQ(described.utterances, sentences);
    EXPECT_EQ(described.phones, shipped.phones);
    EXPECT_FALSE(shipped.samples.empty());
    EXPECT_TRUE(described.samples == shipped.samples);
    EXPECT_LT(described.peak_bytes - shipped.peak_bytes, extra / 4)
        << shipped.peak_bytes << " bytes with the shipped description, "
        << described.peak_bytes << " with one " << extra << " bytes longer";
  }
}

// The phonology's language and region codes name the pronunciation of every
// word ("en-US.0"), which each word carries: a phonology whose code passes
// the bound is refused at load, with a record that names its file and the
// sizes.
TEST_F(VoiceParamsShareTest, APhonologyCodePastTheBoundIsRefusedAtLoad) {
  const std::string shipped = data_["en_us_phonology.pb"];
  ASSERT_FALSE(shipped.empty());
  for (const int field : {1, 2}) {  // language, region
    for (const size_t bytes :
         {zovoru::tts::kMaxPhonologyCodeBytes + 1, size_t{1} << 20}) {
      SCOPED_TRACE(std::to_string(field) + " " + std::to_string(bytes));
      // A field written again replaces the first: the shipped phonology
      // with a longer code.
      std::string phonology = shipped;
      phonology += static_cast<char>(field << 3 | 2);
      for (size_t n = bytes;; n >>= 7) {
        phonology += static_cast<char>((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
        if (n < 0x80) break;
      }
      phonology += std::string(bytes, 'x');
      const std::string prefix =
          "code" + std::to_string(field) + "_" + std::to_string(bytes);
      AddVoice(prefix, 0, {{"en_us_phonology.pb", phonology}});
      zovoru::tts::TtsController controller;
      ::testing::internal::CaptureStderr();
      EXPECT_FALSE(
          controller.InitFromPipelineFile(prefix + "/en_us.pipeline", prefix));
      const std::string log = ::testing::internal::GetCapturedStderr();
      EXPECT_THAT(log, HasSubstr("path: \"en_us_phonology.pb\""));
      EXPECT_THAT(
          log, HasSubstr(std::string("Failed to initialize phonology: "
                                     "its ") +
                         (field == 1 ? "language" : "region") + " code takes " +
                         std::to_string(bytes) + " bytes, more than the 64"));
    }
  }
  // The shipped phonology loads and speaks.
  AddVoice("shipped", 0);
  zovoru::tts::TtsController controller;
  ASSERT_TRUE(
      controller.InitFromPipelineFile("shipped/en_us.pipeline", "shipped"));
  EXPECT_EQ(Speak(&controller, "Hi there.").utterances, 1);
}

}  // namespace
}  // namespace voicedata
