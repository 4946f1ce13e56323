// MarisaTrie: the owner of one static string trie of the marisa-trie library.
//
// The library reports errors by throwing; this wrapper catches its exceptions
// and turns them into an ERROR record and a null result (factories) or into
// a neutral result (queries). Keys are byte strings (NUL bytes allowed); ids
// run from 0 to NumKeys() - 1.
#ifndef ZOVORU_PORTABLE_MARISA_MARISA_TRIE_H_
#define ZOVORU_PORTABLE_MARISA_MARISA_TRIE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"

namespace marisa {
class Trie;
}  // namespace marisa

namespace zovoru {

class MarisaTrie {
 public:
  // A wrapper around a new trie that holds no keys. Queries on it return
  // their neutral values.
  static MarisaTrie* CreateEmpty();
  // Builds a trie of the keys, every key with the same weight, with the
  // library's default configuration (flags 0) or the given configuration
  // flags (for example 5 for five tries). Null on failure, after an ERROR
  // record.
  static MarisaTrie* Build(const std::vector<std::string>& keys);
  static MarisaTrie* Build(const std::vector<std::string>& keys, int flags);
  // Reads a trie from its serialised bytes (as WriteToString writes them).
  // Null on failure, after an ERROR record.
  static MarisaTrie* ReadFromStream(const std::string& bytes);
  // Maps a trie over a serialised image in memory without copying it (an
  // image that is not 8-byte aligned is copied). The block must stay valid
  // and unchanged while the wrapper lives. Null on failure, after an ERROR
  // record.
  //
  // Both readers check the image's structure first (ValidateMarisaImage):
  // a damaged image is refused rather than accepted and crashing a later
  // lookup.
  static MarisaTrie* MapFromMemory(const void* ptr, size_t size);

  MarisaTrie(const MarisaTrie&) = delete;
  MarisaTrie& operator=(const MarisaTrie&) = delete;
  virtual ~MarisaTrie();

  // Replaces *output with the serialised trie. False, with *output
  // unchanged, when the trie cannot be written.
  bool WriteToString(std::string* output) const;

  // The id of the key, or NotFoundId().
  uint32 Lookup(const std::string& key) const;
  static uint32 NotFoundId() { return 0xFFFFFFFFu; }

  // The key of the id, or an empty string when there is none.
  std::string RestoreKey(uint32 id) const;

  // Appends the id (and, when keys is not null, the text) of every key that
  // begins with the query, the query itself included when it is a key.
  // Returns their number; on failure 0 and the vectors are unchanged.
  int PredictiveSearch(const std::string& query, std::vector<uint32>* ids,
                       std::vector<std::string>* keys) const;

  // Finds the longest key that is a prefix of the query and stores it in
  // *output (which may be the query itself). False, with *output unchanged,
  // when no key is a prefix of the query.
  bool FindLongestPrefix(const std::string& query, std::string* output) const;

  int NumKeys() const;

 private:
  explicit MarisaTrie(std::unique_ptr<marisa::Trie> trie);

  // The image is mapped from this aligned copy when the caller's was not
  // aligned; declared first so that it outlives the trie mapped over it.
  std::unique_ptr<uint64[]> image_copy_;
  std::unique_ptr<marisa::Trie> trie_;
};

}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_MARISA_MARISA_TRIE_H_
