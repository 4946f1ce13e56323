/*
 * Runs a pipeline in the background: Start builds one from the session parameters and launches it,
 * Wait blocks on it and then drops it, and Cancel may interrupt in between. ConfigurePipeline
 * hooks two adapters into each pipeline built, one turning the reader's sentences into utterances,
 * the other passing events on to the listeners. Both adapters reach back into the runner without
 * taking its lock, so the reader and the listeners must be set before Start and left alone until
 * Wait returns.
 */
#include "zovoru/tts/engine/controller/local/async_pipeline_runner.h"

#include <utility>

#include "base/logging.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
AsyncPipelineRunner::AsyncPipelineRunner() : reader_(nullptr) {}

AsyncPipelineRunner::~AsyncPipelineRunner() {
  // The pipeline's threads read the members below; a run still in progress
  // is stopped (cancelled and joined by the pipeline) before they go.
  pipeline_.reset();
}

void AsyncPipelineRunner::SetSentenceReader(SentenceReader* reader) {
  reader_ = reader;
}

void AsyncPipelineRunner::AddEventListener(
    TtsControllerEventListener* listener) {
  listeners_.push_back(listener);
}

void AsyncPipelineRunner::ClearEventListeners() { listeners_.clear(); }

// Runs for the trial build in Init as well as for each Start. The event stream is optional and
// skipped when absent, but a failed Connect to the input stream fails the whole build.
Res AsyncPipelineRunner::ConfigurePipeline(vrella::Pipeline* pipeline) {
  if (pipeline->HasStream(kPipelineEventStream)) {
    auto sink = std::make_shared<TtsControllerEventOutputStream>(this);
    sink->set_name(kPipelineEventStream);
    const Res res = pipeline->AddOutputStream(kPipelineEventStream, sink);
    if (res.code() < 0) return res;
  }
  auto source = std::make_shared<SentenceReaderStream>(this);
  const Res res = pipeline->Connect(source, kPipelineInputStream);
  if (res.code() < 0) return res;
  return Res();
}

bool AsyncPipelineRunner::Start(const SessionParams& params) {
  // Held until the threads are started, so two concurrent calls cannot both pass the pipeline_
  // check. The streams do not take this lock, so the new threads can read meanwhile.
  MutexLock lock(&mutex_);
  if (!initialized()) {
    LOG(ERROR) << "Pipeline runner not initialized!";
    return false;
  }
  if (pipeline_ != nullptr) {
    // Its threads may still read the reader and the session parameters.
    LOG(ERROR) << "Pipeline runner is still running; Wait for it first!";
    return false;
  }
  if (!UpdateSessionParams(params, &session_params_)) {
    LOG(ERROR) << "Failed to update session params!";
    return false;
  }
  auto pipeline = std::make_shared<vrella::Pipeline>();
  Res res = BuildSessionPipeline(session_params_, pipeline.get());
  if (res.code() != 0) {
    LOG(ERROR) << "Vrella internal error: " << res;
    return false;
  }
  res = pipeline->Start();
  if (res.code() != 0) {
    LOG(ERROR) << "Vrella internal error: " << res;
    return false;
  }
  // Stored only after a successful start: a failed one leaves pipeline_ null, and the runner can
  // be started again.
  pipeline_ = std::move(pipeline);
  return true;
}

bool AsyncPipelineRunner::Wait() {
  std::shared_ptr<vrella::Pipeline> pipeline;
  {
    MutexLock lock(&mutex_);
    pipeline = pipeline_;
  }
  if (pipeline == nullptr) {
    LOG(ERROR) << "No pipeline is running!";
    return false;
  }
  // Without the lock, so that Cancel can reach the pipeline meanwhile.
  const Res res = pipeline->Wait();
  {
    MutexLock lock(&mutex_);
    // With two waiters, the other may have dropped this pipeline already and a new Start stored
    // the next one, which must stay.
    if (pipeline_ == pipeline) pipeline_.reset();
  }
  pipeline.reset();
  // A cancelled run counts as success. STREAM_BROKEN, which the sentence source returns for a
  // missing or failing reader, gives false without a record here; other errors are logged.
  if (res.code() == 0 || res.code() == vrella::STREAM_CANCELED) return true;
  if (res.code() == vrella::STREAM_BROKEN) return false;
  LOG(ERROR) << "Vrella internal error: " << res;
  return false;
}

bool AsyncPipelineRunner::Run(const SessionParams& params) {
  if (!Start(params)) return false;
  return Wait();
}

bool AsyncPipelineRunner::Cancel() {
  // Keeps Wait from dropping the pipeline during the call. The pipeline stays in place afterwards,
  // so a later Wait still finds it.
  MutexLock lock(&mutex_);
  if (pipeline_ != nullptr) {
    const Res res = pipeline_->Cancel();
    if (res.code() < 0) LOG(ERROR) << "Error during Cancel: " << res;
  }
  return true;
}

SentenceReaderStream::SentenceReaderStream(AsyncPipelineRunner* runner)
    : runner_(runner) {}

Res SentenceReaderStream::Read(std::shared_ptr<const vrella::Object>* out) {
  SentenceReader* reader = runner_->sentence_reader();
  if (reader == nullptr) {
    LOG(ERROR) << "No reader associated with the runner!";
    return Res(vrella::STREAM_BROKEN, "");
  }
  Sentence sentence;
  const int result = reader->Read(&sentence);
  if (result == 0) return Res::Bare(vrella::END_OF_STREAM);
  if (result < 0) return Res(vrella::STREAM_BROKEN, "");
  auto utterance = std::make_unique<Utterance>();
  // Each utterance is built from the same stored parameters, which is why all of a run share one
  // session id.
  runner_->MakeUtterance(sentence, runner_->session_params(), utterance.get());
  *out = std::make_shared<const vrella::MessageObject<Utterance>>(
      std::move(utterance));
  return Res();
}

Res SentenceReaderStream::Connect(
    const std::shared_ptr<vrella::InputStream>& /*input*/) {
  return Res();
}

Res SentenceReaderStream::Cancel() {
  // The tee first: what the woken Read returns is then dropped as cancelled.
  const Res res = vrella::InputStream::Cancel();
  // The reader is cancelled whatever the tee returned, since a Read blocked in it would keep its
  // thread from ending. Only the tee's result is passed on.
  SentenceReader* reader = runner_->sentence_reader();
  if (reader != nullptr) reader->Cancel();
  return res;
}

TtsControllerEventOutputStream::TtsControllerEventOutputStream(
    AsyncPipelineRunner* runner)
    : runner_(runner) {}

TtsControllerEventOutputStream::~TtsControllerEventOutputStream() {}

Res TtsControllerEventOutputStream::Write(
    const std::shared_ptr<const vrella::Object>& object) {
  const auto* typed =
      dynamic_cast<const vrella::MessageObject<TtsControllerEvent>*>(
          object.get());
  // The cast also gives null for a null object, so that is ignored like a foreign type.
  if (typed == nullptr) return Res();
  const std::shared_ptr<const vrella::Object> hold = object;
  // Held across the whole loop, so one event reaches every listener before the next event reaches
  // any.
  MutexLock lock(&mutex_);
  for (TtsControllerEventListener* listener : runner_->listeners()) {
    listener->OnEvent(typed->proto());
  }
  return Res();
}

}  // namespace tts
}  // namespace zovoru
