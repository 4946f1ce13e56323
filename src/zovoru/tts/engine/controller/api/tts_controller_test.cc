/*
 * Drives a controller end to end through scripted sentences, in which "E 7 4" asks the test
 * pipeline for one event with output id 7 and 4 bytes of audio. The fixture loads a fresh
 * controller for each of its tests, covering sessions, whole runs and the sentence-pipe mode; the
 * plain tests cover the pipe alone and the roads by which a definition is loaded or refused.
 * Pipeline files come from a process-wide in-memory table that a helper fills and empties. Log
 * records are checked by capturing stderr around the calls that write them, and each capture must
 * be ended before the next begins.
 */
#include "zovoru/tts/engine/controller/api/tts_controller.h"

#include <errno.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/api/project_file_tts_controller.h"
#include "zovoru/tts/engine/controller/local/pipeline_runner_testutil.h"
#include "zovoru/tts/engine/controller/utils/voice_params_utils.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"
#include "zovoru/tts/engine/specification/linguistic_features_testutil.h"
#include "zovoru/tts/engine/utterance/features.pb.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/vrella3/core/thread.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::DefinitionOptions;
using testing_util::EventCollector;
using testing_util::Samples;
using testing_util::Script;
using testing_util::TestDefinition;
using MemoryFile = MemoryFileResourceImpl<SimpleFileResource>;

// Files of the host's in-memory file table, through which the pipeline
// file road reads. The table borrows the bytes, so they live here.
class FileTable {
 public:
  // The table is static, so entries may remain from earlier users of it; clearing here gives every
  // test an empty one, and the same paths can be added again.
  FileTable() { VeskMemoryFileResource::ClearForTesting(); }
  // The destructor body runs before the members are destroyed, so the table drops its pointers
  // while the bytes they point to still exist.
  ~FileTable() { VeskMemoryFileResource::ClearForTesting(); }

  // A failed assertion returns from this helper but not from the test that called it; the test
  // then goes on and fails where it reads the file.
  void Add(const std::string& path, const std::string& contents) {
    contents_.push_back(std::make_unique<std::string>(contents));
    ASSERT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), contents_.back()->data(), contents_.back()->size()));
  }

 private:
  // Each string has its own allocation because short strings keep their characters inside the
  // object: in a plain vector of strings, growth would move them and leave the table with stale
  // pointers.
  std::vector<std::unique_ptr<std::string>> contents_;
};

// An event without an output yields the default id 0, which is how the closing signal event
// appears in the expected lists.
std::vector<uint64> OutputIds(const std::vector<TtsControllerEvent>& events) {
  std::vector<uint64> ids;
  for (const TtsControllerEvent& event : events) {
    ids.push_back(event.output().id());
  }
  return ids;
}

// A fatal failure in SetUp skips the test body, so the tests can take an initialised controller
// for granted.
class TtsControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(controller_.LoadResources(TestDefinition(), "/voices/x"));
  }

  // Reads a session to its end; the statuses of every Read.
  std::vector<int> ReadAll(TtsSession* session,
                           std::vector<TtsControllerEvent>* events) {
    // Both vectors grow by one entry per Read, the last one included, so the event of the end or
    // the error can be inspected at the same index as its status.
    std::vector<int> statuses;
    for (;;) {
      TtsControllerEvent event;
      const int status = controller_.Read(session, &event);
      statuses.push_back(status);
      events->push_back(event);
      // Any status but 1 ends the loop, so an error stops it as the end of the stream does and
      // shows up as the last status.
      if (status != 1) return statuses;
    }
  }

  TtsController controller_;
};

