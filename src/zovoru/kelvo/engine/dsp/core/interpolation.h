// Resampling of a contour given as points onto a uniform grid, and the
// plateau-and-ramp interpolator that voice modification uses for its
// factor contours.
//
// `Interpolate` fills every element of the caller's output vector (its size
// is the number of grid points) with the contour's value at start, start +
// step, ... where each position is the previous one plus step in the
// element type. Positions outside the points give the end values.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATION_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATION_H_

#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"

namespace sigmod {

// Holds each point's value flat over the eighth of each neighbouring
// segment nearest to it and ramps linearly over the middle three quarters.
template <typename T>
class InterpolatorVoicemod : public InterpolatorBase<T> {
 public:
  using InterpolatorBase<T>::Initialize;

  bool Initialize(const T* x_data, const T* y_data, int n) override {
    if (!this->InitializeTable(x_data, y_data, n)) return false;
    hold_fraction_ = static_cast<T>(0.125);
    return true;
  }

  T Interpolate(T x) {
    int s = 0;
    T end_value = 0;
    if (!this->FindSegment(x, &s, &end_value)) return end_value;
    const T* xs = this->x_;
    const T* ys = this->y_;
    const T m = (xs[s + 1] - xs[s]) * hold_fraction_;
    const T a = xs[s] + m;
    if (x <= a) return ys[s];
    const T b = xs[s + 1] - m;
    if (x >= b) return ys[s + 1];
    return ys[s] + ((x - a) * (ys[s + 1] - ys[s])) / (b - a);
  }

  T hold_fraction() const { return hold_fraction_; }

 private:
  T hold_fraction_ = static_cast<T>(0.125);
};

// Samples the contour through (x_data, y_data) into every element of *out.
// False, with *out untouched, when the points are not usable (sizes differ,
// no point, x not strictly increasing or NaN).
template <typename T, typename Interpolator>
bool Interpolate(const std::vector<T>& x_data, const std::vector<T>& y_data,
                 T start, T step, std::vector<T>* out) {
  Interpolator interpolator;
  if (!interpolator.Initialize(x_data, y_data)) {
    LOG(ERROR) << "Error: !(interpolator.Initialize(x_data, y_data))";
    ::base_logging::ConditionFailedHook();
    return false;
  }
  T t = start;
  for (size_t i = 0; i < out->size(); ++i) {
    (*out)[i] = interpolator.Interpolate(t);
    t = t + step;
  }
  return true;
}

}  // namespace sigmod

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATION_H_
