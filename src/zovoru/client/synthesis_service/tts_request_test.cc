/*
 * Drives a speech request, its copying, the voice lookup and the volume-to-gain conversion against
 * fakes, so no real synthesizer is needed. One fake engine serves a fixed voice table and stores
 * the arguments of its last synthesis; one fake request turns each setter call into a line of
 * text, so that a copy can be checked for both content and order. The fakes answer with distinct
 * numbers, which lets a test tell whose answer became the result. Each test builds its own
 * requests and engines, so no state passes from one test to another.
 */
#include "zovoru/client/synthesis_service/tts_request.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/synthesizer/wendal2/proto/engine_specific.pb.h"

namespace zovoru_client_synthesis_service {
namespace {

using ::testing::ElementsAre;

// An engine with a fixed list of voices; only the description calls work.
class VoicesEngine : public TtsEngine {
 public:
  explicit VoicesEngine(std::vector<VoiceInfo> voices)
      : voices_(std::move(voices)) {}
  int Init() override { return 0; }
  int Shutdown() override { return 0; }
  int Stop() override { return 0; }
  int NumVoices() override { return static_cast<int>(voices_.size()); }
  const VoiceInfo* GetVoiceInfo(int i) override {
    // The pointer leads into this engine's own table, so it is valid only as long as the engine
    // lives. An index outside the table, negative ones included, gives null, which lets callers
    // probe any index.
    return i >= 0 && i < NumVoices() ? &voices_[i] : nullptr;
  }
  int ReservedOperation() override { return -4; }
  // Unlike GetVoiceInfo, this does no range check: the index must be that of an existing voice.
  int GetSampleRate(int i) override { return voices_[i].sample_rate; }
  int Synthesize(const TtsRequest& request,
                 TtsGenericDataReceiver<short>* receiver, short* buffer,
                 int buffer_length, int* sample_count,
                 zovoru::SynthesisEngineSpecificResponse* response,
                 void* spare) override {
    // The text is copied, so it can be checked whatever becomes of the request; the pointers below
    // are kept only to be compared.
    synthesized_text = request.text();
    last_receiver = receiver;
    last_buffer = buffer;
    last_length = buffer_length;
    last_response = response;
    last_spare = spare;
    // The 7 here and the 3 returned below are arbitrary marks: a test that sees them knows they
    // came through from this engine unchanged.
    if (sample_count != nullptr) *sample_count = 7;
    return 3;
  }
  int SetVoice(int) override { return 0; }

  std::string synthesized_text;
  TtsGenericDataReceiver<short>* last_receiver = nullptr;
  short* last_buffer = nullptr;
  int last_length = 0;
  zovoru::SynthesisEngineSpecificResponse* last_response = nullptr;
  // Starts as a non-null mark that is never dereferenced, so a null found here later must have
  // been passed by a call to Synthesize.
  void* last_spare = reinterpret_cast<void*>(1);