TEST_F(TtsControllerTest, SessionYieldsEventsInOrderThenTheEnd) {
  SessionParams params;
  params.set_session_id(7);
  TtsSession* session =
      controller_.StartSession(Script({"E 7 4", "E 7 2", "E 8 0"}), params);
  ASSERT_NE(session, nullptr);
  std::vector<TtsControllerEvent> events;
  // Three scripted events give three successes, then the end. The two events with id 7 stay
  // separate here, whereas a whole run joins events of equal id.
  EXPECT_THAT(ReadAll(session, &events), ElementsAre(1, 1, 1, 0));
  EXPECT_THAT(OutputIds(events), ElementsAre(7, 7, 8, 0));
  // The 4 bytes of "E 7 4" are two samples of two bytes; they count up from a hundred times the
  // id, giving 700 and 701.
  EXPECT_THAT(Samples(events[0]), ElementsAre(700, 701));
  EXPECT_EQ(events[0].read_status(), READ_STATUS_SUCCESS);
  EXPECT_EQ(events[3].event_type(), TTS_EVENT_SIGNAL);
  EXPECT_EQ(events[3].read_status(), READ_STATUS_END_OF_STREAM);
  TtsController::ReleaseSession(session);
  TtsController::ReleaseSession(nullptr);

  // Sessions are independent of each other.
  TtsSession* a = controller_.StartSession(Script({"E 1 0"}), params);
  TtsSession* b = controller_.StartSession(Script({"E 2 0"}), params);
  TtsControllerEvent event;
  // The session started second is read first, so a position or script shared between the two would
  // show up as id 1 here.
  ASSERT_EQ(controller_.Read(b, &event), 1);
  EXPECT_EQ(event.output().id(), 2u);
  ASSERT_EQ(controller_.Read(a, &event), 1);
  EXPECT_EQ(event.output().id(), 1u);
  TtsController::ReleaseSession(a);
  TtsController::ReleaseSession(b);
}

TEST_F(TtsControllerTest, SessionCarriesTheVoiceDescription) {
  SessionParams params;
  params.set_session_id(3);
  TtsSession* session = controller_.StartSession(Script({"plain"}), params);
  ASSERT_NE(session, nullptr);
  TtsControllerEvent event;
  ASSERT_EQ(controller_.Read(session, &event), 1);
  // A sentence without an "E" command gives an event that carries the session id as its output id,
  // hence 3.
  EXPECT_EQ(event.output().id(), 3u);
  EXPECT_EQ(event.output().voice_params().speaker(), "anna");
  EXPECT_EQ(event.output().sentence().say(0).text(), "plain");
  TtsController::ReleaseSession(session);

  VoiceParams voice;
  ASSERT_NE(controller_.GetResourceManager(), nullptr);
  ASSERT_TRUE(VoiceParamsUtils::GetVoiceParams(
      *controller_.GetResourceManager(), &voice));
  EXPECT_EQ(voice.sample_rate(), 22050);
  // Comparing the serialized forms covers every field of the description, not just the speaker.
  // The event can still be used after its session was released because Read filled the caller's
  // own message.
  EXPECT_EQ(event.output().voice_params().SerializeAsString(),
            voice.SerializeAsString());
}

// The sessions of a controller share the definition that it loaded: a
// session costs no copy of it (nor of the voice's description in it).
TEST_F(TtsControllerTest, SessionsShareTheDefinition) {
  TtsSession* a = controller_.StartSession(Script({"plain"}), SessionParams());
  TtsSession* b = controller_.StartSession(Script({"plain"}), SessionParams());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The addresses are compared, not the contents: two equal copies would fail here.
  EXPECT_EQ(&a->runner.definition(), &b->runner.definition());
  // Loading must also leave the definition as it was given, so its bytes are compared with a newly
  // made one.
  EXPECT_EQ(a->runner.definition().SerializeAsString(),
            TestDefinition().SerializeAsString());
  TtsController::ReleaseSession(a);
  TtsController::ReleaseSession(b);
}

TEST_F(TtsControllerTest, ReadFailures) {
  TtsControllerEvent event;
  testing::internal::CaptureStderr();
  // Without a session there is no pipeline to ask, yet the caller's event must still be given the
  // error status.
  EXPECT_EQ(controller_.Read(nullptr, &event), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid state!"));
  EXPECT_EQ(event.read_status(), READ_STATUS_ERROR);

  TtsSession* session =
      controller_.StartSession(Script({"FAIL"}), SessionParams());
  ASSERT_NE(session, nullptr);
  testing::internal::CaptureStderr();
  // A null event is refused with its own record, and the session stays usable: the next Read gets
  // as far as the failing stage.
  EXPECT_EQ(controller_.Read(session, nullptr), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid output!"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(controller_.Read(session, &event), -1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Pipeline read failed!"));
  EXPECT_THAT(log, HasSubstr("Read operation failed!"));
  EXPECT_EQ(event.read_status(), READ_STATUS_ERROR);
  // After a failure the event must be a signal, so that a caller cannot take it for output.
  EXPECT_EQ(event.event_type(), TTS_EVENT_SIGNAL);
  TtsController::ReleaseSession(session);
}

