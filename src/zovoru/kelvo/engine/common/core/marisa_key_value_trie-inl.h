// MarisaKeyValueTrie<V>: a static map from strings to small unsigned
// integers (V is uint32 or uint16). The keys live in a trie dictionary,
// which gives every key a dense id; the values live in bit-packed storage
// indexed by that id.
//
// Stored form (the key-value trie blob), little-endian:
//
//   offset 0      4 bytes        T: length of the whole blob, these 4 bytes
//                                included
//   offset 4      D bytes        the dictionary blob of the keys
//   offset 4 + D  20 + 8N bytes  the packed-value blob; value i belongs to
//                                key id i
//
// Loading from a memory-backed resource maps the trie image and the packed
// words in place; the resource must then outlive the trie.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_KEY_VALUE_TRIE_INL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_KEY_VALUE_TRIE_INL_H_

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/marisa_dictionary.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class MarisaStringTrie;

template <typename V>
class MarisaKeyValueTrie {
  static_assert(std::is_same<V, uint32>::value ||
                    std::is_same<V, uint16>::value,
                "values are stored as 32-bit or 16-bit unsigned integers");

 public:
  // Size of the blob of an empty trie: T, an empty dictionary blob and an
  // empty packed-value blob.
  static constexpr uint32 kEmptySize = 4 + 4 + 20;

  MarisaKeyValueTrie()
      : keys_(new MarisaDictionary), storage_(new ShrunkArrayStorage) {}
  MarisaKeyValueTrie(const MarisaKeyValueTrie&) = delete;
  MarisaKeyValueTrie& operator=(const MarisaKeyValueTrie&) = delete;

  // Adds an entry to be built; when a key is added more than once, the value
  // added last wins.
  void Add(const std::string& key, V value) {
    keys_->AddKey(key);
    values_.push_back(value);
  }

  // Builds the keys and the packed values from every entry added so far
  // (entries stay added, so a later Build includes them again).
  bool Build(int level);

  // The value of the key; false on a miss.
  bool Find(const std::string& key, V* value) const {
    uint32 id;
    if (!keys_->Find(key, &id)) return false;
    uint32 stored;
    if (!storage_->Get(id, &stored)) {
      // The packed form of values that are all 0 needs no words: the decode
      // key alone describes it, and the storage reports it as empty. The
      // storage always holds a value per key (Build and Load see to it), so
      // an empty one here means zeros.
      if (storage_->num_words() != 0) return false;
      stored = 0;
    }
    *value = static_cast<V>(stored);
    return true;
  }

  // The longest key that is a prefix of the query; false on a miss.
  bool FindLongestPrefix(const std::string& query, std::string* key) const {
    return keys_->FindLongestPrefix(query, key);
  }

  uint32 Size() const { return keys_->Size(); }
  bool Restore(uint32 id, std::string* key) const {
    return keys_->Restore(id, key);
  }

  // Forgets keys and values; the trie saves as the empty blob.
  void Clear() {
    keys_->Clear();
    storage_->Clear();
    values_.clear();
    total_size_ = kEmptySize;
  }

  // The exact number of bytes Save writes.
  uint32 SerializedSize() const { return total_size_; }

  bool Save(tts::FileResource* resource) const;
  // Reads a blob at the resource's position. Its total length is checked
  // against the bytes present before anything else is read, and against the
  // bytes its parts took afterwards; the values are checked to cover every
  // key. On failure the trie keeps what it had.
  bool Load(tts::FileResource* resource);

  // Entry-by-entry comparison; logs the first difference.
  bool Equals(const MarisaKeyValueTrie& other) const;
  // Adds every entry of `other`, then builds (nothing when `other` is
  // empty).
  bool AddEntriesAndBuild(const MarisaKeyValueTrie& other, int level);

 private:
  friend class MarisaStringTrie;

  // Sets T from the sizes of the parts.
  void UpdateTotalSize() {
    total_size_ = keys_->SerializedSize() + storage_->SerializedSize() + 4;
  }

  std::unique_ptr<MarisaDictionary> keys_;
  // The added values, parallel to the dictionary's pending keys.
  std::vector<V> values_;
  uint32 total_size_ = kEmptySize;
  std::unique_ptr<ShrunkArrayStorage> storage_;
};

template <typename V>
bool MarisaKeyValueTrie<V>::Build(int level) {
  // Nothing added to a loaded trie: there is nothing to rebuild, and its
  // values must not be replaced by an empty array.
  if (keys_->pending_keys().empty() && keys_->Size() != 0) return true;
  if (!keys_->Build(level)) return false;
  const std::vector<std::string>& pending = keys_->pending_keys();
  // One position per added entry; ids run below the number of distinct
  // keys, and the positions past them stay 0.
  std::vector<V> by_id(pending.size(), 0);
  for (size_t i = 0; i < pending.size(); ++i) {
    uint32 id;
    if (!keys_->Find(pending[i], &id) || id >= by_id.size()) {
      KELVO_LOG_ERROR("Failed to find key \"%s\"", pending[i].c_str());
      return false;
    }
    by_id[id] = values_[i];
  }
  // The added values stay in insertion order, parallel to the pending keys,
  // so that a later Build pairs them correctly again.
  storage_->Build(by_id);
  UpdateTotalSize();
  return true;
}

