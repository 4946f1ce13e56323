/*
 * Exercises AsyncPipelineRunner on real test pipelines, with scripted readers as the source and
 * collecting listeners as the receivers. The tests cover delivery order, reuse of a runner,
 * session ids, failures, cancellation and refused starts. Tests on the fixture call its Init
 * first, which loads the shared resources and initializes the runner. The text of a scripted
 * sentence steers what the pipeline does with it, and log records are checked by capturing stderr
 * around the call.
 */
#include "zovoru/tts/engine/controller/local/async_pipeline_runner.h"

#include <errno.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/local/pipeline_runner_testutil.h"
#include "zovoru/vrella3/core/thread.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::DefinitionOptions;
using testing_util::EventCollector;
using testing_util::Samples;
using testing_util::Script;
using testing_util::ScriptedReader;
using testing_util::TestDefinition;

// Pairs the result of one Read with the sentence it hands out: 1 for a sentence, 0 for the end, -1
// for an error.
typedef ScriptedReader::Step Step;

class AsyncPipelineRunnerTest : public ::testing::Test {
 protected:
  void Init(const DefinitionOptions& options = DefinitionOptions()) {
    def_ = TestDefinition(options);
    ASSERT_TRUE(LocalPipelineRunner::LoadResources(def_, {}, &shared_));
    ASSERT_TRUE(runner_.Init(def_, shared_.get()));
  }

  vrella::PipelineDef def_;
  std::unique_ptr<vrella::ResourceManager> shared_;
  // Declared last so that it is destroyed first: the runner uses the manager in shared_ through a
  // plain pointer, and a run may still be in progress when a test ends early.
  AsyncPipelineRunner runner_;
};

// Gives one id per event in order of arrival, so a single comparison checks both count and order.
std::vector<uint64> OutputIds(const std::vector<TtsControllerEvent>& events) {
  std::vector<uint64> ids;
  for (const TtsControllerEvent& event : events) {
    ids.push_back(event.output().id());
  }
  return ids;
}

TEST_F(AsyncPipelineRunnerTest, EventsOfEverySentenceReachEveryListener) {
  Init();
  // "E 1 2" yields an event with output id 1, and "NONE" yields no event, so the two sentences
  // give the ids 1, 2 and 3.
  ScriptedReader reader({{1, Script({"E 1 2", "NONE", "E 2 0"})},
                         {1, Script({"E 3 4"})},
                         {0, Sentence()}});
  EventCollector first("first"), second("second");
  // The call order is recorded for all collectors together, so entries left by an earlier test
  // must go first.
  EventCollector::ClearCallOrder();
  runner_.SetSentenceReader(&reader);
  runner_.AddEventListener(&first);
  runner_.AddEventListener(&second);
  SessionParams params;
  params.set_session_id(9);
  ASSERT_TRUE(runner_.Run(params));

  const std::vector<TtsControllerEvent> events = first.events();
  EXPECT_THAT(OutputIds(events), ElementsAre(1, 2, 3));
  // The second number in the script is not the sample count: "E 3 4" gives two samples, which
  // start at 100 times the id.
  EXPECT_THAT(Samples(events[2]), ElementsAre(300, 301));
  EXPECT_THAT(OutputIds(second.events()), ElementsAre(1, 2, 3));
  // Listeners are served in the order they were added, and event 1 reaches both before event 2
  // reaches either.
  EXPECT_THAT(EventCollector::CallOrder(),
              ElementsAre("first:1", "second:1", "first:2", "second:2",
                          "first:3", "second:3"));
  // Two sentences and the end mark make three reads; the source is not read again after its end.
  EXPECT_EQ(reader.reads(), 3);

  // The runner starts again with a fresh pipeline; cleared listeners hear
  // nothing.
  runner_.ClearEventListeners();
  // There is no closing 0 step here: running out of steps ends the stream normally too.
  ScriptedReader again({{1, Script({"E 4 0"})}});
  runner_.SetSentenceReader(&again);
  ASSERT_TRUE(runner_.Run(params));
  // Still the three events of the first run, although the second run's script asked for event 4.
  EXPECT_EQ(first.events().size(), 3u);
}

