// Lets the Kelvo2 module chain look words up in a Kelvo engine lexicon: the
// pipeline engine's lexicon interface over a `kelvo::Lexicon`, translating
// pronunciation ids, syntax classes and pronunciation texts.
//
//   LexiconAdapter adapter(kelvo_lexicon, &params);
//   adapter.Init(params);   // legal vowels from "phone_defs"
//   tts::LexicalWord word;
//   adapter.GetWord("hello", &word);
#ifndef ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_LEXICON_ADAPTER_H_
#define ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_LEXICON_ADAPTER_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/phonology/base/lexical_syllable.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"

namespace zovoru {
namespace kelvo {

class LexiconAdapter : public tts::Lexicon {
 public:
  // Neither argument is owned; `params` may be null. With a trie-backed
  // lexicon the pronunciation ids handed out get the prefix "<language>.",
  // and the words listed under "word_type" . "function" are function words.
  LexiconAdapter(kelvo::Lexicon* lexicon, const TreeMap* params);
  ~LexiconAdapter() override = default;

  // Takes the legal vowels (stressed phonemes whose digit-free name is a
  // vowel) from "phone_defs.all_with_stress" and "phone_defs.vowel"; false
  // when either list is missing.
  bool Init(const TreeMap& params);

  bool GetWord(const std::string& id, tts::LexicalWord* word) const override;
  // Empties `words` first, so no earlier content survives a miss.
  bool GetWordsFromSpelling(
      const std::string& spelling,
      std::vector<tts::LexicalWord>* words) const override;
  bool HasWord(const std::string& id) const override;
  bool HasSpelling(const std::string& spelling) const override;
  int32 NumWords() const override;
  // No limit is known: the largest int32.
  int32 LongestSpellingLength() const override;

  const std::vector<std::string>& legal_vowels() const {
    return *legal_vowels_;
  }

 private:
  kelvo::Lexicon* lexicon_;
  std::string variant_prefix_;
  std::set<std::string> function_words_;
  // Shared with every pronunciation handed out, which may outlive the
  // adapter; Init replaces the list rather than changing it.
  tts::LegalVowelsPtr legal_vowels_ =
      std::make_shared<const std::vector<std::string>>();
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_LEXICON_ADAPTER_H_