 private:
  std::vector<VoiceInfo> voices_;
};

// Fills in vendor, quality, region and gender alike for all voices, so lookups in these tests can
// tell two voices apart only by name, language or sample rate.
VoiceInfo Voice(const std::string& name, const std::string& language,
                int32 sample_rate, bool supports_set_sample_rate) {
  VoiceInfo voice;
  voice.name = name;
  voice.language = language;
  voice.vendor = "Drennick Corv";
  voice.sample_rate = sample_rate;
  voice.quality = kVoiceQualityHigh;
  voice.region = "US";
  voice.gender = kVoiceGenderFemale;
  voice.supports_set_sample_rate = supports_set_sample_rate;
  return voice;
}

// Records every setter call of a destination request.
class RecordingRequest : public TtsRequestInterface {
 public:
  int32 SetVoice(TtsEngine*, int32 index) override {
    calls.push_back("SetVoice " + std::to_string(index));
    return 0;
  }
  int32 SetText(const char* text) override {
    calls.push_back(std::string("SetText ") + text);
    return 5;  // Ignored by the copy.
  }
  int32 SetEngineSpecificRequest(
      const zovoru::SynthesisEngineSpecificRequest*) override {
    calls.push_back("SetEngineSpecificRequest");
    return 0;
  }
  int32 SetRate(float rate) override {
    // std::to_string writes six decimals, so 0.5 is recorded as "0.500000"; expected strings must
    // use that form.
    calls.push_back("SetRate " + std::to_string(rate));
    return std::isnan(rate) ? kTtsRequestValueOutOfRange : 0;
  }
  int32 SetSampleRate(int32 rate) override {
    calls.push_back("SetSampleRate " + std::to_string(rate));
    return 0;
  }
  int32 SetPitch(float pitch) override {
    calls.push_back("SetPitch " + std::to_string(pitch));
    return 0;
  }
  int32 SetVolume(float volume) override {
    calls.push_back("SetVolume " + std::to_string(volume));
    return 0;
  }
  int32 AddParam(const char* key, const char* value) override {
    calls.push_back(std::string("AddParam ") + key + "=" + value);
    // Settable by a test, since a refusal here is one that ends the copy.
    return add_param_result;
  }
  int32 SetTimepointListener(TtsTimepointListener*) override {
    calls.push_back("SetTimepointListener");
    return 9;  // Ignored by the copy.
  }
  int32 SetSwitch() override {
    calls.push_back("SetSwitch");
    // A non-zero answer that the copy hands back as its own result.
    return 4;
  }

  std::vector<std::string> calls;
  int32 add_param_result = 0;
};

class NullListener : public TtsTimepointListener {
 public:
  void OnTimepoint(float, int32) override {}
};

TEST(TtsRequestTest, NewRequestHasNothingSet) {
  TtsRequest request;
  EXPECT_EQ(request.engine(), nullptr);
  EXPECT_EQ(request.voice_index(), 0);
  EXPECT_EQ(request.text(), "");
  EXPECT_EQ(request.engine_specific_request(), nullptr);
  EXPECT_EQ(request.rate(), -1.0f);
  EXPECT_EQ(request.pitch(), -1.0f);
  EXPECT_EQ(request.volume(), -1.0f);
  EXPECT_EQ(request.sample_rate(), -1);
  EXPECT_TRUE(request.params().empty());
  EXPECT_EQ(request.timepoint_listener(), nullptr);
  EXPECT_FALSE(request.switch_set());
}

TEST(TtsRequestTest, FractionSettersAcceptOnlyZeroToOne) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float value;
    int32 result;
  } cases[] = {{0.0f, 0},     {1.0f, 0},   {0.25f, 0},
               {1.0001f, -3}, {-0.5f, -3}, {kNan, -3}};
  for (const Case& c : cases) {
    // A fresh request for each case, so that a value accepted earlier cannot pass for one kept
    // after a refusal.
    TtsRequest request;
    EXPECT_EQ(request.SetRate(c.value), c.result) << c.value;
    EXPECT_EQ(request.SetPitch(c.value), c.result) << c.value;
    EXPECT_EQ(request.SetVolume(c.value), c.result) << c.value;
    // A refused value leaves the field at its unset mark: 1.0001 gives -3 and the rate still reads
    // -1. NaN is therefore never compared with itself, which would always fail.
    const float kept = c.result == 0 ? c.value : -1.0f;
    EXPECT_EQ(request.rate(), kept);
    EXPECT_EQ(request.pitch(), kept);
    EXPECT_EQ(request.volume(), kept);
  }
}

TEST(TtsRequestTest, SetVoiceChecksTheIndexButKeepsTheEngine) {
  VoicesEngine engine({Voice("a", "en", 22050, false)});
  TtsRequest request;
  // With one voice, index 1 is just past the end: the call fails, yet the engine is stored and the
  // index stays 0.
  EXPECT_EQ(request.SetVoice(&engine, 1), -1);
  EXPECT_EQ(request.engine(), &engine);
  EXPECT_EQ(request.SetVoice(&engine, -1), -1);
  EXPECT_EQ(request.voice_index(), 0);
  EXPECT_EQ(request.SetVoice(&engine, 0), 0);
  EXPECT_EQ(request.SetVoice(nullptr, 0), -1);
}

