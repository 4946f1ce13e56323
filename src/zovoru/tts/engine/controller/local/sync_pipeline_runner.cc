#include "zovoru/tts/engine/controller/local/sync_pipeline_runner.h"

#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/tts/engine/controller/local/single_message_input_stream.h"
#include "zovoru/tts/engine/controller/utils/utils.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {
namespace {

typedef vrella::MessageObject<TtsControllerEvent> EventObject;

// Merges `event` into the slot of its utterance; false when the slot's
// Kelvo2 utterance is another one.
bool AccumulateEvent(const TtsControllerEvent& event,
                     TtsControllerEvent* slot) {
  if (slot->has_utterance() && slot->utterance().has_id()) {
    const int64 incoming =
        event.has_utterance() ? event.utterance().id() : int64{0};
    if (incoming != slot->utterance().id()) {
      LOG(ERROR) << "Accumulating wrong utterance!";
      SetEventError("Failed to accumulate single event!", slot);
      return false;
    }
  }
  slot->set_event_type(event.event_type());
  slot->set_timestamp(event.timestamp());
  if (!slot->has_utterance() && event.has_utterance()) {
    slot->mutable_utterance()->CopyFrom(event.utterance());
  }
  if (!slot->has_output() && event.has_output()) {
    slot->mutable_output()->CopyFrom(event.output());
  }
  if (event.has_audio()) {
    AudioBuffer* audio = slot->mutable_audio();
    audio->set_sample_rate(event.audio().sample_rate());
    audio->mutable_samples()->append(event.audio().samples());
  }
  return true;
}

}  // namespace

void SetEventError(const std::string& message, TtsControllerEvent* event) {
  LOG(ERROR) << message;
  event->set_read_status(READ_STATUS_ERROR);
  event->set_event_type(TTS_EVENT_SIGNAL);
}

SyncPipelineRunner::SyncPipelineRunner() : read_state_(1) {}

SyncPipelineRunner::~SyncPipelineRunner() {
  MutexLock lock(&cancel_mutex_);
  pipeline_.reset();
}

Res SyncPipelineRunner::ConfigurePipeline(vrella::Pipeline* /*pipeline*/) {
  return Res();
}

std::unique_ptr<vrella::Pipeline> SyncPipelineRunner::CreatePipeline(
    const Sentence& sentence, const SessionParams& params) {
  SessionParams session;
  if (!UpdateSessionParams(params, &session)) {
    LOG(ERROR) << "Failed to update session params!";
    return nullptr;
  }
  auto pipeline = std::make_unique<vrella::Pipeline>();
  if (BuildSessionPipeline(session, pipeline.get()).code() != 0) {
    LOG(ERROR) << "Failed to initialize the pipeline!";
    return nullptr;
  }
  Utterance utterance;
  MakeUtterance(sentence, session, &utterance);
  auto source =
      std::make_shared<SingleMessageInputStream<Utterance>>(utterance);
  if (pipeline->Connect(source, kPipelineInputStream).code() != 0) {
    LOG(ERROR) << "Cannot connect the first input stream!";
    return nullptr;
  }
  return pipeline;
}

bool SyncPipelineRunner::InitBufferedMode(const Sentence& sentence,
                                          const SessionParams& params) {
  {
    MutexLock lock(&cancel_mutex_);
    pipeline_.reset();
    canceled_.store(false);
  }
  read_state_ = 1;
  std::unique_ptr<vrella::Pipeline> pipeline = CreatePipeline(sentence, params);
  if (pipeline == nullptr) {
    LOG(ERROR) << "Pipeline construction failed!";
    return false;
  }
  MutexLock lock(&cancel_mutex_);
  pipeline_ = std::move(pipeline);
  // A Cancel during the building found no pipeline: it reaches this one.
  if (canceled_.load()) pipeline_->Cancel();
  return true;
}

void SyncPipelineRunner::Cancel() {
  MutexLock lock(&cancel_mutex_);
  canceled_.store(true);
  if (pipeline_ != nullptr) {
    const Res res = pipeline_->Cancel();
    if (res.code() < 0) LOG(ERROR) << "Error during Cancel: " << res;
  }
}