TEST_F(TtsControllerTest, BufferedSessionsCheckTheAudioSize) {
  struct Case {
    const char* say;
    bool buffered;
    int status;
  };
  const Case cases[] = {
      {"E 1 6", true, 1},   // exactly audio_buffer_size samples
      {"E 1 7", true, 1},   // an odd last byte is not a sample
      {"E 1 8", true, -1},  // one sample too many
      {"E 1 8", false, 1},  // not buffered: no check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.say) + (c.buffered ? " buffered" : ""));
    SessionParams params;
    params.set_buffered_mode(c.buffered);
    // With a limit of 3 samples, 6 bytes make 3 and pass, 7 bytes round down to 3 and pass, and 8
    // bytes make 4 and fail, but only when the session is buffered.
    params.set_audio_buffer_size(3);
    TtsSession* session = controller_.StartSession(Script({c.say}), params);
    ASSERT_NE(session, nullptr);
    TtsControllerEvent event;
    // The capture is started and ended within each pass, since the test library allows one stderr
    // capture at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(controller_.Read(session, &event), c.status);
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.status < 0) {
      EXPECT_THAT(log, HasSubstr("Too many samples (4) for the supplied audio "
                                 "buffer size (3)!"));
      EXPECT_EQ(event.read_status(), READ_STATUS_ERROR);
    } else {
      EXPECT_EQ(event.read_status(), READ_STATUS_SUCCESS);
    }
    TtsController::ReleaseSession(session);
  }
}

TEST_F(TtsControllerTest, WholeRuns) {
  std::vector<TtsControllerEvent> events;
  ASSERT_TRUE(controller_.RunSync(Script({"E 1 2", "E 2 2", "E 1 2"}),
                                  SessionParams(), &events));
  // A whole run joins the events of one id, in the order in which the ids first appear: three
  // scripted events with ids 1, 2, 1 become two.
  EXPECT_THAT(OutputIds(events), ElementsAre(1, 2));
  // Each "E 1 2" holds one sample of value 100; the audio of the third event was appended to the
  // first, which gives 100 twice.
  EXPECT_THAT(Samples(events[0]), ElementsAre(100, 100));
  TtsControllerEvent event;
  ASSERT_TRUE(
      controller_.RunSyncSingle(Script({"E 4 2"}), SessionParams(), &event));
  EXPECT_EQ(event.output().id(), 4u);
}

TEST_F(TtsControllerTest, SentencePipeDeliversEverySentenceBeforeItEnds) {
  EventCollector collector;
  testing::internal::CaptureStderr();
  // Without a run, adding a sentence is an error with a record, while flushing succeeds because
  // there is nothing left to wait for.
  EXPECT_FALSE(controller_.AddSentence(Script({"E 1 0"})));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid sentence pipe!"));
  EXPECT_TRUE(controller_.FlushSentencePipe());  // no run

  SessionParams params;
  params.set_session_id(5);
  ASSERT_TRUE(controller_.StartSentencePipe(params, &collector));
  // Sentences may come from another thread.
  std::thread producer([this] {
    EXPECT_TRUE(controller_.AddSentence(Script({"E 1 2", "E 2 0"})));
    EXPECT_TRUE(controller_.AddSentence(Script({"E 3 0"})));
  });
  // The controller has no lock of its own, so the producer is joined before this thread adds a
  // sentence; that also fixes the order, with 4 after 3.
  producer.join();
  EXPECT_TRUE(controller_.AddSentence(Script({"E 4 0"})));
  EXPECT_TRUE(controller_.FlushSentencePipe());
  // The flush has waited for the pipeline to drain, so the collector can be read here without
  // racing the pipeline threads, and the order is that of the queue.
  EXPECT_THAT(OutputIds(collector.events()), ElementsAre(1, 2, 3, 4));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller_.AddSentence(Script({"E 1 0"})));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Invalid sentence pipe!"));

  // Another run with another listener.
  EventCollector second;
  ASSERT_TRUE(controller_.StartSentencePipe(params, &second));
  testing::internal::CaptureStderr();
  // The refused start must not disturb the run in progress: the sentence added next still reaches
  // the second listener, and the first one stays at its four events.
  EXPECT_FALSE(controller_.StartSentencePipe(params, &collector));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Sentence pipe already running"));
  EXPECT_TRUE(controller_.AddSentence(Script({"E 9 0"})));
  EXPECT_TRUE(controller_.FlushSentencePipe());
  EXPECT_THAT(OutputIds(second.events()), ElementsAre(9));
  EXPECT_EQ(collector.events().size(), 4u);
}

