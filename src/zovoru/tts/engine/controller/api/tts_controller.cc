/*
 * Loads a voice's pipeline under a memory bound and then runs sentences through it synchronously,
 * in sessions, or through a queue that feeds a running pipeline. The loading entries all end in
 * LoadResourcesWithinBound, which fills the state with the definition, the resource manager and
 * two runners. Sessions get a runner of their own over the same definition and manager, so they
 * must be released before the controller goes. The queue needs its calls in order:
 * StartSentencePipe, AddSentence for each sentence, then FlushSentencePipe.
 */
#include "zovoru/tts/engine/controller/api/tts_controller.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/controller/local/local_pipeline_runner.h"
#include "zovoru/tts/engine/controller/utils/proto_utils.h"
#include "zovoru/vrella3/core/proto_utils.h"
#include "zovoru/vrella3/pipeline/pipeline_builder.h"

namespace zovoru {
namespace tts {
namespace {

bool EndsWithPb(const std::string& path) {
  // The size test keeps the subtraction from wrapping on paths shorter than three characters. The
  // match is on case and on the very end: "voice.pb" passes, "voice.PB" and "voice.pb.txt" do not.
  return path.size() >= 3 && path.compare(path.size() - 3, 3, ".pb") == 0;
}

// False, with a record naming the file, when the definition read from
// `path` holds more streams or connections than a pipeline may.
bool DefinitionSizeFits(const vrella::PipelineDef& def,
                        const std::string& path) {
  const Res size = vrella::PipelineBuilder::CheckSize(def);
  if (size.code() == 0) return true;
  LOG(ERROR) << "The pipeline definition \"" << path
             << "\" is refused: " << size.message();
  return false;
}

}  // namespace

SentencePipe::SentencePipe() : closed_(false), canceled_(false) {}

SentencePipe::~SentencePipe() {}

// Blocks until there is a sentence (returns 1, oldest first) or the pipe has ended (returns 0).
// Closing lets the queue drain, cancelling does not: with two sentences queued, reads after Close
// give 1, 1, 0, and after Cancel 0 at once.
int SentencePipe::Read(Sentence* sentence) {
  MutexLock lock(&mutex_);
  // canceled_ is in the loop's condition so that a cancelled reader enters the body even with
  // sentences queued. closed_ is tested only inside, so it ends the reading only when the queue is
  // empty. The loop tests again after each wait, as another reader may have taken the sentence
  // first.
  while (queue_.empty() || canceled_) {
    if (closed_ || canceled_) return 0;
    not_empty_.Wait(&mutex_);
  }
  *sentence = std::move(queue_.front());
  queue_.pop_front();
  return 1;
}

bool SentencePipe::Push(const Sentence& sentence) {
  MutexLock lock(&mutex_);
  if (closed_) return false;
  // The queue holds a copy, so the caller may change or free its own sentence as soon as this
  // returns.
  queue_.push_back(sentence);
  not_empty_.SignalAll();
  return true;
}

void SentencePipe::Cancel() {
  MutexLock lock(&mutex_);
  canceled_ = true;
  not_empty_.SignalAll();
}

void SentencePipe::Close() {
  MutexLock lock(&mutex_);
  if (closed_) return;
  closed_ = true;
  not_empty_.SignalAll();
}

TtsControllerState::TtsControllerState() {}

TtsControllerState::~TtsControllerState() {
  // A run still reading the pipe and using the shared resources is ended
  // before either goes: closing the pipe wakes its reader, cancelling stops
  // the rest, and waiting joins the pipeline's threads.
  if (sentence_pipe != nullptr) {
    sentence_pipe->Close();
    async_runner.Cancel();
    async_runner.Wait();
  }
}

TtsController::TtsController() : state_(new TtsControllerState) {}

TtsController::~TtsController() {}

// Returns false both when the load fails and when the bound refuses it. The load's own result
// travels through `loaded`, because RunWithinLoadBound tells only whether the bound held. Only a
// refusal replaces the state, and pointers taken from the old one dangle after that, so a load
// must fetch state_ inside its function.
bool TtsController::WithinVoiceBound(LoadBound bound,
                                     const std::function<bool()>& load) {
  bool loaded = false;
  std::string refusal;
  // The voice's whole load, whatever its resources and stages take beside
  // the bounds of their own files, stays under the ceiling.
  if (RunWithinLoadBound(
          std::move(bound), [&] { loaded = load(); }, &refusal)) {
    return loaded;
  }
  LOG(ERROR) << refusal;
  // Whatever the load built goes; the controller is as new.
  state_.reset(new TtsControllerState);
  return false;
}

// The name alone decides the format: a path ending in ".pb" is read as binary, any other as text.
// Reading happens inside the bound, so what the parsed definition takes counts for the voice as
// well.
bool TtsController::InitFromPipelineFile(const std::string& path,
                                         const std::string& prefix) {
  return WithinVoiceBound(
      LoadBound::ForFiles("the voice \"" + path + "\""), [&] {
        vrella::PipelineDef def;
        const Res res = EndsWithPb(path)
                            ? vrella::ReadBinaryProtoFile(path, &def)
                            : vrella::ReadAsciiProtoFile(path, &def);
        if (res.code() != 0) {
          LOG(ERROR) << "Failed to read pipeline from \"" << path
                     << "\"! Error:" << res;
          return false;
        }
        if (!DefinitionSizeFits(def, path)) return false;
        return LoadResourcesWithinBound(def, prefix);
      });
}

// `file` must not be null: its path and size are read to make the bound before anything else is
// checked.
bool TtsController::InitFromPipelineResource(FileResource* file,
                                             const std::string& prefix) {
  // The definition's file is open already: its bytes count for the voice.
  return WithinVoiceBound(
      LoadBound::ForOpenFile("the voice \"" + file->path() + "\"", file->path(),
                             file->Size()),
      [&] {
        vrella::PipelineDef def;
        if (!ReadProtoFromFile(file, &def)) {
          LOG(ERROR) << "Failed to read pipeline!";
          return false;
        }
        if (!DefinitionSizeFits(def, file->path())) return false;
        return LoadResourcesWithinBound(def, prefix);
      });
}

bool TtsController::LoadResources(const vrella::PipelineDef& def,
                                  const std::string& prefix) {
  return WithinVoiceBound(LoadBound::ForFiles("the voice's resources"), [&] {
    return LoadResourcesWithinBound(def, prefix);
  });
}

// Must run inside WithinVoiceBound, as its three callers arrange. The order is fixed: the
// definition is stored first, the manager is built from it, and both runners are then set up on
// the two. A manager already set marks an earlier load.
bool TtsController::LoadResourcesWithinBound(const vrella::PipelineDef& def,
                                             const std::string& prefix) {
  TtsControllerState* state = state_.get();
  if (state->resource_manager != nullptr) {
    // Runners and sessions point into the manager built before.
    LOG(ERROR) << "Controller already initialized!";
    return false;
  }
  // Sessions read their events from this stream: without it no session
  // could ever give any, so the voice is refused before anything is loaded.
  bool has_events = false;
  for (const vrella::StreamDef& stream : def.stream()) {
    if (stream.name() == kPipelineEventStream) has_events = true;
  }
  if (!has_events) {
    LOG(ERROR) << "The pipeline has no stream '" << kPipelineEventStream
               << "' to read events from";
    return false;
  }
  // A copy under shared ownership, because the caller's definition may be a local that ends with
  // the load, while StartSession hands this one to runners made much later.
  state->definition = std::make_shared<const vrella::PipelineDef>(def);
  const std::vector<std::string> prefixes = {prefix};
  if (!LocalPipelineRunner::LoadResources(*state->definition, prefixes,
                                          &state->resource_manager)) {
    LOG(ERROR) << "Failed to load resources!";
    return false;
  }
  if (!state->sync_runner.Init(state->definition,
                               state->resource_manager.get())) {
    LOG(ERROR) << "Failed to initialize synchronous pipeline!";
    return false;
  }
  if (!state->async_runner.Init(state->definition,
                                state->resource_manager.get())) {
    LOG(ERROR) << "Failed to initialize asynchronous pipeline!";
    return false;
  }
  return true;
}

// Null until a load has built the manager. The state keeps ownership, so the pointer must not be
// freed or used after the controller is gone.
vrella::ResourceManager* TtsController::GetResourceManager() {
  return state_->resource_manager.get();
}

bool TtsController::RunSync(const Sentence& sentence,
                            const SessionParams& params,
                            std::vector<TtsControllerEvent>* events) {
  return state_->sync_runner.RunSync(sentence, params, events);
}

bool TtsController::RunSyncSingle(const Sentence& sentence,
                                  const SessionParams& params,
                                  TtsControllerEvent* event) {
  return state_->sync_runner.RunSyncSingle(sentence, params, event);
}

// The caller owns the session returned and gives it back through ReleaseSession. When either step
// fails the result is null, and the unique_ptr frees the half-built session.
TtsSession* TtsController::StartSession(const Sentence& sentence,
                                        const SessionParams& params) {
  std::unique_ptr<TtsSession> session(new TtsSession);
  if (!session->runner.Init(state_->definition,
                            state_->resource_manager.get())) {
    LOG(ERROR) << "Failed to initialize pipeline!";
    return nullptr;
  }
  if (!session->runner.InitBufferedMode(sentence, params)) {
    LOG(ERROR) << "Failed to initialize buffered mode!";
    return nullptr;
  }
  // Read and ReadShared check audio against these parameters long after the caller's own may have
  // changed or gone.
  session->params.CopyFrom(params);
  return session.release();
}

// Passes on the runner's status, or gives -1 on an error. The error is also written into the event
// whenever there is one, so a caller may check either.
int TtsController::Read(TtsSession* session, TtsControllerEvent* event) {
  if (session == nullptr) {
    LOG(ERROR) << "Invalid state!";
    if (event != nullptr) event->set_read_status(READ_STATUS_ERROR);
    return -1;
  }
  if (event == nullptr) {
    LOG(ERROR) << "Invalid output!";
    return -1;
  }
  const int status = session->runner.Read(event);
  if (status == -1) {
    LOG(ERROR) << "Read operation failed!";
    event->set_read_status(READ_STATUS_ERROR);
    return -1;
  }
  // A sample takes two bytes, so 3200 bytes of audio are 1600 samples: a buffer size of 1600
  // accepts them and 1599 refuses them. A refused event keeps its audio; only its read status
  // changes. Without buffered mode the size is not checked.
  if (event->has_audio() && session->params.buffered_mode()) {
    const int64 num_samples =
        static_cast<int64>(event->audio().samples().size() / 2);
    if (num_samples > session->params.audio_buffer_size()) {
      LOG(ERROR) << "Too many samples (" << num_samples
                 << ") for the supplied audio buffer size ("
                 << session->params.audio_buffer_size() << ")!";
      event->set_read_status(READ_STATUS_ERROR);
      return -1;
    }
  }
  return status;
}

// Makes the same checks as Read, but the event it hands out is shared and const, so an error is
// reported by pointing *event at a new event rather than by changing the old one. The output
// pointer is checked first because the null session is reported through it.
int TtsController::ReadShared(
    TtsSession* session, std::shared_ptr<const TtsControllerEvent>* event) {
  if (event == nullptr) {
    LOG(ERROR) << "Invalid output!";
    return -1;
  }
  if (session == nullptr) {
    LOG(ERROR) << "Invalid state!";
    auto signal = std::make_shared<TtsControllerEvent>();
    signal->set_read_status(READ_STATUS_ERROR);
    *event = std::move(signal);
    return -1;
  }
  const int status = session->runner.ReadShared(event);
  if (status == -1) {
    LOG(ERROR) << "Read operation failed!";
    return -1;
  }
  // Any status but -1 must come with an event set, as it is read through here without a null
  // check.
  const TtsControllerEvent& read = **event;
  if (read.has_audio() && session->params.buffered_mode()) {
    const int64 num_samples =
        static_cast<int64>(read.audio().samples().size() / 2);
    if (num_samples > session->params.audio_buffer_size()) {
      LOG(ERROR) << "Too many samples (" << num_samples
                 << ") for the supplied audio buffer size ("
                 << session->params.audio_buffer_size() << ")!";
      // Others may hold the same event, so the error status goes on a copy, which carries the
      // oversized audio along.
      auto signal = std::make_shared<TtsControllerEvent>(read);
      signal->set_read_status(READ_STATUS_ERROR);
      *event = std::move(signal);
      return -1;
    }
  }
  return status;
}

// Deleting null does nothing, so a null session is accepted.
void TtsController::ReleaseSession(TtsSession* session) { delete session; }

// Stops the session's runner but does not free the session, which still has to go through
// ReleaseSession.
void TtsController::CancelSession(TtsSession* session) {
  if (session != nullptr) session->runner.Cancel();
}

// The listener and the pipe are both installed before Start, since the pipeline may read and
// report as soon as it runs. The listener is passed as a plain pointer and must live until the run
// has ended.
bool TtsController::StartSentencePipe(const SessionParams& params,
                                      TtsControllerEventListener* listener) {
  TtsControllerState* state = state_.get();
  if (state->sentence_pipe != nullptr) {
    // Pipeline threads may still read the installed pipe.
    LOG(ERROR) << "Sentence pipe already running; flush it first!";
    return false;
  }
  // Listeners of an earlier run are dropped, so that they do not receive this run's events as
  // well.
  state->async_runner.ClearEventListeners();
  state->async_runner.AddEventListener(listener);
  state->sentence_pipe = std::make_unique<SentencePipe>();
  state->async_runner.SetSentenceReader(state->sentence_pipe.get());
  if (!state->async_runner.Start(params)) {
    // Nothing runs: back to idle, so that AddSentence refuses and a flush
    // has nothing to wait for.
    state->async_runner.SetSentenceReader(nullptr);
    state->sentence_pipe.reset();
    return false;
  }
  return true;
}

// True means that the sentence was queued, not that it has been processed; results reach the
// listener.
bool TtsController::AddSentence(const Sentence& sentence) {
  if (state_->sentence_pipe == nullptr) {
    LOG(ERROR) << "Invalid sentence pipe!";
    return false;
  }
  return state_->sentence_pipe->Push(sentence);
}

// Ends the run after all queued sentences are read, and blocks until then. With no pipe there is
// nothing to flush, which counts as success, so a second flush does no harm.
bool TtsController::FlushSentencePipe() {
  TtsControllerState* state = state_.get();
  if (state->sentence_pipe == nullptr) return true;
  // Closing comes before waiting: the reader gets its 0 only from a closed pipe, and without it
  // Wait could block forever. The runner then drops its pointer to the pipe before the pipe is
  // freed. This happens after a failed run too, so that a new pipe can be started.
  state->sentence_pipe->Close();
  const bool ok = state->async_runner.Wait();
  state->async_runner.SetSentenceReader(nullptr);
  state->sentence_pipe.reset();
  if (!ok) {
    LOG(ERROR) << "Failed to flush the pipeline!";
    return false;
  }
  return true;
}

// Reaches only the asynchronous runner; sessions are stopped one at a time through CancelSession.
// The pipe stays installed, so FlushSentencePipe must still be called before the next
// StartSentencePipe.
bool TtsController::Cancel() { return state_->async_runner.Cancel(); }

}  // namespace tts
}  // namespace zovoru
