// The pronunciation step of the Kelvo2 front end: appends syllables and
// phonemes below the words of a Kelvo2 utterance, from the utterance's user
// lexicon and the system lexicon, with a grapheme-to-phoneme generator for
// words that no lexicon knows.
//
//   Pronounce pronounce;
//   pronounce.Init(&phonology, lexicon, generator, /*borrowed=*/false);
//   if (!pronounce.Run(&utterance)) ...;  // logged
#ifndef ZOVORU_KELVO2_MODULES_PRONOUNCE_PRONOUNCE_H_
#define ZOVORU_KELVO2_MODULES_PRONOUNCE_PRONOUNCE_H_

#include "zovoru/kelvo2/arch/utterance.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"

namespace zovoru {
namespace kelvo {

class Pronounce {
 public:
  Pronounce() = default;
  Pronounce(const Pronounce&) = delete;
  Pronounce& operator=(const Pronounce&) = delete;
  virtual ~Pronounce();

  // Stores the pointers (none owned but the generator, unless `borrowed`);
  // a different owned generator held before is deleted. Always true.
  bool Init(const tts::Phonology* phonology, const tts::Lexicon* lexicon,
            tts::PronunciationGenerator* generator, bool borrowed);

  // Appends the syllables and phonemes of every word, in order. A word
  // whose variant is not a pronunciation of its lexical word is spoken as a
  // silence, after an error. False, with an error, without a system lexicon
  // or without a usable silence for such a word (the words before keep
  // their items). An utterance that already has phonemes is left alone.
  virtual bool Run(Utterance* utterance);
  // Appends the items of `pronunciation` under `word`; `next` (the next
  // word's pronunciation, may be null) is not used here.
  virtual bool AddPronunciation(Utterance* utterance, Word* word,
                                const tts::LexicalPronunciation& pronunciation,
                                const tts::LexicalPronunciation* next);
  // The lexical data of the word: user lexicon, system lexicon, or the
  // generator.
  virtual bool GetLexicalWord(Utterance* utterance, Word* word,
                              tts::LexicalWord* lexical);
  // Fills `lexical` from the generator, or with the system lexicon's "sil"
  // when there is none or it fails.
  virtual void GeneratePronunciation(Utterance* utterance, Word* word,
                                     tts::LexicalWord* lexical);

 private:
  const tts::Phonology* phonology_ = nullptr;
  const tts::Lexicon* lexicon_ = nullptr;
  tts::PronunciationGenerator* generator_ = nullptr;
  bool generator_borrowed_ = false;
};

// Appends the syllables and phonemes of one pronunciation under a word and
// sets the word's syllable range.
void AddPronunciationItems(Utterance* utterance,
                           const tts::LexicalPronunciation& pronunciation,
                           Word* word);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO2_MODULES_PRONOUNCE_PRONOUNCE_H_
