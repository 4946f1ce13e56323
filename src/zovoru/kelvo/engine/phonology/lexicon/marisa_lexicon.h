// The Kelvo engine's read-only trie lexicon ("Format 05" files) and the
// loader that opens either kind of Kelvo lexicon file.
//
// Word ids come in three forms: "sil" (always present, pronounced "sil");
// numeric ids, which are pronunciation key ids of the coder (words with
// identical pronunciation lists share one); and fixed ids, kept as text
// (the ids the parameters name and the ids of homograph spellings) and
// resolved to a key id through a trie. The empty id names no word.
//
// File layout after the two header lines "DUVEDURO_ZIVA lexicon" and
// "Format 05": the spelling trie, the spelling-to-fixed-id trie, the
// fixed-id-to-pronunciation trie (key/value trie blobs), the pronunciation
// coder block, the removed-spellings dictionary and the fixed-id dictionary
// (dictionary blobs). Every blob's sizes are checked against the bytes
// present; loaded from a memory resource, the tries point into it.
#ifndef ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_MARISA_LEXICON_H_
#define ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_MARISA_LEXICON_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/phonology/lexicon/combined_lexicon.h"
#include "zovoru/kelvo/engine/phonology/lexicon/lexicon.h"
#include "zovoru/kelvo/engine/phonology/lexicon/pronunciation_coder.h"

namespace zovoru {
namespace kelvo {

class MarisaLexicon : public Lexicon {
 public:
  MarisaLexicon() { type_ = COMPRESSED_SPELLINGS_MARISA; }

  void Clear() override {}
  bool HasWord(const std::string& word_id) const override;
  bool ContainsPron(const std::string& word_id,
                    const std::string& text) const override;
  std::vector<std::string> GetPronunciations(
      const std::string& word_id) const override;
  // "0", "1", ... to the pronunciations.
  StringMap GetPronunciationMap(const std::string& word_id) const override;
  int NumPronunciations(const std::string& word_id) const override;
  std::string GetPronunciation(const std::string& word_id,
                               int variant) const override;
  // The variant is the id's leading decimal number (0 without one).
  std::string GetPronunciationById(const std::string& word_id,
                                   const std::string& pron_id) const override;
  std::vector<std::string> GetPhones(const std::string& word_id,
                                     int variant) const override;
  std::vector<std::string> GetSpellings(
      const std::string& word_id) const override;
  std::string GetSpelling(const std::string& word_id) const override;
  std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const override;
  std::vector<std::string> GetAllWordIds() const override;
  std::vector<std::string> GetAllSpellings() const override;
  bool HasSpelling(const std::string& spelling) const override;
  int NumWords() const override;
  // Reads the six blocks from the resource's position.
  bool Load(tts::FileResource* resource) override;
  bool Save(tts::FileResource* resource) const override;
  std::string GetEntryText(const std::string& word_id) const override;
  bool GetMorphology(const std::string&,
                     tts::LexiconProto_Morphology*) const override {
    return false;
  }
  // Checks this lexicon against the combined lexicon it was built from.
  bool Compare(const Lexicon& other) const override;

  // Compiles the lexicon from a combined lexicon and the engine parameters;
  // *word_ids receives word id -> pronunciation key id of every entry.
  bool Build(const TreeMap& params, const CombinedLexicon& combined,
             const std::set<std::string>& pruned_spellings,
             std::map<std::string, uint32>* word_ids, bool lenient);
  // One line "lex.wordid.<id> <number> ;" per pair, in id order.
  static bool WriteWordIdParams(tts::FileResource* resource,
                                const std::map<std::string, uint32>& word_ids);

 private:
  // The pronunciation key id of a word id; false for unknown ids.
  bool KeyIdOf(const std::string& word_id, uint32* key_id) const;
  // Every pronunciation of the word; false for an unknown word.
  bool AllPronunciations(const std::string& word_id,
                         std::vector<std::vector<std::string>>* prons) const;

  MarisaKeyValueTrie<uint32> spellings_;
  MarisaPronunciationCoder coder_;
  MarisaKeyValueTrie<uint32> spelling_to_fixed_;
  MarisaKeyValueTrie<uint32> fixed_to_pron_;
  MarisaDictionary fixed_ids_;
  MarisaDictionary removed_spellings_;
};

// A new lexicon (owned by the caller) read from a memory resource: a
// CombinedLexicon for a text lexicon, a MarisaLexicon for a "Format 05"
// file; null after an error.
Lexicon* LoadLexicon(tts::FileResource* resource);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_MARISA_LEXICON_H_
