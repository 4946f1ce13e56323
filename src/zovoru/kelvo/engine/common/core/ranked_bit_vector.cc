/*
 * Answers rank and select queries on a bit vector from two tables of running counts, one per block
 * and one per word inside its block. AllocateIndex makes zeroed tables, BuildIndex fills them, and
 * Rank1 and Select combine both levels and finish inside a word. Reads go through
 * block_rank_bytes_ and word_ranks_, which point at the owned arrays or into the resource given to
 * Map, while BuildIndex writes only to owned arrays. Write and Map must keep the same field order.
 */
#include "zovoru/kelvo/engine/common/core/ranked_bit_vector.h"

#include <algorithm>

#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace {

inline int64 PopCount(uint32 x) { return __builtin_popcount(x); }

}  // namespace

RankedBitVector::RankedBitVector() = default;

RankedBitVector::RankedBitVector(const RankedBitVector& other)
    : BitVector(other) {
  CopyIndex(other);
}

RankedBitVector& RankedBitVector::operator=(const RankedBitVector& other) {
  // Without this check CopyIndex would free an owned index just before copying from it.
  if (this == &other) return *this;
  BitVector::operator=(other);
  CopyIndex(other);
  return *this;
}

void RankedBitVector::CopyIndex(const RankedBitVector& other) {
  ClearIndex();
  owns_index_ = true;
  if (other.num_blocks_ > 0) {
    num_blocks_ = other.num_blocks_;
    owned_block_ranks_ = new uint32[num_blocks_];
    std::memcpy(owned_block_ranks_, other.block_rank_bytes_,
                4 * static_cast<size_t>(num_blocks_));
    block_rank_bytes_ = reinterpret_cast<const char*>(owned_block_ranks_);
  }
  if (other.num_word_ranks_ > 0) {
    num_word_ranks_ = other.num_word_ranks_;
    owned_word_ranks_ = new uint8[num_word_ranks_];
    std::memcpy(owned_word_ranks_, other.word_ranks_, num_word_ranks_);
    word_ranks_ = owned_word_ranks_;
  }
}

RankedBitVector::~RankedBitVector() { ClearIndex(); }

void RankedBitVector::ClearIndex() {
  // For a mapped index the owned pointers are null, so these deletes do nothing. owns_index_ is
  // left as it is; the callers that need it changed set it themselves.
  delete[] owned_block_ranks_;
  delete[] owned_word_ranks_;
  owned_block_ranks_ = nullptr;
  owned_word_ranks_ = nullptr;
  block_rank_bytes_ = nullptr;
  word_ranks_ = nullptr;
  num_blocks_ = 0;
  num_word_ranks_ = 0;
}

void RankedBitVector::Resize(uint32 n, bool value) {
  BitVector::Resize(n, value);
  AllocateIndex(n);
}

void RankedBitVector::Reserve(uint32 n) {
  BitVector::Reserve(n);
  AllocateIndex(std::max(n, size()));
}

void RankedBitVector::AllocateIndex(uint32 n) {
  ClearIndex();
  owns_index_ = true;
  // The extra entry gives position n itself a slot: n = 255 gets 1 block and 8 word entries, n =
  // 256 gets 2 and 9.
  num_blocks_ = n / 256 + 1;
  owned_block_ranks_ = new uint32[num_blocks_]();
  block_rank_bytes_ = reinterpret_cast<const char*>(owned_block_ranks_);
  num_word_ranks_ = n / 32 + 1;
  owned_word_ranks_ = new uint8[num_word_ranks_]();
  word_ranks_ = owned_word_ranks_;
}

bool RankedBitVector::IndexCovers(uint32 num_bits) const {
  return num_blocks_ >= num_bits / 256 + 1 &&
         num_word_ranks_ >= num_bits / 32 + 1;
}

void RankedBitVector::BuildIndex() {
  const uint32 n = size();
  // A mapped index has null owned arrays, so writable ones must exist before the loop. Owned
  // arrays that are large enough are refilled in place.
  if (!owns_index_ || !IndexCovers(n)) AllocateIndex(n);
  uint32 running = 0;
  // Block and word starts run up to and including the size, so that the
  // count at the size itself is indexed too.
  for (uint64 b = 0; b <= n; b += 256) {
    // The loop counters are 64-bit because, with n near 2^32, a 32-bit one would wrap and never
    // pass n.
    const uint32 block = static_cast<uint32>(b / 256);
    owned_block_ranks_[block] = running;
    for (uint64 p = b; p < b + 256 && p <= n; p += 32) {
      const uint32 w = static_cast<uint32>(p / 32);
      owned_word_ranks_[w] = static_cast<uint8>(running - BlockRank(block));
      if (w < num_words()) running += PopCount(Word(w));
    }
  }
}

uint32 RankedBitVector::Rank1(uint32 p) const {
  assert(p <= size());
  assert(num_words() > 0 && IndexCovers(size()));
  const uint32 w = p / 32;
  // For p = 70, w is 2 and the mask is 63, the low 6 bits. When p is a multiple of 32 the mask is
  // 0 and the word adds nothing.
  const uint32 below = (1u << (p % 32)) - 1;
  return BlockRank(p / 256) + WordRank(w) +
         static_cast<uint32>(PopCount(Word(w) & below));
}

