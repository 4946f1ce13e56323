/*
 * Reads the wall clock in whole milliseconds and finds the id of the utterance that an event
 * reports, each returning false when it has no valid answer.
 */
#include "zovoru/tts/engine/controller/utils/utils.h"

#include <sys/time.h>

#include "base/logging.h"

namespace zovoru {
namespace tts {

bool GetCurrentTimeMs(int64* ms) {
  struct timeval now;
  // The seconds are widened to 64 bits before the multiplication, and the division drops the
  // remainder: 5 s and 1999 us give 5001.
  if (gettimeofday(&now, nullptr) != 0) return false;
  *ms = static_cast<int64>(now.tv_sec) * 1000 +
        static_cast<int64>(now.tv_usec) / 1000;
  return true;
}

bool GetUtteranceId(const TtsControllerEvent& event, int64* id) {
  *id = 0;
  if (event.has_output()) {
    if (!event.output().has_id()) {
      LOG(ERROR) << "Error: !(event.output().has_id())";
      return false;
    }
    *id = static_cast<int64>(event.output().id());
    return true;
  }
  if (event.has_utterance()) {
    if (!event.utterance().has_id()) {
      LOG(ERROR) << "Error: !(event.utterance().has_id())";
      return false;
    }
    *id = event.utterance().id();
    return true;
  }
  LOG(ERROR) << "Failed to find valid utterance ID!";
  return false;
}

}  // namespace tts
}  // namespace zovoru
