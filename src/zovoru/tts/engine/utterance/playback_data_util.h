// The playback mark of an utterance.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_PLAYBACK_DATA_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_PLAYBACK_DATA_UTIL_H_

#include "zovoru/tts/engine/utterance/playback_data.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// True when `status` is present and is not NO_PLAYBACK. Utterance-updating
// stages pass an utterance so marked on unchanged.
bool IsMarkedForPlayback(const PlaybackData& playback_data);

// The same test on the utterance's playback data; an utterance without
// playback data is never marked.
bool IsMarkedForPlayback(const Utterance& utterance);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_PLAYBACK_DATA_UTIL_H_
