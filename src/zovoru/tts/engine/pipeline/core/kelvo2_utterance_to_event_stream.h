// The stage that ends a pipeline whose last stages work on Kelvo2 records:
// every Kelvo2 record becomes one controller event of the configured type
// (the UtteranceToEventParams extension; TTS_EVENT_SIGNAL when absent) that
// carries a copy of the record and the time it was made.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_UTTERANCE_TO_EVENT_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_UTTERANCE_TO_EVENT_STREAM_H_

#include <memory>

#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event_type.pb.h"
#include "zovoru/tts/engine/pipeline/core/proto_input_stream.h"
#include "zovoru/vrella3/core/params.pb.h"

namespace zovoru {
namespace tts {

class Kelvo2UtteranceToEventStream
    : public ProtoInputStream<kelvo::UtteranceP, TtsControllerEvent> {
 public:
  // Takes the event type; always succeeds.
  Res Init(const vrella::Params& params) override;
  // The event of one record; never null.
  std::unique_ptr<TtsControllerEvent> ProcessProto(
      const kelvo::UtteranceP& in) override;

 private:
  TtsControllerEventType event_type_ = TTS_EVENT_SIGNAL;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_KELVO2_UTTERANCE_TO_EVENT_STREAM_H_
