// Test fixtures of the controller and its runners: a pipeline definition
// whose utterances follow a script written into the sentence, a scripted
// sentence reader and an event collector.
//
// The definition: the shared resource "voice_params" (class VoiceParams,
// speaker "anna", rate 22050); the stream "input" (CopyStream) feeding
// "script" (TestScriptStream), which feeds "controller_events"
// (UtteranceToEventStream).
//
// Script: each say element of a sentence is one instruction that
// "TestScriptStream" runs when the utterance reaches it:
//   "E <id> <bytes> [<state>]"  an utterance with `id` <id>, audio of
//                               <bytes> bytes (rate 8000) and, when given,
//                               the streaming state <state> (a number);
//   "NOID"                      an utterance without an id;
//   "FAIL"                      the read fails (TTS_RUNTIME_ERROR);
//   "BLOCK"                     the read blocks until the stage is
//                               cancelled, then fails with STREAM_CANCELED
//                               (a long synthesis that notices a Cancel);
//   "NONE"                      nothing;
//   anything else               the utterance as it arrived.
// Audio sample k of an utterance of id i holds i * 100 + k.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_PIPELINE_RUNNER_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_PIPELINE_RUNNER_TESTUTIL_H_

#include <deque>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/local/async_pipeline_runner.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru {
namespace tts {
namespace testing_util {

// Which parts the test definition has.
struct DefinitionOptions {
  bool voice_params = true;
  // Without it the first stream is named "start".
  bool input = true;
  // Without it the last stream is named "events".
  bool controller_events = true;
  // "controller_events" is a CopyStream of the utterances themselves.
  bool events_are_utterances = false;
  // A shared resource whose loading fails.
  bool failing_resource = false;
};

// The definition described above.
vrella::PipelineDef TestDefinition(
    const DefinitionOptions& options = DefinitionOptions());

// A sentence with one say element per instruction.
Sentence Script(const std::vector<std::string>& says);

// Waits (within a generous bound) until a "BLOCK" read is blocked; false
// when none came.
bool AwaitBlockedRead();
// The "BLOCK" reads that a Cancel has ended so far.
int ReadsEndedByCancel();

// The samples of an event's audio.
std::vector<int16> Samples(const TtsControllerEvent& event);

// Collects the events of an asynchronous run.
class EventCollector : public TtsControllerEventListener {
 public:
  explicit EventCollector(const std::string& tag = "") : tag_(tag) {}
  void OnEvent(const TtsControllerEvent& event) override;
  std::vector<TtsControllerEvent> events() const;

  // Every collector appends "<tag>:<output id>" here, in call order.
  static std::vector<std::string> CallOrder();
  static void ClearCallOrder();

 private:
  const std::string tag_;
  mutable Mutex mutex_;
  std::vector<TtsControllerEvent> events_;
};

// A sentence reader that hands out scripted results in order: a sentence
// (result 1), 0 or a negative number, then 0 for ever. With `hold` set,
// every Read first reports that it is waiting and blocks until Release.
// After Cancel every Read, a held one too, returns 0 at once.
class ScriptedReader : public SentenceReader {
 public:
  struct Step {
    int result;
    Sentence sentence;
  };
  explicit ScriptedReader(std::vector<Step> steps, bool hold = false);

  int Read(Sentence* sentence) override;
  void Cancel() override;

  // Blocks until a Read is waiting for Release (at most a generous bound;
  // false when none came).
  bool AwaitReader();
  // Lets every current and later Read go on.
  void Release();
  int reads() const;

 private:
  std::deque<Step> steps_;
  bool hold_;
  bool waiting_ = false;
  bool canceled_ = false;
  int reads_ = 0;
  mutable Mutex mutex_;
  CondVar cond_;
};

}  // namespace testing_util
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_PIPELINE_RUNNER_TESTUTIL_H_
