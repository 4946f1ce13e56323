/*
 * Implements four value types that do not depend on one another. The bit matrix keeps its bit
 * count equal to rows times columns, and falls back to empty when a size or a stored form is
 * refused. The float matrix owns one heap block, null when there are no values, and prepares a new
 * block completely before giving up the old one. The CRC keeps its finished value between updates,
 * so it can be read or continued at any point.
 */
#include "zovoru/kelvo/engine/common/core/basic_types.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {

// BitMatrix

void BitMatrix::Resize(uint32 rows, uint32 cols) {
  bits_.Clear();
  // Widened before multiplying: 0x10000 x 0x10000 is 2^32, which would wrap to 0 in 32 bits and
  // pass the check.
  const uint64 count = static_cast<uint64>(rows) * cols;
  if (count > 0xFFFFFFFFull) {
    KELVO_LOG_ERROR("Bit matrix of %u x %u bits is too large", rows, cols);
    rows_ = 0;
    cols_ = 0;
    return;
  }
  bits_.Resize(static_cast<uint32>(count), false);
  rows_ = rows;
  cols_ = cols;
}

void BitMatrix::Set(uint32 r, uint32 c) {
  // Even the largest operands fit in 64 bits, so the index cannot wrap back into range. Resize
  // allows at most 0xFFFFFFFF bits, so the clamped index below is never a valid one.
  const uint64 index = static_cast<uint64>(r) * cols_ + c;
  // An index beyond 32 bits is beyond every size; the vector's Set reports
  // it as out of range.
  bits_.Set(static_cast<uint32>(std::min<uint64>(index, 0xFFFFFFFFull)));
}

bool BitMatrix::Write(tts::FileResource* file) const {
  return stored_form::WriteValue(file, rows_) &&
         stored_form::WriteValue(file, cols_) && bits_.Write(file);
}

bool BitMatrix::Read(tts::FileResource* file) {
  uint32 rows;
  uint32 cols;
  if (!stored_form::ReadValue(file, &rows) ||
      !stored_form::ReadValue(file, &cols)) {
    KELVO_LOG_ERROR("Failed to read bit matrix sizes from %s",
                    file->path().c_str());
    Resize(0, 0);
    return false;
  }
  // From here until the sizes are stored at the end, the new bits may not match the old rows_ and
  // cols_, so each failure resets all three together.
  if (!bits_.Read(file)) {
    Resize(0, 0);
    return false;
  }
  if (static_cast<uint64>(rows) * cols != bits_.size()) {
    KELVO_LOG_ERROR("Corrupt bit matrix in %s: %u x %u needs %llu bits, not %u",
                    file->path().c_str(), rows, cols,
                    static_cast<unsigned long long>(rows) * cols, bits_.size());
    Resize(0, 0);
    return false;
  }
  rows_ = rows;
  cols_ = cols;
  return true;
}

// Crc32

