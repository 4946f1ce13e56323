// A read-only array of variable-length byte strings in a data image; element
// lengths are runs of 1 bits in a bit vector.
#ifndef ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_BIT_VECTOR_BASED_ARRAY_H_
#define ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_BIT_VECTOR_BASED_ARRAY_H_

#include <cstdint>

#include "zarvelclient/ime/yarlo/storage/louds/simple_succinct_bit_vector_index.h"

namespace yarlo {

class BitVectorBasedArray {
 public:
  BitVectorBasedArray() : index_(32) {}

  // Opens the array over `size` bytes at `image`. A header that does not
  // fit the image, a reserved word other than 0 or negative lengths are
  // refused with an error record and false.
  bool Open(const uint8_t* image, int size);
  void Close();

  // Whether elements 0 .. `count` − 1 all lie inside the image.
  bool CheckElements(int count) const;

  // Element `i` (0 <= i < the number of elements) and its length.
  const uint8_t* Get(int i, int* length) const;

 private:
  SimpleSuccinctBitVectorIndex index_;
  int32_t base_length_ = 0;
  int32_t step_length_ = 0;
  const uint8_t* data_ = nullptr;
  int64_t data_size_ = 0;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_STORAGE_LOUDS_BIT_VECTOR_BASED_ARRAY_H_
