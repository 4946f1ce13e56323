// The last stage of a pipeline: turns every utterance, or every chunk of a
// streaming stage, into one controller event.
//
// The event carries a copy of the utterance in `output` (without its audio;
// with the voice's parameters whole: an utterance carries only its own of
// them, SetUtteranceVoiceParams, and the pipeline's resource "voice_params",
// when there is one, gives the rest), the utterance's audio in `audio`, the
// wall-clock time and, when the session asks for it
// (also_output_kelvo2_utterance), the utterance converted to the Kelvo2
// record in `utterance`. Its type is the configured one
// (UtteranceToEventParams.event_type) unless the utterance carries streaming
// information, whose state then decides (ChooseEventType in
// utterance_streaming_stream.h); a configured TTS_EVENT_PRONUNCIATIONS_READY
// always wins.
//
// Registered as "UtteranceToEventStream". Read by one thread at a time; no
// lock.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_TO_EVENT_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_TO_EVENT_STREAM_H_

#include <memory>

#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event_type.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class UtteranceToEventStream
    : public ProtoInputStream<Utterance, TtsControllerEvent> {
 public:
  UtteranceToEventStream();

  // Takes the event type of the UtteranceToEventParams (TTS_EVENT_SIGNAL
  // when absent) and also_output_kelvo2_utterance of the SessionParams (true
  // when the parameters carry no session parameters), and finds the
  // resource "voice_params". Always succeeds.
  Res Init(const vrella::Params& params) override;

  // The event of one utterance; null when the Kelvo2 conversion fails.
  std::unique_ptr<TtsControllerEvent> ProcessProto(
      const Utterance& in) override;

 private:
  TtsControllerEventType event_type_ = TTS_EVENT_SIGNAL;
  bool also_output_kelvo2_utterance_ = true;
  // The resource "voice_params" (not owned); null when there is none.
  const VoiceParams* voice_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_UTTERANCE_TO_EVENT_STREAM_H_
