// The base of the inference object: checks a description's version and
// hands every layer to the derived class's creation operations.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_DATA_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_DATA_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/nusk/engines/net/impl/neural_network_layer_data.h"
#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

class NeuralNetworkData {
 public:
  NeuralNetworkData() : n_inputs_(0), n_outputs_(0) {}
  virtual ~NeuralNetworkData() {}

  // False (after an ERROR record) when the description's version is not
  // the current one or FinishInit refuses the network.
  virtual bool Init(const NeuralNetworkConfig& config);

  int32 n_inputs() const { return n_inputs_; }
  int32 n_outputs() const { return n_outputs_; }

 protected:
  // Each takes ownership of the connections in the list.
  virtual NeuralNetworkLayerData* CreateLstmLayer(
      const LstmLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) = 0;
  virtual NeuralNetworkLayerData* CreateConvolutionLayer(
      const ConvolutionLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) = 0;
  virtual NeuralNetworkLayerData* CreateDnnLayer(
      const DnnLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) = 0;
  virtual NeuralNetworkLayerData* CreateRecurrentLayer(
      const RecurrentLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) = 0;
  // Called after every layer was handed over; false refuses the network.
  virtual bool FinishInit() = 0;

  int32 n_inputs_;
  int32 n_outputs_;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_DATA_H_
