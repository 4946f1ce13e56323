/*
 * Runs a network over a matrix whose columns are successive time steps, with normalization before
 * and de-normalization after. The vector widths come from the statistics given to the constructor,
 * and CheckNetworkWidths compares them with the network's own. A caller can get an inference
 * object from NewInference and pass it to Predict, which leaves the recurrent state in place
 * unless told to reset it.
 */
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_base.h"

#include <algorithm>

#include "base/logging.h"

namespace zovoru {
namespace tts {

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
      normalizer_(input_mean_std_dev, output_mean_std_dev),
      nn_utils_(coarse_coding_length),
      parametric_utils_(frame_config.frame_shift()),
      synthesis_config_(synthesis_config),
      apply_voicemod_(apply_voicemod) {}

PortableLstmPredictBase::~PortableLstmPredictBase() = default;

bool PortableLstmPredictBase::CheckMeansStdDevs() const {
  return normalizer_.CheckMeansStdDevs();
}

bool PortableLstmPredictBase::CheckNetworkWidths() const {
  // Null is ruled out before the widths are read. Predict copies input_size_ and output_size_
  // values per step, so with a network of other widths those copies would not match its buffers.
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

// Overwrites `input` with its normalized values, so a caller must refill the matrix before using
// it for another call.
bool PortableLstmPredictBase::Predict(bool reset_after,
                                      nusk::InferenceRunner* neural_network,
                                      Eigen::MatrixXf* input,
                                      Eigen::MatrixXf* output) const {
  ENSURE_NE(neural_network, static_cast<nusk::InferenceRunner*>(nullptr));
  ENSURE_EQ(input->rows(), static_cast<Eigen::Index>(input_size_));
  ENSURE_EQ(output->rows(), static_cast<Eigen::Index>(output_size_));
  ENSURE_EQ(output->cols(), input->cols());
  // Columns are stored one after the other.
  ENSURE(
      normalizer_.NormalizeInputs(input->data(), input->rows(), input->cols()));
  bool ok = true;
  // The columns have to go in from first to last, since each step builds on the recurrent state
  // left by the steps before it.
  for (Eigen::Index c = 0; c < input->cols(); ++c) {
    float* in = neural_network->MutableInput(0);
    std::copy(input->col(c).data(), input->col(c).data() + input_size_, in);
    if (!neural_network->Run()) {
      LOG(ERROR) << "Error: !(neural_network->Run())";
      ok = false;
      break;
    }
    const float* out = neural_network->GetOutput(0);
    std::copy(out, out + output_size_, output->col(c).data());
  }
  // Also done after a failed step, so that a half-fed sequence does not run on into the next one.
  // After such a failure the columns already written to `output` are still normalized.
  if (reset_after) neural_network->ResetState();
  if (!ok) return false;
  ENSURE(normalizer_.DenormalizeOutputs(output->data(), output->rows(),
                                        output->cols()));
  return true;
}

}  // namespace tts
}  // namespace zovoru
