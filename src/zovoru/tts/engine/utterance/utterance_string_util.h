// Flat text forms of an utterance: its syllabified phonemes, word ids and
// word texts, the text of its markup sentence, and the domain tests of a
// recorded voice's domain classifier.
//
// All functions only read. Indexes that links name are checked: an item
// that a link names outside its list is left out rather than read.
#ifndef ZOVORU_TTS_ENGINE_UTTERANCE_UTTERANCE_STRING_UTIL_H_
#define ZOVORU_TTS_ENGINE_UTTERANCE_UTTERANCE_STRING_UTIL_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

// True when the utterance carries no domain decision
// (`statistical_concatenative_data.in_domain`), else the decision negated.
// (Its counterpart, true when there is no decision, is
// BuildsUnitSelectionSpecifications of
// statistical_concatenative_specification_data_util.h; IsInDomain there is
// false without a decision.)
bool IsOutOfDomain(const Utterance& utterance);

// The syllable's phonemes joined by blanks, a vowel followed by the
// syllable's stress digit ("k a1"); a vowel of a syllable without stress
// gets no digit.
std::string GetSyllablePhonemes(const Utterance& utterance,
                                const Syllable& syllable);
// The syllables first .. last joined by " . "; empty when the range is empty
// or reaches outside the syllables.
std::string GetSyllabifiedPhonemes(const Utterance& utterance, int first,
                                   int last);
// All syllables, or those of one word.
std::string GetSyllabifiedPhonemes(const Utterance& utterance);
std::string GetSyllabifiedPhonemes(const Utterance& utterance,
                                   const Word& word);

// Every word's id, and the same joined by blanks.
std::vector<std::string> GetWordIds(const Utterance& utterance);
std::string GetWordIdString(const Utterance& utterance);

// The text of a word: empty for a pause word; otherwise the token's name
// (unless `semiotic`), else the word's spelling, else its id, cut at the
// first '_'.
std::string GetWordText(const Word& word, const Token& token, bool semiotic);
// The texts of all words by their tokens' types (punctuation gives the
// token's name), the non-empty ones joined by blanks or glued together.
std::string GetWordsText(const Utterance& utterance, bool add_spaces);
std::string GetWordsText(const Utterance& utterance);

// The text of the markup sentence: each say element's text, or the words of
// its word sequence (a markup word's token name, else its first spelling in
// the lexicon), joined by blanks. False, leaving *text as it was, for a say
// element with neither or a word that the lexicon lacks.
bool GetSentenceText(const Utterance& utterance, const Lexicon& lexicon,
                     std::string* text);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_UTTERANCE_UTTERANCE_STRING_UTIL_H_
