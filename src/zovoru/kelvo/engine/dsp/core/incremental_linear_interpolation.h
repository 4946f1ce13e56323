// Linear interpolation between consecutive points of a borrowed array, one
// segment at a time, in a fixed number of divisions per segment.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_INCREMENTAL_LINEAR_INTERPOLATION_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_INCREMENTAL_LINEAR_INTERPOLATION_H_

namespace zovoru {
namespace kelvo {

class IncrementalLinearInterpolation {
 public:
  // Borrows `points` (size values); starts at segment 0, not set up.
  void SetPoints(const float* points, int size);
  // Sets the current segment up with d divisions, when it has an end point
  // and is not already set up with d.
  void Interpolate(int divisions);
  // Moves to the next segment (when there is one) and sets it up.
  void Next(int divisions);
  // The value `step` divisions into the segment; 0 with an error when no
  // segment was ever set up.
  float Value(int step) const;

  unsigned int id() const { return id_; }
  int divisions() const { return divisions_; }
  int size() const { return size_; }
  bool interpolated() const { return interpolated_; }
  // For sources that move to a segment of their own choice.
  void set_id(unsigned int id) { id_ = id; }
  void set_interpolated(bool interpolated) { interpolated_ = interpolated; }

 private:
  const float* points_ = nullptr;
  unsigned int id_ = 0;
  int divisions_ = 0;
  int size_ = 0;
  bool interpolated_ = false;
  float delta_ = 0.0f;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_INCREMENTAL_LINEAR_INTERPOLATION_H_