template <typename V>
bool MarisaKeyValueTrie<V>::Save(tts::FileResource* resource) const {
  if (!stored_form::WriteValue(resource, total_size_)) {
    KELVO_LOG_ERROR("Failed to write total structure size");
    return false;
  }
  if (!keys_->Save(resource)) {
    KELVO_LOG_ERROR("Failed to save trie!");
    return false;
  }
  if (!storage_->Save(resource)) {
    KELVO_LOG_ERROR("Failed to write trie values");
    return false;
  }
  return true;
}

template <typename V>
bool MarisaKeyValueTrie<V>::Load(tts::FileResource* resource) {
  const int64 start = resource->Tell();
  uint32 total;
  if (!stored_form::ReadValue(resource, &total)) {
    KELVO_LOG_ERROR("Failed to read total container size");
    return false;
  }
  if (total < kEmptySize) {
    KELVO_LOG_ERROR(
        "Corrupt trie structure: %u bytes cannot hold a trie of at least %u!",
        total, kEmptySize);
    return false;
  }
  if (!stored_form::HasBytes(resource, total - 4, "key-value trie")) {
    return false;
  }
  // Loaded aside and taken over only when whole.
  std::unique_ptr<MarisaDictionary> keys(new MarisaDictionary);
  std::unique_ptr<ShrunkArrayStorage> storage(new ShrunkArrayStorage);
  if (!keys->Load(resource)) {
    KELVO_LOG_ERROR("Failed to load trie!");
    return false;
  }
  // Every key id must find its value inside the packed words.
  if (!storage->Load(resource, keys->Size())) {
    KELVO_LOG_ERROR("Failed to read values");
    return false;
  }
  const int64 consumed = resource->Tell() - start;
  if (consumed != total) {
    KELVO_LOG_ERROR("Corrupt trie structure: Expected %d bytes, got %d!",
                    static_cast<int>(total), static_cast<int>(consumed));
    return false;
  }
  keys_ = std::move(keys);
  storage_ = std::move(storage);
  values_.clear();
  total_size_ = total;
  return true;
}

template <typename V>
bool MarisaKeyValueTrie<V>::Equals(const MarisaKeyValueTrie& other) const {
  const uint32 size = Size();
  if (size != other.Size()) {
    KELVO_LOG(LogInfo, "Mismatching sizes (%d vs. %d)!", static_cast<int>(size),
              static_cast<int>(other.Size()));
    return false;
  }
  for (uint32 id = 0; id < size; ++id) {
    std::string key, other_key;
    V value, other_value;
    if (!Restore(id, &key)) {
      KELVO_LOG_ERROR("Unknown key ID %d!", static_cast<int>(id));
      return false;
    }
    if (!Find(key, &value)) {
      KELVO_LOG_ERROR("Failed to get value for key \"%s\"!", key.c_str());
      return false;
    }
    if (!other.Restore(id, &other_key)) {
      KELVO_LOG_ERROR("Unknown key ID %d!", static_cast<int>(id));
      return false;
    }
    if (!other.Find(other_key, &other_value)) {
      KELVO_LOG_ERROR("Failed to get value for key \"%s\"!", other_key.c_str());
      return false;
    }
    if (key != other_key) {
      KELVO_LOG(LogInfo, "Mapping keys mismatch (%s vs. %s)!", key.c_str(),
                other_key.c_str());
      return false;
    }
    if (value != other_value) {
      KELVO_LOG(LogInfo, "Values mismatch for key \"%s\"!", key.c_str());
      return false;
    }
  }
  return true;
}

template <typename V>
bool MarisaKeyValueTrie<V>::AddEntriesAndBuild(const MarisaKeyValueTrie& other,
                                               int level) {
  const uint32 size = other.Size();
  if (size == 0) return true;
  for (uint32 id = 0; id < size; ++id) {
    std::string key;
    if (!other.Restore(id, &key)) {
      KELVO_LOG_ERROR("Failed to restore key for ID %d", static_cast<int>(id));
      return false;
    }
    V value;
    if (!other.Find(key, &value)) {
      KELVO_LOG_ERROR("Failed to get value for key \"%s\"", key.c_str());
      return false;
    }
    Add(key, value);
  }
  return Build(level);
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_MARISA_KEY_VALUE_TRIE_INL_H_
