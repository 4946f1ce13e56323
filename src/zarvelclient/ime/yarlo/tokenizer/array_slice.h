// A non-owning view of a run of elements.
#ifndef ZARVELCLIENT_IME_YARLO_TOKENIZER_ARRAY_SLICE_H_
#define ZARVELCLIENT_IME_YARLO_TOKENIZER_ARRAY_SLICE_H_

#include <cstddef>

#include "base/logging.h"

namespace yarlo {
namespace tokenizer {

// Pairs a pointer with an element count, so copying a slice copies no elements, the storage has to
// outlive it, and operator[] leaves the range check to the caller.
template <typename T>
class ArraySlice {
 public:
  ArraySlice() = default;
  ArraySlice(const T* data, size_t size) : data_(data), size_(size) {}
  // Equal pointers give an empty slice; a reversed pair fails the CHECK instead of turning into a
  // huge size.
  ArraySlice(const T* begin, const T* end) : data_(begin) {
    CHECK(begin <= end);
    size_ = static_cast<size_t>(end - begin);
  }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  const T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace tokenizer
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_TOKENIZER_ARRAY_SLICE_H_
