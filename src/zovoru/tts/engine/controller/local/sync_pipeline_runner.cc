/*
 * Runs one sentence through a freshly built pipeline and takes out the controller events on the
 * caller's thread. In buffered mode InitBufferedMode comes first, then Read or ReadShared hands
 * out one event per call until the result is 0 or negative. RunSync instead drains a pipeline of
 * its own and merges the events of each utterance into one. All these ways share CreatePipeline
 * and PullEvent. Cancel may come from another thread, so replacing the buffered pipeline and
 * cancelling it are serialized by cancel_mutex_.
 */
#include "zovoru/tts/engine/controller/local/sync_pipeline_runner.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/tts/engine/base/message_copy.h"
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
  // An empty slot takes any event. Once it holds an utterance with an id, later events must carry
  // the same id, and an event without an utterance counts as id 0.
  if (slot->has_utterance() && slot->utterance().has_id()) {
    const int64 incoming =
        event.has_utterance() ? event.utterance().id() : int64{0};
    if (incoming != slot->utterance().id()) {
      LOG(ERROR) << "Accumulating wrong utterance!";
      SetEventError("Failed to accumulate single event!", slot);
      return false;
    }
  }
  // Type and timestamp follow the latest event, whereas the utterance and the output stay as first
  // received. Audio grows: parts of 400 and 600 bytes end as 1000 bytes in order of arrival.
  slot->set_event_type(event.event_type());
  slot->set_timestamp(event.timestamp());
  if (!slot->has_utterance() && event.has_utterance()) {
    CopyOwningEachPart(event.utterance(), slot->mutable_utterance());
  }
  if (!slot->has_output() && event.has_output()) {
    CopyOwningEachPart(event.output(), slot->mutable_output());
  }
  if (event.has_audio()) {
    AudioBuffer* audio = slot->mutable_audio();
    // The rate of the latest part stands for the whole buffer; samples are joined without
    // conversion.
    audio->set_sample_rate(event.audio().sample_rate());
    audio->mutable_samples()->append(event.audio().samples());
  }
  return true;
}

}  // namespace

// Sets only the status and the type, so other fields keep their values; a slot that fails to merge
// still holds what it had gathered.
void SetEventError(const std::string& message, TtsControllerEvent* event) {
  LOG(ERROR) << message;
  event->set_read_status(READ_STATUS_ERROR);
  event->set_event_type(TTS_EVENT_SIGNAL);
}

// read_state_ is 1 while events may follow, 0 after the end and negative after a failure. Only
// InitBufferedMode brings it back to 1.
SyncPipelineRunner::SyncPipelineRunner() : read_state_(1) {}

SyncPipelineRunner::~SyncPipelineRunner() {
  // Waits for a Cancel that is still inside the pipeline before destroying it.
  MutexLock lock(&cancel_mutex_);
  pipeline_.reset();
}

// Nothing to attach: CreatePipeline connects the source for each session, and PullEvent reads the
// event stream directly.
Res SyncPipelineRunner::ConfigurePipeline(vrella::Pipeline* /*pipeline*/) {
  return Res();
}

std::unique_ptr<vrella::Pipeline> SyncPipelineRunner::CreatePipeline(
    const Sentence& sentence, const SessionParams& params) {
  // The completed copy, not `params`, goes to both the pipeline and the utterance, so an id made
  // from the clock is the same in both.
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
  // Building leaves the input stream open; the source that yields the utterance once, then the end
  // of the stream, fills it here.
  if (pipeline->Connect(source, kPipelineInputStream).code() != 0) {
    LOG(ERROR) << "Cannot connect the first input stream!";
    return nullptr;
  }
  return pipeline;
}

bool SyncPipelineRunner::InitBufferedMode(const Sentence& sentence,
                                          const SessionParams& params) {
  {
    // The flag is cleared together with the old pipeline: a Cancel before this point is forgotten,
    // a later one counts for the new session.
    MutexLock lock(&cancel_mutex_);
    pipeline_.reset();
    canceled_.store(false);
  }
  read_state_ = 1;
  // Built outside the lock, so a Cancel need not wait for the building. On failure pipeline_ stays
  // null and a Read reports a broken pipeline.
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
  // The lock keeps the pipeline alive during the call. Read does not take it, so a Cancel can get
  // through while a Read is blocked in a stage.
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
  // After the end or a Cancel the pipeline is not read again; status stays 0 and the call reports
  // the end of the stream.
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
  // Two events and then the end give 1, 1, 0, and 0 from then on. A failure gives -1, and later
  // calls -1 with "Pipeline broken!".
  if (status <= 0) read_state_ = status;
  return status;
}

