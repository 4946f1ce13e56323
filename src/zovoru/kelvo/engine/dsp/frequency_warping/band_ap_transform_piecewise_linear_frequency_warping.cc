/*
 * Builds the matrix that re-estimates band values after their band edges have been moved by a
 * frequency warping. Initialize lays the unwarped bands out over the bins and keeps the averaging
 * matrix that leads back from bins to bands. The list form of ComputeTransformMatrix sends the
 * same band edges through an interpolator, marks the bins they now enclose and averages those
 * marks per original band. The factor form only reduces its factor to two points and calls the
 * list form. Initialize has to succeed before either is used.
 */
#include "zovoru/kelvo/engine/dsp/frequency_warping/band_ap_transform_piecewise_linear_frequency_warping.h"

#include <algorithm>
#include <cmath>

#include "Eigen/LU"
#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/dsp/core/saturating_cast.h"
#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"

namespace zovoru {
namespace kelvo {
namespace {

// Sets column j of m to 1 on rows [lo, hi), the range limited to the rows
// that exist.
void FillBins(int lo, int hi, int j, Eigen::MatrixXf* m) {
  lo = std::max(lo, 0);
  hi = std::min(hi, static_cast<int>(m->rows()));
  for (int r = lo; r < hi; ++r) (*m)(r, j) = 1.0f;
}

}  // namespace

bool BandApTransformPiecewiseLinearFrequencyWarping::Initialize(
    int num_dct_bins, int sample_rate) {
  sample_rate_ = sample_rate;
  nyquist_ = sample_rate / 2;
  number_of_bins_ = num_dct_bins;
  ENSURE_GT(num_dct_bins, 0);
  hmm::ApBands bands(sample_rate_);
  ENSURE(bands.Init(false));
  const int nb = bands.NumBands();
  Eigen::MatrixXf b = Eigen::MatrixXf::Zero(num_dct_bins, nb);
  // The division is done in float so that this scale equals the one in ComputeTransformMatrix. For
  // 2048 bins at 16000 Hz it is about 0.256 bins per Hz, which puts an edge at 1000 Hz on row 256.
  const double s = static_cast<double>(static_cast<float>(2 * num_dct_bins) /
                                       static_cast<float>(sample_rate_));
  for (int j = 0; j < nb; ++j) {
    // Both edges are floored and the row range is half open, so bands that share an edge neither
    // overlap nor leave a gap. With 4 bins at 16000 Hz an edge at 1000 Hz gives 0.5 and floors to
    // 0, which leaves a band from 0 to 1000 Hz without rows.
    const int lo = SaturatingCast<int>(std::floor(bands.LowerEdge(j) * s));
    const int hi = SaturatingCast<int>(std::floor(bands.UpperEdge(j) * s));
    FillBins(lo, hi, j, &b);
    // An empty band would make B'B singular.
    if (b.col(j).sum() == 0) {
      LOG(ERROR) << "Aperiodicity band " << j << " covers no frequency bin ("
                 << num_dct_bins << " bins)";
      base_logging::ConditionFailedHook();
      return false;
    }
  }
  number_of_bands_ = nb;
  band_to_bin_ = b;
  // partialPivLu does not report a singular matrix, so the empty-band check above has to come
  // first. For bands that do not overlap, B'B is diagonal and holds the bin counts: a band of 256
  // bins weights each of them by 1/256.
  bin_to_band_ = (b.transpose() * b).partialPivLu().inverse() * b.transpose();
  return true;
}

bool BandApTransformPiecewiseLinearFrequencyWarping::ComputeTransformMatrix(
    const std::vector<float>& source_freq,
    const std::vector<float>& target_freq, Eigen::MatrixXf* transform) const {
  ENSURE(source_freq.size() == target_freq.size());
  ENSURE(number_of_bins_ > 0 && bin_to_band_.cols() == number_of_bins_);
  std::vector<float> source_freq_extended(1, 0.0f);
  std::vector<float> target_freq_extended(1, 0.0f);
  source_freq_extended.insert(source_freq_extended.end(), source_freq.begin(),
                              source_freq.end());
  target_freq_extended.insert(target_freq_extended.end(), target_freq.begin(),
                              target_freq.end());
  // The end point lies 1 Hz above Nyquist so that a source at Nyquist itself stays a separate
  // point.
  source_freq_extended.push_back(static_cast<float>(nyquist_ + 1));
  target_freq_extended.push_back(static_cast<float>(nyquist_ + 1));
  // Equal sources are merged first, since two targets at one frequency define no curve. Descending
  // sources get past this step and are refused by the interpolator's Initialize.
  ENSURE(sigmod::FixDuplicateXAxisEntries(&source_freq_extended,
                                          &target_freq_extended));
  sigmod::InterpolatorLinear<float> interpolator;
  ENSURE(interpolator.Initialize(source_freq_extended, target_freq_extended));

  hmm::ApBands bands(sample_rate_);
  ENSURE(bands.Init(false));
  const int nb = bands.NumBands();
  const int n = number_of_bins_;
  Eigen::MatrixXf warped = Eigen::MatrixXf::Zero(n, nb);
  const float s = static_cast<float>(2 * n) / static_cast<float>(sample_rate_);
  for (int j = 0; j < nb; ++j) {
    // A target may lie outside the axis. The saturating conversion keeps such an edge a valid int
    // and FillBins then cuts the range to existing rows, so a band warped wholly past the end
    // leaves its column zero.
    const int lo = SaturatingCast<int>(
        interpolator.Interpolate(static_cast<float>(bands.LowerEdge(j))) * s);
    // With factor 0.5 at 16000 Hz the edge at 8000 Hz maps to about 4000 Hz, row 1024 of 2048.
    // Stopping the last band there would leave the upper half of the bins without a band and give
    // zero rows in the transform.
    if (j < nb - 1) {
      const int hi = SaturatingCast<int>(
          interpolator.Interpolate(static_cast<float>(bands.UpperEdge(j))) * s);
      FillBins(lo, hi, j, &warped);
    } else {
      // The last band reaches the end of the axis whatever its warped edge.
      FillBins(lo, n, j, &warped);
    }
  }
  *transform = bin_to_band_ * warped;
  return true;
}

bool BandApTransformPiecewiseLinearFrequencyWarping::ComputeTransformMatrix(
    float frequency_warping_factor, Eigen::MatrixXf* transform) const {
  const float nyq = static_cast<float>(nyquist_);
  // The small offset keeps the first point to the right of the (0, 0) point that the list form
  // adds, so the two are not merged as equal sources.
  std::vector<float> original_frequencies(2, 1e-5f);
  std::vector<float> scaled_frequencies(2, 1e-5f);
  // The second point is chosen so that neither coordinate passes Nyquist. At 16000 Hz factor 2
  // gives about (4000, 8000) and factor 0.5 about (8000, 4000).
  if (frequency_warping_factor > 1) {
    original_frequencies[1] = nyq / frequency_warping_factor - 1e-5f;
    scaled_frequencies[1] = nyq - 1e-5f;
  } else {
    original_frequencies[1] = nyq - 1e-5f;
    scaled_frequencies[1] = frequency_warping_factor * nyq - 1e-5f;
  }
  ENSURE(ComputeTransformMatrix(original_frequencies, scaled_frequencies,
                                transform));
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
