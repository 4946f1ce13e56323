// Small tools around mel-cepstra with an all-pass frequency warping of
// constant alpha.
//
// Conventions (single precision): the warping of a normalised angular
// frequency w (0 .. pi) is
//   beta(w) = |atan2((1 - alpha^2) sin w, (1 + alpha^2) cos w - 2 alpha)|
// and the log amplitude of a mel-cepstrum c_0 .. c_K at w is
//   L(w) = sum over k of c_k cos(k beta(w))
// (c_0 included, no factor 2 on the other terms); the power there is
// exp(2 L(w)).
#ifndef ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_DSP_TOOLS_H_
#define ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_DSP_TOOLS_H_

#include <vector>

#include "Eigen/Core"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"

namespace zovoru {
namespace kelvo {

// beta(w) above.
float AllPassWarpFrequency(float alpha, float omega);

// L(w) above, over the first `count` coefficients of mcep (all of them when
// count is negative).
float McepLogAmplitude(const std::vector<float>& mcep, float alpha, float omega,
                       int count = -1);

// The all-pass constant for a sample rate: 8000, 10000, 12000, 16000, 22050,
// 32000, 44100, 48000 Hz give 0.31, 0.35, 0.37, 0.42, 0.46, 0.46, 0.46,
// 0.46, linear in between and the end values outside.
class MelWarpFactorTable {
 public:
  MelWarpFactorTable();

  // Always true.
  bool Initialize(float sample_rate);
  float warp_factor() const { return warp_factor_; }

 private:
  sigmod::InterpolatorLinear<float> interp_;
  float warp_factor_ = 0;
};

// The power-weighted mean of cos w over 32 probe frequencies: the normalised
// first autocorrelation of the mel-cepstrum's spectrum, so |r| < 1.
float ComputeSpectralTiltCoefficient(float alpha,
                                     const std::vector<float>& mcep);

// Replaces *out with the n-coefficient mel-cepstrum (constant alpha) of the
// first-order all-pole filter (1 - r) / (1 - r z^-1), whose gain at 0 Hz is
// 1. n = 0 leaves *out empty.
void ComputeTiltMcep(float alpha, float r, int n, std::vector<float>* out);

// The power of mcep_1 over the power of mcep_2, each summed over 64 probe
// frequencies with the fast exponential. False when the sizes differ.
// Adding 0.5 log(ratio) to c_0 of mcep_2 gives it the power of mcep_1.
bool ComputeMcepPowerRatio(const std::vector<float>& mcep_1,
                           const std::vector<float>& mcep_2, float alpha,
                           float* power_ratio);
// The same over the first max_mcep_number coefficients, which both must
// have.
bool ComputeMcepPowerRatio(const std::vector<float>& mcep_1,
                           const std::vector<float>& mcep_2,
                           int max_mcep_number, float* power_ratio,
                           float alpha);

// The power ratio of two mel-cepstra over 128 band centres with a
// precomputed cosine table.
class McepPowerNormalization {
 public:
  // cosine_table_(m, i) = cos(m beta(w_i)), w_i = (i + 0.5) pi / 128, for
  // m < mcep_size.
  void Initialize(int mcep_size, float alpha);

  // The power of mcep_1 over the power of mcep_2, over the table's
  // coefficients (surplus entries are ignored). False when the sizes differ
  // or are shorter than the table.
  bool ComputePowerRatio(const std::vector<float>& mcep_1,
                         const std::vector<float>& mcep_2,
                         float* power_ratio) const;
  // The same for a table of exactly 40 coefficients.
  bool ComputePowerRatio_40Mcep(const std::vector<float>& mcep_1,
                                const std::vector<float>& mcep_2,
                                float* power_ratio) const;

  const Eigen::MatrixXf& cosine_table() const { return cosine_table_; }

 private:
  Eigen::MatrixXf cosine_table_;
};

// 2^x through the shared fast exponential, with x clamped to its domain
// [-126, 126] (the result then saturates at 2^+-126).
float ClampedFastExp2(float x);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_DSP_TOOLS_H_
