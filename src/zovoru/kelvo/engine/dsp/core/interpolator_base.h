// Table-driven functions y = f(x) over a strictly increasing list of
// abscissas. InterpolatorBase holds the table and finds the segment of a
// query; InterpolatorLinear evaluates the segment as a straight line (the
// spline kind is in interpolator_splines.h).
//
// The x and y arrays are borrowed from the caller and must outlive the
// interpolator, except the x array of the uniform-grid Initialize, which the
// interpolator makes and owns. Queries outside [x[0], x[n - 1]] give the end
// values (no extrapolation). Interpolate remembers the segment of the last
// query, so a sweep in increasing order costs one or two comparisons per
// call; an interpolator therefore serves one thread at a time.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATOR_BASE_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATOR_BASE_H_

#include <cmath>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace sigmod {

template <typename T>
class InterpolatorBase {
 public:
  InterpolatorBase() = default;
  InterpolatorBase(const InterpolatorBase& other) { *this = other; }
  InterpolatorBase& operator=(const InterpolatorBase& other) {
    if (this == &other) return *this;
    initialized_ = other.initialized_;
    CachedIndex_ = other.CachedIndex_;
    x_ = other.x_;
    y_ = other.y_;
    n_ = other.n_;
    last_ = other.last_;
    uniform_grid_ = other.uniform_grid_;
    grid_origin_ = other.grid_origin_;
    inverse_step_ = other.inverse_step_;
    grid_ = other.grid_;
    if (uniform_grid_) x_ = grid_.data();
    return *this;
  }
  virtual ~InterpolatorBase() = default;

  // Takes n points (x strictly increasing, no NaN). False, with a logged
  // reason, when they are not usable; the interpolator is then not
  // initialised.
  virtual bool Initialize(const T* x_data, const T* y_data, int n) {
    return InitializeTable(x_data, y_data, n);
  }

  // The same over two vectors, which must have the same size.
  bool Initialize(const std::vector<T>& x_data, const std::vector<T>& y_data) {
    if (x_data.size() != y_data.size()) {
      initialized_ = false;
    }
    ENSURE_EQ(x_data.size(), y_data.size());
    return Initialize(x_data.data(), y_data.data(),
                      static_cast<int>(x_data.size()));
  }

  // Abscissas x0, x0 + step, x0 + 2 step, ... (accumulated one step at a
  // time in double, each rounded to T), one per y value. The y vector is
  // borrowed, not copied.
  bool Initialize(T x0, double step, const std::vector<T>& y_data) {
    std::vector<T> grid(y_data.size());
    if (!grid.empty()) grid[0] = x0;
    for (size_t i = 1; i < grid.size(); ++i) {
      grid[i] = static_cast<T>(static_cast<double>(grid[i - 1]) + step);
    }
    grid_.swap(grid);
    const bool ok = Initialize(grid_.data(), y_data.data(),
                               static_cast<int>(y_data.size()));
    uniform_grid_ = true;
    grid_origin_ = x0;
    inverse_step_ = static_cast<T>(1.0 / step);
    return ok;
  }

  bool initialized() const { return initialized_; }
  int size() const { return n_; }
  // The left end of the segment that the last query used.
  int CachedIndex() const { return CachedIndex_; }

 protected:
  // Stores the table and validates the abscissas.
  bool InitializeTable(const T* x_data, const T* y_data, int n) {
    x_ = x_data;
    y_ = y_data;
    n_ = n;
    last_ = n - 1;
    uniform_grid_ = false;
    grid_origin_ = 0;
    inverse_step_ = 0;
    CachedIndex_ = 0;
    initialized_ = false;
    if (n < 1 || x_data == nullptr || y_data == nullptr) {
      KELVO_LOG(LogError, "InterpolatorBase::Initialize: no points (n = %d)",
                n);
      return false;
    }
    for (int i = 1; i < n; ++i) {
      if (x_data[i - 1] >= x_data[i]) {
        KELVO_LOG(LogError,
                  "InterpolatorBase::Initialize: xData are not ordered or "
                  "contain equal values (X[%d] <= X[%d]) (%.5e <= %.5e)",
                  i, i - 1, static_cast<double>(x_data[i]),
                  static_cast<double>(x_data[i - 1]));
        return false;
      }
      if (std::isnan(x_data[i - 1])) {
        LOG(ERROR) << "NaN found in x_data[" << i - 1 << "]";
        return false;
      }
    }
    if (std::isnan(x_data[n - 1])) {
      LOG(ERROR) << "NaN found in last element of x_data: x_data[" << n - 1
                 << "]";
      return false;
    }
    initialized_ = true;
    return true;
  }

