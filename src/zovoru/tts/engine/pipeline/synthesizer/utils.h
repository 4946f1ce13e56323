// Helpers that the bridge stages into the first-generation (Kelvo) engine
// share.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTILS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTILS_H_

#include <string>

#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/controller/api/session_params.pb.h"

namespace zovoru {
namespace tts {

// Copies what the first-generation engine decided back into the Kelvo2
// utterance: target item i of `source` pairs with `specifications`
// element i of `target` (appended when missing). With `copy_timing` an item's
// "end" feature becomes the element's `end`; with `copy_diagnostics` the
// item's features in the tree-map text form become its
// `kelvo1_diagnostics`. An element without `parent` is linked to phoneme i
// (one target per phoneme). With neither flag nothing is touched.
// False, after an ERROR record, when an element without `parent` has no
// phoneme to link to; the elements handled before keep their changes.
bool CopySpecificationTimingAndDiagnostics(
    const kelvo::LinguisticUtterance& source, bool copy_diagnostics,
    bool copy_timing, kelvo::UtteranceP* target);

// Asks for the diagnostics of one request: with `generate_diagnostics` in
// the session parameters the utterance gets the feature "diag" true, which
// the voices read. The request's own utterance carries the switch, so a
// voice configuration shared by every session is never changed.
void SwitchDiagnostics(const SessionParams& params,
                       kelvo::LinguisticUtterance* utterance);

// The word features that the entry stages copy down to the phonemes.
constexpr char kExcludeIncludeWordFeatures[] =
    "unit_exclude,model_exclude,unit_include";

// Copies each of the comma-separated features that a word has to every
// phoneme of the word (from its first syllable's first phoneme to its last
// syllable's last phoneme), replacing the phonemes' values.
void PropagateWordFeaturesToPhonemes(const std::string& names,
                                     kelvo::LinguisticUtterance* utterance);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_SYNTHESIZER_UTILS_H_
