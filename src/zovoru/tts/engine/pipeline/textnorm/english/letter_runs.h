// The runs of vowel letters and of consonant letters of an English word,
// which the grammar builder counts over the lexicon's spellings (the
// archive's letter runs by their places) and the English tokenizer reads
// capitals by: both split words here, so that they find the same runs.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ENGLISH_LETTER_RUNS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ENGLISH_LETTER_RUNS_H_

#include <string>
#include <vector>

namespace zovoru {
namespace tts {

// Whether `c` is an English vowel letter: a, e, i, o, u or y, in small
// letters or capitals.
bool IsEnglishVowelLetter(char c);

// The runs of vowel letters and of consonant letters (every other byte) of
// `word`, in order ("readme": "r", "ea", "dm", "e"; "GNOME": "GN",
// "O", "M", "E").
std::vector<std::string> LetterRuns(const std::string& word);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ENGLISH_LETTER_RUNS_H_
