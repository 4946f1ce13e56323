// The object that travels between the bridge stages into the first-
// generation (Kelvo) engine: the linguistic utterance together with the
// controller event it belongs to (whose `utterance` is the Kelvo2 utterance
// the linguistic utterance was made from).
//
// It is a plain record, never serialized; the framework's message object
// is specialized below so that it travels like a message record. Copies
// share both parts: a stage that changes the linguistic utterance of a copy
// changes it for every event made from the same one.
//
//   auto* event = new Kelvo1ControllerEvent(new TtsControllerEvent,
//                                           new kelvo::LinguisticUtterance);
//   auto object = std::make_shared<
//       const vrella::MessageObject<Kelvo1ControllerEvent>>(event);
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_CONTROLLER_EVENT_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_CONTROLLER_EVENT_H_

#include <google/protobuf/message.h>

#include <memory>
#include <string>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/vrella3/pipeline/message_object.h"

namespace zovoru {
namespace tts {

struct Kelvo1ControllerEvent {
  // Both parts null.
  Kelvo1ControllerEvent() = default;
  // Takes over both newly allocated parts (either may be null).
  Kelvo1ControllerEvent(TtsControllerEvent* controller_event,
                        kelvo::LinguisticUtterance* utterance)
      : linguistic_utterance(utterance), event(controller_event) {}

  // The name the pipeline's type checks report.
  std::string GetTypeName() const { return "Kelvo1ControllerEvent"; }
  // The record has no serialized form.
  int GetCachedSize() const { return -1; }
  // An event with both parts null.
  Kelvo1ControllerEvent* New() const { return new Kelvo1ControllerEvent; }
  // The linguistic utterance's stream text, a newline and the controller
  // event's text form (for debugging).
  std::string DebugString() const;

  // Members in this order, so that destruction releases the controller
  // event first, then the linguistic utterance.
  std::shared_ptr<kelvo::LinguisticUtterance> linguistic_utterance;
  std::shared_ptr<TtsControllerEvent> event;
};

}  // namespace tts
}  // namespace zovoru

namespace vrella {

// The message object of the bridge event: it owns the event; the event has
// no message form, so `message()` must never be called (it checks so).
template <>
class MessageObject<zovoru::tts::Kelvo1ControllerEvent>
    : public MessageBaseObject {
 public:
  typedef zovoru::tts::Kelvo1ControllerEvent Event;
  explicit MessageObject(
      std::unique_ptr<Event> event,
      std::shared_ptr<const google::protobuf::Message> beside = nullptr)
      : MessageBaseObject(std::move(beside)), event_(std::move(event)) {
    CHECK(event_ != nullptr) << "A message object needs a record";
  }
  explicit MessageObject(Event* event)
      : MessageObject(std::unique_ptr<Event>(event)) {}
  MessageObject(const MessageObject&) = delete;
  MessageObject& operator=(const MessageObject&) = delete;

  const google::protobuf::Message& message() const override;
  const Event& proto() const { return *event_; }

 private:
  const std::unique_ptr<Event> event_;
};

}  // namespace vrella

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_KELVO1_CONTROLLER_EVENT_H_
