// Syllabification of a flat phoneme list by the language's onset clusters
// (the longest legal onset before each vowel), and the repair that inserts
// the legalizing vowel where consonant clusters are too long or illegal.
//
//   Syllabify syllabify;
//   if (!syllabify.Init(definitions)) ...;
//   LexicalPronunciation pronunciation(&syllabify.legal_vowels());
//   syllabify.SyllabifyPhonemes({"t", "a1", "n"}, true, &pronunciation);
//
// A stress digit at the end of a vowel's name becomes the syllable's stress.
// The syllabifier is a phonology and answers every phonology query; after
// Init it is only read.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_STRESS_SYLLABIFY_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_STRESS_SYLLABIFY_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace tts {

class Syllabify : public Phonology {
 public:
  Syllabify() = default;
  ~Syllabify() override = default;

  // Fills the (empty) pronunciation from the end of the list towards its
  // start. Consonants before the first vowel that form no legal onset are
  // kept as that syllable's onset (the later legality test reports them).
  // True when every syllable got a vowel.
  bool SyllabifyPhonemes(const std::vector<std::string>& phonemes,
                         bool allow_foreign,
                         LexicalPronunciation* pronunciation) const;
  bool SyllabifyPhonemes(const std::vector<std::string>& phonemes,
                         LexicalPronunciation* pronunciation) const {
    return SyllabifyPhonemes(phonemes, false, pronunciation);
  }

  // The list with legalizing vowels inserted where onsets or codas are too
  // long or illegal; nothing is removed or changed.
  std::vector<std::string> LegalizePhonemes(
      const std::vector<std::string>& phonemes, bool allow_foreign) const;

  // Whether the bare consonant names form an onset of the language (empty
  // is legal); foreign onsets too with allow_foreign.
  bool IsLegalOnsetSequence(const std::vector<std::string>& consonants,
                            bool allow_foreign) const {
    return IsLegalOnset(consonants, allow_foreign);
  }
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_STRESS_SYLLABIFY_H_
