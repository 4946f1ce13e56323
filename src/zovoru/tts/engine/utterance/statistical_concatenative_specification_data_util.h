// How an utterance mixes recorded and statistical speech: whether it lies in
// the recorded voice's domain and, from that, which synthesis-target lists the
// synthesis-target step builds.
//
//   in_domain                    UNIT_SELECTION   PARAMETRIC_SYNTHESIS
//   no record, or unset          built            built
//   true                         built            not built
//   false                        not built        built
//
// Only an in-domain utterance skips vocoding and neural synthesis.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_STATISTICAL_CONCATENATIVE_SPECIFICATION_DATA_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_STATISTICAL_CONCATENATIVE_SPECIFICATION_DATA_UTIL_H_

#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// True only when the utterance has statistical concatenative data whose
// `in_domain` is set to true.
bool IsInDomain(const Utterance& utterance);

// True unless the utterance is in domain.
bool BuildsParametricSynthesisSpecifications(const Utterance& utterance);

// True unless the utterance has statistical concatenative data whose
// `in_domain` is set to false.
bool BuildsUnitSelectionSpecifications(const Utterance& utterance);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_STATISTICAL_CONCATENATIVE_SPECIFICATION_DATA_UTIL_H_