TEST_F(TtsControllerTest, SentencePipeCancelAndFailures) {
  EventCollector collector;
  ASSERT_TRUE(controller_.StartSentencePipe(SessionParams(), &collector));
  EXPECT_TRUE(controller_.Cancel());
  // The pipe stays installed until the flush, which counts a cancelled run
  // as finished.
  EXPECT_TRUE(controller_.AddSentence(Script({"E 1 0"})));
  EXPECT_TRUE(controller_.FlushSentencePipe());
  // The sentence was added after the cancel, so it is normally not read; the check sets only an
  // upper bound, the one event the sentence could give.
  EXPECT_LE(collector.events().size(), 1u);
  EXPECT_TRUE(controller_.Cancel());  // nothing running

  // A run that cannot start leaves the controller idle.
  TtsController uninitialised;
  testing::internal::CaptureStderr();
  // Both refusals fall into one capture: the start fails for want of an initialised runner, and
  // the sentence is then refused because the failed start left no pipe installed.
  EXPECT_FALSE(uninitialised.StartSentencePipe(SessionParams(), &collector));
  EXPECT_FALSE(uninitialised.AddSentence(Script({"E 1 0"})));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Pipeline runner not initialized!"));
  EXPECT_THAT(log, HasSubstr("Invalid sentence pipe!"));
  EXPECT_TRUE(uninitialised.FlushSentencePipe());
}

TEST_F(TtsControllerTest, DestroyedWithARunInProgress) {
  // The listener is declared before the controller because it is borrowed: pipeline threads may
  // call it until the controller's destructor has waited for them, so it must outlive the
  // controller on every way out of the test.
  EventCollector collector;
  auto controller = std::make_unique<TtsController>();
  ASSERT_TRUE(controller->LoadResources(TestDefinition(), "/d"));
  ASSERT_TRUE(controller->StartSentencePipe(SessionParams(), &collector));
  EXPECT_TRUE(controller->AddSentence(Script({"E 1 0"})));
  controller.reset();  // ends the run before the pipe and resources go
  // Destruction cancels the run instead of draining it, so the queued sentence may or may not have
  // been spoken; both zero and one event are correct.
  EXPECT_LE(collector.events().size(), 1u);
}

// Counts the calls of the replaced creation function across its uses, so a test must set it to 0
// before installing that function.
int creations = 0;

// Thread creation that fails from the second thread on.
int FailSecondCreation(pthread_t* handle, void* (*body)(void*), void* arg) {
  // The error is the return value, as with pthread_create itself, which reports a lack of
  // resources with EAGAIN and does not set errno.
  if (++creations > 1) return EAGAIN;
  return pthread_create(handle, nullptr, body, arg);
}

// Two pipeline threads, and the second cannot start: the one started is
// stopped (the pipe wakes it should it wait for a sentence), the start
// fails, and the controller is idle and can start again.
TEST(TtsControllerStartTest, FailedThreadStartEndsTheStartedOnes) {
  vrella::PipelineDef def = TestDefinition();
  // This second thread entry, on the stream "script", makes the start create two threads, so there
  // is one already running when the second fails.
  def.add_thread()->set_stream("script");
  TtsController controller;
  ASSERT_TRUE(controller.LoadResources(def, "/d"));
  EventCollector collector;
  creations = 0;
  const vrella::Thread::CreateFunction previous =
      vrella::Thread::SetCreateFunctionForTesting(FailSecondCreation);
  testing::internal::CaptureStderr();
  const bool started =
      controller.StartSentencePipe(SessionParams(), &collector);
  const std::string log = testing::internal::GetCapturedStderr();
  // The former function is put back before anything is checked, so the later start in this test,
  // and other tests, create real threads again.
  vrella::Thread::SetCreateFunctionForTesting(previous);
  EXPECT_FALSE(started);
  EXPECT_THAT(log, HasSubstr("Failed to start pipeline thread"));
  // One creation succeeded and one failed, and no further attempt was made after the failure.
  EXPECT_EQ(creations, 2);
  // Nothing runs: the controller is idle and can start again.
  EXPECT_FALSE(controller.AddSentence(Script({"E 1 0"})));
  EXPECT_TRUE(controller.Cancel());
  // The same controller is started again: the failed start must have left neither a pipe nor a
  // thread behind, or this would be refused as already running.
  ASSERT_TRUE(controller.StartSentencePipe(SessionParams(), &collector));
  EXPECT_TRUE(controller.AddSentence(Script({"E 1 0"})));
  EXPECT_TRUE(controller.FlushSentencePipe());
  EXPECT_THAT(OutputIds(collector.events()), ElementsAre(1));
}

