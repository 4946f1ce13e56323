/*
 * Finds variable-length elements in an image made of a 16-byte header, index bits and element
 * data. Element i starts at the (i + 1)-th 0 bit, and the run of k ones after it gives a length of
 * base + k * step. Open() checks the header only and keeps pointers into the image, which must
 * stay alive. Get() checks no bounds, so CheckElements() has to accept the element count first.
 */
#include "zarvelclient/ime/yarlo/storage/louds/bit_vector_based_array.h"

#include <cstring>

#include "base/logging.h"

namespace yarlo {
namespace {

int32_t ReadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

bool BitVectorBasedArray::Open(const uint8_t* image, int size) {
  // Closing first leaves the array empty, not on its previous image, when the new one is refused.
  Close();
  if (image == nullptr || size < 16) {
    LOG(ERROR) << "Bit-vector-based array image is too short: " << size
               << " bytes";
    return false;
  }
  const int32_t index_length = ReadInt32(image);
  const int32_t base_length = ReadInt32(image + 4);
  const int32_t step_length = ReadInt32(image + 8);
  if (ReadInt32(image + 12) != 0) {
    LOG(ERROR) << "Bit-vector-based array: reserved word is not 0";
    return false;
  }
  if (index_length < 0 || index_length % 4 != 0 || index_length > size - 16 ||
      base_length < 0 || step_length < 0) {
    LOG(ERROR) << "Bit-vector-based array header does not fit the image: "
               << index_length << ", " << base_length << ", " << step_length;
    return false;
  }
  index_.Init(image + 16, index_length, 1024, 0);
  base_length_ = base_length;
  step_length_ = step_length;
  data_ = image + 16 + index_length;
  data_size_ = size - 16 - index_length;
  return true;
}

void BitVectorBasedArray::Close() {
  index_.Reset();
  base_length_ = 0;
  step_length_ = 0;
  data_ = nullptr;
  data_size_ = 0;
}

bool BitVectorBasedArray::CheckElements(int count) const {
  if (count <= 0) return true;
  // Every element's run must be closed by a 0 bit.
  if (index_.num_zeros() < count + 1) return false;
  // Offsets grow with the index, so checking the last element covers those before it. With base 4,
  // step 2 and runs 0, 1, 0, count 3 gives p = 3, ones = 1, k = 0 and an end of 8 + 2 + 4 = 14.
  const int p = index_.Select0(count);
  const int64_t ones = index_.Rank1(p);
  int k = 0;
  while (index_.Get(p + 1 + k)) ++k;
  const int64_t end = static_cast<int64_t>(base_length_) * (count - 1) +
                      static_cast<int64_t>(step_length_) * ones + base_length_ +
                      static_cast<int64_t>(k) * step_length_;
  return end <= data_size_;
}

const uint8_t* BitVectorBasedArray::Get(int i, int* length) const {
  CHECK(length);
  const int p = index_.Select0(i + 1);
  const int ones = index_.Rank1(p);
  int k = 0;
  while (index_.Get(p + 1 + k)) ++k;
  *length = base_length_ + k * step_length_;
  // The ones before p are the steps used by earlier elements: for i = 2 in runs 0, 1, 0 with base
  // 4 and step 2, the offset is 8 + 2 = 10.
  return data_ + base_length_ * i + step_length_ * ones;
}

}  // namespace yarlo
