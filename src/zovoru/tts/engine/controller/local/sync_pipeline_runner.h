// Runs a pipeline over one sentence on the caller's own thread.
//
// A session: build the pipeline once, then pull one controller event per
// call until the end of the stream (0) or an error (-1):
//
//   SyncPipelineRunner runner;
//   if (!runner.Init(def, shared_manager) ||
//       !runner.InitBufferedMode(sentence, params)) ...
//   TtsControllerEvent event;
//   while (runner.Read(&event) == 1) Use(event);
//
// A whole run (RunSync) reads every event of the sentence at once and
// merges the events of each utterance into one.
//
// The session pipeline is never started: no thread of the definition runs
// and no prefetching begins; every stage runs inside Read.
//
// Cancel may come from another thread while the owner reads: it cancels the
// session pipeline's streams, so that a Read in progress returns at the next
// stage that reads its upstream (or checks its own cancellation), and every
// later Read reports the end of the stream at once.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_SYNC_PIPELINE_RUNNER_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_SYNC_PIPELINE_RUNNER_H_

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/local/local_pipeline_runner.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/vrella3/pipeline/pipeline.h"

namespace zovoru {
namespace tts {

// Logs `message` as an ERROR record and marks `event` as an error signal
// (READ_STATUS_ERROR, TTS_EVENT_SIGNAL); its other fields stay as they are.
void SetEventError(const std::string& message, TtsControllerEvent* event);

class SyncPipelineRunner : public LocalPipelineRunner {
 public:
  SyncPipelineRunner();
  ~SyncPipelineRunner() override;

  // Builds the session pipeline with `sentence`, wrapped in an utterance, as
  // its single input, replacing any earlier one (and lifting a Cancel).
  // False after "Pipeline construction failed!".
  virtual bool InitBufferedMode(const Sentence& sentence,
                                const SessionParams& params);

  // The next event of the session pipeline: 1 with READ_STATUS_SUCCESS; 0
  // at the end, the event then an end-of-stream signal; -1 on failure, the
  // event an error signal ("Pipeline broken!" without a session pipeline).
  // Once 0 or -1 was returned, every later call returns the same again
  // without reading. A cancelled session ends: 0, without an error record,
  // whatever the interrupted stages answered.
  virtual int Read(TtsControllerEvent* event);
  // Read without copying the event: *event is the pipeline's own event,
  // shared, its read status not set (the result tells it). The events of a
  // buffered utterance's chunks carry one shared utterance, so a reader of
  // this form copies neither the audio nor the utterance. At the end and
  // on failure *event is a new signal event as Read would leave it.
  virtual int ReadShared(std::shared_ptr<const TtsControllerEvent>* event);

  // Any thread: ends the session pipeline early (see the file comment).
  // The owner's Read in progress returns as soon as a stage notices.
  virtual void Cancel();
  bool canceled() const { return canceled_.load(); }

  // Runs a new pipeline over `sentence` to its end. *events receives one
  // event per utterance, in the order the utterances first appeared: the
  // type and timestamp of its last event, the first `utterance` and
  // `output` met, and all its audio samples concatenated. False on any
  // failure, *events then holding what was merged so far.
  virtual bool RunSync(const Sentence& sentence, const SessionParams& params,
                       std::vector<TtsControllerEvent>* events);
  // RunSync for a sentence that must yield exactly one utterance.
  virtual bool RunSyncSingle(const Sentence& sentence,
                             const SessionParams& params,
                             TtsControllerEvent* event);

  // Reads one event from the stream "controller_events" of `pipeline`, with
  // the results of Read (a cancelled stream reads as its end). The stream is
  // closed once it ended or failed.
  virtual int ReadPipeline(vrella::Pipeline* pipeline,
                           TtsControllerEvent* event);

 protected:
  // Attaches nothing.
  Res ConfigurePipeline(vrella::Pipeline* pipeline) override;

 private:
  // A new pipeline over the stored definition with the utterance of
  // `sentence` connected into "input"; null after an ERROR record.
  std::unique_ptr<vrella::Pipeline> CreatePipeline(const Sentence& sentence,
                                                   const SessionParams& params);
  // One event from the stream "controller_events": 1 with *event set, 0 at
  // the end of the stream, -1 with *error set. The stream is closed once it
  // ended or failed.
  int PullEvent(vrella::Pipeline* pipeline,
                std::shared_ptr<const TtsControllerEvent>* event,
                std::string* error);

  // Replaced by the owner only under cancel_mutex_, so that Cancel from
  // another thread never meets a pipeline being destroyed.
  std::unique_ptr<vrella::Pipeline> pipeline_;
  Mutex cancel_mutex_;
  std::atomic<bool> canceled_{false};
  // 1 while the session pipeline may still yield events; 0 or -1 once Read
  // returned that.
  int read_state_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_SYNC_PIPELINE_RUNNER_H_
