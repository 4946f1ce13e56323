/*
 * Derives both list decisions from the presence and value of one optional flag. Each decision is
 * withheld only by the opposite explicit value, so at least one list is built for an utterance.
 */
#include "zovoru/tts/engine/utterance/statistical_concatenative_specification_data_util.h"

namespace zovoru {
namespace tts {

bool IsInDomain(const Utterance& utterance) {
  return utterance.has_statistical_concatenative_data() &&
         utterance.statistical_concatenative_data().has_in_domain() &&
         utterance.statistical_concatenative_data().in_domain();
}

bool BuildsParametricSynthesisSpecifications(const Utterance& utterance) {
  return !IsInDomain(utterance);
}

bool BuildsUnitSelectionSpecifications(const Utterance& utterance) {
  // Differs from IsInDomain when the flag is unset.
  return !(utterance.has_statistical_concatenative_data() &&
           utterance.statistical_concatenative_data().has_in_domain() &&
           !utterance.statistical_concatenative_data().in_domain());
}

}  // namespace tts
}  // namespace zovoru
