/*
 * Steps through a borrowed array of points and evaluates straight lines between neighbours.
 * Setting up a segment stores its rise and number of divisions, which Value then combines with the
 * segment's start point. The array is read on later calls, so it has to outlive them.
 */
#include "zovoru/kelvo/engine/dsp/core/incremental_linear_interpolation.h"

#include <cstdint>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

void IncrementalLinearInterpolation::SetPoints(const float* points, int size) {
  points_ = points;
  size_ = size;
  id_ = 0;
  divisions_ = 0;
  delta_ = 0.0f;
  interpolated_ = false;
}

void IncrementalLinearInterpolation::Interpolate(int divisions) {
  // The last point starts no segment, so the stored rise and divisions stay as they were.
  if (static_cast<int64_t>(id_) + 1 < size_ &&
      !(interpolated_ && divisions_ == divisions)) {
    delta_ = points_[id_ + 1] - points_[id_];
    divisions_ = divisions;
    interpolated_ = true;
  }
}

void IncrementalLinearInterpolation::Next(int divisions) {
  if (static_cast<int64_t>(id_) + 1 < size_) {
    ++id_;
    interpolated_ = false;
  }
  Interpolate(divisions);
}

float IncrementalLinearInterpolation::Value(int step) const {
  if (divisions_ == 0) {
    KELVO_LOG(LogError,
              "Number of divisions is zero. You need to Interpolate first");
    return 0.0f;
  }
  if (size_ <= 0 || static_cast<int64_t>(id_) > size_ - 1) {
    KELVO_LOG(LogError, "id %d out of bounds (size %d)", static_cast<int>(id_),
              size_);
    return 0.0f;
  }
  const float base = static_cast<float>(id_);
  // Adding and subtracting the index rounds the fraction as a float position of that size, so
  // dropping the pair could change the last bits.
  return (base + static_cast<float>(step) / static_cast<float>(divisions_) -
          base) *
             delta_ +
         points_[id_];
}

}  // namespace kelvo
}  // namespace zovoru
