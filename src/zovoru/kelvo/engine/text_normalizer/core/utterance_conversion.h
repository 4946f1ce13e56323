// Builds the Kelvo engine's linguistic utterance from a Kelvo2 record.
//
// Both entry points make one phrase item (the full conversion more for
// phrase breaks, see ConvertFullUtterance), and one token item and one word
// item per Kelvo2 word (the token item's only daughter is the word item;
// Kelvo2 tokens make no items and only give character positions):
//
//  - Convert builds the text level: word ids, variants, pauses and the
//    pronunciation as text ("pron", "k a0 . t o1 "); on request also the
//    syllable, phoneme and target items under the words.
//  - ConvertFullUtterance builds the whole structure of a record that
//    already carries timed phonemes and targets, for synthesis.
//
// Links of the record that point outside their lists are not followed: a
// daughter range stops at the end of its list, and an item has daughters
// only when both ends of its range are present.
#ifndef ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_UTTERANCE_CONVERSION_H_
#define ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_UTTERANCE_CONVERSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo2/arch/item.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace kelvo {

// The text level of `uttp` into `utterance` (owned by the caller, passed
// empty). `sorrin_prons` marks the utterance so that the linguistic builder
// takes the words' "pron" texts; `build_segments` adds syllable, phoneme and
// target items. False when `utterance` is null or a word's voice
// modification is malformed.
bool Convert(const UtteranceP& uttp, const tts::Phonology& phonology,
             bool sorrin_prons, bool build_segments,
             bool allow_advanced_voicemod, LinguisticUtterance* utterance);

// The whole structure of `uttp` into `utterance`. With `diphone_units`, the
// syllable-initial phonemes of the first word get no target item. An
// utterance with a pause word inside whose token is a phrase break is laid
// out in phrases named "phrase" between pause phrases named "sil": the
// pauses at the breaks and at the two ends are phrases of their own (as the
// engine's pause insertion makes them), so that the phrase numbering and the
// previous and next phrase of the labels see each spoken phrase. Other
// utterances are one phrase.
//
// A record cut off a longer sentence comes with `cuts`: how many tokens the
// sentence has before the cut at the record's start (framed by its first
// token) and after the cut at its end (its last token). The token item of
// a pause word whose token is such a frame gets the count as its
// "tokens_across_cut", which the linguistic builder reads.
struct TokensAcrossCuts {
  uint32_t before = 0;
  uint32_t after = 0;
};
bool ConvertFullUtterance(bool diphone_units, const UtteranceP& uttp,
                          bool allow_advanced_voicemod,
                          LinguisticUtterance* utterance,
                          const TokensAcrossCuts& cuts = TokensAcrossCuts());

// Sets "right+segment+next+name" and "left+segment+prev+name" in `features`:
// the names of the phonemes of the targets after and before
// target `q`, "sil" at the ends of the list and wherever a link does
// not name an item.
void AddNeighbourSegmentNames(const UtteranceP& uttp, int q, TreeMap* features);

// Stores a copy of `values` as a list of floats under `name`.
void SetFloatListFeature(LinguisticItem* item, const std::string& name,
                         const std::vector<float>& values);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_UTTERANCE_CONVERSION_H_
