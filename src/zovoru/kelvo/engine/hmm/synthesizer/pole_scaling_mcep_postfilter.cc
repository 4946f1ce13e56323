#include "zovoru/kelvo/engine/hmm/synthesizer/pole_scaling_mcep_postfilter.h"

#include <cmath>

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

const float kDeemphasis[PoleScalingMcepPostfilter::kMaxCoefficients] = {
    -1.1891177f,     -1.3248258f,    -0.3211548f,    -0.27162585f,
    -0.15979213f,    -0.123912126f,  -0.09054668f,   -0.071263686f,
    -0.05603929f,    -0.045214344f,  -0.036766116f,  -0.030263232f,
    -0.02509312f,    -0.02096144f,   -0.017610505f,  -0.014872612f,
    -0.012615868f,   -0.010743755f,  -0.009181129f,  -0.007870106f,
    -0.006765016f,   -0.0058296784f, -0.0050350768f, -0.0043577864f,
    -0.0037787438f,  -0.0032823405f, -0.0028557174f, -0.0024882257f,
    -0.002171003f,   -0.0018966423f, -0.0016589264f, -0.0014526186f,
    -0.0012732928f,  -0.0011171957f, -0.000981136f,  -0.00086239266f,
    -0.00075863965f, -0.0006678843f, -0.0005884158f, -0.00037853065f};

}  // namespace

void PoleScalingMcepPostfilter::ScaleFrame(int n,
                                           const std::vector<float>& entry,
                                           float* c,
                                           std::vector<float>* history) const {
  if (history->size() < 2) history->resize(2, 0.0f);
  const float f = entry.empty() ? 0.0f : entry[0];
  const float s =
      static_cast<float>(0.15 * f + 0.7 * (*history)[1] + 0.15 * (*history)[0]);
  (*history)[0] = (*history)[1];
  (*history)[1] = f;
  if (c == nullptr || n > kMaxCoefficients || apply_hp_filter_) return;
  const bool deemphasis = do_deemphasis_ && n > 1;
  for (int k = 1; k < n; ++k) {
    const float exponent = static_cast<float>(k) * scale_over_emphasis_ * s;
    const float r = static_cast<float>(std::exp(static_cast<double>(exponent)));
    if (deemphasis) c[k] += kDeemphasis[k];
    c[k] *= r;
    if (deemphasis) c[k] -= kDeemphasis[k];
  }
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
