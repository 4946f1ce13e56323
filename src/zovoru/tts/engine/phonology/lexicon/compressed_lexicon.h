// CompressedLexicon: the read-only "Format 05" lexicon, which keeps almost
// no word ids.
//
// A word is known by its pronunciation key id written in decimal; only the
// ids of the fixed words chosen at build time are stored and can be asked
// for by name. Spelling keys (the coder's, without marker) lead to
// pronunciation key ids, and for fixed words to their ids; removed spellings
// are still reported as known.
//
// Body after the 32-byte header: three key/value trie blobs (spelling to
// pronunciation key, spelling to fixed word key, fixed word id to
// pronunciation key), the pronunciation coder, two dictionary blobs (removed
// spellings, fixed word ids), int32 longest spelling. The Kelvo engine's
// trie lexicons share the header but not this layout; they are refused.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_COMPRESSED_LEXICON_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_COMPRESSED_LEXICON_H_

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/lexicon.h"
#include "zovoru/tts/engine/phonology/lexicon/utils/pronunciation_coder.h"

namespace zovoru {
namespace tts {

class CompressedLexicon : public Lexicon {
 public:
  explicit CompressedLexicon(const Phonology* phonology);
  ~CompressedLexicon() override;

  bool GetWord(const std::string& id, LexicalWord* word) const override;
  bool GetWordsFromSpelling(const std::string& spelling,
                            std::vector<LexicalWord>* words) const override;
  bool HasWord(const std::string& id) const override;
  bool HasSpelling(const std::string& spelling) const override;
  // Cannot count: -1 after an ERROR record.
  int32 NumWords() const override;
  int32 LongestSpellingLength() const override { return longest_spelling_len_; }

  // Fixed word ids may not be all digits (such ids name pronunciation keys).
  bool BuildFromLexicon(
      const FlexibleLexicon& source,
      const std::set<std::string>& fixed_word_ids,
      const std::set<std::string>& removed_spellings,
      std::map<std::string, uint32>* word_to_pronunciation_key);
  bool Save(FileResource* fr) const;
  virtual bool Load(FileResource* fr);
  void AdoptFileResource(FileResource* fr) { file_resource_.reset(fr); }

  // All digits: the number (saturating); otherwise the fixed word's key.
  bool GetPronunciationKey(const std::string& word_id, uint32* key) const;

 private:
  std::vector<std::string> WordIdsOfSpelling(const std::string& spelling) const;

  // Declared first, so destroyed last: the tries may point into its bytes.
  std::unique_ptr<FileResource> file_resource_;
  const Phonology* phonology_;
  kelvo::MarisaKeyValueTrie<uint32> spell_trie_;
  // Whether the record of a word cut to the most pronunciations was
  // written (one for the lexicon).
  mutable std::atomic<bool> cut_reported_{false};
  MarisaPronunciationCoder pron_coder_;
  kelvo::MarisaKeyValueTrie<uint32> spell2fixed_wordid_trie_;
  kelvo::MarisaKeyValueTrie<uint32> fixed_wordid2pron_trie_;
  kelvo::MarisaDictionary fixed_wordids_;
  kelvo::MarisaDictionary removed_spell_;
  int32 longest_spelling_len_ = 0;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_LEXICON_COMPRESSED_LEXICON_H_
