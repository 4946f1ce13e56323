// A read-only view of an array of byte strings stored in one 4-byte
// aligned block (little-endian, read in host order):
//
//   uint32 n; n x {uint32 offset, uint32 length}; the string bytes, each
//   string followed by a zero byte
//
// The view owns nothing; the block must outlive it and its pieces.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_SERIALIZED_STRING_ARRAY_H_
#define ZARVELCLIENT_IME_YARLO_BASE_SERIALIZED_STRING_ARRAY_H_

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
#include "strings/stringpiece.h"

namespace yarlo {

class SerializedStringArray {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = StringPiece;
    using difference_type = int64;
    using pointer = const StringPiece*;
    using reference = StringPiece;

    iterator(const SerializedStringArray* array, uint32 index)
        : array_(array), index_(index) {}
    StringPiece operator*() const { return (*array_)[index_]; }
    iterator& operator++() {
      ++index_;
      return *this;
    }
    difference_type operator-(const iterator& other) const {
      return static_cast<int64>(index_) - other.index_;
    }
    friend bool operator==(const iterator& x, const iterator& y) {
      CHECK(x.array_ == y.array_);
      return x.index_ == y.index_;
    }
    friend bool operator!=(const iterator& x, const iterator& y) {
      return !(x == y);
    }

   private:
    const SerializedStringArray* array_;
    uint32 index_;
  };

  SerializedStringArray();
  ~SerializedStringArray() = default;

  // Adopts the data when it verifies; else the view becomes empty.
  bool Init(StringPiece data_aligned_at_4byte_boundary);
  // Adopts the data, which must verify (a failed check ends the process).
  void Assign(StringPiece data_aligned_at_4byte_boundary);
  void Clear();
  static bool VerifyData(StringPiece data);

  uint32 size() const { return ReadWord(0); }
  StringPiece operator[](uint32 i) const {
    return data_.substr(ReadWord(4 + 8 * i), ReadWord(8 + 8 * i));
  }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }
  StringPiece data() const { return data_; }

  // Builds the image of the strings into a word buffer that `buffer` takes
  // over; the bytes after the image in its last word are zero.
  static StringPiece BuildImage(const std::vector<StringPiece>& strs,
                                std::unique_ptr<uint32[]>* buffer);
  static void WriteImageToFile(const std::vector<StringPiece>& strs,
                               const std::string& filepath);

 private:
  uint32 ReadWord(int offset) const {
    uint32 v;
    std::memcpy(&v, data_.data() + offset, 4);
    return v;
  }

  StringPiece data_;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_SERIALIZED_STRING_ARRAY_H_
