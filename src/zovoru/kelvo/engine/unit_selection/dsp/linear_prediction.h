// Single-precision linear prediction from an autocorrelation sequence
// (Levinson-Durbin) with its error and correlation sums in double
// precision, as the all-pole fit of the corrective filter needs it. (The
// DSP core's template serves double-precision callers.)
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_LINEAR_PREDICTION_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_LINEAR_PREDICTION_H_

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

// From r[0..p] computes the prediction-error filter a[0..p] (a[0] = 1,
// A(z) = 1 + a1 z^-1 + ... + ap z^-p) and the reflection coefficients
// k[0..p-1] (k[m-1] = a[m] of the order-m solution). When r[0] > 0 does not
// hold, a warning is logged, a = (1, 0, ..., 0), k = 0 and the result is
// false. When the prediction error vanishes at some order (a perfectly
// predictable sequence) the recursion stops there, leaving the higher
// coefficients 0. Nothing past a[p] or k[p-1] is written; p < 1 writes only
// a[0].
bool LevinsonDurbin(int32 p, const float* r, float* a, float* k);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_LINEAR_PREDICTION_H_
