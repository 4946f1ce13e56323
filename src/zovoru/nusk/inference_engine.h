// Entry points of the neural inference engine: a loader that fills a
// network description from a model file, and inference objects over a
// loaded description (which must outlive them).
#ifndef ZOVORU_NUSK_INFERENCE_ENGINE_H_
#define ZOVORU_NUSK_INFERENCE_ENGINE_H_

#include "base/integral_types.h"
#include "zovoru/nusk/engines/net/impl/neural_network_inference.h"
#include "zovoru/nusk/engines/net/network_config.h"
#include "zovoru/nusk/engines/net/network_config_loader.h"
#include "zovoru/nusk/engines/net/network_inference_log.pb.h"

namespace nusk {

// A new loader over `model` (not owned); the caller owns the loader.
ModelLoader* NewNetworkConfigLoader(NeuralNetworkConfig* model);

// A new inference object over `config`, or null (after ERROR records) when
// the network cannot be run. num_threads is the number of shards each layer
// stage is split into.
InferenceRunner* NewNeuralNetworkInference(const NeuralNetworkConfig& config,
                                           int32 max_batch_size,
                                           int32 num_threads, int32 num_frames);

// The same with one shard, recording one step log per run into `log` (not
// owned) while logging is enabled.
InferenceRunnerWithLogging* NewNeuralNetworkInferenceWithLog(
    const NeuralNetworkConfig& config, int32 max_batch_size, int32 num_frames,
    NetworkInferenceLog* log);

}  // namespace nusk

#endif  // ZOVORU_NUSK_INFERENCE_ENGINE_H_
