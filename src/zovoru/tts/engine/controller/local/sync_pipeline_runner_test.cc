/*
 * Drives the runner through short scripted sentences and checks what its reads, merges and error
 * records give back. Script turns commands such as "E 42 2" into a sentence, and the test pipeline
 * answers them with events, failures or a blocked read. A session test follows one order: load the
 * definition and its shared resources, Init a runner with both, start a session with
 * InitBufferedMode, then read. RunSync needs only the Init, as it makes its own pipeline. Many
 * failures share one return value, so stderr is captured around the call to tell the causes apart.
 */
#include "zovoru/tts/engine/controller/local/sync_pipeline_runner.h"

#include <sys/time.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/local/pipeline_runner_testutil.h"
#include "zovoru/tts/engine/controller/local/single_message_input_stream.h"
#include "zovoru/vrella3/api/resource_builder.h"
#include "zovoru/vrella3/core/registry.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::DefinitionOptions;
using testing_util::Samples;
using testing_util::Script;
using testing_util::TestDefinition;

// Binary mode keeps the bytes of a serialized definition unchanged on platforms that would
// translate newlines. A path that can't be opened gives false.
bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  return static_cast<bool>(out);
}

// Wall-clock milliseconds since the epoch, rounded down: 2 s and 345678 us give 2345. The cast
// comes before the multiplication so that the product is 64 bits wide even where tv_sec is not.
int64 NowMs() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int64>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

// Holds the definition and the shared resources that the runners of a test use. Runners get the
// plain pointer shared_.get(); as locals of the test body they are destroyed before the fixture
// is.
class SyncPipelineRunnerTest : public ::testing::Test {
 protected:
  // Assigns a fresh definition, so edits a test made to def_ are gone after another Load. The
  // return type has to stay void because ASSERT_TRUE leaves the function with a plain return.
  void Load(const DefinitionOptions& options = DefinitionOptions()) {
    def_ = TestDefinition(options);
    ASSERT_TRUE(LocalPipelineRunner::LoadResources(def_, {"/data"}, &shared_));
  }

  vrella::PipelineDef def_;
  std::unique_ptr<vrella::ResourceManager> shared_;
};

TEST(SingleMessageInputStreamTest, OneMessageThenEndOfStream) {
  Utterance utterance;
  utterance.set_id(3);
  SingleMessageInputStream<Utterance> stream(utterance);
  EXPECT_EQ(stream.Connect(nullptr).code(), 0);
  std::shared_ptr<const vrella::Object> object;
  ASSERT_EQ(stream.Read(&object).code(), 0);
  // The stream hands out untyped objects. The cast gives null for an object of another type, and
  // the ASSERT below stops the test before it is dereferenced.
  const auto* typed =
      dynamic_cast<const vrella::MessageObject<Utterance>*>(object.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->proto().id(), 3u);
  // Two rounds show that the end is lasting: the single message isn't delivered again, and the
  // output pointer stays null.
  for (int i = 0; i < 2; ++i) {
    std::shared_ptr<const vrella::Object> none;
    EXPECT_EQ(stream.Read(&none).code(), vrella::END_OF_STREAM);
    EXPECT_EQ(none, nullptr);
  }
}

// Covers the reasons for which Init refuses: no manager, a second Init, an unknown class and
// wiring that no session could read. After a refused definition the runner must not count as
// initialized.
TEST_F(SyncPipelineRunnerTest, InitRefusals) {
  Load();
  SyncPipelineRunner runner;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner.Init(def_, nullptr));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Resource manager is null.  Create a ResourceManager "
                        "using LoadResources()"));
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  testing::internal::CaptureStderr();
  // A second Init is refused even with the same arguments. The call after it shows that a null
  // manager is still reported on a runner that is already initialized, which is why one captured
  // log holds both messages.
  EXPECT_FALSE(runner.Init(def_, shared_.get()));
  EXPECT_FALSE(runner.Init(def_, nullptr));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Pipeline already initialized"));
  EXPECT_THAT(log, HasSubstr("Resource manager is null."));

  // A definition naming an unknown class fails its validation build.
  vrella::PipelineDef bad = def_;
  // The edit is made on a copy, because the cases further down start from an intact def_.
  bad.mutable_stream(1)->set_classname("NoSuchStream");
  SyncPipelineRunner other;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(other.Init(bad, shared_.get()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Vrella internal error: "));
  EXPECT_FALSE(other.initialized());

  // Stages that could never be read: refused at Init, not in every session.
  vrella::PipelineDef unfed = def_;
  unfed.mutable_connect()->RemoveLast();  // nothing into "controller_events"
  vrella::PipelineDef twice = def_;
  twice.add_connect()->set_from("input");
  // The index is that of the connection just added. The definition already feeds
  // "controller_events", so this second edge from "input" gives the stream two sources.
  twice.mutable_connect(twice.connect_size() - 1)->set_to("controller_events");
  const struct {
    const vrella::PipelineDef* def;
    const char* cause;
  } cases[] = {
      {&unfed, "Stream 'controller_events' has no input connected"},
      {&twice,
       "Stream 'controller_events' takes one input and is already connected"},
  };
  for (const auto& c : cases) {
    // A new runner for each case keeps the result independent of the case before it.
    SyncPipelineRunner refused;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(refused.Init(*c.def, shared_.get()));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.cause));
    EXPECT_FALSE(refused.initialized());
  }
}

