/*
 * Tests the helpers for controller events, for the voice description and for audio buffers. Each
 * test builds its messages by hand, calls one helper or a pair of opposite ones, and compares the
 * outcome with literal values. Output arguments often start with a stale or impossible value, so
 * that a helper which forgets to write or clear them is noticed. The voice tests share AddResource
 * to build pipeline definitions; the audio tests also pin the byte layout of the samples.
 */
#include "zovoru/tts/engine/controller/utils/utils.h"

#include <sys/time.h>

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/common/error_code.h"
#include "zovoru/tts/engine/controller/utils/audio_buffer_utils.h"
#include "zovoru/tts/engine/controller/utils/voice_params_utils.h"
#include "zovoru/vrella3/api/resource_manager.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

TEST(TtsErrorCodesTest, RegisteredInTheZovoruSpace) {
  EXPECT_EQ(ErrorCodeToString(TTS_RUNTIME_ERROR), "zovoru::TTS_RUNTIME_ERROR");
  EXPECT_EQ(ErrorCodeToString(TTS_INITIALIZATION_ERROR),
            "zovoru::TTS_INITIALIZATION_ERROR");
}

// Two direct readings of the clock bracket the call, so the expected range holds however long the
// calls take, provided that the clock is not set back meanwhile.
TEST(GetCurrentTimeMsTest, MillisecondsOfTheWallClock) {
  struct timeval before, after;
  ASSERT_EQ(gettimeofday(&before, nullptr), 0);
  int64 ms = -1;
  ASSERT_TRUE(GetCurrentTimeMs(&ms));
  ASSERT_EQ(gettimeofday(&after, nullptr), 0);
  // Truncating division: never rounded up past the clock's own reading.
  EXPECT_GE(ms,
            static_cast<int64>(before.tv_sec) * 1000 + before.tv_usec / 1000);
  EXPECT_LE(ms, static_cast<int64>(after.tv_sec) * 1000 + after.tv_usec / 1000);

  // The event is stamped after `ms` was read, so its timestamp may equal `ms` but not lie before
  // it.
  TtsControllerEvent event;
  ASSERT_TRUE(SetEventTimestamp(&event));
  EXPECT_GE(event.timestamp(), ms);
}

TEST(GetUtteranceIdTest, OutputFirstThenKelvo2Utterance) {
  // Presence of a message and presence of its id are separate flags, since a message without an id
  // has to fail. The ids differ, 7 for the output and 9 for the utterance, so the result shows
  // which one was read.
  struct Case {
    const char* name;
    bool output, output_id, utterance, utterance_id;
    bool ok;
    int64 id;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"output only", true, true, false, false, true, 7, ""},
      {"utterance only", false, false, true, true, true, 9, ""},
      {"output wins", true, true, true, true, true, 7, ""},
      // An output without an id fails even when the legacy one has an id.
      {"output without id", true, false, true, true, false, 0,
       "Error: !(event.output().has_id())"},
      {"utterance without id", false, false, true, false, false, 0,
       "Error: !(event.utterance().has_id())"},
      {"neither", false, false, false, false, false, 0,
       "Failed to find valid utterance ID!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TtsControllerEvent event;
    event.set_event_type(TTS_EVENT_AUDIO_FINISHED);
    if (c.output) {
      // Calling the mutable accessor is enough to make the submessage present, even when no id
      // follows.
      event.mutable_output();
      if (c.output_id) event.mutable_output()->set_id(7);
    }
    if (c.utterance) {
      event.mutable_utterance();
      if (c.utterance_id) event.mutable_utterance()->set_id(9);
    }
    // No case expects 55, so a failing call passes only if it really writes 0.
    int64 id = 55;
    // The log is captured around this one call: success has to stay silent, and failure has to
    // name its own reason.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetUtteranceId(event, &id), c.ok);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(id, c.id);
    if (c.ok) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_THAT(log, HasSubstr(c.message));
    }
  }
}

// Appends a resource to `def`, which owns the returned message. An empty `speaker` leaves the
// VoiceParams extension out altogether, which is how the tests make an entry that has the right
// name but no voice.
vrella::ResourceDef* AddResource(const std::string& name,
                                 const std::string& speaker,
                                 vrella::PipelineDef* def) {
  vrella::ResourceDef* resource = def->add_resource();
  resource->set_name(name);
  resource->set_classname("VoiceParams");
  if (!speaker.empty()) {
    resource->mutable_params()
        ->MutableExtension(VoiceParams::id)
        ->set_speaker(speaker);
  }
  return resource;
}

