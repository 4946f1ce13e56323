// Checks that a network description of the current version can be run:
// every layer's dimensions are sound, and every matrix and array its layer
// reads is present, of the layer's weight type and of the size the
// dimensions give. The engine builds layers only from descriptions that
// pass, so that no layer reads beyond its weights.
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_VALIDATOR_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_VALIDATOR_H_

#include <string>

#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

// False with the reason in *error when the layer configuration cannot be
// run.
bool ValidateDnnLayerConfig(const DnnLayerConfig& config, std::string* error);
bool ValidateRecurrentLayerConfig(const RecurrentLayerConfig& config,
                                  std::string* error);
bool ValidateConvolutionLayerConfig(const ConvolutionLayerConfig& config,
                                    std::string* error);
bool ValidateLstmLayerConfig(const LstmLayerConfig& config, std::string* error);

// False with the reason in *error when the layer cannot be run.
bool ValidateLayerConfig(const LayerConfig& layer, std::string* error);

// Every layer, plus: unique layer ids and at most one output layer.
bool ValidateNetworkConfig(const NeuralNetworkConfig& config,
                           std::string* error);

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_VALIDATOR_H_
