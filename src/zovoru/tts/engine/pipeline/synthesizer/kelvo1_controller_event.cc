/*
 * Gives the bridge event its debug text, and ends the process if anyone asks its message object
 * for a protobuf message.
 */
#include "zovoru/tts/engine/pipeline/synthesizer/kelvo1_controller_event.h"

namespace zovoru {
namespace tts {

std::string Kelvo1ControllerEvent::DebugString() const {
  std::string text;
  if (linguistic_utterance != nullptr) {
    text = linguistic_utterance->ToStreamText();
  }
  // Written even when a part is null, so an empty event gives just a newline.
  text += "\n";
  if (event != nullptr) text += event->DebugString();
  return text;
}

}  // namespace tts
}  // namespace zovoru

namespace vrella {

const google::protobuf::Message&
MessageObject<zovoru::tts::Kelvo1ControllerEvent>::message() const {
  LOG(FATAL) << "Kelvo1ControllerEvent has no message form";
  // Not reached, as LOG(FATAL) does not return; it gives the function a value to return.
  return zovoru::tts::TtsControllerEvent::default_instance();
}

}  // namespace vrella
