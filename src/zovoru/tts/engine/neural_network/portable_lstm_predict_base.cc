#include "zovoru/tts/engine/neural_network/portable_lstm_predict_base.h"

#include <algorithm>

#include "base/logging.h"

namespace zovoru {
namespace tts {

namespace {

PortableLstmPredictBase::ConstVectorMap MapOf(
    const google::protobuf::RepeatedField<float>& values) {
  return PortableLstmPredictBase::ConstVectorMap(values.data(), values.size());
}

}  // namespace

PortableLstmPredictBase::PortableLstmPredictBase(
    const nusk::NeuralNetworkConfig* model,
    const lstm::MeanStdDev& input_mean_std_dev,
    const lstm::MeanStdDev& output_mean_std_dev,
    const ParametricSynthesisConfig& synthesis_config,
    const AcousticFrameConfig& frame_config, bool apply_voicemod,
    int32 coarse_coding_length)
    : frame_shift_(frame_config.frame_shift()),
      model_(model),
      input_size_(input_mean_std_dev.mean_size()),
      output_size_(output_mean_std_dev.mean_size()),
      input_means_(MapOf(input_mean_std_dev.mean())),
      input_std_devs_(MapOf(input_mean_std_dev.std_dev())),
      output_means_(MapOf(output_mean_std_dev.mean())),
      output_std_devs_(MapOf(output_mean_std_dev.std_dev())),
      nn_utils_(coarse_coding_length),
      parametric_utils_(frame_config.frame_shift()),
      synthesis_config_(synthesis_config),
      apply_voicemod_(apply_voicemod) {}

PortableLstmPredictBase::~PortableLstmPredictBase() = default;

bool PortableLstmPredictBase::CheckMeansStdDevs() const {
  ENSURE_EQ(input_means_.size(), input_std_devs_.size());
  ENSURE_EQ(output_means_.size(), output_std_devs_.size());
  for (Eigen::Index i = 0; i < input_std_devs_.size(); ++i) {
    // NaN fails as well.
    if (!(input_std_devs_(i) > 0.0f)) {
      LOG(ERROR) << "condition failed: input_std_devs_(" << i << ") ("
                 << input_std_devs_(i) << ") > 0.0 (0).";
      return false;
    }
  }
  for (Eigen::Index i = 0; i < output_std_devs_.size(); ++i) {
    if (!(output_std_devs_(i) > 0.0f)) {
      LOG(ERROR) << "condition failed: output_std_devs_(" << i << ") ("
                 << output_std_devs_(i) << ") > 0.0 (0).";
      return false;
    }
  }
  return true;
}

bool PortableLstmPredictBase::CheckNetworkWidths() const {
  ENSURE_NE(model_, static_cast<const nusk::NeuralNetworkConfig*>(nullptr));
  ENSURE_EQ(static_cast<int32>(model_->n_inputs), input_size_);
  ENSURE_EQ(static_cast<int32>(model_->n_outputs), output_size_);
  return true;
}

std::unique_ptr<nusk::InferenceRunner> PortableLstmPredictBase::NewInference()
    const {
  if (model_ == nullptr) {
    LOG(ERROR) << "Error: the predictor has no network.";
    return nullptr;
  }
  return std::unique_ptr<nusk::InferenceRunner>(
      nusk::NewNeuralNetworkInference(*model_, 1, 1, 1));
}

bool PortableLstmPredictBase::Predict(bool reset_after,
                                      nusk::InferenceRunner* neural_network,
                                      Eigen::MatrixXf* input,
                                      Eigen::MatrixXf* output) const {
  ENSURE_NE(neural_network, static_cast<nusk::InferenceRunner*>(nullptr));
  ENSURE_EQ(input->rows(), static_cast<Eigen::Index>(input_size_));
  ENSURE_LE(output->rows(), static_cast<Eigen::Index>(output_size_));
  ENSURE_EQ(output->cols(), input->cols());
  for (Eigen::Index c = 0; c < input->cols(); ++c) {
    input->col(c) =
        (input->col(c) - input_means_).cwiseQuotient(input_std_devs_);
  }
  const Eigen::Index rows = output->rows();
  bool ok = true;
  for (Eigen::Index c = 0; c < input->cols() && ok; ++c) {
    float* in = neural_network->MutableInput(0);
    std::copy(input->col(c).data(), input->col(c).data() + input_size_, in);
    if (!neural_network->Run()) {
      LOG(ERROR) << "Error: !(neural_network->Run())";
      ok = false;
      break;
    }
    const float* out = neural_network->GetOutput(0);
    std::copy(out, out + rows, output->col(c).data());
  }
  if (reset_after) neural_network->ResetState();
  if (!ok) return false;
  for (Eigen::Index c = 0; c < output->cols(); ++c) {
    output->col(c) = output->col(c).cwiseProduct(output_std_devs_.head(rows)) +
                     output_means_.head(rows);
  }
  return true;
}

}  // namespace tts
}  // namespace zovoru
