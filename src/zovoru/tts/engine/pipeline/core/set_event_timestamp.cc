/*
 * Turns one gettimeofday reading into the event's millisecond stamp.
 */
#include "zovoru/tts/engine/pipeline/core/set_event_timestamp.h"

#include <sys/time.h>

#include "base/integral_types.h"

namespace zovoru {
namespace tts {

bool SetEventTimestamp(TtsControllerEvent* event) {
  struct timeval now;
  if (gettimeofday(&now, nullptr) != 0) return false;
  // Widened before the product, which could overflow a 32-bit tv_sec; 2 s and 1999 us give 2001.
  event->set_timestamp(static_cast<int64>(now.tv_sec) * 1000 +
                       static_cast<int64>(now.tv_usec) / 1000);
  return true;
}

}  // namespace tts
}  // namespace zovoru
