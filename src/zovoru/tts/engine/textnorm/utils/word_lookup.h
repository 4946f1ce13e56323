// What the normalization steps ask of the voice's lexicon, behind one narrow
// interface: an adapter over the lexicon class implements it.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_WORD_LOOKUP_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_WORD_LOOKUP_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/base/lexical_word.h"

namespace zovoru {
namespace tts {

class WordLookup {
 public:
  virtual ~WordLookup() = default;

  // The ids of the lexicon words spelled exactly `spelling`, in the
  // lexicon's order (the lexicon's GetWordsFromSpelling).
  virtual std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const = 0;

  // Whether some lexicon word is spelled `spelling` (the lexicon's
  // HasSpelling).
  virtual bool HasSpelling(const std::string& spelling) const = 0;

  // Whether the lexicon has a word with this id (the lexicon's GetWord);
  // *first_spelling receives the text of its first spelling in spelling-id
  // order, or its fallback string when it has none.
  virtual bool GetWord(const std::string& id,
                       std::string* first_spelling) const = 0;

  // Whether the word with this id has a pronunciation of that id.
  virtual bool HasPronunciation(const std::string& id,
                                const std::string& pronunciation_id) const = 0;

  // Copies of the words spelled `spelling` with their pronunciations, in the
  // lexicon's order; false when the lookup cannot give word records.
  virtual bool GetWordsFromSpelling(const std::string& /*spelling*/,
                                    std::vector<LexicalWord>* /*words*/) const {
    return false;
  }
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_WORD_LOOKUP_H_
