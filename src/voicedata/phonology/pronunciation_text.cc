/*
 * Converts between pronunciation text and lists of phones. One scanner splits the text, and the
 * flat phone list is made from its result, so both treat blanks and marks alike. Vowels are told
 * from consonants by a trailing digit alone: StressOfPhone reads it, and the other two phone
 * functions rest on its answer.
 */
#include "voicedata/phonology/pronunciation_text.h"

#include <utility>

namespace voicedata {

std::vector<std::vector<std::string>> SyllablesOfPronunciation(
    StringPiece text) {
  // One open syllable from the start keeps back() valid; a mark opens another only after phones,
  // so only the last can end up empty.
  std::vector<std::vector<std::string>> syllables(1);
  const size_t size = static_cast<size_t>(text.size());
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && text[end] != ' ') ++end;
    const StringPiece phone = text.substr(start, end - start);
    if (phone == ".") {
      if (!syllables.back().empty()) syllables.emplace_back();
    } else if (!phone.empty()) {
      syllables.back().push_back(phone.ToString());
    }
    start = end + 1;
  }
  if (syllables.back().empty()) syllables.pop_back();
  return syllables;
}

std::string PronunciationOfSyllables(
    const std::vector<std::vector<std::string>>& syllables) {
  std::string out;
  for (const std::vector<std::string>& syllable : syllables) {
    if (syllable.empty()) continue;
    // The loop below adds the blank after the mark.
    if (!out.empty()) out += " .";
    for (const std::string& phone : syllable) {
      if (!out.empty()) out += ' ';
      out += phone;
    }
  }
  return out;
}

std::vector<std::string> PhonesOfPronunciation(StringPiece text) {
  std::vector<std::string> phones;
  for (std::vector<std::string>& syllable : SyllablesOfPronunciation(text)) {
    for (std::string& phone : syllable) phones.push_back(std::move(phone));
  }
  return phones;
}

bool IsVowelPhone(StringPiece phone) { return StressOfPhone(phone) >= 0; }

int StressOfPhone(StringPiece phone) {
  if (phone.empty()) return -1;
  const char last = phone[phone.size() - 1];
  return last >= '0' && last <= '9' ? last - '0' : -1;
}

std::string BarePhone(StringPiece phone) {
  if (IsVowelPhone(phone)) phone.remove_suffix(1);
  return phone.ToString();
}

}  // namespace voicedata
