#include "zovoru/kelvo/engine/unit_selection/dsp/linear_prediction.h"

#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

bool LevinsonDurbin(int32 p, const float* r, float* a, float* k) {
  a[0] = 1.0f;
  if (p < 1) return r[0] > 0;
  for (int32 j = 1; j <= p; ++j) a[j] = 0.0f;
  for (int32 j = 0; j < p; ++j) k[j] = 0.0f;
  if (!(r[0] > 0)) {
    KELVO_LOG(LogWarn, "LevinsonDurbin: zero energy");
    return false;
  }
  std::vector<float> t(p + 1, 0.0f);
  const float k0 = -r[1] / r[0];
  k[0] = k0;
  a[1] = k0;
  double error = r[0];
  double c = r[1];
  for (int32 i = 1; i < p; ++i) {
    error += static_cast<double>(k[i - 1]) * c;
    // A vanishing error means the sequence is predicted exactly: the
    // remaining coefficients stay 0 instead of dividing by zero.
    if (!(error > 0)) break;
    c = r[i + 1];
    for (int32 j = 1; j <= i; ++j)
      c += static_cast<double>(a[j] * r[i + 1 - j]);
    const float ki = static_cast<float>(-c / error);
    k[i] = ki;
    for (int32 j = 0; j < i; ++j) t[j] = ki * a[i - j];
    for (int32 j = 0; j < i; ++j) a[j + 1] += t[j];
    a[i + 1] = ki;
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
