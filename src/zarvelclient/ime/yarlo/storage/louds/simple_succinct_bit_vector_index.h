// Rank and select over a read-only bit vector that lies in a data image.
#ifndef ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_
#define ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_

#include <cstdint>
#include <cstring>
#include <vector>

namespace yarlo {

class SimpleSuccinctBitVectorIndex {
 public:
  // `chunk_size` is in bytes: a power of two, at least 4.
  explicit SimpleSuccinctBitVectorIndex(int chunk_size)
      : chunk_size_(chunk_size) {}

  // Builds the directory over `length` bytes at `data` (a multiple of 4).
  void Init(const uint8_t* data, int length, uint32_t lb0_cache_size,
            uint32_t lb1_cache_size);
  void Reset();

  int Rank1(int n) const;
  int Select0(int n) const;
  int Select1(int n) const;

  bool Get(int pos) const { return (data_[pos >> 3] >> (pos & 7)) & 1; }
  const uint8_t* data() const { return data_; }
  int length() const { return length_; }
  int num_ones() const { return index_.empty() ? 0 : index_.back(); }
  int num_zeros() const { return length_ * 8 - num_ones(); }

  static int PopCount(uint32_t x);

 private:
  uint32_t Word(int i) const {
    uint32_t w;
    std::memcpy(&w, data_ + 4 * i, 4);
    return w;
  }
  int ZerosBefore(int k) const { return k * chunk_size_ * 8 - index_[k]; }

  const uint8_t* data_ = nullptr;
  int length_ = 0;
  int chunk_size_;
  std::vector<int> index_;
  int lb0_cache_increment_ = 1;
  std::vector<int> lb0_cache_;
  int lb1_cache_increment_ = 1;
  std::vector<int> lb1_cache_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_SIMPLE_SUCCINCT_BIT_VECTOR_INDEX_H_
