/*
 * Reads the playback mark from the presence and value of the status; the utterance overload defers
 * to the playback data one.
 */
#include "zovoru/tts/engine/utterance/playback_data_util.h"

namespace zovoru {
namespace tts {

bool IsMarkedForPlayback(const PlaybackData& playback_data) {
  return playback_data.has_status() &&
         playback_data.status() != PlaybackData::NO_PLAYBACK;
}

bool IsMarkedForPlayback(const Utterance& utterance) {
  return IsMarkedForPlayback(utterance.playback_data());
}

}  // namespace tts
}  // namespace zovoru