TEST_F(AsyncPipelineRunnerTest, UtterancesOfOneRunShareTheSessionId) {
  Init();
  // Text that is no command, such as "a", brings one event that reports the utterance itself.
  ScriptedReader reader({{1, Script({"a"})}, {1, Script({"b"})}});
  EventCollector collector;
  runner_.SetSentenceReader(&reader);
  runner_.AddEventListener(&collector);
  // The session id is left unset, so Start fills in the clock's milliseconds once, and both events
  // must show that same positive value.
  SessionParams params;
  params.set_speaker_name("bob");
  ASSERT_TRUE(runner_.Run(params));
  const std::vector<TtsControllerEvent> events = collector.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_GT(events[0].output().id(), 0u);
  EXPECT_EQ(events[0].output().id(), events[1].output().id());
  EXPECT_EQ(events[0].output().sentence().say(0).text(), "a");
  EXPECT_EQ(events[1].output().sentence().say(0).text(), "b");
  EXPECT_EQ(events[1].output().voice_params().speaker(), "bob");
  // Only the speaker was set for the session, so the sample rate shows that the report also
  // carries the voice's own parameters.
  EXPECT_EQ(events[1].output().voice_params().sample_rate(), 22050);
}

TEST_F(AsyncPipelineRunnerTest, ReaderEndsAndFailures) {
  Init();
  ScriptedReader empty({});
  runner_.SetSentenceReader(&empty);
  EXPECT_TRUE(runner_.Run(SessionParams()));

  ScriptedReader failing({{-1, Sentence()}});
  runner_.SetSentenceReader(&failing);
  ASSERT_TRUE(runner_.Start(SessionParams()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner_.Wait());
  // Wait returns false for STREAM_BROKEN without logging, so a reader's own failure leaves no
  // internal error record.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Start does not check for a reader. The run begins, and the first Read on a pipeline thread
  // then breaks it, which Run reports through Wait.
  runner_.SetSentenceReader(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner_.Run(SessionParams()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("No reader associated with the runner!"));

  // A stage failure ends the run with an error.
  ScriptedReader broken({{1, Script({"FAIL"})}});
  // Unlike a failing reader, a failing stage ends with a code that Wait logs as an internal error.
  runner_.SetSentenceReader(&broken);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner_.Run(SessionParams()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Vrella internal error: "));

  // Nothing left to wait for.
  testing::internal::CaptureStderr();
  // The Wait inside the Run above has already dropped its pipeline.
  EXPECT_FALSE(runner_.Wait());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("No pipeline is running!"));
}

TEST_F(AsyncPipelineRunnerTest, CancelDuringARunThenWait) {
  Init();
  // With hold set, Read blocks until it is released or cancelled, which gives the test a point
  // where the run is surely in progress.
  ScriptedReader reader({{1, Script({"E 1 2"})}, {1, Script({"E 2 2"})}},
                        /*hold=*/true);
  EventCollector collector;
  runner_.SetSentenceReader(&reader);
  runner_.AddEventListener(&collector);
  ASSERT_TRUE(runner_.Start(SessionParams()));
  // Cancelling before a thread is inside Read could end the run with no read at all, and the count
  // of 1 below would not hold.
  ASSERT_TRUE(reader.AwaitReader());

  // A second start while the first run is not waited for is refused.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner_.Start(SessionParams()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("still running"));

  bool waited = false;
  // Wait and Cancel may come in either order: Cancel leaves the pipeline in place, so Wait finds
  // it and returns true both ways. The flag is read only after the join.
  std::thread waiter([&] { waited = runner_.Wait(); });
  EXPECT_TRUE(runner_.Cancel());
  reader.Release();
  waiter.join();
  EXPECT_TRUE(waited);
  // The cancelled run read no further sentence.
  EXPECT_EQ(reader.reads(), 1);
  // The first sentence may or may not get through before the cancellation takes hold, so 0 and 1
  // events are both right.
  EXPECT_LE(collector.events().size(), 1u);

  EXPECT_TRUE(runner_.Cancel());  // nothing running
}

// FailSecondCreation has no parameter for test state, so the reader and the count reach it through
// these globals. The test sets both before it installs the function.
ScriptedReader* held_reader = nullptr;
int creations = 0;

// Thread creation that fails from the second thread on, once the first one
// is blocked in the held reader.
int FailSecondCreation(pthread_t* handle, void* (*body)(void*), void* arg) {
  if (++creations == 1) return pthread_create(handle, nullptr, body, arg);
  // Without this wait the cancellation could come before the first thread blocks, and the wake-up
  // would not be tested.
  held_reader->AwaitReader();
  // As with pthread_create, the error is the return value, not errno.
  return EAGAIN;
}

// The first pipeline thread waits in the reader when the second cannot be
// started: the failed start cancels the pipeline, which wakes the reader,
// and Start returns instead of joining that thread for ever (under the
// runner's lock, which Cancel needs too).
TEST(AsyncPipelineRunnerStartTest, FailedThreadStartWakesTheReader) {
  vrella::PipelineDef def = TestDefinition();
  // Asks for a further thread, so that there is a second creation to fail.
  def.add_thread()->set_stream("script");
  std::unique_ptr<vrella::ResourceManager> shared;
  ASSERT_TRUE(LocalPipelineRunner::LoadResources(def, {}, &shared));
  AsyncPipelineRunner runner;
  ASSERT_TRUE(runner.Init(def, shared.get()));
  ScriptedReader reader({{1, Script({"E 1 2"})}}, /*hold=*/true);
  runner.SetSentenceReader(&reader);
  held_reader = &reader;
  creations = 0;
  const vrella::Thread::CreateFunction previous =
      vrella::Thread::SetCreateFunctionForTesting(FailSecondCreation);
  testing::internal::CaptureStderr();
  const bool started = runner.Start(SessionParams());
  const std::string log = testing::internal::GetCapturedStderr();
  // Put back before the checks, so that threads can be created again in the tests that follow.
  vrella::Thread::SetCreateFunctionForTesting(previous);
  held_reader = nullptr;
  EXPECT_FALSE(started);
  EXPECT_THAT(log, HasSubstr("Failed to start pipeline thread"));
  EXPECT_EQ(reader.reads(), 1);
  // Nothing is left running.
  testing::internal::CaptureStderr();
  // A failed Start never stores its pipeline, so Wait has nothing to find.
  EXPECT_FALSE(runner.Wait());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("No pipeline is running!"));
}

TEST_F(AsyncPipelineRunnerTest, WithoutControllerEventsNothingIsDelivered) {
  DefinitionOptions options;
  // ConfigurePipeline then attaches no sink: the run still succeeds, but event 1 never reaches the
  // collector.
  options.controller_events = false;
  Init(options);
  ScriptedReader reader({{1, Script({"E 1 2"})}});
  EventCollector collector;
  runner_.SetSentenceReader(&reader);
  runner_.AddEventListener(&collector);
  EXPECT_TRUE(runner_.Run(SessionParams()));
  EXPECT_TRUE(collector.events().empty());
}

TEST(AsyncPipelineRunnerInitTest, RefusalsBeforeARun) {
  AsyncPipelineRunner runner;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner.Run(SessionParams()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Pipeline runner not initialized!"));

  // Without "input" the sentence source cannot be connected.
  DefinitionOptions options;
  // Loading the resources still works, as it attaches no source. The trial build in Init is the
  // first to connect one, and fails there.
  options.input = false;
  const vrella::PipelineDef def = TestDefinition(options);
  std::unique_ptr<vrella::ResourceManager> shared;
  ASSERT_TRUE(LocalPipelineRunner::LoadResources(def, {}, &shared));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(runner.Init(def, shared.get()));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("STREAM_NOT_FOUND"));
}

TEST(TtsControllerEventOutputStreamTest, OnlyControllerEventsReachListeners) {
  // Not initialized on purpose: the sink needs only the runner's list of listeners.
  AsyncPipelineRunner runner;
  EventCollector collector;
  runner.AddEventListener(&collector);
  TtsControllerEventOutputStream sink(&runner);
  EXPECT_EQ(sink.Write(nullptr).code(), 0);
  EXPECT_EQ(sink.Write(std::make_shared<const vrella::MessageObject<Utterance>>(
                           new Utterance))
                .code(),
            0);
  auto* event = new TtsControllerEvent;
  event->set_event_type(TTS_EVENT_AUDIO_FINISHED);
  EXPECT_EQ(
      sink.Write(
              std::make_shared<const vrella::MessageObject<TtsControllerEvent>>(
                  event))
          .code(),
      0);
  // The null object and the utterance were accepted but not delivered, which leaves only the real
  // event.
  ASSERT_EQ(collector.events().size(), 1u);
  EXPECT_EQ(collector.events()[0].event_type(), TTS_EVENT_AUDIO_FINISHED);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
