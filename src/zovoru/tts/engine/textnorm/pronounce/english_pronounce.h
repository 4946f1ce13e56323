// Pronunciation for English: as the plain pronunciation, but a word with an
// apostrophe that no lexicon knows is read by its parts before the
// generator is asked. A contraction or possessive ("Zorblat's", "Bob'll",
// "Mary'd", "should've", "church's") is its host word (from the lexicon,
// else read by parts in turn, else generated) with the ending's sound after
// the host's last sound: 's is /s/ after a voiceless consonant, /ih z/ after
// a sibilant and /z/ otherwise; 'd is /d/, /ih d/ after "t" or "d"; 'll,
// 've, 're and 'm are /l v r m/ after a vowel and a syllable of their own
// (/ax l/, /ax v/, /er/, /ax m/) after a consonant; n't is /n t/ after a
// host that the lexicon holds (others are generated whole). Any other
// word with an apostrophe is read as the lexicon's spelling without it
// ("o'clock" as "oclock") when the lexicon holds that, but for "O'" before
// a name, which is /ow/ and the name as it reads alone ("O'Malley",
// "O'Grady"), where that spelling does not begin with /ow/; "o'" that
// stands for "of" ("o'clock", "o'lantern") is the reduced vowel and the
// word.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_ENGLISH_PRONOUNCE_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_ENGLISH_PRONOUNCE_H_

#include <string>

#include "zovoru/tts/engine/textnorm/pronounce/pronounce.h"

namespace zovoru {
namespace tts {

class EnglishPronounce : public Pronounce {
 public:
  EnglishPronounce() : Pronounce("english_pronounce") {}

  // The reading by parts first, then the generator (else silence).
  void FallbackPopulateEntry(Utterance* utterance, Word* word,
                             LexicalWord* entry,
                             TextnormDiagnostics* diagnostics) const override;

  // The pronunciation text ("d ao1 g . z") of a spelling with an
  // apostrophe read by its parts; false when it has none, or its parts
  // cannot be read.
  bool ReadByParts(const std::string& spelling, std::string* text) const;

 private:
  // The text of the first pronunciation of the lexicon's first word of the
  // spelling; false when the lexicon has none.
  bool LexiconText(const std::string& spelling, std::string* text) const;
  // The host of a contraction: the lexicon's, else read by parts, else the
  // generator's.
  bool HostText(const std::string& host, std::string* text) const;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_PRONOUNCE_ENGLISH_PRONOUNCE_H_
