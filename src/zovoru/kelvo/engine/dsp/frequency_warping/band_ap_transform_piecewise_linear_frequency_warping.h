// Square linear transforms that move band aperiodicities (one value per
// aperiodicity band of the sample rate) along a piecewise-linear frequency
// warping: new values = T * old values.
//
// The frequency axis 0 .. sample rate / 2 is cut into N equal bins; B maps
// bands to bins (B[r, j] = 1 when bin r lies in band j) and P = (B'B)^-1 B'
// averages the bins of each band. For a warping w, W[r, k] = 1 when bin r
// lies in the warped image of band k, and T = P W: T[j, k] is the share of
// band j's bins that band k lands on.
#ifndef ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_BAND_AP_TRANSFORM_PIECEWISE_LINEAR_FREQUENCY_WARPING_H_
#define ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_BAND_AP_TRANSFORM_PIECEWISE_LINEAR_FREQUENCY_WARPING_H_

#include <vector>

#include "Eigen/Core"
#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

class BandApTransformPiecewiseLinearFrequencyWarping {
 public:
  // Builds B and P for N = num_dct_bins bins at the sample rate, which must
  // have an aperiodicity band layout, and whose every band must cover at
  // least one bin.
  bool Initialize(int num_dct_bins, int sample_rate);

  // A linear warping: frequencies up to the Nyquist frequency multiplied by
  // the factor (the warping then runs straight to Nyquist + 1).
  bool ComputeTransformMatrix(float frequency_warping_factor,
                              Eigen::MatrixXf* transform) const;
  // The piecewise-linear warping through (0, 0), the (source, target) pairs
  // in Hz (sources ascending; equal sources are merged with the mean of
  // their targets) and (Nyquist + 1, Nyquist + 1). The transform is written
  // only on success.
  bool ComputeTransformMatrix(const std::vector<float>& source_freq,
                              const std::vector<float>& target_freq,
                              Eigen::MatrixXf* transform) const;

  int number_of_bands() const { return number_of_bands_; }

 private:
  int32 sample_rate_ = 0;
  int32 nyquist_ = 0;
  int32 number_of_bands_ = 0;
  int32 number_of_bins_ = 0;
  Eigen::MatrixXf band_to_bin_;
  Eigen::MatrixXf bin_to_band_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_FREQUENCY_WARPING_BAND_AP_TRANSFORM_PIECEWISE_LINEAR_FREQUENCY_WARPING_H_
