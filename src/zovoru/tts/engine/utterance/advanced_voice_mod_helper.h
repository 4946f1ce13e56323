// Carries the voice modifications of the markup down to the words.
//
// A say element of the input sentence may carry a `voicemod`: plain factors
// and a list of `advanced` modifications, each naming the word it applies to
// by its position in the utterance's word stream (`word_index`, -1 for every
// word of the element). After verbalization, DispatchVoiceModToWords gives
// every word made from such a say element its own copy in `Word.voice_mod`,
// keeping only the advanced entries meant for that word.
//
// The path from a word to its say element runs over links: the word's
// `parent` is its token, the token's `parent` is the position of the say
// element in the sentence. An absent or -1 link means there is no source
// element, and so does a link that names no item.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_ADVANCED_VOICE_MOD_HELPER_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_ADVANCED_VOICE_MOD_HELPER_H_

#include "base/integral_types.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"
#include "zovoru/tts/public/voice_mod.pb.h"

namespace zovoru {
namespace tts {

class AdvancedVoiceModHelper {
 public:
  // A helper over `utterance`, which it does not own.
  explicit AdvancedVoiceModHelper(Utterance* utterance)
      : utterance_(utterance) {}

  // Replaces the `voice_mod` of every word whose say element has a
  // `voicemod` by that element's copy for the word. Creates the linguistic
  // structure when absent. Always true.
  static bool DispatchVoiceModToWords(Utterance* utterance);

  // One more than the largest `span_id` of the advanced entries of all
  // words; 0 when there is none.
  uint32 NextSpanId() const;

  // Adds a constant duration factor `value` as a span from the second word
  // to the second-to-last one. Does nothing below 3 words.
  void AddDurationSpan(float value);

 private:
  static void DispatchVoiceModToWord(const Say& say, int word_index,
                                     Word* word);
  static void SetConstantDurationOperator(float value, AdvancedVoiceMod* entry);
  void SetSpanBounds(AdvancedVoiceMod* start, AdvancedVoiceMod* end) const;

  Utterance* utterance_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_ADVANCED_VOICE_MOD_HELPER_H_
