/*
 * Turns a network description into layers: Init checks the version, takes over the input and
 * output sizes, passes the layers in order to the derived class's creation operations and lets
 * FinishInit decide. The pointers those operations return are not looked at, so a derived class
 * has to remember a refused layer itself and report it from FinishInit.
 */
#include "zovoru/nusk/engines/net/impl/neural_network_data.h"

#include "base/logging.h"
#include "strings/stringprintf.h"

namespace nusk {

bool NeuralNetworkData::Init(const NeuralNetworkConfig& config) {
  // A default-constructed config carries the version this binary expects.
  const NeuralNetworkConfig current;
  if (config.version != current.version) {
    LOG(ERROR) << StringPrintf(
        "Invalid version. The model's version is: %d, whereas the binary "
        "expects version: %d",
        config.version, current.version);
    return false;
  }
  n_inputs_ = config.n_inputs;
  n_outputs_ = config.n_outputs;
  for (int32 i = 0; i < config.layers_size; ++i) {
    const LayerConfig* layer = config.layers[i];
    if (layer == nullptr) {
      LOG(ERROR) << "Empty layer slot " << i;
      return false;
    }
    std::vector<Connection*> connections;
    for (int j = 0; j < layer->n_connections; ++j) {
      // Copied, because the creation operation takes ownership of the list's connections while the
      // description keeps its own.
      Connection* c = new Connection;
      c->id = layer->connections[j].id;
      c->to = layer->connections[j].to;
      connections.push_back(c);
    }
    switch (layer->config_type) {
      case kLstmLayer:
        CreateLstmLayer(layer->lstm(), layer->id, layer->layer_mode,
                        &connections);
        break;
      case kDnnLayer:
        CreateDnnLayer(layer->dnn(), layer->id, layer->layer_mode,
                       &connections);
        break;
      case kRecurrentLayer:
        CreateRecurrentLayer(layer->recurrent(), layer->id, layer->layer_mode,
                             &connections);
        break;
      case kConvolutionLayer:
        CreateConvolutionLayer(layer->convolution(), layer->id,
                               layer->layer_mode, &connections);
        break;
      default:
        LOG(FATAL) << "Invalid layer configuration type: "
                   << layer->config_type;
    }
  }
  return FinishInit();
}

}  // namespace nusk