int SyncPipelineRunner::Read(TtsControllerEvent* event) {
  if (pipeline_ == nullptr || read_state_ < 0) {
    SetEventError("Pipeline broken!", event);
    return -1;
  }
  int status = 0;
  if (read_state_ != 0 && !canceled_.load()) {
    status = ReadPipeline(pipeline_.get(), event);
    if (status != 0 && canceled_.load()) {
      // Cancelled while the stages ran: what they gave (an event, or the
      // failure of an interrupted stage) is dropped; the stream ends here.
      event->Clear();
      status = 0;
    }
  }
  if (status == 0) {
    event->set_read_status(READ_STATUS_END_OF_STREAM);
    event->set_event_type(TTS_EVENT_SIGNAL);
  }
  if (status <= 0) read_state_ = status;
  return status;
}

int SyncPipelineRunner::ReadPipeline(vrella::Pipeline* pipeline,
                                     TtsControllerEvent* event) {
  std::shared_ptr<vrella::InputStream> stream;
  if (pipeline->FindStream(kPipelineEventStream, &stream).code() != 0) {
    SetEventError(
        StringPrintf("Can't find final input stream: %s", kPipelineEventStream),
        event);
    return -1;
  }
  std::shared_ptr<const vrella::Object> object;
  const Res res = stream->Read(&object);
  if (res.code() == 0) {
    const auto* typed = dynamic_cast<const EventObject*>(object.get());
    if (typed == nullptr) {
      SetEventError("Unexpected result - expected controller event!", event);
      return -1;
    }
    event->CopyFrom(typed->proto());
    event->set_read_status(READ_STATUS_SUCCESS);
    return 1;
  }
  if (stream->Close().code() < 0) LOG(ERROR) << "Can't close the pipeline!";
  // A cancelled pipeline ends its stream early.
  if (res.code() == vrella::END_OF_STREAM ||
      res.code() == vrella::STREAM_CANCELED) {
    event->set_read_status(READ_STATUS_END_OF_STREAM);
    event->set_event_type(TTS_EVENT_SIGNAL);
    return 0;
  }
  SetEventError("Pipeline read failed!", event);
  return -1;
}

bool SyncPipelineRunner::RunSync(const Sentence& sentence,
                                 const SessionParams& params,
                                 std::vector<TtsControllerEvent>* events) {
  events->clear();
  std::unique_ptr<vrella::Pipeline> pipeline = CreatePipeline(sentence, params);
  if (pipeline == nullptr) {
    LOG(ERROR) << "Pipeline construction failed!";
    return false;
  }
  std::unordered_map<uint64, size_t> slots;
  for (;;) {
    TtsControllerEvent event;
    const int status = ReadPipeline(pipeline.get(), &event);
    if (status == 0) break;
    if (status < 0) {
      LOG(ERROR) << "Unexpected error in pipeline!";
      return false;
    }
    int64 id;
    if (!GetUtteranceId(event, &id)) {
      LOG(ERROR) << "Failed to fetch utterance ID!";
      return false;
    }
    const auto inserted =
        slots.emplace(static_cast<uint64>(id), events->size());
    if (inserted.second) events->emplace_back();
    if (!AccumulateEvent(event, &(*events)[inserted.first->second])) {
      return false;
    }
  }
  for (TtsControllerEvent& event : *events) {
    event.set_read_status(READ_STATUS_SUCCESS);
  }
  return true;
}

bool SyncPipelineRunner::RunSyncSingle(const Sentence& sentence,
                                       const SessionParams& params,
                                       TtsControllerEvent* event) {
  std::vector<TtsControllerEvent> events;
  if (!RunSync(sentence, params, &events)) {
    SetEventError("Synchronous run failed!", event);
    return false;
  }
  if (events.size() != 1) {
    SetEventError("Expected single emitted utterance!", event);
    return false;
  }
  event->CopyFrom(events[0]);
  event->set_read_status(READ_STATUS_SUCCESS);
  return true;
}

}  // namespace tts
}  // namespace zovoru
