// Free functions that edit or describe a linguistic utterance through its
// item streams: copying word-level features down to target items,
// one target item per phoneme, inserting a pause, deleting a
// single-chain sub-tree and short text descriptions.
#ifndef ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_UTILS_H_
#define ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_UTILS_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {

// Copies each of the comma-separated word features to every target
// item under the word. The first word of the stream is not visited. Always
// true.
bool PropagateWordFeaturesToSpecifications(const std::string& names,
                                           LinguisticUtterance* utterance);

// Stores a heap copy of `value` under `name`, replacing any earlier value.
void SetFeatureCopy(TreeMap* features, const std::string& name,
                    const Val& value);

// Appends one featureless target item per phoneme and makes it the
// phoneme's only daughter. False when there are no phonemes.
bool AddSpecificationPerPhoneme(LinguisticUtterance* utterance,
                                bool skip_first);

// Inserts the pause phoneme `pause` (not yet in any stream) after `phoneme`,
// with its own syllable, word, token (when the utterance has tokens) and
// phrase named "sil"; splits the phrase when the pause falls inside it and
// merges adjacent pause phrases. False, with the utterance unchanged, when
// the phoneme lacks a phrase, syllable, word or token. On success the
// utterance owns `pause`.
bool InsertSilenceAfter(LinguisticUtterance* utterance, LinguisticItem* phoneme,
                        LinguisticItem* pause);

// Detaches `item` and deletes it with every item below it.
void DeleteItemChain(LinguisticItem* item);

// A text description: "" the stream text, "specifications" the features of
// each target item, "text" the token names. Empty for an unknown
// type or a token without a name.
std::string UtteranceInformation(const LinguisticUtterance& utterance,
                                 const std::string& type);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_LING_ARCH_LINGUISTIC_UTTERANCE_UTILS_H_
