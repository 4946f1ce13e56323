// Builders of small network descriptions for the engine's tests.
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_TESTUTIL_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_TESTUTIL_H_

#include <string>
#include <vector>

#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {
namespace testing_util {

// Deterministic pseudo-random values in [-1, 1).
class Values {
 public:
  explicit Values(uint32 seed) : state_(seed) {}
  float Next();

 private:
  uint32 state_;
};

// Allocates the matrix for its shape in `type` and fills it.
void FillMatrix(NuskMatrix* matrix, StorageType type, Values* values,
                int32 layout = 0);
void FillFloats(float* array, int64 count, Values* values);

// A version-2 fully connected layer configuration with one input
// connection `connection_id`.
void MakeDnn(DnnLayerConfig* c, int32 n_inputs, int32 n_outputs,
             ActivationFunctionType activation, int16 connection_id,
             StorageType type, Values* values);
// A version-2 LSTM with one input connection; without a projection
// n_outputs is n_cells.
void MakeLstm(LstmLayerConfig* c, int32 n_inputs, int32 n_cells,
              int32 n_outputs, bool projection, bool coupled,
              int16 connection_id, StorageType type, Values* values);
void MakeRecurrent(RecurrentLayerConfig* c, int32 n_inputs, int32 n_outputs,
                   int16 connection_id, StorageType type, Values* values);
void MakeConvolution(ConvolutionLayerConfig* c, int16 connection_id,
                     StorageType type, Values* values);

// A description of `layers_size` empty slots.
void StartNetwork(NeuralNetworkConfig* config, int32 n_inputs, int32 n_outputs,
                  int32 layers_size);
// Slot i becomes a new layer with the given id, mode and one connection
// (none when `to` is -1).
LayerConfig* AddLayer(NeuralNetworkConfig* config, int32 i, int16 id,
                      int32 mode, int16 connection_id, int16 to);

// The tiny network: a 2-cell LSTM (3 inputs) into a softmax DNN (4 outputs).
void MakeLstmSoftmaxNetwork(NeuralNetworkConfig* config, StorageType type,
                            uint32 seed);

std::string WriteToString(const zovoru_data::DataStruct& record);

}  // namespace testing_util
}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_TESTUTIL_H_
