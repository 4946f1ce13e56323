// Energy-dependent shaping of a mel-cepstrum: coefficient k is scaled by
// exp(k * strength * s), s being the frame's energy term (c[0]) smoothed over
// the previous, current and next frame. Loud frames get sharper spectra,
// quiet frames flatter ones. Optionally a fixed cepstral bias is added
// before and removed after the scaling.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_SPECTRAL_SHAPING_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_SPECTRAL_SHAPING_H_

#include <vector>

namespace zovoru {
namespace kelvo {
namespace hmm {

// Largest coefficient count the bias table covers.
constexpr int kMaxShapingCoefficients = 40;

// The cepstral bias (entry 0 unused) shared with the pole-scaling
// postfilter's de-emphasis.
extern const float kCepstralBias[kMaxShapingCoefficients];

struct SpectralShapingOptions {
  SpectralShapingOptions(bool use_bias, bool use_matrix, float strength)
      : use_matrix(use_matrix), use_bias(use_bias), strength(strength) {}

  // The correction matrix of the original is not available: a shaping
  // with use_matrix is refused.
  bool use_matrix;
  bool use_bias;
  float strength;
};

// Shifts the energy history {e2, e1} to {e1, next[0]} and, when `c` is not
// null, shapes c[1..n-1] in place. False, with an error and nothing
// changed, for n above kMaxShapingCoefficients or options with use_matrix.
bool ApplyEnergyDependentShaping(const SpectralShapingOptions& options, int n,
                                 const float* next, float* c,
                                 std::vector<float>* history);

// The lifter weights w[k] = exp(k * strength * energy), k = 0 .. n-1.
void ComputeShapingWeights(const SpectralShapingOptions& options, int n,
                           float energy, std::vector<float>* weights);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_SPECTRAL_SHAPING_H_
