// Runs one pipeline in the background, on the pipeline's own threads.
//
// Sentences come from a SentenceReader (pulled by the pipeline thread that
// reads the "input" stream); every controller event that reaches the stream
// "controller_events" is handed to each registered listener on the pipeline
// thread of that stream.
//
//   AsyncPipelineRunner runner;
//   runner.Init(def, shared_manager);
//   runner.AddEventListener(&listener);
//   runner.SetSentenceReader(&pipe);
//   runner.Start(params);
//   ...                         // pipe.Push(...), pipe.Close();
//   runner.Wait();              // true when the run ended or was cancelled
//
// The reader and the listeners are not owned and must not change during a
// run. Cancel may come from any thread while another waits; the run then
// still ends through Wait. Cancelling the pipeline (Cancel, or a Start whose
// threads cannot all be started) cancels the reader too, which wakes a
// pipeline thread blocked in its Read.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_ASYNC_PIPELINE_RUNNER_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_ASYNC_PIPELINE_RUNNER_H_

#include <list>
#include <memory>

#include "base/port/mutex.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/local/local_pipeline_runner.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/vrella3/core/res.h"
#include "zovoru/vrella3/pipeline/pipeline.h"
#include "zovoru/vrella3/pipeline/stream.h"

namespace zovoru {
namespace tts {

// A source of sentences.
class SentenceReader {
 public:
  virtual ~SentenceReader() {}
  // Positive when a sentence was written into *sentence, 0 when the source
  // has ended, negative on error. May block until one of these holds.
  virtual int Read(Sentence* sentence) = 0;
  // The run is being cancelled: a Read that blocks must return now, and
  // later ones at once (0 or negative). May come from any thread. The
  // default does nothing, which suits readers that never block.
  virtual void Cancel() {}
};

// A receiver of the events of an asynchronous run.
class TtsControllerEventListener {
 public:
  virtual ~TtsControllerEventListener() {}
  // Called on a pipeline thread, one event at a time.
  virtual void OnEvent(const TtsControllerEvent& event) = 0;
};

class AsyncPipelineRunner : public LocalPipelineRunner {
 public:
  AsyncPipelineRunner();
  // A run still in progress is cancelled and waited for first.
  ~AsyncPipelineRunner() override;

  // Not owned; set before Start.
  virtual void SetSentenceReader(SentenceReader* reader);
  // Appends a listener (not owned); set before Start.
  virtual void AddEventListener(TtsControllerEventListener* listener);
  // Forgets every listener without deleting it.
  virtual void ClearEventListeners();

  // Builds a new pipeline with `params` (a missing `session_id` becomes the
  // current wall-clock time in milliseconds) and starts its threads. False
  // after an ERROR record when the runner is not initialized, a run is
  // still in progress (not yet waited for), or building or starting fails.
  virtual bool Start(const SessionParams& params);
  // Blocks until the running pipeline has finished, then drops it. True
  // when it ended normally or was cancelled; false when it broke, failed,
  // or no pipeline was running.
  virtual bool Wait();
  // Start, then, only when that succeeded, Wait.
  virtual bool Run(const SessionParams& params);
  // Asks the running pipeline, if any, to stop; always true.
  virtual bool Cancel();

  // Used by the runner's own streams on pipeline threads.
  SentenceReader* sentence_reader() const { return reader_; }
  const std::list<TtsControllerEventListener*>& listeners() const {
    return listeners_;
  }
  const SessionParams& session_params() const { return session_params_; }

 protected:
  // Attaches the event sink to "controller_events" (when the pipeline has
  // that stream) and connects the sentence source into "input".
  Res ConfigurePipeline(vrella::Pipeline* pipeline) override;

 private:
  SentenceReader* reader_;                            // not owned
  std::list<TtsControllerEventListener*> listeners_;  // not owned
  std::shared_ptr<vrella::Pipeline> pipeline_;        // guarded by mutex_
  Mutex mutex_;
  // The parameters of the current run; written by Start before the
  // pipeline's threads start, read by them.
  SessionParams session_params_;
};

// The source connected into "input": each Read pulls one sentence from the
// runner's reader and hands it on as the run's utterance.
class SentenceReaderStream : public vrella::InputStream {
 public:
  explicit SentenceReaderStream(AsyncPipelineRunner* runner);

  // END_OF_STREAM when the reader has ended; STREAM_BROKEN when it fails
  // or the runner has none.
  Res Read(std::shared_ptr<const vrella::Object>* out) override;
  // Takes no upstream; any connection is accepted and ignored.
  Res Connect(const std::shared_ptr<vrella::InputStream>& input) override;
  // Cancels the stream's tee and the runner's reader, so that a Read
  // blocked in the reader returns.
  Res Cancel() override;

 private:
  AsyncPipelineRunner* const runner_;  // not owned
};

// The sink attached to "controller_events": every controller event written
// to it goes to each listener of the runner, in order. Other objects are
// ignored; writes always succeed.
class TtsControllerEventOutputStream : public vrella::OutputStream {
 public:
  explicit TtsControllerEventOutputStream(AsyncPipelineRunner* runner);
  ~TtsControllerEventOutputStream() override;

  Res Write(const std::shared_ptr<const vrella::Object>& object) override;

 private:
  AsyncPipelineRunner* const runner_;  // not owned
  Mutex mutex_;                        // one event at a time
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_LOCAL_ASYNC_PIPELINE_RUNNER_H_
