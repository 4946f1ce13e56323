// The morphological dictionary of a morphology pack. Listed words are found
// whole; any other word is analysed by its longest known ending, and its
// base form is rebuilt from the word by the edit script the analysis holds.
//
// Keys of both tries are words (or endings), lower-cased when the lexicon
// is case-insensitive, reversed character by character; their values are
// 16-bit attribute-set ids (0xFFFF: no analyses). The attribute sets live in
// one packed uint32 array: an index table of N entries (entry s < N - 1 is
// the end of set s, entry N - 1 the element count of the last set), then the
// sets; an element 0xFFFFFFFF separates analyses, any other element is
// (name id << 16) | value id into the names-and-values dictionary (names
// carry one trailing marker byte; the value "+++" stands for "").
//
// Stored form (little-endian): language (uint32 length and bytes), int32
// digits kept, int32 Latin letters kept, one byte case-insensitive flag, the
// explicit and suffix key-value tries, uint32 N, the packed sets, the
// names-and-values dictionary.
#ifndef ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SUFFIX_LEXICON_SUFFIX_LEXICON_H_
#define ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SUFFIX_LEXICON_SUFFIX_LEXICON_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "i18n/utf8/case_conversion.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/tts/engine/nlp/morphology/morphological_lexicon.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {

using ::nlp::morphology::AttributeMap;
using ::nlp::morphology::AttributeSet;

class SuffixLexicon : public MorphologicalLexicon {
 public:
  static constexpr uint32 kNoSet = 0xFFFF;

  SuffixLexicon() = default;

  bool Lookup(const std::string& word, const AttributeMap& required,
              std::vector<AttributeMap>* analyses) const override;
  bool Load(FileResource* resource) override;
  bool Save(FileResource* resource) const override;

  // The word's key: lower-cased when case-insensitive, reversed character
  // by character. False for text that is not UTF-8.
  bool NormalizeAndReverse(const std::string& word, std::string* key) const;
  bool GetAttributeSetRange(uint32 id, uint32* start, uint32* count) const;
  bool UncompressAttributeSet(uint32 id, AttributeSet* analyses) const;
  bool BuildAnalyses(const AttributeSet& analyses, const AttributeMap& required,
                     const std::string& word,
                     std::vector<AttributeMap>* out) const;
  // The base form that an edit script makes of a word; "" when the script
  // does not fit the word (the analysis is then dropped).
  std::string ApplyEdit(const std::string& word, const std::string& edit) const;
  std::string RestoreCase(const std::string& word,
                          const std::string& target) const;
  std::string CopyCaseByPosition(const std::string& word,
                                 const std::string& target) const;

  const std::string& language() const { return language_; }
  bool case_insensitive() const { return case_insensitive_; }
  void set_normalize_all_but_last_n_digits(int32 n) {
    normalize_all_but_last_n_digits_ = n;
  }

 private:
  std::string language_;
  int32 normalize_all_but_last_n_digits_ = 0;
  int32 normalize_all_but_first_n_latin_letters_ = 0;
  bool case_insensitive_ = true;
  LanguageLocale locale_;
  kelvo::MarisaKeyValueTrie<uint32> explicit_trie_;
  kelvo::MarisaKeyValueTrie<uint32> suffix_trie_;
  uint32 num_attribute_sets_ = 0;
  kelvo::ShrunkArrayStorage attribute_sets_;
  kelvo::MarisaDictionary attribute_names_and_values_;
};

}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NLP_MORPHOLOGY_SUFFIX_LEXICON_SUFFIX_LEXICON_H_
