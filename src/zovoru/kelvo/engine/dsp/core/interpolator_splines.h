// Natural cubic-spline interpolation over a strictly increasing table (see
// interpolator_base.h for the table's rules). The spline passes through
// every point, has a continuous first and second derivative, and a zero
// second derivative at both ends; outside the table the end values are
// returned.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATOR_SPLINES_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATOR_SPLINES_H_

#include <string>
#include <vector>

#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"

namespace sigmod {

template <typename T>
class InterpolatorSplines : public InterpolatorBase<T> {
 public:
  using InterpolatorBase<T>::Initialize;

  // Stores the table and computes the spline's coefficients; needs at least
  // three points.
  bool Initialize(const T* x_data, const T* y_data, int n) override {
    if (!this->InitializeTable(x_data, y_data, n)) return false;
    this->initialized_ = ComputeCoefficients();
    return this->initialized_;
  }

  // The spline's value at x, or an end value outside the table. Only for an
  // initialised interpolator.
  T Interpolate(T x) {
    int s = 0;
    T end_value = 0;
    if (!this->FindSegment(x, &s, &end_value)) return end_value;
    const T* xs = this->x_;
    const T* ys = this->y_;
    const double h = static_cast<double>(xs[s + 1] - xs[s]);
    const double t = static_cast<double>(x - xs[s]);
    const double c0 = coefficients_[s];
    const double c1 = coefficients_[s + 1];
    const double dy = static_cast<double>(ys[s + 1] - ys[s]);
    const double value = static_cast<double>(ys[s]) +
                         t * (dy / h - (2.0 * c0 + c1) * h / 3.0) + c0 * t * t +
                         (c1 - c0) / (3.0 * h) * t * t * t;
    return static_cast<T>(value);
  }

  // The quadratic coefficients (half the second derivative at each point).
  const std::vector<double>& coefficients() const { return coefficients_; }

 private:
  bool ComputeCoefficients() {
    const int n = this->n_;
    const T* x = this->x_;
    const T* y = this->y_;
    if (n < 3) {
      std::string xs, ys;
      for (int i = 0; i < n; ++i) {
        if (i > 0) {
          xs += ' ';
          ys += ' ';
        }
        xs += StringPrintf("%f", static_cast<double>(x[i]));
        ys += StringPrintf("%f", static_cast<double>(y[i]));
      }
      KELVO_LOG(LogError,
                "InterpolatorSplines: insufficient number of points (%d) for "
                "splines interpolation. At least 3 are needed. x_data = { %s "
                "}, y_data = { %s }",
                n, xs.c_str(), ys.c_str());
      return false;
    }
    coefficients_.assign(n, 0.0);
    const int m = n - 2;
    // Row j (coefficient j + 1): diagonal d, off-diagonal e to row j + 1,
    // right-hand side b.
    std::vector<double> d(m), e(m), b(m), u(m);
    auto inverse = [](double h) { return h == 0.0 ? 0.0 : 1.0 / h; };
    for (int j = 0; j < m; ++j) {
      const int i = j + 1;
      const double h0 = static_cast<double>(x[i] - x[i - 1]);
      const double h1 = static_cast<double>(x[i + 1] - x[i]);
      d[j] = 2.0 * (h0 + h1);
      e[j] = h1;
      b[j] = 3.0 * (static_cast<double>(y[i + 1] - y[i]) * inverse(h1) -
                    static_cast<double>(y[i] - y[i - 1]) * inverse(h0));
    }
    if (m == 1) {
      coefficients_[1] = b[0] / d[0];
      return true;
    }
    // Symmetric tridiagonal elimination: u the pivots, l the multipliers.
    std::vector<double> l(m, 0.0);
    u[0] = d[0];
    l[0] = e[0] / u[0];
    for (int j = 1; j < m - 1; ++j) {
      u[j] = d[j] - e[j - 1] * l[j - 1];
      l[j] = e[j] / u[j];
    }
    u[m - 1] = d[m - 1] - e[m - 2] * l[m - 2];
    std::vector<double> z(m);
    z[0] = b[0];
    for (int j = 1; j < m; ++j) z[j] = b[j] - l[j - 1] * z[j - 1];
    std::vector<double> solution(m);
    solution[m - 1] = z[m - 1] / u[m - 1];
    for (int j = m - 2; j >= 0; --j) {
      solution[j] = z[j] / u[j] - l[j] * solution[j + 1];
    }
    for (int j = 0; j < m; ++j) coefficients_[j + 1] = solution[j];
    return true;
  }

  std::vector<double> coefficients_;
};

}  // namespace sigmod

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_INTERPOLATOR_SPLINES_H_
