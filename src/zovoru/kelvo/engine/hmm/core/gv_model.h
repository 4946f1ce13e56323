// The global-variance statistics of one model stream: a mean and a variance
// per coefficient, with their binary body in the voice file (a signed 32-bit
// dimension n, then n means and n variances as little-endian doubles).
#ifndef ZOVORU_KELVO_ENGINE_HMM_CORE_GV_MODEL_H_
#define ZOVORU_KELVO_ENGINE_HMM_CORE_GV_MODEL_H_

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class GvModel {
 public:
  GvModel() = default;
  ~GvModel();
  GvModel(const GvModel&) = delete;
  GvModel& operator=(const GvModel&) = delete;

  // Reads a body at the file's position into a new (owned) pair of arrays.
  // A negative dimension, or one larger than the bytes left can hold, is
  // refused before anything is allocated.
  bool Read(tts::FileResource* file);
  // Writes the body; logs which part failed.
  bool Write(tts::FileResource* file) const;
  // Same dimension and every coefficient within `tolerance`; differing
  // coefficients are logged at debug level.
  bool Equals(const GvModel& other, float tolerance) const;
  // n zero means and variances, owned.
  void Allocate(int32 n);
  // Points the model at a body in the memory of an in-memory resource, which
  // must outlive the model, and moves past it. Bodies that are not 8-byte
  // aligned in memory are copied instead.
  bool Map(tts::FileResource* file);

  int32 dimension() const { return dimension_; }
  const double* mean() const { return mean_; }
  const double* variance() const { return variance_; }
  double* mutable_mean() { return mean_; }
  double* mutable_variance() { return variance_; }
  bool owns() const { return owns_; }

 private:
  void Release();
  // Reads the dimension and checks it against the bytes left.
  bool ReadDimension(tts::FileResource* file, int32* n);

  double* mean_ = nullptr;
  double* variance_ = nullptr;
  int32 dimension_ = 0;
  bool owns_ = true;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_CORE_GV_MODEL_H_
