/*
 * Answers rank and select by combining a directory of one-counts at chunk starts with popcounts of
 * the words inside a chunk. Init builds the directory and two caches that narrow the select
 * searches, and has to run before any query. Rank1 starts from one directory entry, while Select0
 * and Select1 binary-search the directory inside a cached window and then scan words and bits. The
 * bit data is referenced, not copied, so it must outlive the index.
 */
#include "zarvelclient/ime/yarlo/storage/louds/simple_succinct_bit_vector_index.h"

#include <algorithm>

#include "base/logging.h"

namespace yarlo {
namespace {

bool IsPowerOfTwo(int x) { return x > 0 && (x & (x - 1)) == 0; }

}  // namespace

// Adds neighbouring fields of 1, 2 and 4 bits until each byte holds its own count; the
// multiplication then sums the four bytes into the top one. For 0xFF the byte counts are
// 0x00000008, the product is 0x08080808 and the result 8.
int SimpleSuccinctBitVectorIndex::PopCount(uint32_t x) {
  x = (x & 0x55555555) + ((x >> 1) & 0x55555555);
  x = (x & 0x33333333) + ((x >> 2) & 0x33333333);
  x = (x & 0x0F0F0F0F) + ((x >> 4) & 0x0F0F0F0F);
  return static_cast<int>((x * 0x01010101) >> 24);
}

void SimpleSuccinctBitVectorIndex::Init(const uint8_t* data, int length,
                                        uint32_t lb0_cache_size,
                                        uint32_t lb1_cache_size) {
  data_ = data;
  length_ = length;
  const int chunk_size = chunk_size_;
  CHECK(chunk_size >= 4);
  CHECK(IsPowerOfTwo(chunk_size)) << chunk_size;
  CHECK(length % 4 == 0);

  // A partial last chunk counts as a whole one: 36 bytes in chunks of 32 make 2 chunks and 3
  // directory entries, the last being the total.
  const int chunk_length = (length + chunk_size_ - 1) / chunk_size_;
  index_.clear();
  index_.reserve(chunk_length + 1);
  const int words = length / 4;
  const int words_per_chunk = chunk_size_ / 4;
  int running = 0;
  for (int w = 0; w < words; w += words_per_chunk) {
    index_.push_back(running);
    const int last = std::min(words, w + words_per_chunk);
    for (int i = w; i < last; ++i) running += PopCount(Word(i));
  }
  index_.push_back(running);
  CHECK(chunk_length + 1 == static_cast<int>(index_.size()));

  // Lower bounds of the select searches, one per cache step.
  const uint32_t zeros = static_cast<uint32_t>(length_ * 8 - running);
  lb0_cache_increment_ =
      static_cast<int>(lb0_cache_size == 0 ? zeros : zeros / lb0_cache_size);
  // Select0 divides by the increment, so it must not be 0 when there are fewer zeros than cache
  // steps.
  if (lb0_cache_increment_ == 0) lb0_cache_increment_ = 1;
  lb0_cache_.clear();
  lb0_cache_.reserve(lb0_cache_size + 2);
  lb0_cache_.push_back(0);
  for (uint32_t i = 1; i <= lb0_cache_size; ++i) {
    // Entry i becomes the first directory position with at least i * increment zeros before it.
    // Zero counts never fall along the directory, so entries i and i + 1 enclose the answer for
    // each n between their targets.
    const int64_t target = static_cast<int64_t>(i) * lb0_cache_increment_;
    int lo = 0, hi = static_cast<int>(index_.size());
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (ZerosBefore(mid) < target) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    lb0_cache_.push_back(lo);
  }
  lb0_cache_.push_back(static_cast<int>(index_.size()));

  const uint32_t ones = static_cast<uint32_t>(running);
  lb1_cache_increment_ =
      static_cast<int>(lb1_cache_size == 0 ? ones : ones / lb1_cache_size);
  if (lb1_cache_increment_ == 0) lb1_cache_increment_ = 1;
  lb1_cache_.clear();
  lb1_cache_.reserve(lb1_cache_size + 2);
  lb1_cache_.push_back(0);
  for (uint32_t i = 1; i <= lb1_cache_size; ++i) {
    const int64_t target = static_cast<int64_t>(i) * lb1_cache_increment_;
    // The directory stores ones directly, so std::lower_bound works here; zero counts are computed
    // per position and need the handwritten search above.
    lb1_cache_.push_back(static_cast<int>(
        std::lower_bound(index_.begin(), index_.end(), target,
                         [](int v, int64_t t) { return v < t; }) -
        index_.begin()));
  }
  lb1_cache_.push_back(static_cast<int>(index_.size()));
}

void SimpleSuccinctBitVectorIndex::Reset() {
  data_ = nullptr;
  length_ = 0;
  index_.clear();
  lb0_cache_.clear();
  lb1_cache_.clear();
  lb0_cache_increment_ = 1;
  lb1_cache_increment_ = 1;
}

// Counts the ones in bits [0, n). With 32-byte chunks and n = 300, it takes index_[1], adds word 8
// and then the low 12 bits of word 9.
int SimpleSuccinctBitVectorIndex::Rank1(int n) const {
  const int chunk_bits = chunk_size_ * 8;
  const int c = n / chunk_bits;
  int result = index_[c];
  const int first_word = c * (chunk_size_ / 4);
  for (int w = first_word; w < n / 32; ++w) result += PopCount(Word(w));
  // The test avoids a shift by 32 and, when n is the full bit length, a read past the last word.
  if (n % 32 > 0) result += PopCount(Word(n / 32) << (32 - n % 32));
  return result;
}

int SimpleSuccinctBitVectorIndex::Select0(int n) const {
  CHECK(n > 0);
  uint32_t i = static_cast<uint32_t>(n / lb0_cache_increment_);
  const uint32_t cap = static_cast<uint32_t>(lb0_cache_.size() - 2);
  // With 7 zeros and 4 cache steps the increment is 1, so n = 7 would give step 7; the cap moves
  // it to 4, whose window ends at the directory size.
  if (i > cap) i = cap;
  const int lb0_cache_index = static_cast<int>(i);
  CHECK(lb0_cache_index >= 0);
  int lo = lb0_cache_[i], hi = lb0_cache_[i + 1];
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (ZerosBefore(mid) < n) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // lo is the first entry with at least n zeros before it, so the n-th zero lies in the preceding
  // chunk. Counting is 1-based, and n must not exceed num_zeros().
  const int chunk_index = lo - 1;
  CHECK(chunk_index >= 0);
  int remaining = n - ZerosBefore(chunk_index);
  int w = chunk_index * (chunk_size_ / 4);
  const int last_word = length_ / 4 - 1;
  for (; w < last_word; ++w) {
    const int zeros = 32 - PopCount(Word(w));
    if (zeros >= remaining) break;
    remaining -= zeros;
  }
  const uint32_t word = Word(w);
  for (int b = 0; b < 32; ++b) {
    if (!((word >> b) & 1) && --remaining == 0) return w * 32 + b;
  }
  return w * 32 + 31;  // not reached for n within the zeros
}

// Mirrors Select0 with the ones in index_ used as they are; n is 1-based and must not exceed
// num_ones().
int SimpleSuccinctBitVectorIndex::Select1(int n) const {
  CHECK(n > 0);
  uint32_t i = static_cast<uint32_t>(n / lb1_cache_increment_);
  const uint32_t cap = static_cast<uint32_t>(lb1_cache_.size() - 2);
  if (i > cap) i = cap;
  const int lb1_cache_index = static_cast<int>(i);
  CHECK(lb1_cache_index >= 0);
  int lo = lb1_cache_[i], hi = lb1_cache_[i + 1];
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (index_[mid] < n) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const int chunk_index = lo - 1;
  CHECK(chunk_index >= 0);
  int remaining = n - index_[chunk_index];
  int w = chunk_index * (chunk_size_ / 4);
  const int last_word = length_ / 4 - 1;
  for (; w < last_word; ++w) {
    const int ones = PopCount(Word(w));
    if (ones >= remaining) break;
    remaining -= ones;
  }
  const uint32_t word = Word(w);
  for (int b = 0; b < 32; ++b) {
    if (((word >> b) & 1) && --remaining == 0) return w * 32 + b;
  }
  return w * 32 + 31;  // not reached for n within the ones
}

}  // namespace yarlo