TEST(TtsRequestTest, SampleRateNeedsAVoiceThatSupportsIt) {
  TtsRequest request;
  EXPECT_EQ(request.SetSampleRate(22050), -2);  // No engine.

  VoicesEngine fixed({Voice("a", "en", 22050, false)});
  request.SetVoice(&fixed, 0);
  EXPECT_EQ(request.SetSampleRate(22050), -2);

  VoicesEngine free_rate({Voice("a", "en", 22050, true)});
  request.SetVoice(&free_rate, 0);
  // The two refusals differ: -2 means that the voice cannot change its rate, -3 that the rate is
  // out of range. The range includes 96000 but not 96001, and a refused rate leaves the earlier
  // 22050 in place.
  EXPECT_EQ(request.SetSampleRate(22050), 0);
  EXPECT_EQ(request.SetSampleRate(0), -3);
  EXPECT_EQ(request.SetSampleRate(96001), -3);
  EXPECT_EQ(request.sample_rate(), 22050);
  EXPECT_EQ(request.SetSampleRate(96000), 0);
  EXPECT_EQ(request.sample_rate(), 96000);
}

TEST(TtsRequestTest, TextStopsAtNulAndResetKeepsSomeFields) {
  TtsRequest request;
  NullListener listener;
  request.SetText("one\0two");
  request.SetRate(0.5f);
  request.SetSampleRate(8000);  // Refused: no engine.
  request.AddParam("k", "v");
  // A repeated key is appended and replaces nothing, hence two parameters below.
  request.AddParam("k", "w");
  request.SetTimepointListener(&listener);
  request.SetSwitch();
  EXPECT_EQ(request.text(), "one");
  EXPECT_EQ(request.params().size(), 2u);
  // Clears the rate and the parameters, but the text, the listener and the switch outlive it, so a
  // reused request still carries them.
  request.Reset();
  EXPECT_EQ(request.rate(), -1.0f);
  EXPECT_TRUE(request.params().empty());
  EXPECT_EQ(request.text(), "one");
  EXPECT_EQ(request.timepoint_listener(), &listener);
  EXPECT_TRUE(request.switch_set());
}

TEST(TtsRequestTest, CopyCallsTheSettersOfSetValuesInOrder) {
  VoicesEngine engine({Voice("a", "en", 22050, true)});
  NullListener listener;
  TtsRequest source;
  source.SetText("hello");
  source.SetVoice(&engine, 0);
  source.SetRate(0.5f);
  source.SetVolume(1.0f);
  source.SetSampleRate(16000);
  source.AddParam("a", "1");
  source.AddParam("b", "2");
  source.SetTimepointListener(&listener);

  RecordingRequest destination;
  // The result is 0 although the destination answers 5 to the text and 9 to the listener. Pitch,
  // engine-specific request and switch were never set, so no call for them appears. The voice
  // precedes the sample rate because a request refuses a rate while it has no voice that supports
  // one.
  EXPECT_EQ(CopyTtsRequest(source, &destination), 0);
  EXPECT_THAT(
      destination.calls,
      ElementsAre("SetVoice 0", "SetText hello", "SetRate 0.500000",
                  "SetVolume 1.000000", "SetSampleRate 16000", "AddParam a=1",
                  "AddParam b=2", "SetTimepointListener"));
}

TEST(TtsRequestTest, CopyStopsAtTheFirstRefusalThatCounts) {
  TtsRequest source;
  source.SetText("x");
  source.AddParam("a", "1");
  source.AddParam("b", "2");
  source.SetSwitch();
  RecordingRequest destination;
  destination.add_param_result = -2;
  EXPECT_EQ(CopyTtsRequest(source, &destination), -2);
  // The refusal of the first parameter ends the copy: neither "b" nor the switch reaches the
  // destination, and what was set before stays set.
  EXPECT_THAT(destination.calls, ElementsAre("SetText x", "AddParam a=1"));

  // The switch's answer is the result; the sample rate of a voice without
  // free rates, and an engine-less request's voice, are not copied.
  TtsRequest plain;
  plain.SetSwitch();
  RecordingRequest second;
  EXPECT_EQ(CopyTtsRequest(plain, &second), 4);
  // The text is copied even when empty, which leaves the trailing blank in "SetText ".
  EXPECT_THAT(second.calls, ElementsAre("SetText ", "SetSwitch"));
}

