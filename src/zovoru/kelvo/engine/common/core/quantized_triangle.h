// One non-negative value per unordered pair of n distinct items (the upper
// triangle of an n x n matrix without its diagonal), stored as one byte each
// with a shared scale: a stored byte b stands for b / scale. The order of
// the pairs belongs to the tables that use it.
//
// Stored form (little-endian): scale (float), n (uint32), then the
// (n x n - n) / 2 bytes. The table is either owned or mapped in place from a
// memory-backed resource, whose memory it must not outlive.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_QUANTIZED_TRIANGLE_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_QUANTIZED_TRIANGLE_H_

#include <cassert>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class QuantizedTriangle {
 public:
  QuantizedTriangle() = default;
  QuantizedTriangle(const QuantizedTriangle&) = delete;
  QuantizedTriangle& operator=(const QuantizedTriangle&) = delete;
  ~QuantizedTriangle();

  // Number of entries for n items, (n x n - n) / 2, or -1 when it does not
  // fit 32 bits.
  static int64 EntryCount(uint32 n);

  // Makes an owned table of zero bytes for n items. False (table unchanged)
  // when the entry count does not fit 32 bits.
  bool Allocate(uint32 n);

  // The stored byte for v: round(v x scale) with halves rounded down,
  // clamped to 0..255 (v unscaled when the scale is 0; NaN gives 0).
  uint8 QuantizeToByte(float v) const;
  // The value v reads back as: QuantizeToByte(v) / scale.
  float Quantize(float v) const;

  // Writes the stored form; true when all of it was written.
  bool Write(tts::FileResource* file) const;
  // Maps the stored form in place from a memory-backed resource and moves
  // the cursor past it. False, leaving the table empty, on any other kind of
  // resource or when the form is truncated or too large.
  bool Map(tts::FileResource* file);

  float scale() const { return scale_; }
  void set_scale(float scale) { scale_ = scale; }
  uint32 n() const { return n_; }
  uint32 size() const { return size_; }
  bool owned() const { return owned_; }
  const uint8* data() const { return data_; }
  // Entry i of an owned table.
  void set_entry(uint32 i, uint8 value) {
    assert(owned_ && i < size_);
    owned_data_[i] = value;
  }
  uint8 entry(uint32 i) const {
    assert(i < size_);
    return data_[i];
  }

 private:
  void Clear();

  const uint8* data_ = nullptr;
  uint8* owned_data_ = nullptr;
  uint32 n_ = 0;
  uint32 size_ = 0;
  bool owned_ = true;
  float scale_ = 0.0f;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_QUANTIZED_TRIANGLE_H_
