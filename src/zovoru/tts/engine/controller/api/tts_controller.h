// The pipeline engine's top-level object: created from a pipeline
// definition, it loads the definition's shared resources once and then turns
// sentences into controller events.
//
//   TtsController controller;
//   if (!controller.InitFromPipelineResource(file, prefix)) ...  // logged
//
//   // One session per sentence, read on the caller's thread:
//   TtsSession* session = controller.StartSession(sentence, params);
//   TtsControllerEvent event;
//   while (session != nullptr && controller.Read(session, &event) == 1) {
//     Use(event);
//   }
//   TtsController::ReleaseSession(session);
//
// Besides sessions it offers whole runs (RunSync, RunSyncSingle: every event
// of a sentence at once) and the sentence-pipe mode: StartSentencePipe starts
// a background pipeline that reads the sentences given to AddSentence and
// hands its events to a listener on pipeline threads; FlushSentencePipe
// waits for it to drain, Cancel aborts it.
//
// The controller takes no lock of its own. Sessions are independent of one
// another; each is used by one thread at a time, but CancelSession may come
// from another thread while its owner reads it. Release every session and
// flush any sentence-pipe run before destroying the controller.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_API_TTS_CONTROLLER_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_API_TTS_CONTROLLER_H_

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/port/mutex.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/local/async_pipeline_runner.h"
#include "zovoru/tts/engine/controller/local/sync_pipeline_runner.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru {
namespace tts {

// A first-in first-out queue of sentences between the caller of the
// sentence-pipe mode and the pipeline thread that reads them. Push and Close
// may come from any thread; Read blocks while the pipe is empty and open.
class SentencePipe : public SentenceReader {
 public:
  SentencePipe();
  // Queued sentences are discarded.
  ~SentencePipe() override;

  // Moves the front sentence into *sentence: 1; 0 once the pipe is closed
  // and empty (sentences queued before Close are still delivered), and at
  // once after Cancel.
  int Read(Sentence* sentence) override;
  // The run is cancelled: wakes every reader; from now on Read returns 0
  // and the queued sentences are never read. Push still queues until Close.
  void Cancel() override;
  // Queues a copy of the sentence; false once the pipe is closed. Never
  // waits for room.
  bool Push(const Sentence& sentence);
  // No more sentences will come; wakes every reader. Idempotent.
  void Close();

 private:
  bool closed_;    // guarded by mutex_
  bool canceled_;  // guarded by mutex_
  Mutex mutex_;
  CondVar not_empty_;           // signalled on every push and on close
  std::deque<Sentence> queue_;  // guarded by mutex_
};

// One session: its own runner with the session's pipeline, and the
// parameters it was started with. Owned by the caller of StartSession and
// given back through TtsController::ReleaseSession.
struct TtsSession {
  SyncPipelineRunner runner;
  SessionParams params;
};

// Everything a controller holds.
struct TtsControllerState {
  TtsControllerState();
  ~TtsControllerState();

  // The loaded definition, shared by the runners of every session (never
  // changed); null until LoadResources.
  std::shared_ptr<const vrella::PipelineDef> definition;
  // The shared resources of the definition; null until LoadResources has
  // built them. Declared before the runners so that it outlives them.
  std::unique_ptr<vrella::ResourceManager> resource_manager;
  // Behind RunSync and RunSyncSingle.
  SyncPipelineRunner sync_runner;
  // Behind the sentence-pipe mode.
  AsyncPipelineRunner async_runner;
  // The pipe of the current sentence-pipe run; null outside that mode.
  std::unique_ptr<SentencePipe> sentence_pipe;
};

class TtsController {
 public:
  TtsController();
  TtsController(const TtsController&) = delete;
  TtsController& operator=(const TtsController&) = delete;
  // A sentence-pipe run still in progress is cancelled and waited for
  // first; sessions must have been released.
  virtual ~TtsController();

