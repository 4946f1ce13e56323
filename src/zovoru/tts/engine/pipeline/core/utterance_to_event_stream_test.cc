/*
 * Checks how an utterance becomes a controller event by running the real stage between a scripted
 * upstream and a reading test. A test configures the stage through Start, queues wrapped
 * utterances on upstream_ and takes the results back with ReadEvent, so registration, Init and the
 * typed read are exercised together with ProcessProto. Start has to come first because it creates
 * both streams; calling it again replaces the pair, which is how the table-driven tests try
 * several configurations. Expected records are mostly compared by their serialized bytes, so a
 * field too many shows up as well as one missing.
 */
#include "zovoru/tts/engine/pipeline/core/utterance_to_event_stream.h"

#include <sys/time.h>

#include <memory>
#include <string>
#include <utility>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/core/utterance_to_event_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/scripted_stream_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using vrella::MessageObject;
using vrella::Object;
using vrella::testing::ScriptedStream;

// Wraps a copy, so the test can go on changing its own utterance or compare the event with it
// afterwards.
std::shared_ptr<const Object> Wrap(const Utterance& utterance) {
  return std::make_shared<const MessageObject<Utterance>>(
      std::make_unique<Utterance>(utterance));
}

Utterance Chunk(uint64 id, StreamingInfo::StreamingState state) {
  Utterance utterance;
  utterance.set_id(id);
  utterance.mutable_streaming_info()->set_state(state);
  return utterance;
}

// A stream created by its registered name, initialised with `params` and
// fed with `inputs`.
class UtteranceToEventStreamTest : public ::testing::Test {
 protected:
  // An ASSERT that fails in here returns from Start, not from the test that called it.
  void Start(const vrella::Params& params,
             vrella::ResourceManager* manager = nullptr) {
    ASSERT_TRUE(
        vrella::ObjectRegistry::Instantiate("UtteranceToEventStream", &stream_)
            .ok());
    stream_->set_name("events");
    // The manager has to be set before Init, which looks up "voice_params" once and keeps the
    // pointer it finds.
    stream_->set_resource_manager(manager);
    ASSERT_EQ(stream_->Init(params).code(), 0);
    // The upstream is connected while still empty; the fixture keeps a reference so that tests can
    // add objects to it later.
    upstream_ = std::make_shared<ScriptedStream>();
    stream_->Connect(upstream_);
  }

  // Reads one event; fails the test when there is none.
  TtsControllerEvent ReadEvent() {
    std::shared_ptr<const Object> object;
    Res res = stream_->Read(&object);
    EXPECT_EQ(res.code(), 0) << res;
    auto* typed =
        dynamic_cast<const MessageObject<TtsControllerEvent>*>(object.get());
    // A function that returns a value cannot use ASSERT, so the failure is recorded and an empty
    // event lets the caller go on without a null pointer.
    if (typed == nullptr) {
      ADD_FAILURE() << "not an event";
      return TtsControllerEvent();
    }
    // Returned by value: the object that owns the record may go away with this function's local
    // reference.
    return typed->proto();
  }

  std::shared_ptr<vrella::InputStream> stream_;
  std::shared_ptr<ScriptedStream> upstream_;
};

TEST_F(UtteranceToEventStreamTest, DefaultsGiveSignalEventsWithKelvo2Record) {
  Start(vrella::Params());
  Utterance utterance;
  utterance.set_id(12);
  utterance.set_filename("f");
  upstream_->AddObject(Wrap(utterance));

  // Taken before the read, so the event cannot be stamped earlier. Dropping the microseconds only
  // loosens the bound: at 5 s and 700000 us it is 5000.
  struct timeval now;
  gettimeofday(&now, nullptr);
  const TtsControllerEvent event = ReadEvent();
  EXPECT_EQ(event.event_type(), TTS_EVENT_SIGNAL);
  // A getter also gives a value for an unset field, so presence is checked separately.
  EXPECT_TRUE(event.has_event_type());
  EXPECT_GE(event.timestamp(), static_cast<int64>(now.tv_sec) * 1000);
  ASSERT_TRUE(event.has_utterance());
  EXPECT_EQ(event.utterance().id(), 12);
  EXPECT_EQ(event.utterance().filename(), "f");
  EXPECT_EQ(event.output().SerializeAsString(), utterance.SerializeAsString());
  EXPECT_FALSE(event.has_audio());
  EXPECT_FALSE(event.has_read_status());

  std::shared_ptr<const Object> object;
  EXPECT_EQ(stream_->Read(&object).code(), vrella::END_OF_STREAM);
}