int SyncPipelineRunner::ReadShared(
    std::shared_ptr<const TtsControllerEvent>* event) {
  // Carries only the end and error reports. An event from the pipeline is shared as a const
  // object, so its read status is not set here, unlike in Read.
  auto signal = std::make_shared<TtsControllerEvent>();
  if (pipeline_ == nullptr || read_state_ < 0) {
    SetEventError("Pipeline broken!", signal.get());
    *event = std::move(signal);
    return -1;
  }
  if (read_state_ == 0 || canceled_.load()) {
    read_state_ = 0;
    signal->set_read_status(READ_STATUS_END_OF_STREAM);
    signal->set_event_type(TTS_EVENT_SIGNAL);
    *event = std::move(signal);
    return 0;
  }
  std::string error;
  int status = PullEvent(pipeline_.get(), event, &error);
  if (status != 0 && canceled_.load()) {
    // Cancelled while the stages ran: what they gave is dropped, as Read
    // does; the stream ends here.
    status = 0;
  }
  // Stored after the test for a Cancel, so a stage failure caused by one leaves the state at 0 and
  // not broken.
  if (status <= 0) read_state_ = status;
  if (status == 0) {
    signal->set_read_status(READ_STATUS_END_OF_STREAM);
    signal->set_event_type(TTS_EVENT_SIGNAL);
    *event = std::move(signal);
  } else if (status < 0) {
    SetEventError(error, signal.get());
    *event = std::move(signal);
  }
  return status;
}

int SyncPipelineRunner::PullEvent(
    vrella::Pipeline* pipeline,
    std::shared_ptr<const TtsControllerEvent>* event, std::string* error) {
  std::shared_ptr<vrella::InputStream> stream;
  if (pipeline->FindStream(kPipelineEventStream, &stream).code() != 0) {
    *error =
        StringPrintf("Can't find final input stream: %s", kPipelineEventStream);
    return -1;
  }
  std::shared_ptr<const vrella::Object> object;
  const Res res = stream->Read(&object);
  if (res.code() == 0) {
    const auto* typed = dynamic_cast<const EventObject*>(object.get());
    if (typed == nullptr) {
      *error = "Unexpected result - expected controller event!";
      return -1;
    }
    // The event lives as long as the object that holds it.
    *event = std::shared_ptr<const TtsControllerEvent>(std::move(object),
                                                       &typed->proto());
    return 1;
  }
  // Reached for every result but success. A failed Close is only logged; the return value depends
  // on the read alone.
  if (stream->Close().code() < 0) LOG(ERROR) << "Can't close the pipeline!";
  // A cancelled pipeline ends its stream early.
  if (res.code() == vrella::END_OF_STREAM ||
      res.code() == vrella::STREAM_CANCELED) {
    return 0;
  }
  *error = "Pipeline read failed!";
  return -1;
}

int SyncPipelineRunner::ReadPipeline(vrella::Pipeline* pipeline,
                                     TtsControllerEvent* event) {
  std::shared_ptr<const TtsControllerEvent> pulled;
  std::string error;
  const int status = PullEvent(pipeline, &pulled, &error);
  if (status == 1) {
    // Copied because the pipeline's object is const and the caller's event gets a status of its
    // own.
    CopyOwningEachPart(*pulled, event);
    event->set_read_status(READ_STATUS_SUCCESS);
  } else if (status == 0) {
    event->set_read_status(READ_STATUS_END_OF_STREAM);
    event->set_event_type(TTS_EVENT_SIGNAL);
  } else {
    SetEventError(error, event);
  }
  return status;
}

bool SyncPipelineRunner::RunSync(const Sentence& sentence,
                                 const SessionParams& params,
                                 std::vector<TtsControllerEvent>* events) {
  events->clear();
  // Local to this call: pipeline_ and read_state_ of a buffered session are not touched.
  std::unique_ptr<vrella::Pipeline> pipeline = CreatePipeline(sentence, params);
  if (pipeline == nullptr) {
    LOG(ERROR) << "Pipeline construction failed!";
    return false;
  }
  // Maps an utterance id to its index in *events. An index stays valid when the vector grows, a
  // pointer to an element might not.
  std::unordered_map<uint64, size_t> slots;
  for (;;) {
    // Each event is merged straight from the pipeline's object, uncopied.
    std::shared_ptr<const TtsControllerEvent> pulled;
    std::string error;
    const int status = PullEvent(pipeline.get(), &pulled, &error);
    if (status == 0) break;
    if (status < 0) {
      LOG(ERROR) << error;
      LOG(ERROR) << "Unexpected error in pipeline!";
      return false;
    }
    const TtsControllerEvent& event = *pulled;
    int64 id;
    if (!GetUtteranceId(event, &id)) {
      LOG(ERROR) << "Failed to fetch utterance ID!";
      return false;
    }
    // emplace leaves an existing entry alone, so the ids 7, 8, 7 get the indexes 0, 1, 0: two
    // results in order of first appearance, the first merged from two events.
    const auto inserted =
        slots.emplace(static_cast<uint64>(id), events->size());
    if (inserted.second) events->emplace_back();
    if (!AccumulateEvent(event, &(*events)[inserted.first->second])) {
      return false;
    }
  }
  // Reached only when the stream ended without a failure. After a false return *events may still
  // hold entries merged in part, without this status.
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
  // Several events of one utterance are already merged and count once. A run that emitted no
  // utterance fails here just like one that emitted two.
  if (events.size() != 1) {
    SetEventError("Expected single emitted utterance!", event);
    return false;
  }
  // The one event moves out of the list, uncopied.
  event->Swap(&events[0]);
  event->set_read_status(READ_STATUS_SUCCESS);
  return true;
}

}  // namespace tts
}  // namespace zovoru
