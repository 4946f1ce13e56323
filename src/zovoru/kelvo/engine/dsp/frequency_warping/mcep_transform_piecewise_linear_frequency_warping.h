// Square linear transforms that warp the frequency axis of mel-cepstra:
// warped = T * c, c of order M (M + 1 coefficients), along a piecewise-linear
// warping of the normalised angular frequency (0 .. pi).
//
// Initialize builds the weighted least-squares projection Q from N
// log-amplitude samples on the grid w_i = (i + 0.5) pi / N to M + 1
// coefficients (weights: the derivative of the all-pass warping). For a
// warping g from target to source frequency, T = Q A with
// A[i, k] = cos(k beta(g(w_i))): the source spectrum moved to the target
// frequencies.
#ifndef ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_TRANSFORM_PIECEWISE_LINEAR_FREQUENCY_WARPING_H_
#define ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_TRANSFORM_PIECEWISE_LINEAR_FREQUENCY_WARPING_H_

#include <vector>

#include "Eigen/Core"
#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

class McepTransformPiecewiseLinearFrequencyWarping {
 public:
  // Always true for a positive order and bin count (false otherwise).
  bool Initialize(int order, int number_of_bins, float alpha);

  // A linear warping by a factor strictly between 0.25 and 3.
  bool ComputeTransformMatrix(float frequency_warping_factor,
                              Eigen::MatrixXf* transform) const;
  // The warping through (0, 0), the (source, target) pairs in radians and
  // (pi, pi); the targets must be strictly ascending. The transform is
  // written only on success.
  bool ComputeTransformMatrix(const std::vector<float>& source_freq,
                              const std::vector<float>& target_freq,
                              Eigen::MatrixXf* transform) const;

  // Warps one mel-cepstrum of M + 1 coefficients; with remove_tilt the
  // first-order spectral tilt is taken out before and added back (unwarped)
  // after; with normalize_power the result gets the power of the input.
  bool WarpMcep(const std::vector<float>& source_freq,
                const std::vector<float>& target_freq, bool remove_tilt,
                bool normalize_power, const std::vector<float>& mcep,
                std::vector<float>* warped) const;

  bool initialized() const { return initialized_; }
  int order() const { return order_; }

 private:
  // The grid frequency w_i.
  float GridFrequency(int i) const;
  // g from the extended lists (0, targets, pi) -> (0, sources, pi); false
  // when the targets are not strictly ascending.
  bool BuildWarping(const std::vector<float>& source_freq,
                    const std::vector<float>& target_freq,
                    std::vector<float>* warped_grid) const;

  bool initialized_ = false;
  float alpha_ = 0;
  int32 order_ = 0;
  int32 number_of_bins_ = 0;
  // (M + 1) x N, row-major.
  std::vector<float> projection_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_MCEP_TRANSFORM_PIECEWISE_LINEAR_FREQUENCY_WARPING_H_