TEST_F(UtteranceToEventStreamTest, SessionDecidesOnTheKelvo2Record) {
  // The session parameters are present in both rounds, first with the field unset and then with it
  // set to false. Neither gives a record, unlike parameters with no session extension at all, for
  // which Init turns the record on.
  for (bool set : {false, true}) {
    vrella::Params params;
    SessionParams* session = params.MutableExtension(SessionParams::id);
    if (set) session->set_also_output_kelvo2_utterance(false);
    Start(params);
    upstream_->AddObject(Wrap(Utterance()));
    EXPECT_FALSE(ReadEvent().has_utterance()) << set;
  }
  vrella::Params params;
  params.MutableExtension(SessionParams::id)
      ->set_also_output_kelvo2_utterance(true);
  Start(params);
  upstream_->AddObject(Wrap(Utterance()));
  EXPECT_TRUE(ReadEvent().has_utterance());
}

TEST_F(UtteranceToEventStreamTest, EventTypeFollowsTheStreamingState) {
  struct Case {
    TtsControllerEventType configured;
    Utterance utterance;
    TtsControllerEventType expected;
  };
  // Streaming information without a state: its mere presence is enough to set the configured type
  // aside.
  Utterance no_state;
  no_state.mutable_streaming_info()->set_chunk_number(2);
  // With AUDIO_FINISHED configured, a plain utterance keeps that type, an in-progress chunk gives
  // AUDIO_BUFFER_READY and no_state gives SIGNAL. A completed chunk gives AUDIO_FINISHED under
  // SIGNAL, but not under PRONUNCIATIONS_READY, which overrides the state.
  const Case cases[] = {
      {TTS_EVENT_AUDIO_FINISHED, Utterance(), TTS_EVENT_AUDIO_FINISHED},
      {TTS_EVENT_AUDIO_FINISHED, Chunk(1, StreamingInfo::STATE_IN_PROGRESS),
       TTS_EVENT_AUDIO_BUFFER_READY},
      {TTS_EVENT_AUDIO_FINISHED, no_state, TTS_EVENT_SIGNAL},
      {TTS_EVENT_PRONUNCIATIONS_READY, Chunk(1, StreamingInfo::STATE_COMPLETED),
       TTS_EVENT_PRONUNCIATIONS_READY},
      {TTS_EVENT_SIGNAL, Chunk(1, StreamingInfo::STATE_INITIAL),
       TTS_EVENT_PRONUNCIATIONS_READY},
      {TTS_EVENT_SIGNAL, Chunk(1, StreamingInfo::STATE_COMPLETED),
       TTS_EVENT_AUDIO_FINISHED},
  };
  for (const Case& c : cases) {
    vrella::Params params;
    params.MutableExtension(UtteranceToEventParams::id)
        ->set_event_type(c.configured);
    Start(params);
    upstream_->AddObject(Wrap(c.utterance));
    EXPECT_EQ(ReadEvent().event_type(), c.expected)
        << c.configured << " " << c.utterance.ShortDebugString();
  }
}

TEST_F(UtteranceToEventStreamTest, AudioMovesIntoTheEvent) {
  vrella::Params params;
  params.MutableExtension(SessionParams::id);  // no Kelvo2 record
  Start(params);
  Utterance utterance = Chunk(3, StreamingInfo::STATE_COMPLETED);
  // The length is given because the samples contain zero bytes: built from the pointer alone, the
  // string would end after the first byte.
  utterance.mutable_audio()->set_samples(std::string("\x01\x00\x02\x00", 4));
  utterance.mutable_audio()->set_sample_rate(22050);
  std::shared_ptr<const Object> input = Wrap(utterance);
  upstream_->AddObject(input);

  const TtsControllerEvent event = ReadEvent();
  ASSERT_TRUE(event.has_audio());
  EXPECT_EQ(event.audio().SerializeAsString(),
            utterance.audio().SerializeAsString());
  // The swap alone would leave an empty audio message present in the output; the clear that
  // follows it in ProcessProto makes this false.
  EXPECT_FALSE(event.output().has_audio());
  Utterance without_audio = utterance;
  without_audio.clear_audio();
  EXPECT_EQ(event.output().SerializeAsString(),
            without_audio.SerializeAsString());
  // The upstream's record keeps its audio.
  EXPECT_EQ(dynamic_cast<const MessageObject<Utterance>&>(*input)
                .proto()
                .audio()
                .sample_rate(),
            22050);
}

