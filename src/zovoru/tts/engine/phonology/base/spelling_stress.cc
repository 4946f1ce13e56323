/*
 * Removes stress marks from spellings and finds the syllables they stress. The search walks the
 * spelling character by character, counting vowel letters, and the primary stress is the first
 * result of that search. No state is kept between calls.
 */
#include "zovoru/tts/engine/phonology/base/spelling_stress.h"

#include <utility>

#include "base/logging.h"
#include "strings/split.h"
#include "zovoru/tts/engine/i18n/unicode_utils.h"

namespace zovoru {
namespace tts {

std::string RemoveStressMarks(const std::string& spelling,
                              const std::string& primary_mark,
                              const std::string& secondary_mark) {
  std::string result = spelling;
  if (!primary_mark.empty()) {
    const size_t position = result.find(primary_mark);
    if (position != std::string::npos)
      result.erase(position, primary_mark.size());
  }
  // An empty mark would be found at position 0 forever, so the loop needs this check. Each erase
  // shortens the string, which ends it.
  if (!secondary_mark.empty()) {
    size_t position;
    while ((position = result.find(secondary_mark)) != std::string::npos) {
      result.erase(position, secondary_mark.size());
    }
  }
  return result;
}

bool FindStressMarks(const PhonologyDefinitions& definitions,
                     const std::string& spelling, const std::string& mark,
                     std::vector<std::string>* vowel_letters,
                     std::vector<int>* syllable_indexes) {
  // Cleared before any return, so both lists are empty whenever the result is false.
  vowel_letters->clear();
  syllable_indexes->clear();
  if (spelling.empty() || mark.empty() ||
      spelling.find(mark) == std::string::npos ||
      definitions.vowel_letters().empty()) {
    return false;
  }
  const std::vector<std::string> letters =
      SplitAtBlanks(definitions.vowel_letters());
  // The index of the latest vowel letter, -1 before the first. In "нау+ка", "а" makes it 0 and "у"
  // 1, so the mark records "у" and 1; consonants between vowel and mark change nothing.
  int counter = -1;
  std::string current;
  for (const std::string& character : SplitUtf8Characters(spelling)) {
    if (character == mark) {
      if (counter == -1) return false;
      vowel_letters->push_back(current);
      syllable_indexes->push_back(counter);
    }
    for (const std::string& letter : letters) {
      if (character == letter) {
        ++counter;
        current = character;
        break;
      }
    }
  }
  return !syllable_indexes->empty();
}

// Writes the outputs only on success, so the caller's starting values survive a false result.
bool SetStressFromSpelling(const PhonologyDefinitions& definitions,
                           const std::string& spelling,
                           std::string* vowel_letter, int* syllable_index) {
  std::vector<std::string> letters;
  std::vector<int> indexes;
  if (!FindStressMarks(definitions, spelling,
                       definitions.spelling_stress_mark(), &letters,
                       &indexes)) {
    return false;
  }
  if (letters.empty()) {
    LOG(ERROR) << "Stress syllable detected but vowel was not identified";
    return false;
  }
  if (indexes.empty()) {
    LOG(ERROR) << "Stress syllable detected but not identified";
    return false;
  }
  *vowel_letter = letters[0];
  *syllable_index = indexes[0];
  return true;
}

}  // namespace tts
}  // namespace zovoru