// Narrows k to a block, a word and then a bit, with r as the count still to find. For 300 bits
// with 3 and 299 set, k = 2 takes block 1 with r = 1, walks to word 9 (position 288), skips its
// low byte to 296 and scans past bit 299 to return 300.
uint32 RankedBitVector::Select(uint32 k, bool ones) const {
  const uint32 n = size();
  // The index is only trusted as far as it and the words reach; a corrupt
  // index gives a wrong answer, never a read outside the arrays.
  if (num_words() == 0 || !IndexCovers(n)) return kNotFound;
  const uint32 num_blocks = n / 256 + 1;
  const uint32 last_word = n / 32;
  auto block_count = [&](uint32 b) -> int64 {
    const int64 rank = BlockRank(b);
    return ones ? rank : 256 * static_cast<int64>(b) - rank;
  };
  auto word_count = [&](uint32 w) -> int64 {
    const int64 rank = WordRank(w);
    return ones ? rank : 32 * static_cast<int64>(w % 8) - rank;
  };
  auto word_bits = [&](uint32 w) -> uint32 {
    return ones ? Word(w) : ~Word(w);
  };

  // The last block whose count is below k (block 0 when there is none).
  uint32 lo = 0;
  uint32 hi = num_blocks;
  while (lo < hi) {
    const uint32 mid = lo + (hi - lo) / 2;
    if (block_count(mid) < k) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const uint32 block = lo == 0 ? 0 : lo - 1;
  int64 r = static_cast<int64>(k) - block_count(block);
  if (r < 0) return kNotFound;

  // The word of the block that holds the r-th bit.
  uint32 w = 8 * block;
  // Word counts restart at 0 in the next block, so the walk must stop at this block's eighth word,
  // or at last_word in a shorter final block.
  const uint32 block_end = std::min(8 * block + 7, last_word);
  while (w < block_end && word_count(w + 1) < r) ++w;
  r -= word_count(w);
  if (r < 0) return kNotFound;
  int64 position = 32 * static_cast<int64>(w);
  uint32 bits = word_bits(w);
  // When the index matches the words, this happens only in the last word, for a k above the total;
  // the step then runs past last_word and gives kNotFound.
  if (PopCount(bits) < r) {
    r -= PopCount(bits);
    ++w;
    position += 32;
    if (w > last_word) return kNotFound;
    bits = word_bits(w);
  }

  // Within the word: skip halves and bytes that hold too few bits, then
  // scan single bits. Every bit below the size counts, the last one
  // included.
  if (PopCount(bits & 0xFFFF) < r) {
    r -= PopCount(bits & 0xFFFF);
    bits >>= 16;
    position += 16;
  }
  if (PopCount(bits & 0xFF) < r) {
    r -= PopCount(bits & 0xFF);
    bits >>= 8;
    position += 8;
  }
  const int64 word_end = 32 * (static_cast<int64>(w) + 1);
  while (r > 0) {
    // Spare bits are part of the counts, so the scan can reach them: 10 bits with only bit 1 set
    // have nine clear bits, and Select0(10) stops here at position 10.
    if (position >= n || position >= word_end) return kNotFound;
    r -= bits & 1;
    bits >>= 1;
    ++position;
  }
  return static_cast<uint32>(position);
}

bool RankedBitVector::Write(tts::FileResource* file) const {
  const uint8 padding[3] = {0, 0, 0};
  return BitVector::Write(file) && stored_form::WriteValue(file, num_blocks_) &&
         stored_form::WriteAll(file, block_rank_bytes_, 4, num_blocks_) &&
         stored_form::WriteValue(file, num_word_ranks_) &&
         stored_form::WriteAll(file, word_ranks_, 1, num_word_ranks_) &&
         stored_form::WriteAll(file, padding, 1,
                               stored_form::PaddingTo4(num_word_ranks_));
}

bool RankedBitVector::Map(tts::FileResource* file) {
  ClearIndex();
  owns_index_ = false;
  if (!BitVector::Map(file)) return false;
  uint32 num_blocks;
  uint32 num_word_ranks;
  const char* block_ranks = nullptr;
  const char* word_ranks = nullptr;
  bool ok = stored_form::ReadValue(file, &num_blocks);
  if (ok) {
    block_ranks = file->Data();
    // The product is 64-bit because a block count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the length check.
    ok = stored_form::Skip(file, 4 * static_cast<uint64>(num_blocks),
                           "bit vector block ranks") &&
         stored_form::ReadValue(file, &num_word_ranks);
  }
  if (ok) {
    word_ranks = file->Data();
    ok = stored_form::Skip(file,
                           static_cast<uint64>(num_word_ranks) +
                               stored_form::PaddingTo4(num_word_ranks),
                           "bit vector word ranks");
  }
  if (!ok) {
    KELVO_LOG_ERROR("Failed to map the rank index of a bit vector from %s",
                    file->path().c_str());
    Clear();
    return false;
  }
  // The members are set only after both tables were found complete, and before IndexCovers, which
  // reads them. A failed cover check must therefore clear them again.
  num_blocks_ = num_blocks;
  num_word_ranks_ = num_word_ranks;
  block_rank_bytes_ = num_blocks > 0 ? block_ranks : nullptr;
  word_ranks_ =
      num_word_ranks > 0 ? reinterpret_cast<const uint8*>(word_ranks) : nullptr;
  // A vector stored without an index has both counts 0; any other index
  // must cover every word that holds bits.
  if ((num_blocks != 0 || num_word_ranks != 0) && !IndexCovers(size())) {
    KELVO_LOG_ERROR(
        "Corrupt rank index in %s: %u block and %u word entries for %u bits",
        file->path().c_str(), num_blocks, num_word_ranks, size());
    ClearIndex();
    Clear();
    return false;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