  // Reads the definition from `path` (binary when the path ends in ".pb",
  // the text format otherwise; no fall-back), then LoadResources.
  virtual bool InitFromPipelineFile(const std::string& path,
                                    const std::string& prefix);
  // Reads the definition from an open file (binary, else text format), then
  // LoadResources. The file stays the caller's.
  virtual bool InitFromPipelineResource(FileResource* file,
                                        const std::string& prefix);
  // Keeps a copy of `def`, builds its shared resources with `prefix` as the
  // only root directory and initialises both shared runners. A definition
  // without the stream "controller_events" is refused before anything is
  // built. A controller is initialised once: once its resources were built,
  // a further initialisation is refused.
  virtual bool LoadResources(const vrella::PipelineDef& def,
                             const std::string& prefix);
  // The shared resources; null until LoadResources has built them.
  virtual vrella::ResourceManager* GetResourceManager();

  // A whole run on the shared synchronous runner (SyncPipelineRunner).
  virtual bool RunSync(const Sentence& sentence, const SessionParams& params,
                       std::vector<TtsControllerEvent>* events);
  virtual bool RunSyncSingle(const Sentence& sentence,
                             const SessionParams& params,
                             TtsControllerEvent* event);

  // A new session over `sentence` with its own pipeline, whatever
  // `buffered_mode` says; null after an ERROR record on failure.
  virtual TtsSession* StartSession(const Sentence& sentence,
                                   const SessionParams& params);
  // The session's next event: 1 (READ_STATUS_SUCCESS), 0 at the end
  // (READ_STATUS_END_OF_STREAM) or -1 on error (READ_STATUS_ERROR, also
  // when a buffered session's event holds more than `audio_buffer_size`
  // samples). A failed session stays valid for ReleaseSession.
  virtual int Read(TtsSession* session, TtsControllerEvent* event);
  // Read without a copy of the event: *event is shared with the pipeline,
  // its read status not set (the result tells it); a buffered session's
  // chunk events all share one utterance. End and error give a new signal
  // event, as Read would leave it.
  virtual int ReadShared(TtsSession* session,
                         std::shared_ptr<const TtsControllerEvent>* event);
  // Frees the session and its pipeline; null is ignored.
  static void ReleaseSession(TtsSession* session);
  // Any thread, while the session's owner may be reading it: ends the
  // session early. A Read in progress returns as soon as one of its stages
  // notices; every later Read returns 0 (the end of the stream). Null is
  // ignored; the session must not be released meanwhile.
  static void CancelSession(TtsSession* session);

  // Starts the sentence-pipe mode: the listener (not owned) receives every
  // event on pipeline threads. False when the run cannot start, leaving the
  // controller idle, or when a run is already in progress.
  virtual bool StartSentencePipe(const SessionParams& params,
                                 TtsControllerEventListener* listener);
  // Queues a sentence for the current run; false without one.
  virtual bool AddSentence(const Sentence& sentence);
  // Ends the current run after its queued sentences and returns to idle;
  // true at once without a run. False when the run broke or failed.
  virtual bool FlushSentencePipe();
  // Stops the current run without draining it; FlushSentencePipe still
  // ends it. Always true.
  virtual bool Cancel();

 protected:
  TtsControllerState* state() { return state_.get(); }

 private:
  // Runs `load` (one of the loads below) within the load bound of a voice
  // (zovoru/portable/compat/base/load_memory_meter.h): every byte it
  // allocates counts, against the bound of the bytes of the files it reads
  // and the ceiling of a voice. Past it, the load stops with one record
  // naming the file being loaded and the bound, and what it built is freed.
  bool WithinVoiceBound(LoadBound bound, const std::function<bool()>& load);
  // LoadResources inside the bound.
  bool LoadResourcesWithinBound(const vrella::PipelineDef& def,
                                const std::string& prefix);

  std::unique_ptr<TtsControllerState> state_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_API_TTS_CONTROLLER_H_
