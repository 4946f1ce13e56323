// FixedPointCoderArray: an array of values kept as signed fixed-point codes
// of 8, 16 or 32 bits, bit-packed by ShrunkArrayStorage.
//
// Compile picks the narrowest width whose root-mean-square error stays
// below a bound. The stored integer of a 16-bit code has its two bytes
// swapped and that of a 32-bit code its four bytes reversed (the code's most
// significant byte is the stored integer's least significant one); 8-bit
// codes are stored as they are.
//
// Stored form (little-endian, no padding): int32 integer bits m, int32
// fraction bits n, int32 value count, then the code storage (decode key,
// word count, words). The width is not stored: it is m + n + 1.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_FIXED_POINT_CODER_ARRAY_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_FIXED_POINT_CODER_ARRAY_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/shrunk_array_storage.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class FixedPointCoderArray {
 public:
  FixedPointCoderArray() = default;
  FixedPointCoderArray(const FixedPointCoderArray&) = delete;
  FixedPointCoderArray& operator=(const FixedPointCoderArray&) = delete;

  // Codes the values at the narrowest of 8, 16 and 32 bits whose error is
  // below `epsilon`; *rmse receives that error. False (after an ERROR
  // record) when no width qualifies; the count is updated in every case.
  bool Compile(const std::vector<double>& values, double epsilon, double* rmse);

  bool Save(tts::FileResource* fr) const;
  // Reads a stored array at the resource's position. The parameters must
  // describe a coder (m and n not negative, m + n + 1 at most 64), the
  // count must not be negative and the storage must hold a code for every
  // value. Nothing is sized by the count: equal values pack into few words
  // or none, so a small file may hold a large count. From a memory-backed
  // resource the words stay in the resource.
  bool Load(tts::FileResource* fr);

  // Replaces *out by all values in index order: 4 bytes a value, so a
  // caller holding a count read from a file checks it before expanding.
  bool Decode(std::vector<float>* out) const;
  // The value at `index`; *out unchanged on failure (an index at or beyond
  // the count is refused).
  bool Get(int index, float* out) const;

  int integer_bits() const { return integer_bits_; }
  int fraction_bits() const { return fraction_bits_; }
  int value_count() const { return value_count_; }
  int encoding_size() const { return encoding_size_; }
  const ShrunkArrayStorage& codes() const { return codes_; }

 private:
  bool ReadCode(int index, uint64* code) const;

  int32 integer_bits_ = 0;
  int32 fraction_bits_ = 0;
  int32 value_count_ = 0;
  int32 encoding_size_ = 0;
  ShrunkArrayStorage codes_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_FIXED_POINT_CODER_ARRAY_H_
