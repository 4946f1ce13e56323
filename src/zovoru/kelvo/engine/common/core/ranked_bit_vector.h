// A BitVector with a two-level index of set-bit counts, so that the
// position of the k-th set or clear bit (Select1, Select0) is found without
// scanning the vector.
//
// Index: for every 256-bit block b, the number of set bits before the block
// (uint32); for every 32-bit word w, the number of set bits from the start
// of its block up to the word (one byte, at most 224). Whole words are
// counted, spare bits included. The index must be rebuilt with BuildIndex
// after the bits change.
//
// Stored form (little-endian), after the bit vector's own: block count
// (uint32), the block counts (uint32 each), word count (uint32), the word
// counts (one byte each), zero bytes up to a multiple of 4.
//
// Like the bit vector, the index is either owned or mapped in place from a
// memory-backed resource; a mapped index is copied before it is rebuilt.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_RANKED_BIT_VECTOR_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_RANKED_BIT_VECTOR_H_

#include <cstring>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class RankedBitVector : public BitVector {
 public:
  // Returned by Select1 and Select0 when there is no such bit.
  static constexpr uint32 kNotFound = 0xFFFFFFFF;

  // Empty vector without index.
  RankedBitVector();
  // Copies the bits and the index; the copy owns both.
  RankedBitVector(const RankedBitVector& other);
  RankedBitVector& operator=(const RankedBitVector& other);
  ~RankedBitVector() override;

  // The bit vector's Resize and Reserve, then a fresh zeroed index sized for
  // n bits (to be filled by BuildIndex).
  void Resize(uint32 n, bool value);
  void Reserve(uint32 n);
  // A fresh zeroed index sized for n bits; the bits are unchanged.
  void AllocateIndex(uint32 n);
  // Fills the index from the current words (allocating it first when it is
  // missing or too small for the current size).
  void BuildIndex();

  // The position just after the k-th set bit, counted from 1: the k-th set
  // bit at position p gives p + 1 (also for the last position), k = 0 gives
  // 0. kNotFound when the vector has fewer than k set bits (or no index).
  uint32 Select1(uint32 k) const { return Select(k, true); }
  // The same for clear bits.
  uint32 Select0(uint32 k) const { return Select(k, false); }
  // Number of set bits before position p (p at most the size).
  uint32 Rank1(uint32 p) const;

  // Writes the bit vector and its index; true when all of it, padding
  // included, was written.
  bool Write(tts::FileResource* file) const;
  // Maps the stored form in place from a memory-backed resource. False,
  // leaving the vector empty, when the form is truncated or inconsistent.
  bool Map(tts::FileResource* file);

  uint32 num_blocks() const { return num_blocks_; }
  uint32 num_word_ranks() const { return num_word_ranks_; }
  uint32 BlockRank(uint32 b) const {
    uint32 rank;
    std::memcpy(&rank, block_rank_bytes_ + 4 * static_cast<size_t>(b), 4);
    return rank;
  }
  uint8 WordRank(uint32 w) const { return word_ranks_[w]; }

 private:
  uint32 Select(uint32 k, bool ones) const;
  // Replaces the index by an owned copy of the other's.
  void CopyIndex(const RankedBitVector& other);
  // Frees an owned index; no index.
  void ClearIndex();
  // True when the index covers every word that holds bits of the vector.
  bool IndexCovers(uint32 num_bits) const;

  bool owns_index_ = true;
  uint32 num_blocks_ = 0;
  uint32* owned_block_ranks_ = nullptr;
  const char* block_rank_bytes_ = nullptr;
  uint32 num_word_ranks_ = 0;
  uint8* owned_word_ranks_ = nullptr;
  const uint8* word_ranks_ = nullptr;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_RANKED_BIT_VECTOR_H_
