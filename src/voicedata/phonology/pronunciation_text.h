// The pronunciation texts of the voice data: syllables joined by " . ",
// the phones of a syllable by blanks, each vowel with its stress digit
// ("k ax0 . f ey1"), as the lexicons and the engine's pronunciations write
// them. Shared by the lexicon conversion, the grammars that read the text
// lexicon and the tests of the voice.
#ifndef VOICEDATA_PHONOLOGY_PRONUNCIATION_TEXT_H_
#define VOICEDATA_PHONOLOGY_PRONUNCIATION_TEXT_H_

#include <string>
#include <vector>

#include "strings/stringpiece.h"

namespace voicedata {

// The syllables of a pronunciation text, each the list of its phones (the
// vowel with its stress digit). Runs of blanks separate like one; a text
// without phones has no syllables, and empty syllables ("a . . b") are left
// out.
std::vector<std::vector<std::string>> SyllablesOfPronunciation(
    StringPiece text);

// The pronunciation text of syllables, each the list of its phones: the
// inverse of SyllablesOfPronunciation (empty syllables are left out).
std::string PronunciationOfSyllables(
    const std::vector<std::vector<std::string>>& syllables);

// The phones of a pronunciation text in order, the syllable marks left out.
std::vector<std::string> PhonesOfPronunciation(StringPiece text);

// Whether a phone of such a text is a vowel: vowels carry their stress
// digit, consonants none.
bool IsVowelPhone(StringPiece phone);

// The stress digit of a vowel phone (0 to 9), -1 for a consonant.
int StressOfPhone(StringPiece phone);

// A phone without its stress digit ("ey1" is "ey"; consonants as they are).
std::string BarePhone(StringPiece phone);

}  // namespace voicedata

#endif  // VOICEDATA_PHONOLOGY_PRONUNCIATION_TEXT_H_
