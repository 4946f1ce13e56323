// Merges the morphological analysis of a word into the morphosyntactic
// features of a semiotic token.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_ANALYZE_MORPHOLOGY_MORPHOSYNTACTIC_UTILS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_ANALYZE_MORPHOLOGY_MORPHOSYNTACTIC_UTILS_H_

#include <map>
#include <string>

#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"
#include "zovoru/tts/engine/utterance/token.pb.h"

namespace zovoru {
namespace tts {

// Recomposes the features of the token's semiotic-class record from the
// analysis and the codes the record already has (underscores removed; they
// win slot by slot); the map's default features when nothing composes.
// False (ERROR record, token unchanged) for a token that is not semiotic.
bool ApplyFeaturesForSemioticToken(
    Token* token, const std::map<std::string, std::string>& analysis,
    const MorphosyntacticFeatureMap& feature_map);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_ANALYZE_MORPHOLOGY_MORPHOSYNTACTIC_UTILS_H_