TEST(SentencePipeTest, CancelEndsEveryRead) {
  SentencePipe pipe;
  // Read gives 0 or 1 here, so -2 shows that the reader has not stored a result.
  int result = -2;
  std::thread reader([&] {
    Sentence sentence;
    result = pipe.Read(&sentence);
  });
  // The cancel may come before the reader starts to wait or while it is waiting; both orders must
  // end in 0. A lost wake-up would leave the join below hanging.
  pipe.Cancel();
  reader.join();
  EXPECT_EQ(result, 0);
  // Queued sentences are no longer read; the pipe still takes them until
  // it is closed.
  EXPECT_TRUE(pipe.Push(Script({"a"})));
  Sentence sentence;
  EXPECT_EQ(pipe.Read(&sentence), 0);
}

TEST(SentencePipeTest, QueuedSentencesOutliveClose) {
  SentencePipe pipe;
  EXPECT_TRUE(pipe.Push(Script({"a"})));
  EXPECT_TRUE(pipe.Push(Script({"b"})));
  pipe.Close();
  // Closing twice must be harmless.
  pipe.Close();
  // The refused "c" must not be queued either: the reads below give "a", "b" and then 0 each time.
  EXPECT_FALSE(pipe.Push(Script({"c"})));
  Sentence sentence;
  ASSERT_EQ(pipe.Read(&sentence), 1);
  EXPECT_EQ(sentence.say(0).text(), "a");
  ASSERT_EQ(pipe.Read(&sentence), 1);
  EXPECT_EQ(sentence.say(0).text(), "b");
  EXPECT_EQ(pipe.Read(&sentence), 0);
  EXPECT_EQ(pipe.Read(&sentence), 0);
}

TEST(SentencePipeTest, ReadWaitsForAPushOrClose) {
  SentencePipe pipe;
  std::vector<std::string> texts;
  std::thread reader([&] {
    Sentence sentence;
    while (pipe.Read(&sentence) == 1) texts.push_back(sentence.say(0).text());
  });
  // The reader may already be waiting on the empty pipe or may not have started yet; the result
  // has to be the same.
  EXPECT_TRUE(pipe.Push(Script({"a"})));
  EXPECT_TRUE(pipe.Push(Script({"b"})));
  pipe.Close();
  // The join returns only if the close woke the reader or was seen by it, and it makes it safe to
  // read the texts here.
  reader.join();
  EXPECT_THAT(texts, ElementsAre("a", "b"));
}

