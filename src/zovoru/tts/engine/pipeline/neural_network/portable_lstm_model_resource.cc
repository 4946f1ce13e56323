/*
 * Builds the pipeline resources that hold an LSTM network, one template instance for each
 * predictor type. Build looks up the two configurations in the manager, reads the statistics and
 * the network under the voice's prefix into a fresh instance, and last makes and initializes the
 * predictor over them. A failed step returns at once, and the caller's pointer is set only after
 * the last one has passed.
 */
#include "zovoru/tts/engine/pipeline/neural_network/portable_lstm_model_resource.h"

#include "zovoru/nusk/engines/net/network_quantization_recoverer.h"
#include "zovoru/nusk/inference_engine.h"
#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/read_proto_from_file.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

namespace {

// The statistics file of `source` under `root`, binary or text.
bool ReadMeanStdDev(const std::string& root, const DataSourceParams& source,
                    lstm::MeanStdDev* stats) {
  // A source that cannot be opened and one that cannot be read as the message both give false, so
  // Build's error tells which statistics failed but not why.
  std::unique_ptr<FileResource> file(OpenDataSource(root, source));
  if (file == nullptr) return false;
  return ReadProtoFromFile(file.get(), stats);
}

}  // namespace

// Runs on the instance that serves as the builder, whose own fields are not touched: everything
// goes into `built`.
template <typename Predictor>
Res PortableLstmModelResource<Predictor>::Build(
    const vrella::Params& /*params*/, const LstmModelResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& prefix,
    PortableLstmModelResource** out) {
  const EngineConfig* engine_config = nullptr;
  Res res = mgr->GetResource(extension.engine_config_ref(), &engine_config);
  if (res.code() != 0) return res;
  if (!engine_config->has_parametric_synthesis()) {
    return Res(TTS_INITIALIZATION_ERROR,
               "No parametric_synthesis config found in engine config.");
  }
  const AcousticFrameConfig* frame_config = nullptr;
  res = mgr->GetResource(extension.acoustic_frame_config_ref(), &frame_config);
  if (res.code() != 0) return res;

  // Owns the partial instance from here on, so each early return below deletes it and leaves `out`
  // as it was.
  std::unique_ptr<PortableLstmModelResource> built(
      new PortableLstmModelResource);
  built->input_mean_std_dev_.reset(new lstm::MeanStdDev);
  if (!ReadMeanStdDev(prefix, extension.input_mean_std_dev(),
                      built->input_mean_std_dev_.get())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to read input mean/std dev file.");
  }
  built->output_mean_std_dev_.reset(new lstm::MeanStdDev);
  if (!ReadMeanStdDev(prefix, extension.output_mean_std_dev(),
                      built->output_mean_std_dev_.get())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to read output mean/std dev file.");
  }
  built->network_config_.reset(new nusk::NeuralNetworkConfig);
  {
    // The inner block destroys the loader, which writes into the network configuration, before
    // that configuration is worked on and handed to the predictor.
    std::unique_ptr<nusk::ModelLoader> loader(
        nusk::NewNetworkConfigLoader(built->network_config_.get()));
    if (loader->LoadFromFile(file::JoinPath(prefix, extension.nn_config())) !=
        nusk::ModelLoader::LOAD_SUCCESS) {
      return Res(TTS_INITIALIZATION_ERROR,
                 "Failed to read NeuralNetworkConfig.");
    }
  }
  // Works on the loaded network in place, so it has to come after the load and before the
  // predictor is given the same object.
  nusk::NetworkQuantizationRecoverer().Recover(built->network_config_.get());
  // The predictor keeps the frame configuration by address: it gets the
  // resource's own copy, which lives as long as the predictor.
  built->acoustic_frame_config_ = *frame_config;
  built->algo_.reset(new Predictor(
      built->network_config_.get(), *built->input_mean_std_dev_,
      *built->output_mean_std_dev_, engine_config->parametric_synthesis(),
      built->acoustic_frame_config_, extension.apply_voicemod(),
      extension.frame_position_code_length()));
  if (!built->algo_->Init()) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize LstmModelResourece");
  }
  *out = built.release();
  return Res();
}

// Build is defined in this file and the header declares these instances extern, so they must be
// made here. A further predictor type needs its own line, or its users will not link.
template class PortableLstmModelResource<PortableLstmPredictDurations>;
template class PortableLstmModelResource<PortableLstmPredictZovoruParams>;

REGISTER_CLASS(PortableLstmPredictDurationsResourceResourceBuilder);
REGISTER_CLASS(PortableLstmPredictZovoruParamsResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
