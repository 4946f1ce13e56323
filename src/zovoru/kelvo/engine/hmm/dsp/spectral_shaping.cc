/*
 * Shapes one frame per call, using a history vector the caller keeps between calls. The energy
 * passed as `next` belongs to the frame after the one in `c`, so the call shifts it into the
 * history, smooths the three newest energies around the middle one, turns the result into weights
 * and scales `c`. Calls must therefore follow frame order, with one history for each stream.
 */
#include "zovoru/kelvo/engine/hmm/dsp/spectral_shaping.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

const float kCepstralBias[kMaxShapingCoefficients] = {
    -1.189118f,     -1.324826f,     -0.3211548f,    -0.2716258f,
    -0.1597921f,    -0.1239121f,    -0.09054668f,   -0.07126369f,
    -0.05603929f,   -0.04521434f,   -0.03676612f,   -0.03026323f,
    -0.02509312f,   -0.02096144f,   -0.01761051f,   -0.01487261f,
    -0.01261587f,   -0.01074375f,   -0.009181129f,  -0.007870106f,
    -0.006765016f,  -0.005829678f,  -0.005035077f,  -0.004357786f,
    -0.003778744f,  -0.00328234f,   -0.002855717f,  -0.002488226f,
    -0.002171003f,  -0.001896642f,  -0.001658926f,  -0.001452619f,
    -0.001273293f,  -0.001117196f,  -0.000981136f,  -0.0008623927f,
    -0.0007586397f, -0.0006678843f, -0.0005884158f, -0.0003785306f};

void ComputeShapingWeights(const SpectralShapingOptions& options, int n,
                           float energy, std::vector<float>* weights) {
  if (n <= 0) return;
  // The vector only grows, so entries from n upward may be left from an earlier, longer call.
  if (static_cast<int>(weights->size()) < n) weights->resize(n);
  const float scaled = options.strength * energy;
  for (int k = 0; k < n; ++k) {
    const float exponent = static_cast<float>(k) * scaled;
    (*weights)[k] = static_cast<float>(std::exp(static_cast<double>(exponent)));
  }
}

bool ApplyEnergyDependentShaping(const SpectralShapingOptions& options, int n,
                                 const float* next, float* c,
                                 std::vector<float>* history) {
  // Both refusals come before the history shifts, so a refused call leaves the energy sequence
  // intact.
  if (n > kMaxShapingCoefficients || n < 0) {
    KELVO_LOG(LogError,
              "Spectral shaping supports at most %d coefficients, "
              "not %d",
              kMaxShapingCoefficients, n);
    return false;
  }
  if (options.use_matrix) {
    KELVO_LOG(LogError,
              "Spectral shaping through the correction matrix is not "
              "supported");
    return false;
  }
  if (history->size() < 2) history->resize(2, 0.0f);
  const float e0 = next[0];
  const float e2 = (*history)[0];
  const float e1 = (*history)[1];
  (*history)[0] = e1;
  (*history)[1] = e0;
  // The factors sum to 1, so a steady energy passes unchanged. With history {2, 4} and next[0] = 6
  // this gives 0.3 + 2.8 + 0.9 = 4.
  const float smoothed = static_cast<float>(0.15 * e0 + 0.7 * e1 + 0.15 * e2);
  std::vector<float> weights(n);
  ComputeShapingWeights(options, n, smoothed, &weights);
  if (c == nullptr) return true;
  for (int k = 1; k < n; ++k) {
    // The scaling acts on the distance from -bias, so a weight of 1 leaves c[k] as it was.
    if (options.use_bias) c[k] += kCepstralBias[k];
    c[k] *= weights[k];
    if (options.use_bias) c[k] -= kCepstralBias[k];
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