TEST(TtsControllerInitTest, DefinitionFormatsByRoad) {
  const vrella::PipelineDef def = TestDefinition();
  // The same definition in both forms, so the outcome of a case depends on the match of file name
  // and contents alone.
  const std::string binary = def.SerializeAsString();
  const std::string text = def.DebugString();
  struct Case {
    const char* name;
    const std::string* contents;
    bool ok;
  };
  const Case cases[] = {
      {"def.pb", &binary, true},   {"def.txt", &text, true},
      {"def.PB", &text, true},      // only lower-case ".pb" is binary
      {"def.bin", &binary, false},  // binary given to the text parser
      {"def.pb2", &binary, false},
  };
  FileTable table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/voice/") + c.name;
    table.Add(path, *c.contents);
    TtsController controller;
    testing::internal::CaptureStderr();
    EXPECT_EQ(controller.InitFromPipelineFile(path, "/data"), c.ok);
    const std::string log = testing::internal::GetCapturedStderr();

    if (!c.ok) {
      // The record has to name the path, so that a user can tell which file failed.
      EXPECT_THAT(log, HasSubstr("Failed to read pipeline from \"" + path +
                                 "\"! Error:"));
    }
  }

  // Paths shorter than ".pb" are read as text.
  TtsController short_path;
  testing::internal::CaptureStderr();
  // The name is shorter than the three-character suffix, so a comparison of the last three
  // characters needs a length check first. No such file was added, hence the read error.
  EXPECT_FALSE(short_path.InitFromPipelineFile("pb", "/data"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("unable to read file 'pb'"));

  // An open file is read in either format.
  for (const std::string* contents : {&binary, &text}) {
    MemoryFile file(contents->data(), contents->size());
    TtsController controller;
    EXPECT_TRUE(controller.InitFromPipelineResource(&file, "/data"));
    EXPECT_NE(controller.GetResourceManager(), nullptr);
  }
  // This fits neither form, so both the binary attempt and the text attempt fail.
  const std::string junk = "stream { bogus }";
  MemoryFile file(junk.data(), junk.size());
  TtsController controller;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller.InitFromPipelineResource(&file, "/data"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to read pipeline!"));
}

// A voice file that nests messages deeper than the parsers allow, in the
// text form or the binary one, is refused with one record that names it and
// says so; as deep as they allow, it loads.
TEST(TtsControllerInitTest, VoiceFilesNestedPastTheDepthLimitAreRefused) {
  std::string definition;
  ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(TestDefinition(),
                                                          &definition));
  // Text-format messages can be joined end to end: repeated fields accumulate, so these two
  // resources are added to those of the test definition. Their relative paths are looked up under
  // the prefix "/voice", where the table holds the files.
  definition += R"(
    resource { name: "phonology" classname: "Phonology"
               params { [zovoru.tts.DataSourceParams.id] { path: "phonology" } } }
    resource { name: "spec" classname: "AddSpecificationResource"
               params { [zovoru.tts.AddSpecificationResourceParams.id] {
                          phonology_ref: "phonology"
                          data_source { path: "features" }
                          feature_set_type: REGULAR
                          specification_type: PARAMETRIC_SYNTHESIS } } })";
  std::string phonology;
  ASSERT_TRUE(google::protobuf::TextFormat::PrintToString(
      testing_util::TenPhonemeDefinitions(), &phonology));
  // A feature set whose first question holds questions `depth` - 1 deep:
  // messages nested `depth` levels below the file's own.
  const auto nested = [](int depth, bool binary) {
    FeatureSet features;
    Question* question = features.add_question();
    // The outermost question counts as level 1, so depth 3 adds two more inside it.
    for (int level = 1; level < depth; ++level) question = question->add_q();
    // The value goes into the innermost question, so the deepest message is not empty.
    question->set_ival(1);
    std::string bytes;
    if (binary) {
      EXPECT_TRUE(features.SerializeToString(&bytes));
    } else {
      EXPECT_TRUE(
          google::protobuf::TextFormat::PrintToString(features, &bytes));
    }
    return bytes;
  };
  const std::string record =
      "The message file \"/voice/features\" is refused: it nests messages "
      "more than 100 levels deep";
  for (const bool binary : {false, true}) {
    for (const int depth : {99, 100, 101, 5000}) {
      SCOPED_TRACE(testing::Message()
                   << (binary ? "binary " : "text ") << depth);
      // A table per pass: its destructor clears the entries, so the same two paths can be added
      // again with other contents.
      FileTable table;
      table.Add("/voice/phonology", phonology);
      table.Add("/voice/features", nested(depth, binary));
      MemoryFile file(definition.data(), definition.size());
      TtsController controller;
      testing::internal::CaptureStderr();
      const bool loaded = controller.InitFromPipelineResource(&file, "/voice");
      const std::string log = testing::internal::GetCapturedStderr();
      // 100 levels load and 101 do not; 5000 shows that input far past the limit is refused in the
      // same way.
      EXPECT_EQ(loaded, depth <= 100) << log;
      const size_t at = log.find(record);
      if (depth <= 100) {
        EXPECT_EQ(at, std::string::npos) << log;
        continue;
      }
      EXPECT_NE(at, std::string::npos) << log;
      // The first and last occurrence coincide, so the record was written exactly once.
      EXPECT_EQ(at, log.rfind(record)) << log;
      // A parser that stops at the limit could also blame the format; such a record would send the
      // reader looking for the wrong fault.
      EXPECT_EQ(log.find("Invalid control characters"), std::string::npos)
          << log;
      EXPECT_EQ(log.find("Not in the text format"), std::string::npos) << log;
    }
  }
}