// Adds nothing and reports a positive status: the session resources after
// it are not built, but the pipeline is.
class TestPartialSessionResourceBuilder
    : public vrella::SessionResourceBuilder {
 public:
  Res Build(const std::string& /*name*/, const vrella::Params& /*params*/,
            vrella::ResourceManager* /*mgr*/) override {
    return Res(1, "made do without it");
  }
};
REGISTER_CLASS(TestPartialSessionResourceBuilder);

// A positive status is a warning, not a failure: it is logged, yet the session still starts and
// its event for utterance 4 can be read.
TEST_F(SyncPipelineRunnerTest,
       PositiveSessionResourceStatusStillBuildsTheStages) {
  Load();
  vrella::ResourceDef* partial = def_.add_session_resource();
  partial->set_name("partial");
  // The definition gives the class name without the SessionResourceBuilder suffix that the
  // registered class has.
  partial->set_classname("TestPartial");
  SyncPipelineRunner runner;
  // The capture spans Init, the session build and the reads, so the record is found whichever of
  // them wrote it.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  ASSERT_TRUE(runner.InitBufferedMode(Script({"E 4 2"}), SessionParams()));
  TtsControllerEvent event;
  EXPECT_EQ(runner.Read(&event), 1);
  EXPECT_EQ(event.output().id(), 4u);
  EXPECT_EQ(runner.Read(&event), 0);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to load session resource: "));
}

