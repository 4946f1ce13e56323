// A lexicon for the tests of the normalization steps that knows spellings
// and word ids only (no pronunciations). Its longest spelling length is
// counted in UTF-8 characters, unless a test sets another one.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SPELLING_LEXICON_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SPELLING_LEXICON_TESTUTIL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace zovoru {
namespace tts {
namespace textnorm_testing {

class SpellingLexicon : public Lexicon {
 public:
  // Each spelling is also the id of its one word.
  explicit SpellingLexicon(const std::vector<std::string>& spellings) {
    for (const std::string& spelling : spellings) {
      words_[spelling].push_back(spelling);
    }
  }
  explicit SpellingLexicon(
      std::map<std::string, std::vector<std::string>> words)
      : words_(std::move(words)) {}

  void set_longest(int32 longest) { longest_ = longest; }

  bool GetWord(const std::string& id, LexicalWord* word) const override {
    if (!HasWord(id)) return false;
    *word = LexicalWord();
    word->set_id(id);
    return true;
  }
  bool GetWordsFromSpelling(const std::string& spelling,
                            std::vector<LexicalWord>* words) const override {
    words->clear();
    auto found = words_.find(spelling);
    if (found == words_.end()) return false;
    for (const std::string& id : found->second) {
      words->emplace_back();
      words->back().set_id(id);
    }
    return true;
  }
  bool HasWord(const std::string& id) const override {
    for (const auto& entry : words_) {
      for (const std::string& word : entry.second) {
        if (word == id) return true;
      }
    }
    return false;
  }
  bool HasSpelling(const std::string& spelling) const override {
    return words_.count(spelling) > 0;
  }
  int32 NumWords() const override { return static_cast<int32>(words_.size()); }
  int32 LongestSpellingLength() const override {
    if (longest_ >= 0) return longest_;
    int32 longest = 0;
    for (const auto& entry : words_) {
      int32 count = 0;
      for (unsigned char c : entry.first) {
        if ((c & 0xC0) != 0x80) ++count;
      }
      if (count > longest) longest = count;
    }
    return longest;
  }

 private:
  std::map<std::string, std::vector<std::string>> words_;
  int32 longest_ = -1;
};

}  // namespace textnorm_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_SPELLING_LEXICON_TESTUTIL_H_
