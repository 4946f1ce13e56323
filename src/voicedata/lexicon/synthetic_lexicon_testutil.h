// A small made-up English-like lexicon for the voice data tests, in the
// festlex-cmu line format: a few hundred words built from syllables with a
// regular spelling (ph and f for f, sh for sh, x for k s, a silent final e
// that lengthens the vowel before it), so that a grapheme-to-phoneme model
// trained on part of it can be checked on the rest.
#ifndef VOICEDATA_LEXICON_SYNTHETIC_LEXICON_TESTUTIL_H_
#define VOICEDATA_LEXICON_SYNTHETIC_LEXICON_TESTUTIL_H_

#include <random>
#include <set>
#include <string>
#include <vector>

namespace voicedata {
namespace testutil {

struct SyntheticWord {
  std::string spelling;
  // Syllables, each a list of phones with the vowel's stress digit
  // attached, e.g. {"b", "ae1", "t"}.
  std::vector<std::vector<std::string>> syllables;
};

inline std::vector<SyntheticWord> SyntheticWords(int count) {
  struct Letter {
    const char* spelling;
    const char* phones;  // blank-separated
  };
  const Letter onsets[] = {{"b", "b"},    {"d", "d"},   {"f", "f"}, {"ph", "f"},
                           {"g", "g"},    {"k", "k"},   {"l", "l"}, {"m", "m"},
                           {"n", "n"},    {"p", "p"},   {"r", "r"}, {"s", "s"},
                           {"sh", "sh"},  {"t", "t"},   {"v", "v"}, {"z", "z"},
                           {"st", "s t"}, {"pl", "p l"}};
  const Letter codas[] = {{"", ""},     {"", ""},     {"t", "t"},
                          {"d", "d"},   {"n", "n"},   {"m", "m"},
                          {"x", "k s"}, {"sh", "sh"}, {"l", "l"}};
  const char* const vowels[][3] = {
      // letter, short phone, long phone (before a silent e)
      {"a", "ae", "ey"},
      {"e", "eh", "iy"},
      {"i", "ih", "ay"},
      {"o", "aa", "ow"},
      {"u", "ah", "uw"}};
  std::mt19937 random(12345);
  std::set<std::string> seen;
  std::vector<SyntheticWord> words;
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  auto split = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      size_t blank = text.find(' ', start);
      if (blank == std::string::npos) blank = text.size();
      out.push_back(text.substr(start, blank - start));
      start = blank + 1;
    }
    return out;
  };
  while (static_cast<int>(words.size()) < count) {
    SyntheticWord word;
    const int syllables = 1 + pick(3);
    for (int s = 0; s < syllables; ++s) {
      const Letter& onset = onsets[pick(18)];
      const auto& vowel = vowels[pick(5)];
      const bool last = s + 1 == syllables;
      const Letter& coda = codas[pick(9)];
      const std::string coda_spelling = coda.spelling;
      // A silent e after a single final consonant lengthens the vowel.
      const bool magic = last && coda_spelling.size() == 1 &&
                         coda_spelling != "x" && pick(3) == 0;
      std::vector<std::string> phones = split(onset.phones);
      phones.push_back(std::string(magic ? vowel[2] : vowel[1]) +
                       (s == 0 ? "1" : "0"));
      for (const std::string& p : split(coda.phones)) phones.push_back(p);
      word.spelling += onset.spelling;
      word.spelling += vowel[0];
      word.spelling += coda_spelling;
      if (magic) word.spelling += "e";
      word.syllables.push_back(phones);
    }
    if (seen.insert(word.spelling).second) words.push_back(word);
  }
  return words;
}

// The words as festlex-cmu lines ("MNCL" first).
inline std::string SyntheticFestlexText(
    const std::vector<SyntheticWord>& words) {
  std::string text = "MNCL\n";
  for (const SyntheticWord& word : words) {
    text += "(\"" + word.spelling + "\" nil (";
    for (size_t s = 0; s < word.syllables.size(); ++s) {
      if (s > 0) text += " ";
      text += "((";
      std::string stress = "0";
      for (size_t p = 0; p < word.syllables[s].size(); ++p) {
        std::string phone = word.syllables[s][p];
        if (!phone.empty() && phone.back() >= '0' && phone.back() <= '9') {
          stress = phone.substr(phone.size() - 1);
          phone.pop_back();
        }
        if (p > 0) text += " ";
        text += phone;
      }
      text += ") " + stress + ")";
    }
    text += "))\n";
  }
  return text;
}

}  // namespace testutil
}  // namespace voicedata

#endif  // VOICEDATA_LEXICON_SYNTHETIC_LEXICON_TESTUTIL_H_
