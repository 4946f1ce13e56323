// Loads arbitrary bytes as a model, upgrades and checks it, recovers 8-bit
// weights and builds an inference object over whatever passes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/nusk/engines/net/network_config_loader.h"
#include "zovoru/nusk/engines/net/network_quantization_recoverer.h"
#include "zovoru/nusk/engines/net/record_format.h"
#include "zovoru/nusk/inference_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nusk::NeuralNetworkConfig config;
  nusk::NetworkConfigLoader loader(&config);
  nusk::MemoryInputStream stream(data, size);
  if (loader.Load(&stream) != nusk::ModelLoader::LOAD_SUCCESS) return 0;
  nusk::NetworkQuantizationRecoverer().Recover(&config);
  std::unique_ptr<nusk::InferenceRunner> runner(
      nusk::NewNeuralNetworkInference(config, 1, 1, 1));
  if (runner != nullptr) {
    runner->MutableInput(0);
    runner->Run();
  }
  return 0;
}
