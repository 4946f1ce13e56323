#include "zovoru/kelvo/engine/common/core/fixed_point_coder_array.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/fixed_point_coder.h"

namespace zovoru {
namespace kelvo {
namespace {

// Chooses the integer and fraction bits of a code of `width` bits for the
// values; false when they do not fit with at least 3 fraction bits.
bool ChooseBits(const std::vector<double>& values, int width, int* m, int* n) {
  if (values.empty()) {
    LOG(ERROR) << "Nothing to encode!";
    return false;
  }
  double largest = 0.0;
  for (double v : values) {
    const double a = std::fabs(v);
    // Infinity and NaN cannot be coded at any width.
    if (!std::isfinite(a)) return false;
    if (a > largest) largest = a;
  }
  const double c = std::ceil(largest);
  *m = c <= 1.0 ? 1 : static_cast<int>(std::ceil(std::log2(c)));
  *n = width - *m - 1;
  return *n >= 3;
}

// The stored integer of a code: bytes reversed for 16 and 32 bits.
uint64 ToStored(uint64 code, int width) {
  if (width == 16) return __builtin_bswap16(static_cast<uint16>(code));
  if (width == 32) return __builtin_bswap32(static_cast<uint32>(code));
  return code;
}

uint64 FromStored(uint64 stored, int width) { return ToStored(stored, width); }

template <typename T>
void EncodeAll(const std::vector<double>& values, const FixedPointCoder& coder,
               ShrunkArrayStorage* codes) {
  std::vector<T> stored;
  stored.reserve(values.size());
  for (double v : values) {
    stored.push_back(static_cast<T>(ToStored(coder.Encode(v), coder.width())));
  }
  codes->Build(stored);
}

bool IsDecodableWidth(int width) {
  return width == 8 || width == 16 || width == 32;
}

}  // namespace

bool FixedPointCoderArray::Compile(const std::vector<double>& values,
                                   double epsilon, double* rmse) {
  value_count_ = static_cast<int32>(values.size());
  for (int width : {8, 16, 32}) {
    int m, n;
    if (!ChooseBits(values, width, &m, &n)) continue;
    const FixedPointCoder coder(m, n);
    double sum = 0.0;
    for (double v : values) {
      const double d = coder.Dequantize(coder.Quantize(v));
      sum += (v - d) * (v - d);
    }
    const double e = std::sqrt(sum / values.size());
    if (!(e < epsilon)) continue;
    *rmse = e;
    integer_bits_ = m;
    fraction_bits_ = n;
    encoding_size_ = width;
    if (width == 8) {
      EncodeAll<uint8>(values, coder, &codes_);
    } else if (width == 16) {
      EncodeAll<uint16>(values, coder, &codes_);
    } else {
      EncodeAll<uint32>(values, coder, &codes_);
    }
    return true;
  }
  LOG(ERROR) << "Neither encoding can satisfy epsilon of " << epsilon;
  return false;
}

bool FixedPointCoderArray::Save(tts::FileResource* fr) const {
  if (fr->Write(&integer_bits_, 4, 1) != 1) return false;
  if (fr->Write(&fraction_bits_, 4, 1) != 1) return false;
  if (fr->Write(&value_count_, 4, 1) != 1) return false;
  return codes_.Save(fr);
}

bool FixedPointCoderArray::Load(tts::FileResource* fr) {
  if (fr->read(&integer_bits_, 4, 1) != 1) return false;
  if (fr->read(&fraction_bits_, 4, 1) != 1) return false;
  if (fr->read(&value_count_, 4, 1) != 1) return false;
  encoding_size_ = 0;
  // The parameters come from the file: refuse what no coder can stand for
  // before anything is decoded with them.
  if (integer_bits_ < 0 || fraction_bits_ < 0 ||
      int64{integer_bits_} + fraction_bits_ + 1 > 64) {
    LOG(ERROR) << "Corrupt fixed-point parameters: " << integer_bits_
               << " integer and " << fraction_bits_ << " fraction bits";
    return false;
  }
  encoding_size_ = integer_bits_ + fraction_bits_ + 1;
  if (value_count_ < 0) {
    LOG(ERROR) << "Corrupt fixed-point value count: " << value_count_;
    return false;
  }
  // The storage checks that every one of the values lies inside the words
  // present, so the count cannot claim more codes than the file holds. Codes
  // of equal values pack into few words or none (zero-bit fields), so the
  // count may be far above the stored bits: nothing here is sized by it, and
  // a caller that expands the values (Decode) bounds the count first.
  return codes_.Load(fr, static_cast<uint32>(value_count_));
}

bool FixedPointCoderArray::ReadCode(int index, uint64* code) const {
  if (index < 0 || index >= value_count_) return false;
  uint32 stored;
  if (!codes_.Get(static_cast<uint32>(index), &stored)) return false;
  *code = FromStored(stored, encoding_size_);
  return true;
}

bool FixedPointCoderArray::Decode(std::vector<float>* out) const {
  out->clear();
  if (!IsDecodableWidth(encoding_size_)) {
    LOG(ERROR) << "Corrupt encoding size: " << encoding_size_;
    return false;
  }
  out->reserve(value_count_);
  const FixedPointCoder coder(integer_bits_, fraction_bits_);
  for (int i = 0; i < value_count_; ++i) {
    uint64 code;
    if (!ReadCode(i, &code)) {
      LOG(ERROR) << "Failed to read val " << i;
      return false;
    }
    out->push_back(static_cast<float>(coder.Decode(code)));
  }
  return true;
}

bool FixedPointCoderArray::Get(int index, float* out) const {
  if (!IsDecodableWidth(encoding_size_)) {
    LOG(ERROR) << "Corrupt encoding size: " << encoding_size_;
    return false;
  }
  const FixedPointCoder coder(integer_bits_, fraction_bits_);
  uint64 code;
  if (!ReadCode(index, &code)) {
    LOG(ERROR) << "Failed to read val at index " << index;
    return false;
  }
  *out = static_cast<float>(coder.Decode(code));
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
