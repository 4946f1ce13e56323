// The normalization steps' view of a voice lexicon: WordLookup answered by a
// zovoru::tts::Lexicon (not owned; it must outlive the adapter).
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_LEXICON_WORD_LOOKUP_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_LEXICON_WORD_LOOKUP_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/textnorm/utils/word_lookup.h"

namespace zovoru {
namespace tts {

class LexiconWordLookup : public WordLookup {
 public:
  explicit LexiconWordLookup(const Lexicon* lexicon) : lexicon_(lexicon) {}

  std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const override;
  bool HasSpelling(const std::string& spelling) const override;
  bool GetWord(const std::string& id,
               std::string* first_spelling) const override;
  bool HasPronunciation(const std::string& id,
                        const std::string& pronunciation_id) const override;
  bool GetWordsFromSpelling(const std::string& spelling,
                            std::vector<LexicalWord>* words) const override;

  const Lexicon* lexicon() const { return lexicon_; }

 private:
  const Lexicon* lexicon_;  // not owned; null answers "not found"
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_LEXICON_WORD_LOOKUP_H_