TEST_F(SyncPipelineRunnerTest, SessionReadsEveryEventThenTheEnd) {
  Load();
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  TtsControllerEvent event;
  testing::internal::CaptureStderr();
  // Init alone makes no session pipeline, so a Read before InitBufferedMode fails instead of
  // reporting an end.
  EXPECT_EQ(runner.Read(&event), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Pipeline broken!"));
  EXPECT_EQ(event.read_status(), READ_STATUS_ERROR);

  SessionParams params;
  params.set_session_id(42);
  ASSERT_TRUE(
      runner.InitBufferedMode(Script({"E 42 2", "E 42 4", "E 43 0"}), params));
  std::vector<int64> ids;
  for (int i = 0; i < 3; ++i) {
    TtsControllerEvent read;
    ASSERT_EQ(runner.Read(&read), 1);
    EXPECT_EQ(read.read_status(), READ_STATUS_SUCCESS);
    EXPECT_GT(read.timestamp(), 0);
    ids.push_back(read.output().id());
  }
  // Read doesn't merge: the two events of utterance 42 arrive one by one, where RunSync would
  // return a single event for them.
  EXPECT_THAT(ids, ElementsAre(42, 42, 43));
  for (int i = 0; i < 2; ++i) {  // the end is reported again
    TtsControllerEvent end;
    EXPECT_EQ(runner.Read(&end), 0);
    EXPECT_EQ(end.event_type(), TTS_EVENT_SIGNAL);
    EXPECT_EQ(end.read_status(), READ_STATUS_END_OF_STREAM);
  }
}

// The shared read gives the pipeline's own events, uncopied, with what Read
// gives; the end and failures come as new signal events.
TEST_F(SyncPipelineRunnerTest, SharedReadGivesThePipelinesEvents) {
  Load();
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  std::shared_ptr<const TtsControllerEvent> event;
  testing::internal::CaptureStderr();
  EXPECT_EQ(runner.ReadShared(&event), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Pipeline broken!"));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->read_status(), READ_STATUS_ERROR);

  SessionParams params;
  params.set_session_id(42);
  ASSERT_TRUE(
      runner.InitBufferedMode(Script({"E 42 2", "E 42 4", "E 43 0"}), params));
  std::vector<int64> ids;
  std::vector<std::shared_ptr<const TtsControllerEvent>> kept;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(runner.ReadShared(&event), 1);
    // The event is const and shared with the pipeline, so the runner can't mark it; the returned 1
    // stands for success instead.
    EXPECT_FALSE(event->has_read_status());
    EXPECT_GT(event->timestamp(), 0);
    ids.push_back(event->output().id());
    // Holding the pointers while reading on checks that a later read doesn't reuse or alter an
    // event handed out earlier.
    kept.push_back(event);
  }
  EXPECT_THAT(ids, ElementsAre(42, 42, 43));
  // Each event stays whole while it is held.
  EXPECT_EQ(kept[0]->output().id(), 42);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(runner.ReadShared(&event), 0);
    EXPECT_EQ(event->event_type(), TTS_EVENT_SIGNAL);
    EXPECT_EQ(event->read_status(), READ_STATUS_END_OF_STREAM);
  }

  Load();
  SyncPipelineRunner failing;
  ASSERT_TRUE(failing.Init(def_, shared_.get()));
  ASSERT_TRUE(failing.InitBufferedMode(Script({"FAIL"}), SessionParams()));
  testing::internal::CaptureStderr();
  // The variable still holds the end signal of the first runner here, so the failure has to
  // replace it with an error event of its own.
  EXPECT_EQ(failing.ReadShared(&event), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Pipeline read failed!"));
  EXPECT_EQ(event->read_status(), READ_STATUS_ERROR);
  EXPECT_EQ(event->event_type(), TTS_EVENT_SIGNAL);
}

// Checks what the stages see of a session: the id and speaker come from its parameters, the text
// from the sentence and the sample rate from the voice in the definition.
TEST_F(SyncPipelineRunnerTest, UtteranceOfTheSession) {
  Load();
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  SessionParams params;
  params.set_session_id(42);
  params.set_speaker_name("bob");
  ASSERT_TRUE(runner.InitBufferedMode(Script({"plain"}), params));
  TtsControllerEvent event;
  ASSERT_EQ(runner.Read(&event), 1);
  const Utterance& utterance = event.output();
  EXPECT_EQ(utterance.id(), 42u);
  EXPECT_EQ(utterance.sentence().say(0).text(), "plain");
  EXPECT_EQ(utterance.original_sentence().say(0).text(), "plain");
  EXPECT_EQ(utterance.voice_params().speaker(), "bob");
  EXPECT_EQ(utterance.voice_params().sample_rate(), 22050);

  // Without a session id the utterance id is the time of creation.
  const int64 before = NowMs();
  ASSERT_TRUE(runner.InitBufferedMode(Script({"plain"}), SessionParams()));
  // The id is fixed when the utterance is made, not when it is read, so the closing time is taken
  // before the Read. Both bounds are inclusive because all of this may happen within one
  // millisecond.
  const int64 after = NowMs();
  ASSERT_EQ(runner.Read(&event), 1);
  EXPECT_GE(static_cast<int64>(event.output().id()), before);
  EXPECT_LE(static_cast<int64>(event.output().id()), after);
  // These parameters name no speaker, so the voice's own is used. It also shows that "bob" from
  // the session before doesn't linger.
  EXPECT_EQ(event.output().voice_params().speaker(), "anna");
}

// The voice's parameters stay with the shared resource: an utterance
// carries only its speaker (the session's, else the voice's), and the event
// that reports it gives the voice's parameters whole, with that speaker.
TEST_F(SyncPipelineRunnerTest, TheUtteranceCarriesOnlyItsSpeaker) {
  // Load isn't used here because the long description has to be in the definition before the
  // resources are loaded from it.
  def_ = TestDefinition(DefinitionOptions());
  def_.mutable_resource(0)
      ->mutable_params()
      ->MutableExtension(VoiceParams::id)
      ->set_description(std::string(1000, 'd'));
  ASSERT_TRUE(LocalPipelineRunner::LoadResources(def_, {"/data"}, &shared_));
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  const VoiceParams& voice =
      def_.resource(0).params().GetExtension(VoiceParams::id);
  for (const std::string speaker : {"", "bob"}) {
    SCOPED_TRACE(speaker);
    SessionParams params;
    // The first round leaves the field unset, which is the case where the voice's speaker applies.
    if (!speaker.empty()) params.set_speaker_name(speaker);
    VoiceParams carried;
    carried.set_speaker(speaker.empty() ? "anna" : speaker);
    Utterance utterance;
    runner.MakeUtterance(Script({"plain"}), params, &utterance);
    // Comparing the serialized bytes covers the whole message, so a field that is set beyond the
    // speaker fails the test without being named here.
    EXPECT_EQ(utterance.voice_params().SerializeAsString(),
              carried.SerializeAsString());

    // The expected report is the voice of the definition with just its speaker replaced, so the
    // description must reappear in the event although the utterance didn't carry it.
    VoiceParams reported = voice;
    reported.set_speaker(carried.speaker());
    ASSERT_TRUE(runner.InitBufferedMode(Script({"plain"}), params));
    TtsControllerEvent event;
    ASSERT_EQ(runner.Read(&event), 1);
    EXPECT_EQ(event.output().voice_params().SerializeAsString(),
              reported.SerializeAsString());
  }
}

// With no voice parameters in the definition there is nothing to fill in, so the event reports the
// session's speaker and no other voice field.
TEST_F(SyncPipelineRunnerTest, SpeakerWithoutVoiceDescription) {
  DefinitionOptions options;
  options.voice_params = false;
  Load(options);
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  SessionParams params;
  params.set_speaker_name("bob");
  ASSERT_TRUE(runner.InitBufferedMode(Script({"plain"}), params));
  TtsControllerEvent event;
  ASSERT_EQ(runner.Read(&event), 1);
  VoiceParams expected;
  expected.set_speaker("bob");
  EXPECT_EQ(event.output().voice_params().SerializeAsString(),
            expected.SerializeAsString());
}

// Both cases give -1 but for different reasons: a stage that returns an error, and a final stream
// whose objects are utterances where events are expected. The log message tells them apart.
TEST_F(SyncPipelineRunnerTest, ReadFailures) {
  struct Case {
    const char* name;
    bool events_are_utterances;
    const char* say;
    const char* message;
  };
  const Case cases[] = {
      {"stage fails", false, "FAIL", "Pipeline read failed!"},
      {"not an event", true, "plain",
       "Unexpected result - expected controller event!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefinitionOptions options;
    options.events_are_utterances = c.events_are_utterances;
    Load(options);
    SyncPipelineRunner runner;
    ASSERT_TRUE(runner.Init(def_, shared_.get()));
    ASSERT_TRUE(runner.InitBufferedMode(Script({c.say}), SessionParams()));
    TtsControllerEvent event;
    // The event is filled beforehand to show what an error overwrites: the type becomes a signal,
    // while the timestamp of 5 survives.
    event.set_event_type(TTS_EVENT_AUDIO_FINISHED);
    event.set_timestamp(5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner.Read(&event), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
    EXPECT_EQ(event.read_status(), READ_STATUS_ERROR);
    EXPECT_EQ(event.event_type(), TTS_EVENT_SIGNAL);
    EXPECT_EQ(event.timestamp(), 5);  // the rest stays
  }
}

TEST_F(SyncPipelineRunnerTest, CancelFromAnotherThreadEndsTheSession) {
  Load();
  // Cancelled while a stage is blocked in the middle of a read, and
  // cancelled before a read: either way the session ends quietly.
  for (bool while_reading : {true, false}) {
    SCOPED_TRACE(while_reading ? "while reading" : "between reads");
    SyncPipelineRunner runner;
    ASSERT_TRUE(runner.Init(def_, shared_.get()));
    ASSERT_TRUE(runner.InitBufferedMode(
        Script({"E 1 2", while_reading ? "BLOCK" : "E 1 2", "E 2 2"}),
        SessionParams()));
    TtsControllerEvent first;
    ASSERT_EQ(runner.Read(&first), 1);
    EXPECT_EQ(first.output().id(), 1u);

    // The counter lives outside the runner and may hold counts from earlier, so the test compares
    // against its value at this point.
    const int ended = testing_util::ReadsEndedByCancel();
    testing::internal::CaptureStderr();
    // Read doesn't return -2, so this value would show that no result was stored.
    int status = -2;
    TtsControllerEvent event;
    if (while_reading) {
      std::thread reader([&] { status = runner.Read(&event); });
      // The stage holds the read until the Cancel reaches it.
      ASSERT_TRUE(testing_util::AwaitBlockedRead());
      runner.Cancel();
      // The reader thread writes status and event; they may be looked at only after the join,
      // which also makes its writes visible here.
      reader.join();
      EXPECT_EQ(testing_util::ReadsEndedByCancel(), ended + 1);
    } else {
      runner.Cancel();
      // Nothing is in progress at the Cancel in this round, so the cancellation must be remembered
      // until this Read.
      status = runner.Read(&event);
    }
    EXPECT_TRUE(runner.canceled());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(event.read_status(), READ_STATUS_END_OF_STREAM);
    EXPECT_EQ(event.event_type(), TTS_EVENT_SIGNAL);
    EXPECT_FALSE(event.has_output());
    // The rest of the script is never read, and nothing was an error.
    TtsControllerEvent later;
    EXPECT_EQ(runner.Read(&later), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A new session on the same runner reads again.
    ASSERT_TRUE(runner.InitBufferedMode(Script({"E 3 2"}), SessionParams()));
    EXPECT_FALSE(runner.canceled());
    TtsControllerEvent again;
    ASSERT_EQ(runner.Read(&again), 1);
    EXPECT_EQ(again.output().id(), 3u);
  }
}

// The two missing streams show up at different times. Without "controller_events" the definition
// passes Init and a session starts, and the first Read finds that there is nothing to read from.
// Without "input" Init itself refuses.
TEST_F(SyncPipelineRunnerTest, MissingStreams) {
  DefinitionOptions options;
  options.controller_events = false;
  Load(options);
  TtsControllerEvent event;
  {
    SyncPipelineRunner runner;
    ASSERT_TRUE(runner.Init(def_, shared_.get()));
    ASSERT_TRUE(runner.InitBufferedMode(Script({"E 1 2"}), SessionParams()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(runner.Read(&event), -1);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("Can't find final input stream: controller_events"));
  }

  // Without "input" the first stage reads nothing: no session could be
  // made, and the runner refuses the definition.
  options = DefinitionOptions();
  options.input = false;
  Load(options);
  SyncPipelineRunner no_input;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(no_input.Init(def_, shared_.get()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Stream 'start' has no input connected"));
  // This capture only keeps the expected error record out of the test's output; its text isn't
  // checked.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(no_input.InitBufferedMode(Script({"E 1 2"}), SessionParams()));
  testing::internal::GetCapturedStderr();
  // The refused runner has no session pipeline, so Read fails as it does before any session.
  EXPECT_EQ(no_input.Read(&event), -1);
}

TEST_F(SyncPipelineRunnerTest, RunSyncMergesEventsPerUtterance) {
  Load();
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  // The three events present at the start must be gone afterwards: the size of 2 below counts
  // merged utterances only.
  std::vector<TtsControllerEvent> events(3);
  // A command gives the utterance id, the audio size in bytes and optionally the event type. "E 1
  // 4 1" yields 4 bytes, the samples 100 and 101, and "E 1 6 4" yields 100, 101 and 102. Both
  // belong to utterance 1, so slot 0 ends with five samples although utterance 2 came between
  // them.
  ASSERT_TRUE(runner.RunSync(Script({"E 1 4 1", "E 2 2 2", "E 1 6 4"}),
                             SessionParams(), &events));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].output().id(), 1u);
  EXPECT_THAT(Samples(events[0]), ElementsAre(100, 101, 100, 101, 102));
  EXPECT_GT(events[0].timestamp(), 0);
  // The type of its last event.
  EXPECT_EQ(events[0].event_type(), TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(events[1].event_type(), TTS_EVENT_AUDIO_BUFFER_READY);
  EXPECT_EQ(events[0].audio().sample_rate(), 8000);
  EXPECT_EQ(events[1].output().id(), 2u);
  // "E 2 2 2" has 2 bytes of audio, which is one 16-bit sample.
  EXPECT_THAT(Samples(events[1]), ElementsAre(200));
  for (const TtsControllerEvent& event : events) {
    EXPECT_EQ(event.read_status(), READ_STATUS_SUCCESS);
  }

  TtsControllerEvent single;
  testing::internal::CaptureStderr();
  // Two utterances are one too many for this call, so it fails although the pipeline ran without
  // an error.
  EXPECT_FALSE(runner.RunSyncSingle(Script({"E 1 4", "E 2 2"}), SessionParams(),
                                    &single));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Expected single emitted utterance!"));
  EXPECT_EQ(single.read_status(), READ_STATUS_ERROR);

  // The limit is on utterances, not events: two events of utterance 5 merge into one result with
  // both samples.
  ASSERT_TRUE(runner.RunSyncSingle(Script({"E 5 2", "E 5 2"}), SessionParams(),
                                   &single));
  EXPECT_EQ(single.output().id(), 5u);
  EXPECT_THAT(Samples(single), ElementsAre(500, 500));
  EXPECT_EQ(single.read_status(), READ_STATUS_SUCCESS);
}

TEST_F(SyncPipelineRunnerTest, RunSyncEdgesAndFailures) {
  Load();
  SyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def_, shared_.get()));
  std::vector<TtsControllerEvent> events;
  // A sentence that yields no event is a success for RunSync with an empty result, but a failure
  // for RunSyncSingle, which needs exactly one utterance.
  EXPECT_TRUE(runner.RunSync(Script({"NONE"}), SessionParams(), &events));
  EXPECT_TRUE(events.empty());
  TtsControllerEvent single;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      runner.RunSyncSingle(Script({"NONE"}), SessionParams(), &single));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Expected single emitted utterance!"));

  struct Case {
    std::vector<std::string> script;
    const char* message;
    size_t slots;  // kept after the failure
  };
  const std::vector<Case> cases = {
      {{"E 1 2", "FAIL"}, "Unexpected error in pipeline!", 1},
      {{"NOID"}, "Failed to fetch utterance ID!", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    testing::internal::CaptureStderr();
    // The vector is reused on purpose: the first case leaves one slot in it, and the second
    // expects none, so each run has to drop the old content.
    EXPECT_FALSE(runner.RunSync(Script(c.script), SessionParams(), &events));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
    EXPECT_EQ(events.size(), c.slots);
  }

  testing::internal::CaptureStderr();
  // The pipeline itself fails here, and the message differs from the one for a wrong number of
  // utterances.
  EXPECT_FALSE(
      runner.RunSyncSingle(Script({"FAIL"}), SessionParams(), &single));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Synchronous run failed!"));
}

TEST(LocalPipelineRunnerTest, LoadResourcesFailures) {
  DefinitionOptions options;
  options.failing_resource = true;
  // Starts out non-null so that the check below shows that a failed load resets the pointer.
  std::unique_ptr<vrella::ResourceManager> shared(new vrella::ResourceManager);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      LocalPipelineRunner::LoadResources(TestDefinition(options), {}, &shared));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Vrella internal error: "));
  EXPECT_EQ(shared, nullptr);

  const std::string missing = ::testing::TempDir() + "/no_such_pipeline.txt";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      LocalPipelineRunner::LoadResourcesFromFile(missing, {}, &shared));
  SyncPipelineRunner runner;
  // A real manager is passed, so the unopened file is what makes InitFromFile fail.
  vrella::ResourceManager manager;
  EXPECT_FALSE(runner.InitFromFile(missing, &manager));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to open \"" + missing + "\""));

  const std::string garbage = ::testing::TempDir() + "/garbage_pipeline.txt";
  // This file can be opened but names a field the definition doesn't have, so the failure comes
  // from parsing.
  ASSERT_TRUE(WriteFile(garbage, "stream { no_such_field: 1 }"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(
      LocalPipelineRunner::LoadResourcesFromFile(garbage, {}, &shared));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to read pipeline proto!"));

  // Text and binary files both load.
  const vrella::PipelineDef def = TestDefinition();
  const std::string text = ::testing::TempDir() + "/pipeline_def.txt";
  const std::string binary = ::testing::TempDir() + "/pipeline_def.bin";
  // DebugString writes the text format and SerializeAsString the binary one; the loader is given
  // no hint which of them a file holds.
  ASSERT_TRUE(WriteFile(text, def.DebugString()));
  ASSERT_TRUE(WriteFile(binary, def.SerializeAsString()));
  ASSERT_TRUE(LocalPipelineRunner::LoadResourcesFromFile(text, {}, &shared));
  ASSERT_TRUE(LocalPipelineRunner::LoadResourcesFromFile(binary, {}, &shared));
  // The same runner was refused with the missing file above. That it accepts this one shows that a
  // failed InitFromFile doesn't leave it initialized.
  ASSERT_TRUE(runner.InitFromFile(text, shared.get()));
  EXPECT_EQ(runner.definition().SerializeAsString(), def.SerializeAsString());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
