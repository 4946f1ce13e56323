// Stamping a controller event with the time at which it was built.
//
//   TtsControllerEvent event;
//   SetEventTimestamp(&event);  // event.timestamp(): milliseconds since 1970
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_CORE_SET_EVENT_TIMESTAMP_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_CORE_SET_EVENT_TIMESTAMP_H_

#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"

namespace zovoru {
namespace tts {

// Sets `timestamp` of the event to the wall-clock time in milliseconds
// (seconds * 1000 + microseconds / 1000) and returns true. When the clock
// cannot be read the event is left unchanged and the result is false.
bool SetEventTimestamp(TtsControllerEvent* event);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_CORE_SET_EVENT_TIMESTAMP_H_
