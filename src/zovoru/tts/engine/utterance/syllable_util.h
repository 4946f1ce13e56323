// Japanese pitch-accent data of the syllables of an utterance.
//
// A Japanese syllable is one mora. The pitch accent of a word (its accent
// type, `pitch_accent`) and the start marks of the pitch-accent phrases
// (`pitch_accent_phrase_start`) decide which morae are high and which are
// low, and where each mora stands in its phrase and relative to the phrase's
// accent nucleus.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_SYLLABLE_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_SYLLABLE_UTIL_H_

#include "zovoru/tts/engine/utterance/linguistic_structure.pb.h"

namespace zovoru {
namespace tts {

// Sets the stress and the Japanese mora counts of every syllable of
// *structure from its words. A syllable's word is the word that its
// `links.parent` names; a word whose id is "sil" is a silence word.
//
// Phrases: a pitch-accent phrase is a run of consecutive non-silence words.
// It begins at the first word of the utterance, at a word with
// `pitch_accent_phrase_start` and at the word after a silence word, and ends
// before the next word that begins a phrase or is a silence word. The
// nucleus of a phrase is the mora at position `pitch_accent` (from 1) of the
// phrase's first word whose `pitch_accent` is not 0; a phrase whose first
// word neither has `pitch_accent_phrase_start` nor follows a silence word
// (only the phrase at the start of the utterance can be one) has no nucleus,
// and neither has a phrase whose words all have accent type 0.
//
// Stress: `UNSPECIFIED_STRESS` for a syllable without a word or of a silence
// word. Otherwise the first mora of a word with `pitch_accent_phrase_start`
// is low unless the word's accent type is 1, a mora after the nucleus is low,
// and every other mora is high; high is `PRIMARY`, low `UNSTRESSED`.
//
// Counts: every syllable of a non-silence word gets a new
// `japanese_linguistic_features` record (earlier content is replaced) with
// the morae of its phrase before and after it and, when the phrase has a
// nucleus and d is the mora's position minus the nucleus's, the preceding
// count -d when d <= 0 and the succeeding count d when d >= 0. Syllables
// without a word and of silence words are left without the record.
void SetJapaneseMoraFeatures(LinguisticStructure* structure);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_SYLLABLE_UTIL_H_
