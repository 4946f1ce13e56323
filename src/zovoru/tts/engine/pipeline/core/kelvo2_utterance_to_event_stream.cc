/*
 * Wraps each Kelvo2 record in a new controller event. Init stores the event type that ProcessProto
 * then sets on each event.
 */
#include "zovoru/tts/engine/pipeline/core/kelvo2_utterance_to_event_stream.h"

#include "zovoru/tts/engine/base/message_copy.h"
#include "zovoru/tts/engine/pipeline/core/set_event_timestamp.h"
#include "zovoru/tts/engine/pipeline/core/utterance_to_event_params.pb.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res Kelvo2UtteranceToEventStream::Init(const vrella::Params& params) {
  // An absent extension reads as its default message, so the fallback type needs no presence
  // check.
  event_type_ = params.GetExtension(UtteranceToEventParams::id).event_type();
  return Res();
}

std::unique_ptr<TtsControllerEvent> Kelvo2UtteranceToEventStream::ProcessProto(
    const kelvo::UtteranceP& in) {
  auto event = std::make_unique<TtsControllerEvent>();
  event->set_event_type(event_type_);
  // The input is const and cannot be moved from, so the event gets a copy.
  CopyOwningEachPart(in, event->mutable_utterance());
  // The clock may be unreadable; the event is useful without a time.
  SetEventTimestamp(event.get());
  return event;
}

REGISTER_CLASS(Kelvo2UtteranceToEventStream);

}  // namespace tts
}  // namespace zovoru
