// Small value types of the engine: a two-dimensional bit matrix with a
// stored form, the standard CRC-32, the waveform record in which
// synthesizers hand over 16-bit samples, and a dense float matrix.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_BASIC_TYPES_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_BASIC_TYPES_H_

#include <cassert>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bit_vector.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

// A rows x cols view over a bit vector: bit (r, c) is bit r x cols + c.
// Stored form: rows (uint32), cols (uint32), then the bit vector's form.
class BitMatrix {
 public:
  BitMatrix() = default;

  // Every bit clear, rows x cols bits. A product beyond 32 bits is refused
  // with an error and leaves the matrix empty.
  void Resize(uint32 rows, uint32 cols);

  // Sets bit (r, c); a position at or beyond rows x cols ends the process.
  void Set(uint32 r, uint32 c);
  // Clears and tests bit (r, c); the position must lie inside the matrix.
  void Reset(uint32 r, uint32 c) { bits_.Reset(Index(r, c)); }
  bool Get(uint32 r, uint32 c) const { return bits_.Get(Index(r, c)); }

  // Writes the stored form; true when all of it was written.
  bool Write(tts::FileResource* file) const;
  // Reads the stored form. False, leaving the matrix empty, when it is
  // truncated or the bit count is not rows x cols.
  bool Read(tts::FileResource* file);

  uint32 rows() const { return rows_; }
  uint32 cols() const { return cols_; }
  const BitVector& bits() const { return bits_; }

 private:
  uint32 Index(uint32 r, uint32 c) const {
    const uint64 index = static_cast<uint64>(r) * cols_ + c;
    assert(index < bits_.size());
    return static_cast<uint32>(index);
  }

  BitVector bits_;
  uint32 rows_ = 0;
  uint32 cols_ = 0;
};

// The CRC-32 of ISO-HDLC / IEEE 802.3 (zlib's): reflected polynomial
// 0xEDB88320, register preset to all ones, final complement.
class Crc32 {
 public:
  Crc32() = default;

  void Reset() { value_ = 0; }
  uint32 value() const { return value_; }
  // Continues the CRC over `length` bytes; a length of 0 or less changes
  // nothing. Updating piece by piece equals one update over the whole.
  void Update(const uint8* data, int64 length);
  // The CRC-32 of the bytes; 0 for a length of 0 or less.
  static uint32 Compute(const uint8* data, int64 length);

 private:
  uint32 value_ = 0;
};

// A block of 16-bit samples with its sample rate.
class Wave {
 public:
  Wave() = default;

  // Stores the rate and a copy of `num_samples` samples. A negative count is
  // refused with an error and leaves no samples.
  void Set(int num_samples, int sample_rate, const int16* samples);

  int sample_rate() const { return sample_rate_; }
  void set_sample_rate(int sample_rate) { sample_rate_ = sample_rate; }

  // The samples in time order, read and written directly by the users.
  const std::vector<int16>& samples() const { return samples_; }
  std::vector<int16>* mutable_samples() { return &samples_; }

  // True when both have the same number of samples, the same rate, and no
  // two samples at the same index differ by more than `tolerance`. Logs the
  // first difference at error level.
  bool Equals(const Wave& other, int tolerance) const;

 private:
  std::vector<int16> samples_;
  int sample_rate_ = 16000;
};

// A dense matrix of floats, rows stored one after another: value (r, c) is
// data()[r x num_cols() + c].
class Matrix {
 public:
  Matrix() = default;
  Matrix(const Matrix& other);
  Matrix& operator=(const Matrix& other);
  ~Matrix();

  // Frees the data; both sizes 0.
  void Clear();
  // Makes the matrix num_cols x num_rows. Values of the block both sizes
  // share keep their row and column; every other value is 0. Unchanged sizes
  // keep every value. Negative sizes, or a block that cannot be allocated,
  // are refused with an error (false) and leave the matrix as it was.
  bool Resize(int num_cols, int num_rows);

  int num_cols() const { return num_cols_; }
  int num_rows() const { return num_rows_; }
  float* data() { return data_; }
  const float* data() const { return data_; }
  float& operator()(int row, int col) {
    assert(row >= 0 && row < num_rows_ && col >= 0 && col < num_cols_);
    return data_[static_cast<size_t>(row) * num_cols_ + col];
  }
  float operator()(int row, int col) const {
    assert(row >= 0 && row < num_rows_ && col >= 0 && col < num_cols_);
    return data_[static_cast<size_t>(row) * num_cols_ + col];
  }

 private:
  // Null when the matrix holds no values.
  float* data_ = nullptr;
  int num_cols_ = 0;
  int num_rows_ = 0;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_BASIC_TYPES_H_
