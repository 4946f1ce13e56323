// MarisaStringTrie: a static map from strings to strings, stored compactly.
// The keys are a key-value trie whose value for each key is the id of its
// value in a second trie dictionary, which holds every distinct value once.
//
// Stored form: the key-value trie blob of the keys, immediately followed by
// the dictionary blob of the values; no header of its own.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_STRING_TRIE_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_STRING_TRIE_H_

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/marisa_key_value_trie-inl.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class MarisaStringTrie {
 public:
  MarisaStringTrie();
  ~MarisaStringTrie();
  MarisaStringTrie(const MarisaStringTrie&) = delete;
  MarisaStringTrie& operator=(const MarisaStringTrie&) = delete;

  // Room for `count` pairs. Starts a new, empty list of pending pairs:
  // pairs added before are dropped from it (call it before any Add).
  void Reserve(size_t count);
  // Adds a pair to be built; for a key added twice the later pair wins.
  void Add(const std::string& key, const std::string& value);
  // Builds keys, values and the key-to-value map from the pending pairs.
  bool Build(int level);
  // Adds every entry in key order, then builds.
  bool Build(const std::map<std::string, std::string>& entries, int level);

  // The value of the key; false on a miss and for an empty value.
  bool Find(const std::string& key, std::string* value) const;

  bool Save(tts::FileResource* resource) const;
  // Reads the keys and then the values; on failure the trie keeps what it
  // had.
  bool Load(tts::FileResource* resource);
  // Forgets keys and values; the pending pairs stay.
  void Clear();

 private:
  std::unique_ptr<MarisaKeyValueTrie<uint32>> keys_;
  std::unique_ptr<MarisaDictionary> values_;
  // Every added pair in insertion order; null until the first Reserve or
  // Add.
  std::unique_ptr<std::vector<std::pair<std::string, std::string>>> pairs_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_STRING_TRIE_H_
