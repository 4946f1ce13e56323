/*
 * Manages the bytes of a pair table and converts between values and scaled bytes. Reads go through
 * data_, which points either at the owned array or into a resource's memory; owned_data_ is set
 * for an owned array only. Allocate and Map both take the size from EntryCount and refuse one that
 * does not fit 32 bits. Clear leaves the scale alone, so it may be set before Allocate.
 */
#include "zovoru/kelvo/engine/common/core/quantized_triangle.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {

QuantizedTriangle::~QuantizedTriangle() { Clear(); }

void QuantizedTriangle::Clear() {
  // Frees an owned array only; for a mapped table this pointer is null and the delete does
  // nothing.
  delete[] owned_data_;
  owned_data_ = nullptr;
  data_ = nullptr;
  n_ = 0;
  size_ = 0;
}

int64 QuantizedTriangle::EntryCount(uint32 n) {
  // (n x n - n) / 2 wraps in 32 bits from n = 65536 on; taken in 64 bits it
  // is exact for every n.
  const uint64 count = static_cast<uint64>(n) * (n == 0 ? 0 : n - 1) / 2;
  // The largest n that fits is 92682, with 4294930221 entries; 92683 would need 4295022903.
  return count > 0xFFFFFFFFull ? -1 : static_cast<int64>(count);
}

bool QuantizedTriangle::Allocate(uint32 n) {
  // Counted before Clear, so a refused size leaves the current table as it was.
  const int64 count = EntryCount(n);
  if (count < 0) {
    KELVO_LOG_ERROR("Triangle of %u items has too many entries", n);
    return false;
  }
  Clear();
  owned_ = true;
  n_ = n;
  size_ = static_cast<uint32>(count);
  if (size_ > 0) {
    owned_data_ = new uint8[size_]();
    data_ = owned_data_;
  }
  return true;
}

uint8 QuantizedTriangle::QuantizeToByte(float v) const {
  if (scale_ != 0.0f) {
    // Adding 0.499 and not 0.5 sends halves down: 0.25 at scale 10 gives 2.5, then 2.999, then 2,
    // while 0.26 gives 3.
    v = static_cast<float>(std::floor(static_cast<double>(v) * scale_ + 0.499));
  }
  if (!(v > 0.0f)) return 0;  // negative, zero or NaN
  if (v > 255.0f) return 255;
  // Rounds the unscaled case; a scaled value is already whole and stays the same.
  return static_cast<uint8>(static_cast<int>(std::floor(v + 0.499)) & 0xFF);
}

float QuantizedTriangle::Quantize(float v) const {
  return QuantizeToByte(v) / scale_;
}

bool QuantizedTriangle::Write(tts::FileResource* file) const {
  return stored_form::WriteValue(file, scale_) &&
         stored_form::WriteValue(file, n_) &&
         stored_form::WriteAll(file, data_, 1, size_);
}

bool QuantizedTriangle::Map(tts::FileResource* file) {
  Clear();
  owned_ = false;
  if (!file->IsMemoryResource()) {
    KELVO_LOG_ERROR("Cannot map a byte triangle from %s: not held in memory",
                    file->path().c_str());
    return false;
  }
  float scale;
  uint32 n;
  if (!stored_form::ReadValue(file, &scale) ||
      !stored_form::ReadValue(file, &n)) {
    KELVO_LOG_ERROR("Failed to read the header of a byte triangle from %s",
                    file->path().c_str());
    return false;
  }
  const int64 count = EntryCount(n);
  if (count < 0) {
    KELVO_LOG_ERROR("Corrupt byte triangle in %s: %u items are too many",
                    file->path().c_str(), n);
    return false;
  }
  // Taken before Skip, which moves the cursor past the bytes to be mapped.
  const char* data = file->Data();
  if (!stored_form::Skip(file, static_cast<uint64>(count), "byte triangle")) {
    return false;
  }
  // The members are set only once all checks have passed, so a failed Map leaves an empty table
  // and the earlier scale.
  scale_ = scale;
  n_ = n;
  size_ = static_cast<uint32>(count);
  data_ = size_ > 0 ? reinterpret_cast<const uint8*>(data) : nullptr;
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
