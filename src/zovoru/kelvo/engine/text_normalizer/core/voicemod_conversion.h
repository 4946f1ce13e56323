// Turns the voice modification of a Kelvo2 word into the nested feature set
// "voicemod" that the Kelvo engine's synthesizers read from linguistic
// items.
//
// The set holds lists of floats:
//   word.f0, word.dur                  the plain scale factors;
//   <level>.<entry name>               an advanced entry on one item;
//   <level>.span_<id>.<entry name>     the start of a span of entries;
//   <level>.span_<id>.end              the end of a span ([0]);
// where <level> is "phoneme.<index>", "syllable.<index>", "word" or
// "phrase", and the entry name depends on the transform and the factor
// ("f0", "random_dur", "model_f0_mean", ...).
#ifndef ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_VOICEMOD_CONVERSION_H_
#define ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_VOICEMOD_CONVERSION_H_

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo2/arch/token.pb.h"
#include "zovoru/tts/public/advanced_voice_mod.pb.h"

namespace zovoru {
namespace kelvo {

// Builds the "voicemod" set of the word (index `word_index` of its record)
// on `item` and copies it to the item's parent (the token item) unless the
// parent has one. Advanced entries count only for `allow_advanced_voicemod`
// and only when their `word_index` is this word's. False, with nothing
// attached, when an advanced entry is malformed.
bool ConvertVoicemodAtWordLevel(const Word& word, int word_index,
                                bool allow_advanced_voicemod,
                                LinguisticItem* item);

// Adds one advanced entry to the set under construction. True without
// adding anything when advanced modifications are not allowed.
bool ConvertVoicemodAdvanced(const tts::AdvancedVoiceMod& advanced,
                             bool allow_advanced_voicemod, TreeMap* voicemod);

// Gives the item's parent a copy of the item's "voicemod" unless the parent
// has one already.
void CopyVoicemodToParent(LinguisticItem* item);

// The nested feature set under `name`, created when absent.
TreeMap* ChildFeatureSet(TreeMap* tree_map, const std::string& name);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_VOICEMOD_CONVERSION_H_
