/*
 * Rewrites the 8-bit weights of a network description as floats. Recover walks the layers,
 * switches the weight type of each 8-bit one to float, and passes the matrices its type uses to
 * Convert, which has DequantizeMatrix produce the values. A matrix that cannot be converted is
 * logged and the walk goes on, so the result should be validated before layers are built from it.
 */
#include "zovoru/nusk/engines/net/network_quantization_recoverer.h"

#include <vector>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/nusk/utils/quantization_utils.h"

namespace nusk {
namespace {

// `name` and `layer` serve the log record. Nothing is returned, so one unusable matrix does not
// keep the others from being converted.
void Convert(NuskMatrix* matrix, const char* name, int layer) {
  if (matrix == nullptr || matrix->storage_type() != TYPE_UINT8 ||
      (matrix->size() > 0 && !matrix->has_values())) {
    LOG(ERROR) << StringPrintf("Layer %d: %s is not an 8-bit matrix", layer,
                               name);
    return;
  }
  // An empty matrix has no values to dequantize, but its type must still change to agree with the
  // layer's.
  if (matrix->size() == 0) {
    matrix->set_storage_type(TYPE_FLOAT);
    return;
  }
  matrix->ConvertToFloat(&NetworkQuantizationRecoverer::DequantizeMatrix);
}

void ConvertArray(NuskMatrix* matrices, int count, const char* name,
                  int layer) {
  // A null array yields one ERROR record per expected matrix, and a negative count yields none.
  // The null test comes before indexing, so no address is formed from a null pointer.
  for (int j = 0; j < count; ++j) {
    Convert(matrices == nullptr ? nullptr : &matrices[j], name, layer);
  }
}

}  // namespace

void NetworkQuantizationRecoverer::DequantizeMatrix(const NuskMatrix& matrix,
                                                    float* output) {
  // `output` needs room for matrix.size() floats.
  DequantizeFromUint8(matrix.uint8_values(), matrix.size(), matrix.range_min(),
                      matrix.range_max(), output);
}

void NetworkQuantizationRecoverer::Recover(NeuralNetworkConfig* config) {
  for (int32 i = 0; i < config->layers_size; ++i) {
    LayerConfig* layer = config->layers[i];
    // Skipped here; ValidateNetworkConfig is what reports an empty slot.
    if (layer == nullptr) continue;
    const int id = layer->id;
    switch (layer->config_type) {
      case kLstmLayer: {
        LstmLayerConfig* c = layer->lstm();
        // A layer already in float leaves the switch here, so calling Recover twice changes
        // nothing the second time.
        if (c == nullptr || c->weight_type != TYPE_UINT8) break;
        c->weight_type = TYPE_FLOAT;
        const bool coupled = c->couple_input_forget_gates;
        // A negative count is treated as zero, so the per-connection loop does not run.
        const int n = c->n_input_connections < 0 ? 0 : c->n_input_connections;
        for (int j = 0; j < n; ++j) {
          // Picks the matrix of connection j, or passes null on so that Convert logs it.
          const auto at = [j](NuskMatrix* m) {
            return m == nullptr ? nullptr : &m[j];
          };
          Convert(at(c->input_to_output_weight_matrices),
                  "input_to_output_weight_matrices", id);
          // A coupled layer does not use its forget matrices, and converting them would log errors
          // about matrices that may rightly be absent. The conditions here match the `used` flags
          // in ValidateLstmLayerConfig.
          if (!coupled) {
            Convert(at(c->input_to_forget_weight_matrices),
                    "input_to_forget_weight_matrices", id);
          }
          Convert(at(c->input_to_cell_weight_matrices),
                  "input_to_cell_weight_matrices", id);
          Convert(at(c->input_to_input_weight_matrices),
                  "input_to_input_weight_matrices", id);
        }
        Convert(c->recurrent_to_output_weights_matrix,
                "recurrent_to_output_weights_matrix", id);
        Convert(c->recurrent_to_cell_weights_matrix,
                "recurrent_to_cell_weights_matrix", id);
        if (!coupled) {
          Convert(c->recurrent_to_forget_weights_matrix,
                  "recurrent_to_forget_weights_matrix", id);
        }
        Convert(c->recurrent_to_input_weights_matrix,
                "recurrent_to_input_weights_matrix", id);
        if (c->has_projection_matrix) {
          Convert(c->output_weights_matrix, "output_weights_matrix", id);
        }
        Convert(c->input_gate_weights_matrix, "input_gate_weights_matrix", id);
        if (!coupled) {
          Convert(c->forget_gate_weights_matrix, "forget_gate_weights_matrix",
                  id);
        }
        Convert(c->output_gate_weights_matrix, "output_gate_weights_matrix",
                id);
        break;
      }
      case kDnnLayer: {
        DnnLayerConfig* c = layer->dnn();
        if (c == nullptr || c->weight_type != TYPE_UINT8) break;
        c->weight_type = TYPE_FLOAT;
        ConvertArray(c->weight_matrices, c->n_input_connections,
                     "weight_matrices", id);
        break;
      }
      case kRecurrentLayer: {
        RecurrentLayerConfig* c = layer->recurrent();
        if (c == nullptr || c->weight_type != TYPE_UINT8) break;
        c->weight_type = TYPE_FLOAT;
        ConvertArray(c->weight_matrices, c->n_input_connections,
                     "weight_matrices", id);
        Convert(c->recurrent_weight_matrix, "recurrent_weight_matrix", id);
        break;
      }
      case kConvolutionLayer: {
        ConvolutionLayerConfig* c = layer->convolution();
        if (c == nullptr || c->weight_type != TYPE_UINT8) break;
        c->weight_type = TYPE_FLOAT;
        // The filter matrix belongs to the layer as a whole, so the number of input connections
        // plays no part.
        Convert(c->filter_matrix, "filter_matrix", id);
        break;
      }
      default:
        LOG(FATAL) << "Invalid layer type: " << layer->config_type;
    }
  }
}

}  // namespace nusk
