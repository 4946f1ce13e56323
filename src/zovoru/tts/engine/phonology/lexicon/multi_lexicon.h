// MultiLexicon: several flexible lexicons from one "MultiLexicon" text file,
// each filed under a language (and optionally a region), answered together
// or by locale ("en", "en-US").
//
// Members are consulted in file order: with the empty locale every member,
// otherwise the members of the locale's language (and region; when a region
// finds nothing, the language alone is tried).
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_MULTI_LEXICON_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_MULTI_LEXICON_H_

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.pb.h"

namespace zovoru {
namespace tts {

// Splits at every '-' and '.', empty pieces dropped: (first, second) piece,
// "" for a missing one.
std::pair<std::string, std::string> SplitLocale(const std::string& locale);

class MultiLexicon : public Lexicon {
 public:
  typedef std::function<void(const Lexicon&, std::vector<LexicalWord>*)>
      Collector;

  MultiLexicon();
  ~MultiLexicon() override;

  // The first word found over all members, in file order.
  bool GetWord(const std::string& id, LexicalWord* word) const override;
  bool GetWordsFromSpelling(const std::string& spelling,
                            std::vector<LexicalWord>* words) const override;
  bool HasWord(const std::string& id) const override;
  bool HasSpelling(const std::string& spelling) const override;
  int32 NumWords() const override;
  int32 LongestSpellingLength() const override { return longest_spelling_; }

  // Reads the text file; false when it does not parse or a member lexicon
  // cannot be read.
  bool Load(FileResource* fr);
  // Builds the members; false (keeping the members filed before) when a
  // member cannot be read.
  bool InitFromProto(const MultiLexiconProto& proto);
  // Files a member under its language (deriving a native language and region
  // from its first spelling id when it has no cross-lingual info).
  void AddLexicon(std::unique_ptr<FlexibleLexicon> lexicon);
  void Clear();

  std::unique_ptr<std::vector<LexicalWord>> GetWord(
      const std::string& id, const std::string& locale) const;
  std::unique_ptr<std::vector<LexicalWord>> GetWordsFromSpelling(
      const std::string& spelling, const std::string& locale) const;
  std::unique_ptr<std::vector<LexicalWord>> CollectWords(
      const std::string& locale, const Collector& collect) const;

 private:
  struct Member {
    std::string language;
    std::unique_ptr<FlexibleLexicon> lexicon;
  };

  // Members in the order they were filed.
  std::vector<Member> members_;
  int32 longest_spelling_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_MULTI_LEXICON_H_
