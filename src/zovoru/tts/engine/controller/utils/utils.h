// Small helpers around controller events, shared by the controller, its
// pipeline runners and the stages that make events:
//
//   int64 now_ms;
//   if (GetCurrentTimeMs(&now_ms)) ...      // wall-clock milliseconds
//   SetEventTimestamp(&event);              // the same, into the event
//   int64 id;
//   if (GetUtteranceId(event, &id)) ...     // which utterance it reports
//
// The pipeline engine's two error codes (TTS_RUNTIME_ERROR,
// TTS_INITIALIZATION_ERROR, space "zovoru") come with this header; they are
// registered once, by the framework library.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_UTILS_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_UTILS_H_

#include "base/integral_types.h"
#include "zovoru/tts/engine/controller/api/tts_controller_event.pb.h"
#include "zovoru/tts/engine/pipeline/core/set_event_timestamp.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"

namespace zovoru {
namespace tts {

// Stores the wall-clock time as seconds * 1000 + microseconds / 1000 since
// the epoch and returns true; false, with *ms untouched, when the clock
// cannot be read.
bool GetCurrentTimeMs(int64* ms);

// The id of the utterance that `event` reports: the `id` of its `output`
// when it carries one (the legacy `utterance` is then not consulted), else
// the `id` of its Kelvo2 `utterance`. *id is 0 on failure, which is logged:
// an `output` or `utterance` without an id, or neither present.
bool GetUtteranceId(const TtsControllerEvent& event, int64* id);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_UTILS_H_
