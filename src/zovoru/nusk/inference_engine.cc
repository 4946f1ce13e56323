/*
 * Hides the concrete loader and inference classes behind their interfaces. A runner is made in two
 * steps, a constructor that takes the sizes and an Init that reads the description.
 */
#include "zovoru/nusk/inference_engine.h"

#include <memory>

#include "base/logging.h"

namespace nusk {

ModelLoader* NewNetworkConfigLoader(NeuralNetworkConfig* model) {
  // A null model aborts here, before a loader exists.
  return new NetworkConfigLoader(CHECK_NOTNULL(model));
}

InferenceRunner* NewNeuralNetworkInference(const NeuralNetworkConfig& config,
                                           int32 max_batch_size,
                                           int32 num_threads,
                                           int32 num_frames) {
  std::unique_ptr<NeuralNetworkInference> inference(
      new NeuralNetworkInference(max_batch_size, num_threads, num_frames));
  // On failure the unique_ptr deletes the half-built object; release() passes ownership to the
  // caller.
  if (!inference->Init(config)) return nullptr;
  return inference.release();
}

InferenceRunnerWithLogging* NewNeuralNetworkInferenceWithLog(
    const NeuralNetworkConfig& config, int32 max_batch_size, int32 num_frames,
    NetworkInferenceLog* log) {
  std::unique_ptr<NeuralNetworkInference> inference(
      new NeuralNetworkInference(max_batch_size, num_frames, log));
  if (!inference->Init(config)) return nullptr;
  return inference.release();
}

}  // namespace nusk
