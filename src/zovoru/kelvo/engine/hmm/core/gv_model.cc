/*
 * Keeps the means and variances of a stream in arrays that the model either owns or borrows from a
 * resource's memory. Read and Allocate create owned arrays, while Map borrows when the alignment
 * allows it. Release relies on owns_ to tell the cases apart, so the flag must match the current
 * pointers.
 */
#include "zovoru/kelvo/engine/hmm/core/gv_model.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/core/types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

GvModel::~GvModel() { Release(); }

void GvModel::Release() {
  // Borrowed arrays belong to the resource and are only forgotten. dimension_ and owns_ keep their
  // values, so a caller that refills the model sets both again.
  if (owns_) {
    delete[] mean_;
    delete[] variance_;
  }
  mean_ = nullptr;
  variance_ = nullptr;
}

bool GvModel::ReadDimension(tts::FileResource* file, int32* n) {
  if (file->SafeRead(n, 1) != 1) return false;
  const int64 left = file->Size() - file->Tell();
  // A coefficient takes two 8-byte doubles, so n = 3 needs 48 bytes. The 64-bit product cannot
  // overflow for an int32 dimension.
  if (*n < 0 || 16 * static_cast<int64>(*n) > left) {
    KELVO_LOG_ERROR("Invalid GV dimension %d (%lld bytes left)", *n,
                    static_cast<long long>(left));
    return false;
  }
  return true;
}

bool GvModel::Read(tts::FileResource* file) {
  int32 n = 0;
  if (!ReadDimension(file, &n)) return false;
  // The old arrays go only after the new dimension is accepted, so a refused one leaves the model
  // unchanged.
  Release();
  owns_ = true;
  dimension_ = n;
  mean_ = new double[n]();
  for (int32 i = 0; i < n; ++i) {
    if (file->SafeRead(&mean_[i], 1) != 1) return false;
  }
  variance_ = new double[n]();
  for (int32 i = 0; i < n; ++i) {
    if (file->SafeRead(&variance_[i], 1) != 1) return false;
  }
  return true;
}

bool GvModel::Write(tts::FileResource* file) const {
  if (file->Write(&dimension_, sizeof(dimension_), 1) != 1) {
    KELVO_LOG_ERROR("Failed to write dimension");
    return false;
  }
  // A zero dimension is written as the count alone.
  if (dimension_ > 0 &&
      file->Write(mean_, sizeof(double), dimension_) < dimension_) {
    KELVO_LOG_ERROR("Failed to write mean");
    return false;
  }
  if (dimension_ > 0 &&
      file->Write(variance_, sizeof(double), dimension_) < dimension_) {
    KELVO_LOG_ERROR("Failed to write variance");
    return false;
  }
  return true;
}

bool GvModel::Equals(const GvModel& other, float tolerance) const {
  if (dimension_ != other.dimension_) return false;
  const double limit = tolerance;
  // The loop runs on after a mismatch so that each differing coefficient is logged.
  bool equal = true;
  for (int32 i = 0; i < dimension_; ++i) {
    if (std::fabs(mean_[i] - other.mean_[i]) > limit) {
      LogDebug("[%s:%d] Mean coeff %d differs, %f vs %f",
               ::file::Basename(__FILE__).c_str(), __LINE__, i, mean_[i],
               other.mean_[i]);
      equal = false;
    }
    if (std::fabs(variance_[i] - other.variance_[i]) > limit) {
      LogDebug("[%s:%d] Variance coeff %d differs, %f vs %f",
               ::file::Basename(__FILE__).c_str(), __LINE__, i, variance_[i],
               other.variance_[i]);
      equal = false;
    }
  }
  return equal;
}

void GvModel::Allocate(int32 n) {
  Release();
  owns_ = true;
  dimension_ = n < 0 ? 0 : n;
  mean_ = new double[dimension_]();
  variance_ = new double[dimension_]();
}

bool GvModel::Map(tts::FileResource* file) {
  int32 n = 0;
  if (!ReadDimension(file, &n)) return false;
  const char* data = file->Data();
  // Null memory is acceptable only for an empty body, where no element is read.
  if (data == nullptr && n > 0) return false;
  Release();
  dimension_ = n;
  const int64 bytes = 8 * static_cast<int64>(n);
  // The body follows a 4-byte dimension, so its doubles may be misaligned, and reading them in
  // place would then be undefined behaviour.
  if (reinterpret_cast<std::uintptr_t>(data) % alignof(double) == 0) {
    owns_ = false;
    // The cast drops const, so writes through mutable_mean() reach the resource's own memory.
    mean_ = reinterpret_cast<double*>(const_cast<char*>(data));
    variance_ = reinterpret_cast<double*>(const_cast<char*>(data) + bytes);
  } else {
    owns_ = true;
    mean_ = new double[n]();
    variance_ = new double[n]();
    if (n > 0) {
      std::memcpy(mean_, data, bytes);
      std::memcpy(variance_, data + bytes, bytes);
    }
  }
  // Steps over both arrays, 16 bytes per coefficient.
  return file->Seek(1, 2 * bytes);
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
