// What the LSTM duration and acoustic predictors share: the network, the
// normalization statistics of its inputs and outputs, the input-vector and
// frame helpers and the configuration values.
//
// Predict normalizes a matrix of input columns, feeds the columns one time
// step after the other through an inference object of the neural engine
// (so they form one sequence through the recurrent layers) and
// de-normalizes the outputs.
//
// A predictor refers to the network and the statistics without owning them
// (the model resource keeps them alive); after Init it is read-only and may
// serve several pipelines at once. The inference objects hold the
// recurrent state and belong to their callers.
#ifndef ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_BASE_H_
#define ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_BASE_H_

#include <memory>

#include "Eigen/Core"
#include "base/integral_types.h"
#include "zovoru/lstm/mean_stddev.pb.h"
#include "zovoru/lstm/mean_stddev_normalizer.h"
#include "zovoru/nusk/inference_engine.h"
#include "zovoru/tts/engine/neural_network/neural_network_utils.h"
#include "zovoru/tts/engine/neural_network/parametric_synthesis_config.pb.h"
#include "zovoru/tts/engine/neural_network/parametric_synthesis_utils.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/tts/engine/utterance/utterance.pb.h"

namespace zovoru {
namespace tts {

class PortableLstmPredictBase {
 public:
  PortableLstmPredictBase(const nusk::NeuralNetworkConfig* model,
                          const lstm::MeanStdDev& input_mean_std_dev,
                          const lstm::MeanStdDev& output_mean_std_dev,
                          const ParametricSynthesisConfig& synthesis_config,
                          const AcousticFrameConfig& frame_config,
                          bool apply_voicemod, int32 coarse_coding_length);
  virtual ~PortableLstmPredictBase();
  PortableLstmPredictBase(const PortableLstmPredictBase&) = delete;
  PortableLstmPredictBase& operator=(const PortableLstmPredictBase&) = delete;

  virtual bool Init() = 0;
  virtual bool Run(Utterance* utterance) const = 0;
  virtual bool RunBatch(nusk::InferenceRunner* neural_network,
                        Utterance* utterance) const = 0;

  // As many deviations as means on both sides, every deviation above 0.
  bool CheckMeansStdDevs() const;
  // The network's input and output widths equal the statistics' sizes.
  bool CheckNetworkWidths() const;

  // Normalizes `input` (input_size() rows) in place, runs its columns as
  // one sequence and writes the de-normalized outputs into `output`
  // (output_size() rows, as many columns). With reset_after the
  // recurrent state is cleared afterwards. False after an ERROR record when
  // the shapes do not fit or a network step fails.
  bool Predict(bool reset_after, nusk::InferenceRunner* neural_network,
               Eigen::MatrixXf* input, Eigen::MatrixXf* output) const;

  // A new inference object over the model (one batch slot, the calling
  // thread only); null after ERROR records when there is no model or it
  // cannot run.
  std::unique_ptr<nusk::InferenceRunner> NewInference() const;

  int32 input_size() const { return input_size_; }
  int32 output_size() const { return output_size_; }
  float frame_shift() const { return frame_shift_; }
  const nusk::NeuralNetworkConfig* model() const { return model_; }
  const NeuralNetworkUtils& nn_utils() const { return nn_utils_; }
  const ParametricSynthesisUtils& parametric_utils() const {
    return parametric_utils_;
  }

 protected:
  const float frame_shift_;
  const nusk::NeuralNetworkConfig* const model_;
  const int32 input_size_;
  const int32 output_size_;
  // Checks and applies the statistics, which it refers to.
  lstm::MeanStdDevNormalizer normalizer_;
  const NeuralNetworkUtils nn_utils_;
  const ParametricSynthesisUtils parametric_utils_;
  const ParametricSynthesisConfig synthesis_config_;
  const bool apply_voicemod_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_NEURAL_NETWORK_PORTABLE_LSTM_PREDICT_BASE_H_
