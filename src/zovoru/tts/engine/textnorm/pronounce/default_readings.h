// The default reading of each homograph spelling, as the pronunciation steps
// read it: the word id of the spelling's first definition marked
// `is_default`, in file order. The homograph resolvers fall back to that same
// first definition, so pronunciation and resolution agree.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_DEFAULT_READINGS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_DEFAULT_READINGS_H_

#include <map>
#include <string>

#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"

namespace zovoru {
namespace tts {

// Spelling → word id of its first definition marked default; spellings
// without such a definition are absent.
std::map<std::string, std::string> BuildDefaultReadings(
    const HomographDefinitions& definitions);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_DEFAULT_READINGS_H_
