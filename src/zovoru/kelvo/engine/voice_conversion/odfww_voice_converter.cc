/*
 * Applies a frequency-warp transform record to per-substream means and variances, and adjusts
 * log-F0 and rate-dependent values. The cepstral and aperiodicity conversions follow one path:
 * build a linear warp from the record's single factor and a residual warp from its frequency
 * pairs, multiply the two, and apply the product to the means and variances of each substream. The
 * cepstral path also adds a bias and corrects the power. Both need a successful Initialise.
 */
#include "zovoru/kelvo/engine/voice_conversion/odfww_voice_converter.h"

#include <cmath>
#include <vector>

#include "base/logging.h"
#include "zovoru/kelvo/engine/voice_conversion/odfww_common.h"

namespace zovoru {
namespace kelvo {

bool OdfwwVoiceConverter::Initialise(float alpha, int number_substreams,
                                     int sample_rate) {
  number_substreams_ = number_substreams;
  sample_rate_ = sample_rate;
  mcep_freq_warp_ = alpha;
  // Cleared before the step that can fail, so a failed call leaves the object refusing both warp
  // conversions, even if it had been initialised before.
  initialised_ = false;
  ENSURE(band_ap_frequency_warper_.Initialize(kNumberDctBins, sample_rate_));
  initialised_ = true;
  return true;
}

bool OdfwwVoiceConverter::ConvertF0(const ProsodyAdaptation& prosody,
                                    Eigen::MatrixXd* source) const {
  ENSURE(prosody.source_f0_mean().size() == source->rows());
  ENSURE(prosody.source_f0_std().size() == source->rows());
  ENSURE(prosody.target_f0_mean().size() == source->rows());
  ENSURE(prosody.target_f0_std().size() == source->rows());
  // The standard deviations are not used: only the means move, a shift in
  // the log-F0 domain.
  for (int i = 0; i < source->rows(); ++i) {
    const double source_mean = prosody.source_f0_mean(i);
    const double target_mean = prosody.target_f0_mean(i);
    for (int j = 0; j < source->cols(); ++j) {
      (*source)(i, j) = ((*source)(i, j) - source_mean) + target_mean;
    }
  }
  return true;
}

bool OdfwwVoiceConverter::ConvertSpeakingRate(const ProsodyAdaptation& prosody,
                                              Eigen::MatrixXd* matrix) const {
  const double speaking_rate_target = prosody.speaking_rate_target();
  // Written as a positive test so that NaN fails too. With source rate 4 and target rate 5, each
  // element is scaled by 0.8.
  ENSURE(speaking_rate_target > 0);
  *matrix *= prosody.speaking_rate_source() / speaking_rate_target;
  return true;
}

bool OdfwwVoiceConverter::ConvertMcep(
    const FrequencyWarpAndWeightTransform& odfww, const Eigen::MatrixXd& means,
    const Eigen::MatrixXd& variances, Eigen::MatrixXd* transformed_means,
    Eigen::MatrixXd* transformed_variances) {
  ENSURE(initialised_ && number_substreams_ > 0);
  const int number_dimensions = static_cast<int>(means.rows());
  ENSURE(number_dimensions % number_substreams_ == 0);
  const int mcep_dim = number_dimensions / number_substreams_;
  ENSURE(mcep_dim > 0);
  // Built on the first call and reused, which is why this method is not const. The warper takes
  // the cepstral order, one less than the number of coefficients: 39 for 120 rows in 3 substreams.
  // Later calls must bring the same mcep_dim.
  if (!mcep_frequency_warper_.initialized()) {
    ENSURE(mcep_frequency_warper_.Initialize(mcep_dim - 1, kNumberDctBins,
                                             mcep_freq_warp_));
  }
  if (mcep_power_normalization_.cosine_table().size() == 0) {
    mcep_power_normalization_.Initialize(mcep_dim, mcep_freq_warp_);
  }
  Eigen::MatrixXf linear_transform;
  const float best_warp_factor = static_cast<float>(odfww.linear_factor());
  ENSURE(mcep_frequency_warper_.ComputeTransformMatrix(best_warp_factor,
                                                       &linear_transform));
  std::vector<float> source_freq, target_freq;
  Eigen::VectorXd bias;
  // Rate 0 keeps the frequencies in radians, and the non-null bias makes a record without
  // weighting fail.
  ENSURE(GetSourceTargetFrequenciesFromProto(odfww, 0.0f, false, &source_freq,
                                             &target_freq, &bias));
  Eigen::MatrixXf residual_transform;
  ENSURE(mcep_frequency_warper_.ComputeTransformMatrix(source_freq, target_freq,
                                                       &residual_transform));
  ENSURE(residual_transform.cols() == linear_transform.rows());
  // The rightmost factor acts first: the linear warp, then the residual one on its result.
  const Eigen::MatrixXf transform = residual_transform * linear_transform;
  ENSURE(ApplyTransformAndBiasToMeans(transform, bias, means,
                                      number_substreams_, transformed_means));
  ENSURE_EQ(transformed_means->cols(), means.cols());
  for (int j = 0; j < means.cols(); ++j) {
    // Compares the first substream before and after the transform. The output must be a different
    // matrix from means, or the original values would already be overwritten here.
    std::vector<float> mean_original(mcep_dim), mean_transformed(mcep_dim);
    for (int k = 0; k < mcep_dim; ++k) {
      mean_original[k] = static_cast<float>(means(k, j));
      mean_transformed[k] = static_cast<float>((*transformed_means)(k, j));
    }
    float power_ratio = 0;
    // c0 acts on the log amplitude, so half the log of the ratio restores the power: a ratio of 4
    // adds 0.693, and e^(2 * 0.693) = 4.
    ENSURE(mcep_power_normalization_.ComputePowerRatio(
        mean_original, mean_transformed, &power_ratio));
    (*transformed_means)(0, j) +=
        static_cast<double>(0.5f * std::log(power_ratio));
  }
  // The bias and the c0 shift are constants, which move means but not variances, so the warp alone
  // is applied.
  ENSURE(ApplyTransformToVars(transform, variances, number_substreams_,
                              transformed_variances));
  return true;
}

bool OdfwwVoiceConverter::ConvertAperiodicities(
    const FrequencyWarpAndWeightTransform& odfww, const Eigen::MatrixXd& means,
    const Eigen::MatrixXd& variances, Eigen::MatrixXd* transformed_means,
    Eigen::MatrixXd* transformed_variances) const {
  ENSURE(initialised_);
  Eigen::MatrixXf linear_transform;
  const float best_warp_factor = static_cast<float>(odfww.linear_factor());
  ENSURE(band_ap_frequency_warper_.ComputeTransformMatrix(best_warp_factor,
                                                          &linear_transform));
  std::vector<float> source_freq, target_freq;
  // The real sample rate yields Hz here instead of radians, and the null bias lets records without
  // weighting pass. A nullptr gives no type to deduce, hence the explicit template argument.
  ENSURE((GetSourceTargetFrequenciesFromProto<std::vector<float>>(
      odfww, sample_rate_, false, &source_freq, &target_freq, nullptr)));
  Eigen::MatrixXf residual_transform;
  ENSURE(band_ap_frequency_warper_.ComputeTransformMatrix(
      source_freq, target_freq, &residual_transform));
  ENSURE(residual_transform.cols() == linear_transform.rows());
  const Eigen::MatrixXf transform = residual_transform * linear_transform;
  ENSURE(ApplyTransformToMeans(transform, means, number_substreams_,
                               transformed_means));
  ENSURE(ApplyTransformToVars(transform, variances, number_substreams_,
                              transformed_variances));
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