TEST_F(UtteranceToEventStreamTest, Kelvo2RecordCarriesUnitSelectionSpecs) {
  Start(vrella::Params());
  Utterance parametric_only;
  parametric_only.mutable_parametric_synthesis_data()
      ->mutable_input()
      ->add_target_spec()
      ->set_name("p");
  // Keeps the parametric spec "p" and adds two unit selection specs. Only the presence of unit
  // selection data makes ProcessProto ask for UNIT_SELECTION, so the first utterance yields no
  // specifications and this one yields u1 and u2, without "p".
  Utterance both = parametric_only;
  for (const char* name : {"u1", "u2"}) {
    both.mutable_unit_selection_data()
        ->mutable_input()
        ->add_target_spec()
        ->set_name(name);
  }
  upstream_->AddObject(Wrap(parametric_only));
  upstream_->AddObject(Wrap(both));
  EXPECT_EQ(ReadEvent().utterance().specifications_size(), 0);
  const TtsControllerEvent event = ReadEvent();
  ASSERT_EQ(event.utterance().specifications_size(), 2);
  EXPECT_EQ(event.utterance().specifications(1).name(), "u2");
}

TEST_F(UtteranceToEventStreamTest, FailedConversionFailsOnlyItsRead) {
  Start(vrella::Params());
  Utterance bad;
  // A field that the Kelvo2 phoneme does not have.
  bad.mutable_linguistic()->add_phonemes()->set_first_frame(4);
  upstream_->AddObject(Wrap(bad));
  upstream_->AddObject(Wrap(Utterance()));

  std::shared_ptr<const Object> object;
  ::testing::internal::CaptureStderr();
  Res res = stream_->Read(&object);
  ::testing::internal::GetCapturedStderr();
  // ProcessProto returned null, which the typed read turns into this status, prefixed with the
  // name given in Start.
  EXPECT_EQ(res.code(), TTS_RUNTIME_ERROR);
  EXPECT_EQ(res.message(), "events: Failed to process proto!");
  // The failed utterance has been consumed, so the next read converts the one behind it.
  EXPECT_TRUE(ReadEvent().has_utterance());
}

// An utterance carries only its own of the voice's parameters (its speaker);
// the event that reports it gives them whole from the pipeline's resource
// "voice_params", the utterance's own over the voice's, and adds none to an
// utterance that carries none. Without the resource an utterance is
// reported as it is.
TEST_F(UtteranceToEventStreamTest, ReportsTheVoiceParametersWhole) {
  const char kVoice[] =
      "description: 'a voice' language: 'en' region: 'us' speaker: 'anna' "
      "sample_rate: 22050";
  // An utterance carrying 'bob' is reported with that speaker in place of 'anna' and the voice's
  // other four fields; without the resource it keeps the speaker alone.
  const struct {
    bool resource;
    const char* carried;  // null: no voice_params
    const char* reported;
  } cases[] = {
      {true, nullptr, nullptr},
      {true, "", kVoice},
      {true, "speaker: 'bob'",
       "description: 'a voice' language: 'en' region: 'us' speaker: 'bob' "
       "sample_rate: 22050"},
      {false, "speaker: 'bob'", "speaker: 'bob'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.resource ? "resource, " : "none, ") +
                 (c.carried == nullptr ? "absent" : c.carried));
    vrella::ResourceManager manager;
    if (c.resource) {
      auto voice = std::make_unique<VoiceParams>();
      ASSERT_TRUE(
          google::protobuf::TextFormat::ParseFromString(kVoice, voice.get()));
      // The pointer is released only after the manager has accepted it; if the assertion fails,
      // the unique_ptr still frees the message.
      ASSERT_EQ(manager.AddResource("voice_params", voice.get()).code(), 0);
      voice.release();
    }
    // Even the case without the resource passes a manager, so Init goes through a lookup that
    // finds no voice, not through its null manager check.
    Start(vrella::Params(), &manager);
    Utterance utterance;
    utterance.set_id(5);
    // Calling mutable_voice_params makes the field present whatever is parsed into it, and
    // presence is what ProcessProto tests.
    if (c.carried != nullptr) {
      ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
          c.carried, utterance.mutable_voice_params()));
    }
    upstream_->AddObject(Wrap(utterance));
    const TtsControllerEvent event = ReadEvent();
    EXPECT_EQ(event.output().id(), 5u);
    EXPECT_EQ(event.output().has_voice_params(), c.reported != nullptr);
    if (c.reported != nullptr) {
      VoiceParams reported;
      ASSERT_TRUE(
          google::protobuf::TextFormat::ParseFromString(c.reported, &reported));
      EXPECT_EQ(event.output().voice_params().SerializeAsString(),
                reported.SerializeAsString());
    }
    // The stream holds unowned pointers to the manager and its voice, and the manager ends with
    // this round, so the stream is dropped first.
    stream_.reset();
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