  // Finds the segment of x. Returns true with *s the left end of the segment
  // [x[s], x[s+1]] to evaluate, or false with *end_value the end value to
  // return when x lies outside the table. Only to be called on an
  // initialised table.
  bool FindSegment(T x, int* s, T* end_value) {
    int k = CachedIndex_;
    if (k < 0 || k > n_ - 2) {
      KELVO_LOG(LogError,
                "InterpolatorBase:Interpolate: CachedIndex_ out of bounds "
                "[0, %d, %d]",
                k, n_ - 2);
    }
    if (x > x_[k]) {
      if (k >= last_) {
        CachedIndex_ = last_;
        *end_value = y_[last_];
        return false;
      }
      if (x <= x_[k + 1]) {
        // Segment k.
      } else if (k + 2 <= last_) {
        if (x <= x_[k + 2]) {
          ++k;
        } else if (x < x_[last_]) {
          k = Bisect(x, k, last_);
        } else {
          CachedIndex_ = last_ - 1;
          *end_value = y_[last_];
          return false;
        }
      } else {
        CachedIndex_ = last_ - 1;
        *end_value = y_[last_];
        return false;
      }
    } else {
      if (k < 1) {
        CachedIndex_ = 0;
        *end_value = y_[0];
        return false;
      }
      if (x_[k - 1] <= x) {
        --k;
      } else if (x <= x_[0]) {
        CachedIndex_ = 0;
        *end_value = y_[0];
        return false;
      } else {
        k = Bisect(x, 0, k);
      }
    }
    CachedIndex_ = k;
    *s = k;
    return true;
  }

  bool initialized_ = false;
  int32 CachedIndex_ = 0;
  const T* x_ = nullptr;
  const T* y_ = nullptr;
  int32 n_ = 0;
  int32 last_ = -1;
  bool uniform_grid_ = false;
  T grid_origin_ = 0;
  T inverse_step_ = 0;

 private:
  int Bisect(T x, int lo, int hi) const {
    while (hi > lo + 1) {
      const int mid = (lo + hi) / 2;
      if (x_[mid] <= x) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    return lo;
  }

  // The abscissas of the uniform-grid form.
  std::vector<T> grid_;
};

template <typename T>
class InterpolatorLinear : public InterpolatorBase<T> {
 public:
  using InterpolatorBase<T>::Initialize;

  // The value at x: on the segment's straight line, or an end value outside
  // the table. Only for an initialised interpolator.
  T Interpolate(T x) {
    int s = 0;
    T end_value = 0;
    if (!this->FindSegment(x, &s, &end_value)) return end_value;
    const T* xs = this->x_;
    const T* ys = this->y_;
    return ys[s] + ((x - xs[s]) * (ys[s + 1] - ys[s])) / (xs[s + 1] - xs[s]);
  }
};

// Merges each run of consecutive entries with equal x into one entry holding
// that x and the mean of the run's y values; other entries stay as they are,
// in order. Both vectors shrink to the new count. Only neighbours are
// compared, so the lists are expected sorted. False (nothing changed) when
// the sizes differ.
bool FixDuplicateXAxisEntries(std::vector<float>* x_data,
                              std::vector<float>* y_data);

}  // namespace sigmod

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATOR_BASE_H_
