// Building blocks for applying a linear spectral transform to the Gaussian
// statistics of an HMM voice, and for reading the frequency lists of a
// frequency-warp-and-weight transform record.
//
// Statistics are double matrices of number_substreams blocks of
// transform_dim rows (the static coefficients, then the dynamic-feature
// blocks), one column per statistics vector; the transform is a square float
// matrix applied to every block.
#ifndef ZOVORU_KELVO_ENGINE_VOICE_CONVERSION_ODFWW_COMMON_H_
#define ZOVORU_KELVO_ENGINE_VOICE_CONVERSION_ODFWW_COMMON_H_

#include <cmath>
#include <vector>

#include "Eigen/Core"
#include "base/logging.h"
#include "zovoru/kelvo/engine/voice_conversion/voice_conversion_freq_warp_transforms.pb.h"

namespace zovoru {
namespace kelvo {

// Every block of `data` multiplied by the transform.
bool ApplyTransformToMeans(const Eigen::MatrixXf& transform,
                           const Eigen::MatrixXd& data, int number_substreams,
                           Eigen::MatrixXd* transformed_data);

// ApplyTransformToMeans, then the bias added to the first (static) block of
// every column. An empty bias adds nothing; otherwise its length must be the
// transform's.
bool ApplyTransformAndBiasToMeans(const Eigen::MatrixXf& transform,
                                  const Eigen::VectorXd& bias,
                                  const Eigen::MatrixXd& data,
                                  int number_substreams,
                                  Eigen::MatrixXd* transformed_data);

// Diagonal variances through the transform: each transformed variance is
// sum over l of A(k, l)^2 v(l); covariances are dropped.
bool ApplyTransformToVars(const Eigen::MatrixXf& transform,
                          const Eigen::MatrixXd& variances,
                          int number_substreams,
                          Eigen::MatrixXd* transformed_variances);

namespace internal {

inline void AssignBias(const google::protobuf::RepeatedField<double>& weighting,
                       std::vector<float>* bias) {
  bias->assign(weighting.begin(), weighting.end());
}

inline void AssignBias(const google::protobuf::RepeatedField<double>& weighting,
                       Eigen::VectorXd* bias) {
  bias->resize(weighting.size());
  for (int i = 0; i < weighting.size(); ++i) (*bias)(i) = weighting.Get(i);
}

}  // namespace internal

// The record's source and target frequencies (radians), turned into Hz for
// a positive sample rate (kept in radians for 0); with add_end_points they
// are framed by 0 and pi. With a bias container (a std::vector<float> or an
// Eigen::VectorXd), it receives the record's frequency_weighting, which must
// then be non-empty.
template <typename Bias>
bool GetSourceTargetFrequenciesFromProto(
    const FrequencyWarpAndWeightTransform& transform, float sample_rate,
    bool add_end_points, std::vector<float>* source_freq,
    std::vector<float>* target_freq, Bias* bias) {
  const int num_source_freq = transform.source_frequency_size();
  ENSURE_GT(num_source_freq, 0);
  const int num_target_freq = transform.target_frequency_size();
  ENSURE_GT(num_target_freq, 0);
  ENSURE_EQ(num_source_freq, num_target_freq);
  const double scale =
      sample_rate > 0 ? static_cast<double>(sample_rate / 6.2831855f) : 1.0;
  source_freq->clear();
  target_freq->clear();
  if (add_end_points) {
    source_freq->push_back(0.0f);
    target_freq->push_back(0.0f);
  }
  for (int i = 0; i < num_source_freq; ++i) {
    source_freq->push_back(
        static_cast<float>(transform.source_frequency(i) * scale));
    target_freq->push_back(
        static_cast<float>(transform.target_frequency(i) * scale));
  }
  if (add_end_points) {
    source_freq->push_back(3.1415927f);
    target_freq->push_back(3.1415927f);
  }
  if (bias != nullptr) {
    const int bias_size = transform.frequency_weighting_size();
    ENSURE_GT(bias_size, 0);
    internal::AssignBias(transform.frequency_weighting(), bias);
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOICE_CONVERSION_ODFWW_COMMON_H_
