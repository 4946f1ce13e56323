// MarisaDictionary: a static, compact set of strings that numbers its keys.
//
// Keys are added, built once into a marisa trie, and from then on looked up:
// a key maps to a dense id (0 .. Size() - 1, in the trie's own order) and an
// id back to its key. The stored form (the dictionary blob) is:
//
//   offset 0      4 bytes   S, little-endian: length of the trie image
//   offset 4      S bytes   the trie image, as the marisa library writes it
//   offset 4 + S  P bytes   P = (4 - S mod 4) mod 4 zero bytes
//
// A dictionary without a trie is the 4-byte blob S = 0. Loading from a
// memory-backed resource maps the trie over the resource's bytes without a
// copy; the resource must then outlive the dictionary.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_DICTIONARY_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_DICTIONARY_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/portable/marisa/marisa_trie.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class MarisaDictionary {
 public:
  // Build levels; the value is handed to the trie library as its
  // configuration flags (five trie levels, default tail and node order).
  enum BuildLevel { MAXIMUM = 5 };

  MarisaDictionary();
  ~MarisaDictionary();
  MarisaDictionary(const MarisaDictionary&) = delete;
  MarisaDictionary& operator=(const MarisaDictionary&) = delete;

  // Room for `count` pending keys.
  void Reserve(size_t count);
  // Appends a copy of the key to the pending keys (duplicates allowed; they
  // become one key).
  void AddKey(const std::string& key);
  // Builds the trie from all pending keys (which stay pending, so a later
  // Build builds again from every key added so far). With no pending key
  // nothing is built and the result is true. On failure the trie and its
  // stored size are left as they were.
  bool Build(int level);

  // True when the key is in the trie; *id receives its id, or
  // MarisaTrie::NotFoundId() on a miss. False with *id untouched when there
  // is no trie.
  bool Find(const std::string& key, uint32* id) const;
  bool Contains(const std::string& key) const;
  // The trie's number of keys; before the first successful Build or Load,
  // the number of pending keys.
  uint32 Size() const;
  // *key receives the key of the id (the empty string for an invalid id);
  // true when that key is not empty. False with *key untouched when there is
  // no trie.
  bool Restore(uint32 id, std::string* key) const;
  // The longest key that is a prefix of the query; false on a miss or
  // without a trie.
  bool FindLongestPrefix(const std::string& query, std::string* prefix) const;
  // Replaces *keys and *ids with every key that starts with the prefix and
  // its id, in the trie's order; returns their number (0 without a trie).
  uint32 PredictiveSearch(const std::string& prefix,
                          std::vector<std::string>* keys,
                          std::vector<uint32>* ids) const;

  // The exact number of bytes Save writes.
  uint32 SerializedSize() const;
  // Appends the dictionary blob at the resource's position.
  bool Save(tts::FileResource* resource) const;
  // Reads a dictionary blob at the resource's position. Every size is
  // checked against the bytes the resource still holds before anything is
  // read or mapped; on any failure the dictionary keeps the trie it had. A
  // blob with S = 0 keeps the current trie and pending keys.
  bool Load(tts::FileResource* resource);
  // Forgets the trie and the pending keys.
  void Clear();

  // The keys added so far, in insertion order.
  const std::vector<std::string>& pending_keys() const { return keys_; }

 private:
  // Length of the trie image of the last successful Build or Load.
  uint32 image_size_ = 0;
  std::unique_ptr<MarisaTrie> trie_;
  std::vector<std::string> keys_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_DICTIONARY_H_
