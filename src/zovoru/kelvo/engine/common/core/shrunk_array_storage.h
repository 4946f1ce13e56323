// An array of small unsigned integers (32-bit values, or 16-bit ones) kept
// bit-packed by the ShrunkArray encoder and moved to and from the engine's
// binary data files.
//
// Stored form (little-endian, no padding): the two descriptor words of the
// encoding, the decode key (uint64 each); the word count N (uint32); the N
// packed words (uint64 each). The words start 20 bytes after the blob, so in
// a mapped file they may be only 4-byte aligned; they are always read
// through memcpy.
//
// The storage either owns its words or points into the memory of a
// memory-backed resource (Load), which it must not outlive. The number of
// values is not part of the stored form: the owner records it and reads
// only positions below it.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_SHRUNK_ARRAY_STORAGE_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_SHRUNK_ARRAY_STORAGE_H_

#include <atomic>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class ShrunkArrayStorage {
 public:
  ShrunkArrayStorage() = default;
  ShrunkArrayStorage(const ShrunkArrayStorage&) = delete;
  ShrunkArrayStorage& operator=(const ShrunkArrayStorage&) = delete;
  ~ShrunkArrayStorage();

  // Forgets the words (freeing them when owned); the decode key stays.
  void Clear();

  // Replaces the content by the packed form of the values (at most
  // 2^32 - 1 of them; more are refused with an error, leaving the storage
  // empty).
  void Build(const std::vector<uint32>& values);
  void Build(const std::vector<uint16>& values);
  void Build(const std::vector<uint8>& values);

  // Appends the stored form at the resource's position; true when all of it
  // was written.
  bool Save(tts::FileResource* resource) const;

  // Reads a stored form at the resource's position, mapping the words in
  // place from a memory-backed resource and copying them otherwise. The
  // word count is checked against the bytes present and the decode key
  // against the words, so a truncated or corrupt blob gives false, never a
  // read outside the words. After a failure the storage is empty.
  bool Load(tts::FileResource* resource);
  // The same, for a blob that must hold `num_values` values: every one of
  // them is checked to lie inside the words, and Get refuses indexes at or
  // beyond the count.
  bool Load(tts::FileResource* resource, uint32 num_values);

  // Bytes Save writes: 20 + 8 x word count.
  uint32 SerializedSize() const { return 20 + 8 * num_words_; }

  // Reads the value at `index`, which must be below the number of values
  // built. False (value untouched) when the number of values is known and
  // the index is not below it, or when it is unknown and the storage holds
  // no words or the value would lie outside them (see ReadableValues). (Values
  // that are all 0 are packed into no words at all: a storage built from them,
  // or loaded with their count, reads them.)
  bool Get(uint32 index, uint32* value) const;
  bool Get(uint32 index, uint16* value) const;

  // How many values from index 0 Get reads: the number of values when it
  // is known, else as many as the decode key places inside the words (found
  // by one pass over them, made once, at the first call or read).
  int64 ReadableValues() const;

  bool owns_words() const { return owns_words_; }
  uint32 num_words() const { return num_words_; }
  const uint64* decode_key() const { return decode_key_; }

 private:
  template <typename T>
  void BuildFrom(const std::vector<T>& values);
  bool LoadChecked(tts::FileResource* resource, uint64 num_values);
  bool GetRaw(uint32 index, uint64* value) const;

  bool owns_words_ = true;
  uint64 decode_key_[2] = {0, 0};
  uint32 num_words_ = 0;
  // The packed words; owned (new[]) when owns_words_, else mapped.
  const uint64* words_ = nullptr;
  // Number of values when known (after Build, or Load with a count); -1
  // otherwise.
  int64 num_values_ = -1;
  // When the number is unknown, how many values from index 0 lie inside the
  // words; -1 until the first read works it out.
  mutable std::atomic<int64> readable_values_{-1};
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_SHRUNK_ARRAY_STORAGE_H_
