// The base of the stages that hand one utterance on as a series of chunks,
// so that audio reaches the controller while the rest of the utterance is
// still being synthesized.
//
// A stage supplies three hooks:
//
//   class Vocode : public UtteranceStreamingStream {
//    public:
//     using UtteranceStreamingStream::Init;
//     Res Init(const ResourceReferenceParams& refs) override;
//     std::unique_ptr<Utterance> EmitFirstChunk() override;  // of utterance_
//     std::unique_ptr<Utterance> EmitNextChunk() override;
//     bool ShouldBypassStreaming(const Utterance& utterance) override;
//   };
//
// Each read hands out one chunk. The base takes a new utterance from the
// upstream when the previous one is finished (or bypassed), asks for the
// next chunk otherwise, numbers the chunks from 0, stamps them with the
// utterance's id, sets num_chunks on the last one and keeps the state of the
// stream in streaming_info(). A chunk's hook sets only its state:
// STATE_INITIAL (more follow) or STATE_COMPLETED (the only one) for a first
// chunk, STATE_IN_PROGRESS or STATE_COMPLETED (the last one) for a next
// chunk.
//
// Bypassing is decided for every utterance: an utterance for which
// ShouldBypassStreaming answers true is handed on as an unchanged copy, and
// the next utterance is asked again.
//
// A stream is read by one thread at a time and takes no lock.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_STREAMING_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_STREAMING_STREAM_H_

#include <memory>

#include "zovoru/tts/engine/controller/api/session_params.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event_type.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/utterance/streaming_info.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

// The controller event type of a chunk in the given streaming state:
// STATE_INITIAL -> TTS_EVENT_PRONUNCIATIONS_READY, STATE_IN_PROGRESS ->
// TTS_EVENT_AUDIO_BUFFER_READY, STATE_COMPLETED -> TTS_EVENT_AUDIO_FINISHED,
// every other state (failed, invalid, bypass) -> TTS_EVENT_SIGNAL.
TtsControllerEventType StreamingStateToEventType(
    StreamingInfo::StreamingState state);

// The event type of the event made from `utterance` by a stage configured
// with `configured`: TTS_EVENT_PRONUNCIATIONS_READY when configured so;
// otherwise the type of the utterance's streaming state when it has
// streaming_info (an unset state counts as INVALID_STREAMING_STATE);
// otherwise `configured`.
TtsControllerEventType ChooseEventType(TtsControllerEventType configured,
                                       const Utterance& utterance);

class UtteranceStreamingStream : public ProtoInputStream<Utterance, Utterance> {
 public:
  UtteranceStreamingStream();
  ~UtteranceStreamingStream() override;

  // Fails with TTS_INITIALIZATION_ERROR when the parameters carry no
  // ResourceReferenceParams; otherwise copies their SessionParams (defaults
  // when absent) into session_params_ and returns the status of the stage's
  // Init with the references.
  Res Init(const vrella::Params& params) override;

  // The next chunk of the current utterance, or the first chunk (or bypassed
  // copy) of the next upstream utterance when there is no current one.
  Res Read(std::shared_ptr<const vrella::Object>* object) override;

  // A copy of `in` when the stage bypasses it; otherwise the numbered first
  // chunk, or null when the stage produced none.
  std::unique_ptr<Utterance> UpdateProto(const Utterance& in) override;

  // The stage's set-up from its resource references.
  virtual Res Init(const ResourceReferenceParams& refs) = 0;
  // The first chunk of utterance_ (which holds a copy of the new input), in
  // state STATE_INITIAL or STATE_COMPLETED; null on failure.
  virtual std::unique_ptr<Utterance> EmitFirstChunk() = 0;
  // The next chunk of utterance_, in state STATE_IN_PROGRESS or, for the
  // last one, STATE_COMPLETED; null on failure (the next read asks again).
  virtual std::unique_ptr<Utterance> EmitNextChunk() = 0;
  // True when the utterance is to be handed on unchanged.
  virtual bool ShouldBypassStreaming(const Utterance& utterance) = 0;

  // The stream's state: the streaming information of the last chunk handed
  // out (state BYPASS_STREAMING_MODULE after a bypassed utterance).
  const StreamingInfo& streaming_info() const { return streaming_info_; }

 protected:
  SessionParams session_params_;
  // The utterance being streamed.
  Utterance utterance_;
  StreamingInfo streaming_info_;

 private:
  Res ReadNewUtterance(std::shared_ptr<const vrella::Object>* object);
  Res ReadNextChunk(std::shared_ptr<const vrella::Object>* object);
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_STREAMING_STREAM_H_
