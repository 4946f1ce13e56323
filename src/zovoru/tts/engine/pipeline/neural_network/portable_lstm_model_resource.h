// The shared resource of one LSTM network of a voice: the network model,
// the normalization statistics of its inputs and outputs, a copy of the
// voice's acoustic frame configuration and the predictor built over them
// (the duration predictor or the acoustic-parameter predictor).
//
// A pipeline definition names them by the classes
// "PortableLstmPredictDurationsResource" and
// "PortableLstmPredictZovoruParamsResource", with LstmModelResourceParams:
// the engine configuration (`engine_config_ref`, which must have
// `parametric_synthesis`), the acoustic frame configuration
// (`acoustic_frame_config_ref`), the model file (`nn_config`, under the
// voice's root), the statistics files (`input_mean_std_dev`,
// `output_mean_std_dev`, binary or text), `frame_position_code_length`
// and `apply_voicemod`.
//
// The resource never changes after it is built; consumers read it through
// const pointers from any pipeline.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_PORTABLE_LSTM_MODEL_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_PORTABLE_LSTM_MODEL_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/lstm/mean_stddev.pb.h"
#include "zovoru/nusk/engines/net/network_config.h"
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_durations.h"
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_zovoru_params.h"
#include "zovoru/tts/engine/pipeline/neural_network/lstm_model_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"

namespace zovoru {
namespace tts {

template <typename Predictor>
class PortableLstmModelResource
    : public CompoundResource<PortableLstmModelResource<Predictor>,
                              LstmModelResourceParams,
                              PortableLstmModelResource<Predictor>> {
 public:
  PortableLstmModelResource() = default;
  ~PortableLstmModelResource() override {
    // The predictor refers to everything else.
    algo_.reset();
    output_mean_std_dev_.reset();
    input_mean_std_dev_.reset();
    network_config_.reset();
  }

  Res Build(const vrella::Params& params,
            const LstmModelResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            PortableLstmModelResource** out) override;

  const Predictor* algo() const { return algo_.get(); }
  const nusk::NeuralNetworkConfig* network_config() const {
    return network_config_.get();
  }
  const AcousticFrameConfig& acoustic_frame_config() const {
    return acoustic_frame_config_;
  }

 private:
  AcousticFrameConfig acoustic_frame_config_;
  std::unique_ptr<nusk::NeuralNetworkConfig> network_config_;
  std::unique_ptr<lstm::MeanStdDev> input_mean_std_dev_;
  std::unique_ptr<lstm::MeanStdDev> output_mean_std_dev_;
  std::unique_ptr<Predictor> algo_;
};

typedef PortableLstmModelResource<PortableLstmPredictDurations>
    PortableLstmPredictDurationsResource;
typedef PortableLstmModelResource<PortableLstmPredictZovoruParams>
    PortableLstmPredictZovoruParamsResource;
typedef PortableLstmPredictDurationsResource
    PortableLstmPredictDurationsResourceResourceBuilder;
typedef PortableLstmPredictZovoruParamsResource
    PortableLstmPredictZovoruParamsResourceResourceBuilder;

extern template class PortableLstmModelResource<PortableLstmPredictDurations>;
extern template class PortableLstmModelResource<
    PortableLstmPredictZovoruParams>;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_NEURAL_NETWORK_PORTABLE_LSTM_MODEL_RESOURCE_H_
