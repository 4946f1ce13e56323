// Helpers shared by the text normalization tests.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TEXTNORM_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TEXTNORM_TESTUTIL_H_

#include <google/protobuf/text_format.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/utils/word_lookup.h"

namespace zovoru {
namespace tts {
namespace textnorm_testing {

// The message of type M written in protobuf text format; text that does not
// parse fails the test.
template <typename M>
M FromText(const std::string& text) {
  M message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

// A word lookup that knows spellings only: each spelling maps to its word
// ids; it has no words or pronunciations.
class SpellingWordLookup : public WordLookup {
 public:
  SpellingWordLookup() = default;
  explicit SpellingWordLookup(
      std::map<std::string, std::vector<std::string>> words)
      : words(std::move(words)) {}

  std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const override {
    auto it = words.find(spelling);
    return it == words.end() ? std::vector<std::string>() : it->second;
  }
  bool HasSpelling(const std::string& spelling) const override {
    return words.count(spelling) > 0;
  }
  bool GetWord(const std::string&, std::string*) const override {
    return false;
  }
  bool HasPronunciation(const std::string&, const std::string&) const override {
    return false;
  }

  std::map<std::string, std::vector<std::string>> words;
};

}  // namespace textnorm_testing
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TEXTNORM_TESTUTIL_H_
