// The two linear maps between a mel-cepstrum of mcep_size coefficients and a
// log-amplitude spectrum sampled at freq_size equally spaced frequencies
// from 0 to pi (both ends included), for one all-pass constant:
//   spectrum = cc_lm_ * mcep,  mcep = cc_ml_ * spectrum,
// cc_lm_(k, m) = cos(m beta(w_k)) (see mcep_dsp_tools.h for beta), and
// cc_ml_ the least-squares inverse of cc_lm_ weighted by the derivative of
// the warping, which approximates an integral over the warped axis.
#ifndef ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_CONVERTER_H_
#define ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_CONVERTER_H_

#include "Eigen/Core"

namespace zovoru {
namespace kelvo {

class McepConverter {
 public:
  McepConverter() = default;
  virtual ~McepConverter() = default;

  // Computes both matrices. False, with an error record and the matrices
  // unchanged, for freq_size below 2, mcep_size below 1 or above freq_size
  // (the least-squares system would be singular).
  bool Initialize(int freq_size, int mcep_size, float freq_warp);

  // mcep_size x freq_size: spectrum to mel-cepstrum.
  Eigen::MatrixXf cc_ml_;
  // freq_size x mcep_size: mel-cepstrum to spectrum.
  Eigen::MatrixXf cc_lm_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_CONVERTER_H_