TEST(VoiceParamsUtilsTest, FromDefinitionSkipsEntriesWithoutTheExtension) {
  vrella::PipelineDef def;
  // Two decoys stand before the entry that should be found: one has the extension under another
  // name, the other has the name but no extension.
  AddResource("lexicon", "wrong", &def);
  AddResource("voice_params", "", &def);
  AddResource("voice_params", "second", &def);
  VoiceParams voice;
  voice.set_language("stale");
  ASSERT_TRUE(VoiceParamsUtils::GetVoiceParamsFromDefinition(def, &voice));
  EXPECT_EQ(voice.speaker(), "second");
  EXPECT_FALSE(voice.has_language());

  // The first "voice_params" decides where the file name goes.
  const std::string before = def.SerializeAsString();
  // Unlike the reader above, the setter does not go on to the second entry: the first one of that
  // name has no extension, so the call fails and the serialized definition stays the same.
  EXPECT_FALSE(VoiceParamsUtils::SetEngineOverridesFile("o.txt", &def));
  EXPECT_EQ(def.SerializeAsString(), before);

  vrella::PipelineDef none;
  AddResource("other", "x", &none);
  EXPECT_FALSE(VoiceParamsUtils::GetVoiceParamsFromDefinition(none, &voice));
  // A size of 0 shows that the values copied by the earlier successful call are gone after the
  // failed one.
  EXPECT_EQ(voice.ByteSizeLong(), 0u);
  EXPECT_FALSE(VoiceParamsUtils::SetEngineOverridesFile("o.txt", &none));
}

TEST(VoiceParamsUtilsTest, SetEngineOverridesFileOnTheFirstEntry) {
  vrella::PipelineDef def;
  AddResource("voice_params", "first", &def);
  AddResource("voice_params", "second", &def);
  ASSERT_TRUE(VoiceParamsUtils::SetEngineOverridesFile("o.txt", &def));
  EXPECT_EQ(def.resource(0)
                .params()
                .GetExtension(VoiceParams::id)
                .engine_overrides_file(),
            "o.txt");
  // Only the first entry may receive the name, although the second would qualify too.
  EXPECT_FALSE(def.resource(1)
                   .params()
                   .GetExtension(VoiceParams::id)
                   .has_engine_overrides_file());
}

TEST(VoiceParamsUtilsTest, FromResourceManagerAndItsParent) {
  vrella::ResourceManager shared;
  VoiceParams voice;
  voice.set_speaker("stale");
  EXPECT_FALSE(VoiceParamsUtils::GetVoiceParams(shared, &voice));
  EXPECT_FALSE(voice.has_speaker());

  auto* stored = new VoiceParams;
  stored->set_speaker("anna");
  stored->set_sample_rate(22050);
  ASSERT_EQ(shared.AddResource("voice_params", stored).code(), 0);
  vrella::ResourceManager session;
  // The session's manager holds no resources itself, so the voice can only come from its parent.
  session.SetParent(&shared);
  ASSERT_TRUE(VoiceParamsUtils::GetVoiceParams(session, &voice));
  EXPECT_EQ(voice.speaker(), "anna");
  EXPECT_EQ(voice.sample_rate(), 22050);

  // A resource of that name but another type does not count.
  vrella::ResourceManager wrong;
  ASSERT_EQ(wrong.AddResource("voice_params", new std::string("x")).code(), 0);
  EXPECT_FALSE(VoiceParamsUtils::GetVoiceParams(wrong, &voice));
  EXPECT_EQ(voice.ByteSizeLong(), 0u);
}

TEST(AudioBufferUtilsTest, SamplesAndRateBothWays) {
  // The values cover both signs and both ends of the 16-bit range. Low byte first, -2 (0xFFFE)
  // becomes fe ff and -32768 (0x8000) becomes 00 80. The expected string is given its length of 8
  // because it contains zero bytes, at which a plain literal would end.
  const std::vector<int16> samples = {1, -2, 32767, -32768};
  AudioBuffer buffer;
  FillAudioBuffer(samples.data(), 4, 22050, &buffer);
  EXPECT_EQ(buffer.samples(),
            std::string("\x01\x00\xfe\xff\xff\x7f\x00\x80", 8));
  EXPECT_EQ(buffer.sample_rate(), 22050);

  kelvo::Wave wave;
  AudioBufferToWave(buffer, &wave);
  EXPECT_EQ(wave.samples(), samples);
  EXPECT_EQ(wave.sample_rate(), 22050);

  AudioBuffer back;
  WaveToAudioBuffer(wave, &back);
  EXPECT_EQ(back.SerializeAsString(), buffer.SerializeAsString());

  // With a count of 0 the old samples have to be replaced by an empty field that is still present,
  // and the rate is set all the same.
  FillAudioBuffer(samples.data(), 0, 8000, &buffer);
  EXPECT_TRUE(buffer.has_samples());
  EXPECT_EQ(buffer.samples(), "");
  EXPECT_EQ(buffer.sample_rate(), 8000);
}

// Five bytes hold two whole samples, 1 and 2, and a lone 03 that is dropped. The buffer's rate is
// never set here, and the wave then reports 16000.
TEST(AudioBufferUtilsTest, OddByteCountDropsTheLastByte) {
  AudioBuffer buffer;
  buffer.set_samples(std::string("\x01\x00\x02\x00\x03", 5));
  kelvo::Wave wave;
  AudioBufferToWave(buffer, &wave);
  EXPECT_EQ(wave.samples(), (std::vector<int16>{1, 2}));
  EXPECT_EQ(wave.sample_rate(), 16000);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