namespace {

// Entry i is the effect of shifting byte i out of the register, low bit first because the
// polynomial is reflected. For i = 128, seven shifts leave 1 and the eighth yields 0xEDB88320.
constexpr std::array<uint32, 256> MakeCrcTable() {
  std::array<uint32, 256> table{};
  for (uint32 i = 0; i < 256; ++i) {
    uint32 c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32, 256> kCrcTable = MakeCrcTable();

}  // namespace

void Crc32::Update(const uint8* data, int64 length) {
  if (length <= 0) return;
  // Undoes the final complement of the previous update, which lets pieces be chained. A fresh
  // value of 0 becomes the all-ones preset.
  uint32 crc = ~value_;
  for (int64 i = 0; i < length; ++i) {
    crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  }
  value_ = ~crc;
}

uint32 Crc32::Compute(const uint8* data, int64 length) {
  Crc32 crc;
  crc.Update(data, length);
  return crc.value();
}

// Wave

void Wave::Set(int num_samples, int sample_rate, const int16* samples) {
  sample_rate_ = sample_rate;
  if (num_samples < 0) {
    KELVO_LOG_ERROR("Negative number of samples %d", num_samples);
    num_samples = 0;
  }
  samples_.assign(samples, samples + num_samples);
}

bool Wave::Equals(const Wave& other, int tolerance) const {
  if (samples_.size() != other.samples_.size()) {
    KELVO_LOG_ERROR("Different number of samples");
    return false;
  }
  if (sample_rate_ != other.sample_rate_) {
    KELVO_LOG_ERROR("Different sample rate");
    return false;
  }
  for (size_t i = 0; i < samples_.size(); ++i) {
    // Two 16-bit samples can lie 65535 apart (32767 and -32768), which needs more than 16 bits.
    const int difference =
        static_cast<int>(samples_[i]) - static_cast<int>(other.samples_[i]);
    if (std::abs(difference) > tolerance) {
      KELVO_LOG_ERROR("Sample %d differs", static_cast<int>(i));
      return false;
    }
  }
  return true;
}

// Matrix

Matrix::Matrix(const Matrix& other) { *this = other; }

// The copy constructor comes through here as well, starting from a null block and zero sizes. If
// the allocation fails, the target stays as it was, which for a new copy means empty.
Matrix& Matrix::operator=(const Matrix& other) {
  // The copy is made before the old block is freed, so assigning a matrix
  // to itself keeps its values.
  if (this == &other) return *this;
  float* data = nullptr;
  const size_t count = static_cast<size_t>(other.num_cols_) * other.num_rows_;
  // A matrix such as 0 x 3 has no block; its sizes are still copied.
  if (other.data_ != nullptr && count > 0) {
    data = static_cast<float*>(std::malloc(count * sizeof(float)));
    if (data == nullptr) {
      KELVO_LOG_ERROR("Failed to allocate a matrix of %d x %d values",
                      other.num_cols_, other.num_rows_);
      return *this;
    }
    std::memcpy(data, other.data_, count * sizeof(float));
  }
  std::free(data_);
  data_ = data;
  num_cols_ = other.num_cols_;
  num_rows_ = other.num_rows_;
  return *this;
}

Matrix::~Matrix() { std::free(data_); }

void Matrix::Clear() {
  std::free(data_);
  data_ = nullptr;
  num_cols_ = 0;
  num_rows_ = 0;
}

bool Matrix::Resize(int num_cols, int num_rows) {
  if (num_cols < 0 || num_rows < 0) {
    KELVO_LOG_ERROR("Invalid matrix size %d x %d", num_cols, num_rows);
    return false;
  }
  // Keeps the block itself, so pointers taken from data() stay valid in this case.
  if (data_ != nullptr && num_cols == num_cols_ && num_rows == num_rows_) {
    return true;
  }
  const size_t count = static_cast<size_t>(num_cols) * num_rows;
  // With a 64-bit size_t, 0x7FFFFFFF x 0x7FFFFFFF is just under 2^62 and is refused here, as the
  // limit is about 2^61 floats.
  if (count > static_cast<size_t>(PTRDIFF_MAX) / sizeof(float)) {
    KELVO_LOG_ERROR("Matrix of %d x %d values is too large", num_cols,
                    num_rows);
    return false;
  }
  float* data = nullptr;
  if (count > 0) {
    // calloc zeroes the block and refuses a byte count beyond the address
    // space instead of wrapping it.
    data = static_cast<float*>(std::calloc(count, sizeof(float)));
    if (data == nullptr) {
      KELVO_LOG_ERROR("Failed to allocate a matrix of %d x %d values", num_cols,
                      num_rows);
      return false;
    }
    if (data_ != nullptr) {
      const int rows = std::min(num_rows, num_rows_);
      const size_t cols = std::min(num_cols, num_cols_);
      // Copied row by row because a row's offset depends on the column count. Going from 3 columns
      // and 2 rows to 2 columns and 3 rows, row 1 moves from offset 3 to 2, so 1 2 3 4 5 6 becomes
      // 1 2 4 5 0 0.
      for (int r = 0; r < rows; ++r) {
        std::memcpy(data + static_cast<size_t>(r) * num_cols,
                    data_ + static_cast<size_t>(r) * num_cols_,
                    cols * sizeof(float));
      }
    }
  }
  // Freed only now, so every refusal above leaves the old values in place.
  std::free(data_);
  data_ = data;
  num_cols_ = num_cols;
  num_rows_ = num_rows;
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
