// Full-context labels of the Kelvo engine's HMM voices: one label per
// target item, stored on the item as "hmm_label".
#ifndef ZOVORU_KELVO_ENGINE_HMM_LABELS_HMM_LABELS_H_
#define ZOVORU_KELVO_ENGINE_HMM_LABELS_HMM_LABELS_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Labels every SPECIFICATION item from the voice's "hts_features",
// "unit_type" and optional "hmm_quinphone_context". False, with an ERROR
// record, on missing or malformed voice or item data; items labelled before
// the failing one keep their labels.
bool AddHmmLabels(const TreeMap& params, LinguisticUtterance* utterance);

// "^" L "-" C "+" R "=" for the item and its stream neighbours.
std::string MakePhoneContext(const LinguisticItem& item, bool phone_units);

// The first pieces of a field tag: "p1", "n1", "p2", "n2" for the contexts
// prev, next, prev_prev, next_next (else nothing), and "s", "w", "p", "u"
// for the levels syllable, word, phrase, utterance (else nothing).
std::string ContextCode(const std::string& context);
std::string LevelLetter(const std::string& level);

// The value made safe for the label syntax: "#" to "|", "-" to "_", "'" to
// "~", "*" and "?" removed.
std::string EscapeLabelValue(const std::string& value);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_LABELS_HMM_LABELS_H_
