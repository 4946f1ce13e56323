/*
 * Cuts a word into maximal runs of vowel letters and of other bytes, testing each byte with one
 * predicate.
 */
#include "zovoru/tts/engine/pipeline/textnorm/english/letter_runs.h"

#include <cstring>

namespace zovoru {
namespace tts {

bool IsEnglishVowelLetter(char c) {
  // strchr also matches the terminating zero, so a zero byte is ruled out first.
  return c != '\0' && std::strchr("aeiouyAEIOUY", c) != nullptr;
}

std::vector<std::string> LetterRuns(const std::string& word) {
  std::vector<std::string> runs;
  for (size_t i = 0; i < word.size();) {
    const bool vowel = IsEnglishVowelLetter(word[i]);
    size_t end = i + 1;
    while (end < word.size() && IsEnglishVowelLetter(word[end]) == vowel) {
      ++end;
    }
    runs.push_back(word.substr(i, end - i));
    i = end;
  }
  return runs;
}

}  // namespace tts
}  // namespace zovoru