TEST(TtsRequestTest, FindVoiceIndexMatchesGivenFieldsOnly) {
  VoicesEngine engine(
      {Voice("a", "en", 22050, false), Voice("b", "de", 16000, false)});
  VoiceInfo wanted;
  // Fields left at their defaults match any voice, so an empty description finds the first one.
  EXPECT_EQ(FindVoiceIndex(&engine, wanted), 0);
  wanted.language = "de";
  EXPECT_EQ(FindVoiceIndex(&engine, wanted), 1);
  wanted.sample_rate = 22050;
  // All given fields must match the same voice: "de" is only at 16000 and 22050 only in "en", so
  // none fits.
  EXPECT_EQ(FindVoiceIndex(&engine, wanted), -1);
  wanted = VoiceInfo();
  // The length 6 is needed to get the NUL and "junk" into the string; without it the constructor
  // would stop after "b".
  wanted.name = std::string("b\0junk", 6);  // Compared up to the NUL.
  EXPECT_EQ(FindVoiceIndex(&engine, wanted), 1);
  wanted.gender = kVoiceGenderMale;
  EXPECT_EQ(FindVoiceIndex(&engine, wanted), -1);

  VoicesEngine none({});
  EXPECT_EQ(FindVoiceIndex(&none, VoiceInfo()), -1);

  TtsRequest request;
  EXPECT_EQ(SetVoiceByLanguage(&request, &engine, "de"), 0);
  EXPECT_EQ(request.voice_index(), 1);
  // A failed lookup must leave the chosen voice alone: the index is still 1 after both attempts at
  // French.
  EXPECT_EQ(SetVoiceByLanguage(&request, &engine, "fr"), -1);
  VoiceInfo french;
  french.language = "fr";
  EXPECT_EQ(SetVoiceByInfo(&request, &engine, french), -1);
  EXPECT_EQ(request.voice_index(), 1);
}

TEST(TtsRequestTest, SynthesizeRequestPassesNoResponse) {
  VoicesEngine engine({Voice("a", "en", 22050, false)});
  TtsRequest request;
  request.SetText("hi");
  short buffer[4];
  int count = 0;
  // The engine's 3 and its count of 7 come back untouched, while response and spare are filled in
  // as null by the helper.
  EXPECT_EQ(SynthesizeRequest(&engine, request, nullptr, buffer, 4, &count), 3);
  EXPECT_EQ(engine.synthesized_text, "hi");
  EXPECT_EQ(engine.last_buffer, buffer);
  EXPECT_EQ(engine.last_length, 4);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(engine.last_response, nullptr);
  EXPECT_EQ(engine.last_spare, nullptr);
}

TEST(TtsRequestTest, VolumeToGainSpansFiftyDecibels) {
  EXPECT_EQ(VolumeToGain(0.0f, 5), 0.0);
  EXPECT_EQ(VolumeToGain(-1.0f, 5), 0.0);
  EXPECT_EQ(VolumeToGain(1.0f, 5), 1.0);
  // Volume 0.8 lies a fifth of the 50 dB below full, so -10 dB, and 10^(-10/20) is about 0.316.
  // Volume 0.5 gives -25 dB, or 10^-1.25. Zero and below are cut to exact silence, where the
  // formula alone would give about 0.003 at zero.
  EXPECT_NEAR(VolumeToGain(0.8f, 5), 0.316, 0.001);
  EXPECT_NEAR(VolumeToGain(0.5f, 5), std::pow(10.0, -1.25), 1e-9);
}

}  // namespace
}  // namespace zovoru_client_synthesis_service
