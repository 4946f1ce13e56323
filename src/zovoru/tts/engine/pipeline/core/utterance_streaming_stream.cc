/*
 * Turns one upstream utterance into a series of chunks, with streaming_info_ deciding where each
 * read goes. Read either asks the stage for another chunk or goes through ProtoInputStream::Read,
 * which comes back into UpdateProto for a bypassed copy or a first chunk. Both paths stamp the
 * chunk, copy its streaming info into streaming_info_ and only then judge the state, so the chunk
 * just made steers the following read even when its own read fails.
 */
#include "zovoru/tts/engine/pipeline/core/utterance_streaming_stream.h"

#include <string>
#include <utility>

#include "base/logging.h"
#include "strings/strcat.h"
#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"

namespace zovoru {
namespace tts {

namespace {

// Writes "Error: " + the failed condition and makes the status that carries
// the condition alone.
Res ConditionFailed(const char* condition) {
  LOG(ERROR) << "Error: " << condition;
  return Res(TTS_RUNTIME_ERROR, condition);
}

}  // namespace

TtsControllerEventType StreamingStateToEventType(
    StreamingInfo::StreamingState state) {
  switch (state) {
    case StreamingInfo::STATE_INITIAL:
      return TTS_EVENT_PRONUNCIATIONS_READY;
    case StreamingInfo::STATE_IN_PROGRESS:
      return TTS_EVENT_AUDIO_BUFFER_READY;
    case StreamingInfo::STATE_COMPLETED:
      return TTS_EVENT_AUDIO_FINISHED;
    default:
      return TTS_EVENT_SIGNAL;
  }
}

TtsControllerEventType ChooseEventType(TtsControllerEventType configured,
                                       const Utterance& utterance) {
  if (configured == TTS_EVENT_PRONUNCIATIONS_READY) return configured;
  if (utterance.has_streaming_info()) {
    return StreamingStateToEventType(utterance.streaming_info().state());
  }
  return configured;
}

UtteranceStreamingStream::UtteranceStreamingStream() {
  use_update_hook_ = true;
  // Sends the first Read to the upstream. Setting the value explicitly also makes has_state() true
  // before anything is read.
  streaming_info_.set_state(StreamingInfo::INVALID_STREAMING_STATE);
}

UtteranceStreamingStream::~UtteranceStreamingStream() = default;

Res UtteranceStreamingStream::Init(const vrella::Params& params) {
  if (!params.HasExtension(ResourceReferenceParams::id)) {
    return Res(
        TTS_INITIALIZATION_ERROR,
        StrCat(name(), ": This stream expects resource reference params."));
  }
  // Copied before the stage's Init runs, so that Init can already use session_params_.
  session_params_.CopyFrom(params.GetExtension(SessionParams::id));
  return Init(params.GetExtension(ResourceReferenceParams::id));
}

Res UtteranceStreamingStream::Read(
    std::shared_ptr<const vrella::Object>* object) {
  switch (streaming_info_.state()) {
    case StreamingInfo::STATE_INITIAL:
    case StreamingInfo::STATE_IN_PROGRESS:
      return ReadNextChunk(object);
    case StreamingInfo::STATE_FAILED:
      return ConditionFailed(
          "streaming_info().state() == StreamingInfo::STATE_FAILED");
    default:
      // INVALID_STREAMING_STATE, STATE_COMPLETED and BYPASS_STREAMING_MODULE:
      // the previous utterance, if any, is finished.
      return ReadNewUtterance(object);
  }
}

Res UtteranceStreamingStream::ReadNewUtterance(
    std::shared_ptr<const vrella::Object>* object) {
  Res res = ProtoInputStream::Read(object);
  // Must come before the state check: at the end of the upstream the state is still that of the
  // previous utterance, and STATE_COMPLETED would turn the end into a success.
  if (res.code() < 0) return res;
  switch (streaming_info_.state()) {
    case StreamingInfo::STATE_INITIAL:
    case StreamingInfo::STATE_COMPLETED:
    case StreamingInfo::BYPASS_STREAMING_MODULE:
      return Res();
    default:
      return Res(
          TTS_RUNTIME_ERROR,
          StrCat(name(), ": Failed to emit first chunk of streamed output.\n",
                 streaming_info_.DebugString()));
  }
}

std::unique_ptr<Utterance> UtteranceStreamingStream::UpdateProto(
    const Utterance& in) {
  if (ShouldBypassStreaming(in)) {
    streaming_info_.set_state(StreamingInfo::BYPASS_STREAMING_MODULE);
    return OwningCopy(in);
  }
  // The emit hooks take no argument and work from utterance_, so it has to be filled before the
  // first one is called.
  CopyOwningEachPart(in, &utterance_);
  std::unique_ptr<Utterance> chunk = EmitFirstChunk();
  // Leaves streaming_info_ untouched, so the next read moves on to another utterance.
  if (chunk == nullptr) return nullptr;
  // Sets the id even when the input has none; such chunks carry id 0.
  chunk->set_id(utterance_.id());
  StreamingInfo* info = chunk->mutable_streaming_info();
  info->set_chunk_number(0);
  if (info->state() == StreamingInfo::STATE_COMPLETED) info->set_num_chunks(1);
  streaming_info_.CopyFrom(*info);
  return chunk;
}

Res UtteranceStreamingStream::ReadNextChunk(
    std::shared_ptr<const vrella::Object>* object) {
  std::unique_ptr<Utterance> output = EmitNextChunk();
  // Returns before any state changes, so a retry gets the same chunk number.
  if (output == nullptr) return ConditionFailed("output == NULL");
  const int32 previous = streaming_info_.chunk_number();
  output->set_id(utterance_.id());
  StreamingInfo* info = output->mutable_streaming_info();
  info->set_chunk_number(previous + 1);
  if (info->state() == StreamingInfo::STATE_COMPLETED) {
    // Numbers start at 0, so the count is one more than the last number: after chunk 1 the last
    // chunk is number 2 and num_chunks is 3.
    info->set_num_chunks(previous + 2);
  }
  streaming_info_.CopyFrom(*info);
  *object = std::make_shared<const vrella::MessageObject<Utterance>>(
      std::move(output));
  // STATE_INITIAL is an error here, since it is valid for a first chunk only. The chunk is already
  // in *object by now, and a STATE_FAILED stored above makes later reads fail too.
  switch (streaming_info_.state()) {
    case StreamingInfo::STATE_IN_PROGRESS:
    case StreamingInfo::STATE_COMPLETED:
      return Res();
    default:
      return Res(
          TTS_RUNTIME_ERROR,
          StrCat(name(), ": Failed to emit next chunk of streamed output.\n",
                 streaming_info_.DebugString()));
  }
}

}  // namespace tts
}  // namespace zovoru
