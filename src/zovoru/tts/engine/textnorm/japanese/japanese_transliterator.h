// Gives Japanese readings to words written in Latin letters. A
// semiotic-class token whose `verbatim` text is a Latin word (five bytes or
// more, or a capitalised word of three or more) is read, lower-cased, as
// romanized Japanese through the grammar rule "ROMAJI", or else as English
// through "EN_TO_JA_PHONEMES" and "JA_PHONEMES_TO_HIRAGANA". A word that
// gets a reading becomes a WORD token with the reading as `spelling` and
// "reading_accent" as `wordid`, the accent estimated as for loanwords.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_JAPANESE_TRANSLITERATOR_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_JAPANESE_TRANSLITERATOR_H_

#include <string>

#include "zovoru/tts/engine/textnorm/base/textnorm_algorithm.h"

namespace zovoru {
namespace tts {

class JapaneseTransliterator : public GrmAlgorithm {
 public:
  JapaneseTransliterator() : GrmAlgorithm("japanese_transliterator") {}
  ~JapaneseTransliterator() override = default;

  using GrmAlgorithm::Init;
  // Keeps the grammar (not owned); the three rules are looked up when used.
  bool Init(const GrmManager* grm_manager);

  // Always true: a word no rule reads keeps its token unchanged.
  bool Apply(Utterance* utterance, bool diagnostics) const override;

  static bool IsTransliterationCandidate(const std::string& text);
  // The hiragana reading of a Latin word.
  bool Transliterate(const std::string& text, std::string* output,
                     TextnormDiagnostics* diagnostics) const;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_JAPANESE_TRANSLITERATOR_H_