TEST(TtsControllerInitTest, LoadResourcesFailures) {
  struct Case {
    const char* name;
    DefinitionOptions options;
    const char* message;
    bool has_manager;
  };
  // The cases are filled in out of order but run by index.
  std::vector<Case> cases(3);
  cases[0] = {"failing resource", {}, "Failed to load resources!", false};
  cases[0].options.failing_resource = true;
  cases[2] = {"no events",
              {},
              "The pipeline has no stream 'controller_events' to read events "
              "from",
              false};
  cases[2].options.controller_events = false;
  // The first stage reads nothing: refused by the first runner.
  cases[1] = {
      "no input", {}, "Failed to initialize synchronous pipeline!", true};
  // Here the manager is expected to exist although the load failed: the runners are initialised
  // after the resources are built. In the other two cases the load stops before there is a manager
  // to keep.
  cases[1].options.input = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own controller, because one whose resources were built refuses a further
    // load even if that load failed later on.
    TtsController controller;
    EXPECT_EQ(controller.GetResourceManager(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(controller.LoadResources(TestDefinition(c.options), "/d"));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.message));
    EXPECT_EQ(controller.GetResourceManager() != nullptr, c.has_manager);
  }

  // A controller is initialised once.
  TtsController controller;
  ASSERT_TRUE(controller.LoadResources(TestDefinition(), "/d"));
  vrella::ResourceManager* manager = controller.GetResourceManager();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller.LoadResources(TestDefinition(), "/d"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Controller already initialized!"));
  // The refused load must leave the first resources in place, since sessions may be using them.
  EXPECT_EQ(controller.GetResourceManager(), manager);

  // An uninitialised controller starts no session.
  TtsController empty;
  testing::internal::CaptureStderr();
  EXPECT_EQ(empty.StartSession(Script({"E 1 0"}), SessionParams()), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to initialize pipeline!"));
}

// Runs `work` on a thread of its own with a stack of `bytes`.
void RunOnStack(size_t bytes, const std::function<void()>& work) {
  // The thread gets a pointer to the caller's function, which stays valid because this helper
  // joins the thread before it returns.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* arg) -> void* {
                  (*static_cast<const std::function<void()>*>(arg))();
                  return nullptr;
                },
                const_cast<std::function<void()>*>(&work)),
            0);
  // The attributes are read when the thread is created, so they can be destroyed while it runs.
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

