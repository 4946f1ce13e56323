// Turns the 8-bit weights of a loaded network description back into floats,
// in place, so that the engine builds float layers for it.
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_QUANTIZATION_RECOVERER_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_QUANTIZATION_RECOVERER_H_

#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

class NetworkQuantizationRecoverer {
 public:
  virtual ~NetworkQuantizationRecoverer() {}

  // Every layer whose weight type is 8-bit gets float matrices and the
  // float weight type; other layers are left alone. A matrix the layer
  // should have but lacks (or that is not 8-bit) is left as it is, after an
  // ERROR record; the engine then refuses the layer.
  virtual void Recover(NeuralNetworkConfig* config);

  // The converter of one matrix: its 8-bit values dequantized over its
  // range into `output`.
  static void DequantizeMatrix(const NuskMatrix& matrix, float* output);
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_QUANTIZATION_RECOVERER_H_
