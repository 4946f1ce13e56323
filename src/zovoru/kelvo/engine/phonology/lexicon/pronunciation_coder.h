// Pronunciation coding of the Kelvo trie lexicon.
//
// Every phone (the parameter list `phone_defs.all_with_stress` plus "."
// and "|") gets a one-byte code: its id in a phone trie. An entry's
// pronunciations become one byte string, the pronunciation key: the codes of
// the first pronunciation's tokens, the code of "|", the codes of the second
// one, and so on. All distinct keys go into a key trie, and a word is
// represented by its key's id there (its pronunciation key id); words with
// identical pronunciation lists share one.
//
// Stored form (the coder block): the key trie's dictionary blob, then the
// phone trie's. Loading from a memory resource maps both in place.
#ifndef ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_PRONUNCIATION_CODER_H_
#define ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_PRONUNCIATION_CODER_H_

#include <map>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/public/lexicon.pb.h"

namespace zovoru {
namespace kelvo {

class CombinedLexicon;

class PronunciationCharMapping {
 public:
  // Builds the phone trie from `phone_defs.all_with_stress`; refuses phone
  // sets of 255 names or more.
  bool Init(const TreeMap& params, int build_flags);
  // Clears *key and writes the entry's pronunciation key.
  bool EncodeEntry(const tts::LexiconProto_Entry& entry,
                   std::string* key) const;
  // Appends the codes of one phone string.
  bool EncodePhones(const std::string& phones, std::string* key) const;
  // Appends the phone of every byte of the key.
  bool Decode(const std::string& key, std::vector<std::string>* phones) const;

  MarisaDictionary* trie() { return &phones_; }
  const MarisaDictionary& trie() const { return phones_; }

 private:
  MarisaDictionary phones_;
};

class MarisaPronunciationCoder {
 public:
  // Builds the phone mapping and the key trie from every entry of the
  // lexicon and stores word id -> key id for each entry in *word_ids.
  bool Build(const TreeMap& params, const CombinedLexicon& lexicon,
             int build_flags, std::map<std::string, uint32>* word_ids);
  // Appends the phones of one variant of the pronunciations of key id
  // `key_id`. Unless `drop_separator` is set, every variant but the last
  // ends in "|".
  bool GetPronunciation(uint32 key_id, uint32 variant, bool drop_separator,
                        std::vector<std::string>* phones) const;
  // Every pronunciation of key id `key_id`, phones without separators; an
  // empty key (an entry without pronunciations) gives none.
  bool GetAllPronunciations(uint32 key_id,
                            std::vector<std::vector<std::string>>* prons) const;
  bool Save(tts::FileResource* file) const;
  bool Load(tts::FileResource* file);
  uint32 SerializedSize() const;

 private:
  // The phones of every variant of the key, "|" between variants; false
  // (after an error record) when the key cannot be restored or decoded.
  bool DecodeKey(uint32 key_id, std::vector<std::string>* phones) const;

  MarisaDictionary keys_;
  PronunciationCharMapping mapping_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_PHONOLOGY_LEXICON_PRONUNCIATION_CODER_H_
