// Linear prediction from an autocorrelation sequence (Levinson-Durbin),
// defined in the header for single- and double-precision callers.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_ARTOOL_INL_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_ARTOOL_INL_H_

#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/portable/compat/file/base/compat_file.h"

namespace zovoru {
namespace kelvo {

// Computes the prediction-error filter a[0..order] (a[0] = 1, the inverse
// filter 1 + a1 z^-1 + ... + ap z^-p) and the reflection coefficients
// k[0..order-1] from the autocorrelation r[0..order], in the step-up form:
// k[0] = a[1] = -r[1] / r[0], and at each later order i the new coefficient
// is k[i-1] and the earlier ones become a[j] + k[i-1] * a[i-j].
//
// When r[0] > 0 does not hold (zero, negative or NaN) the predictor is left
// at 1, 0, ..., 0 with zero reflections, a warning is logged and the result
// is false. When the prediction error vanishes at a later order (a perfectly
// predictable signal), the recursion stops there: the remaining reflection
// coefficients and predictor taps stay 0 instead of dividing by zero.
template <typename T>
bool LevinsonDurbin(int order, const T* r, T* a, T* k) {
  a[0] = 1;
  if (!(r[0] > 0)) {
    KELVO_LOG(LogWarn, "LevinsonDurbin: zero energy");
    for (int j = 1; j <= order; ++j) a[j] = 0;
    for (int j = 0; j < order; ++j) k[j] = 0;
    return false;
  }
  if (order <= 0) return true;
  for (int j = 1; j <= order; ++j) a[j] = 0;
  for (int j = 0; j < order; ++j) k[j] = 0;
  std::vector<T> previous(order + 1);
  T error = r[0];
  T acc = r[1];
  k[0] = a[1] = -r[1] / r[0];
  for (int i = 1; i < order; ++i) {
    error += acc * k[i - 1];
    if (!(error > 0)) break;
    acc = r[i + 1];
    for (int j = 1; j <= i; ++j) acc += a[j] * r[i + 1 - j];
    k[i] = -acc / error;
    for (int j = 1; j <= i; ++j) previous[j] = a[j];
    for (int j = 1; j <= i; ++j)
      a[j] = previous[j] + k[i] * previous[i + 1 - j];
    a[i + 1] = k[i];
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_ARTOOL_INL_H_