// A stream reads the one before it on the same stack. A definition whose
// streams are chained as many as a definition may hold is read from its
// file, loads and speaks, also on a thread with the smallest default
// stack (2 MiB); one stream or connection more is refused at load, before
// anything is built, with one record naming the file.
TEST(TtsControllerInitTest, DefinitionsPastTheLimitsAreRefused) {
  // The test definition with `copies` CopyStreams between "input" and
  // "script" (3 streams of its own) and `extra` connections repeated.
  const auto chained = [](int copies, int extra) {
    vrella::PipelineDef def = TestDefinition();
    // The original connections are dropped so that the chain can be built anew: input, copy0,
    // copy1 and so on, then script and controller_events. That makes copies + 2 connections, or 2
    // when there are no copies.
    def.clear_connect();
    std::string from = "input";
    for (int i = 0; i < copies; ++i) {
      const std::string name = "copy" + std::to_string(i);
      vrella::StreamDef* stream = def.add_stream();
      stream->set_name(name);
      stream->set_classname("CopyStream");
      vrella::ConnectionDef* connect = def.add_connect();
      connect->set_from(from);
      connect->set_to(name);
      from = name;
    }
    for (const std::string& to :
         {std::string("script"), std::string("controller_events")}) {
      vrella::ConnectionDef* connect = def.add_connect();
      connect->set_from(from);
      connect->set_to(to);
      from = to;
    }
    // Repeating the first connection raises the count without adding a stream, so the connection
    // limit can be passed alone.
    for (int i = 0; i < extra; ++i) *def.add_connect() = def.connect(0);
    return def.DebugString();
  };
  // The limit of 256 less the 3 streams of the definition leaves 253 copies; one more gives the
  // 257 in the expected record.
  const int at_limit = vrella::kMaxPipelineStreams - 3;
  const struct {
    const char* name;
    std::string text;
    const char* record;  // none: loads and speaks
  } cases[] = {
      {"at_limit.txt", chained(at_limit, 0), nullptr},
      {"streams.txt", chained(at_limit + 1, 0),
       "holds 257 streams, more than the 256 a pipeline definition may "
       "hold"},
      {"connections.txt", chained(0, vrella::kMaxPipelineConnections - 1),
       "holds 1025 connections, more than the 1024 a pipeline definition "
       "may hold"},
      {"many_streams.txt", chained(15000, 0),
       "holds 15003 streams, more than the 256"},
  };
  FileTable table;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/voice/") + c.name;
    table.Add(path, c.text);
    TtsController controller;
    testing::internal::CaptureStderr();
    const bool loaded = controller.InitFromPipelineFile(path, "/data");
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.record != nullptr) {
      EXPECT_FALSE(loaded);
      // The counts are checked before any resource is built. In the case of 15003 streams the
      // 15002 connections are over their limit too, yet the record must name the streams.
      EXPECT_EQ(controller.GetResourceManager(), nullptr);
      EXPECT_THAT(log, HasSubstr("The pipeline definition \"" + path +
                                 "\" is refused: the definition " + c.record));
      continue;
    }
    ASSERT_TRUE(loaded) << log;
    // Zero stands for the calling thread's own stack, and 2 << 20 is 2097152 bytes. Each stream's
    // read nests in the next one's, so the longest allowed chain needs the most stack.
    for (size_t stack : {size_t{0}, size_t{2} << 20}) {
      std::vector<TtsControllerEvent> events;
      const auto speak = [&] {
        EXPECT_TRUE(controller.RunSync(Script({"E 1 2", "E 2 2"}),
                                       SessionParams(), &events));
      };
      if (stack == 0) {
        speak();
      } else {
        RunOnStack(stack, speak);
      }
      // Both events must come through all 253 copies unchanged and in order.
      EXPECT_THAT(OutputIds(events), ElementsAre(1, 2));
    }
  }

  // A definition given whole is held to the same limits.
  vrella::PipelineDef def;
  // The text is parsed here and given to LoadResources directly, which shows that the limit does
  // not depend on reading from a file. Only the count is checked, as there is no path to name.
  ASSERT_TRUE(
      google::protobuf::TextFormat::ParseFromString(cases[1].text, &def));
  TtsController controller;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller.LoadResources(def, "/data"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("holds 257 streams"));
}

TEST(ProjectFileTtsControllerTest, PipelineNamedByTheProjectFile) {
  FileTable table;
  const std::string dir = "/voices/en";
  table.Add(dir + "/project_pipeline.txt", TestDefinition().DebugString());
  const std::string absolute = "/common/project_absolute.pb";
  // The form written must match the name: ".pb" is read as binary, while the ".txt" file above
  // holds text.
  table.Add(absolute, TestDefinition().SerializeAsString());
  struct Case {
    std::string project;
    bool ok;
    const char* message;
  };
  // A plain name is looked up in the directory given to Init, and one that starts with "@" is
  // taken as a full path. A project file without a pipeline entry fails differently from one that
  // names an absent file.
  const Case cases[] = {
      {"pipeline \"project_pipeline.txt\" ;\n", true, ""},
      {"pipeline \"@" + absolute + "\" ;\n", true, ""},
      {"lexicon \"lex.bin\" ;\n", false,
       "Pipeline definition file is missing!"},
      {"pipeline \"absent.txt\" ;\n", false, "Failed to read pipeline from"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    MemoryFile file(c.project.data(), c.project.size());
    ProjectFileTtsController controller;
    testing::internal::CaptureStderr();
    EXPECT_EQ(controller.Init(&file, dir), c.ok);
    const std::string log = testing::internal::GetCapturedStderr();
    if (!c.ok) {
      EXPECT_THAT(log, HasSubstr(c.message));
    } else {
      // Reading an event shows that the named definition was really loaded and its pipeline works,
      // beyond Init having returned true.
      TtsSession* session =
          controller.StartSession(Script({"E 1 0"}), SessionParams());
      ASSERT_NE(session, nullptr);
      TtsControllerEvent event;
      EXPECT_EQ(controller.Read(session, &event), 1);
      TtsController::ReleaseSession(session);
    }
  }

  // This text cannot be parsed at all, so the failure is reported for the project file itself and
  // not for a missing pipeline entry.
  const std::string bad = "pipeline = ;;; \"\n";
  MemoryFile file(bad.data(), bad.size());
  ProjectFileTtsController controller;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(controller.Init(&file, dir));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to load project file!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
