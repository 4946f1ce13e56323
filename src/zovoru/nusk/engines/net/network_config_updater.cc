/*
 * Converts a network description in place, one version step at a time, until it reaches the
 * requested version. Update forwards to UpdateToVersion, whose loop calls UpdateVersion1To2 for
 * the one step that changes more than the version number. That step walks the layers in chain
 * order, gives them ids, modes and connections, and then hands the layer's own configuration to
 * the converter for its type. The converters share FillMatrix, which copies the obsolete weights
 * into newly allocated matrices. A failure at one layer stops the walk and leaves the earlier
 * layers converted.
 */
#include "zovoru/nusk/engines/net/network_config_updater.h"

#include <cstring>

#include "base/logging.h"
#include "strings/stringprintf.h"

namespace nusk {
namespace {

// Refuses the description with the violated condition.
#define UPDATE_CHECK(condition)                                               \
  if (!(condition)) {                                                         \
    LOG(ERROR) << "Invalid version-1 network: Check failed: " #condition " "; \
    return false;                                                             \
  }

// Makes `matrix` hold its obsolete weights in the layer's weight type, zero
// where the file carried none.
bool FillMatrix(NuskMatrix* matrix, StorageType weight_type,
                const float* float_source, const uint8* uint8_source,
                float range_min, float range_max) {
  // A negative size would turn into a huge length in the size_t cast below, so it is refused
  // before anything is allocated or copied.
  if (matrix->size() < 0) {
    LOG(ERROR) << "Invalid matrix dimensions in a version-1 layer";
    return false;
  }
  matrix->set_storage_type(weight_type);
  matrix->Allocate();
  const size_t n = static_cast<size_t>(matrix->size());
  if (n != 0) {
    // The copy length comes from the matrix's own size, so the source has to hold at least that
    // many values: a matrix of size 12 takes 48 bytes from a float source and 12 from an 8-bit
    // one. A null source skips the copy.
    if (weight_type == TYPE_FLOAT) {
      if (float_source != nullptr) {
        memcpy(matrix->float_values(), float_source, n * sizeof(float));
      }
    } else if (uint8_source != nullptr) {
      memcpy(matrix->uint8_values(), uint8_source, n);
    }
  }
  matrix->set_range(range_min, range_max);
  return true;
}

// The converters call this before they change their configuration, so a bad type leaves that
// configuration as it was.
bool CheckWeightType(StorageType weight_type) {
  if (!NuskMatrix::IsValidStorageType(weight_type)) {
    LOG(ERROR) << StringPrintf("Invalid weight type %d in a version-1 layer",
                               static_cast<int>(weight_type));
    return false;
  }
  return true;
}

// Moves the single input connection of a version-1 Dnn or Recurrent layer
// (its weights and their dot-product range) into connection 0.
template <typename Config>
bool UpdateInputWeights(Config* c, int index) {
  if (!CheckWeightType(c->weight_type)) return false;
  c->version = 2;
  // The allocators take no count, so n_input_connections is set before they run. One connection
  // matches the code below, which writes index 0 of the per-connection arrays.
  c->n_input_connections = 1;
  if (!c->AllocateWeightMatrices() || !c->AllocateInputConnectionIds() ||
      !c->AllocateWeightDotInputMin() || !c->AllocateWeightDotInputMax()) {
    return false;
  }
  // The layer at position `index` listens to connection `index`. UpdateVersion1To2 gives the
  // connection leaving layer index - 1 that same id, and it caps the layer count at 32767, so the
  // cast to int16 loses nothing.
  c->input_connection_ids[0] = static_cast<int16>(index);
  c->weight_dot_input_min[0] = c->OBSOLETE_weight_dot_input_min;
  c->weight_dot_input_max[0] = c->OBSOLETE_weight_dot_input_max;
  return FillMatrix(&c->weight_matrices[0], c->weight_type, c->OBSOLETE_weights,
                    c->OBSOLETE_weights_uint8, c->OBSOLETE_weights_range_min,
                    c->OBSOLETE_weights_range_max);
}

bool UpdateDnn(DnnLayerConfig* c, int index) {
  return UpdateInputWeights(c, index);
}

bool UpdateRecurrent(RecurrentLayerConfig* c, int index) {
  // The order around && matters: UpdateInputWeights has checked weight_type before the recurrent
  // matrix is allocated and filled with it.
  return UpdateInputWeights(c, index) &&
         FillMatrix(c->AllocateRecurrentWeightMatrix(), c->weight_type,
                    c->OBSOLETE_recurrent_weights,
                    c->OBSOLETE_recurrent_weights_uint8,
                    c->OBSOLETE_recurrent_weights_range_min,
                    c->OBSOLETE_recurrent_weights_range_max);
}

bool UpdateConvolution(ConvolutionLayerConfig* c, int index) {
  if (!CheckWeightType(c->weight_type)) return false;
  c->version = 2;
  c->n_input_connections = 1;
  if (!c->AllocateInputConnectionIds()) return false;
  c->input_connection_ids[0] = static_cast<int16>(index);
  // The filters form one matrix for the whole layer, so the id array is the one thing allocated
  // per connection here, and no dot-product range is carried over.
  return FillMatrix(c->AllocateFilterMatrix(), c->weight_type,
                    c->OBSOLETE_filters, c->OBSOLETE_filters_uint8,
                    c->OBSOLETE_filters_range_min,
                    c->OBSOLETE_filters_range_max);
}

bool UpdateLstm(LstmLayerConfig* c, int index) {
  if (!CheckWeightType(c->weight_type)) return false;
  const StorageType t = c->weight_type;
  c->version = 2;
  c->n_input_connections = 1;
  if (!c->AllocateInputConnectionIds()) return false;
  c->input_connection_ids[0] = static_cast<int16>(index);

  // The per-connection gates: matrices and statistics of connection 0.
  struct Gate {
    // The entries are pointers to members, not the arrays themselves, because the arrays come from
    // the allocators that the loop below calls. Array pointers copied while the table is built
    // would predate those calls.
    bool (LstmLayerConfig::*allocate_matrices)();
    bool (LstmLayerConfig::*allocate_min)();
    bool (LstmLayerConfig::*allocate_max)();
    NuskMatrix* LstmLayerConfig::*matrices;
    float* LstmLayerConfig::*dot_min;
    float* LstmLayerConfig::*dot_max;
    float* LstmLayerConfig::*weights;
    uint8* LstmLayerConfig::*weights_uint8;
    float LstmLayerConfig::*range_min;
    float LstmLayerConfig::*range_max;
    float LstmLayerConfig::*old_dot_min;
    float LstmLayerConfig::*old_dot_max;
    // Marks the gate that is left out when the input and forget gates are coupled.
    bool forget;
  };
  typedef LstmLayerConfig L;
// `g` and `G` are the same gate name in lower and upper case, as fields and allocators spell it
// differently. The initializers have to follow the member order of Gate: several neighbours share
// a type, so swapping two of them would still compile.
#define NUSK_GATE(g, G, forget)                                                \
  {                                                                            \
    &L::AllocateInputTo##G##WeightMatrices,                                    \
        &L::AllocateInputTo##G##DotInputMin,                                   \
        &L::AllocateInputTo##G##DotInputMax,                                   \
        &L::input_to_##g##_weight_matrices, &L::input_to_##g##_dot_input_min,  \
        &L::input_to_##g##_dot_input_max, &L::OBSOLETE_input_to_##g##_weights, \
        &L::OBSOLETE_input_to_##g##_weights_uint8,                             \
        &L::OBSOLETE_input_to_##g##_weights_range_min,                         \
        &L::OBSOLETE_input_to_##g##_weights_range_max,                         \
        &L::OBSOLETE_input_to_##g##_dot_input_min,                             \
        &L::OBSOLETE_input_to_##g##_dot_input_max, forget                      \
  }
  const Gate kGates[] = {
      NUSK_GATE(input, Input, false),
      NUSK_GATE(forget, Forget, true),
      NUSK_GATE(cell, Cell, false),
      NUSK_GATE(output, Output, false),
  };
#undef NUSK_GATE
  for (const Gate& g : kGates) {
    // ValidateLstmLayerConfig does not ask for the input-to-forget matrices of a coupled layer
    // either, so the two conditions have to stay in step.
    if (g.forget && c->couple_input_forget_gates) continue;
    if (!(c->*g.allocate_matrices)() || !(c->*g.allocate_min)() ||
        !(c->*g.allocate_max)()) {
      return false;
    }
    (c->*g.dot_min)[0] = c->*g.old_dot_min;
    (c->*g.dot_max)[0] = c->*g.old_dot_max;
    if (!FillMatrix(&(c->*g.matrices)[0], t, c->*g.weights, c->*g.weights_uint8,
                    c->*g.range_min, c->*g.range_max)) {
      return false;
    }
  }

  // The single matrices.
  struct Single {
    // These allocators return the matrix, so the result goes straight into FillMatrix and the
    // table needs no pointer to the matrix field.
    NuskMatrix* (LstmLayerConfig::*allocate)();
    float* LstmLayerConfig::*weights;
    uint8* LstmLayerConfig::*weights_uint8;
    float LstmLayerConfig::*range_min;
    float LstmLayerConfig::*range_max;
  };
#define NUSK_SINGLE(Alloc, old)                                          \
  {                                                                      \
    &L::Allocate##Alloc, &L::OBSOLETE_##old, &L::OBSOLETE_##old##_uint8, \
        &L::OBSOLETE_##old##_range_min, &L::OBSOLETE_##old##_range_max   \
  }
  const Single kSingles[] = {
      NUSK_SINGLE(RecurrentToInputWeightsMatrix, recurrent_to_input_weights),
      NUSK_SINGLE(RecurrentToForgetWeightsMatrix, recurrent_to_forget_weights),
      NUSK_SINGLE(RecurrentToCellWeightsMatrix, recurrent_to_cell_weights),
      NUSK_SINGLE(RecurrentToOutputWeightsMatrix, recurrent_to_output_weights),
      NUSK_SINGLE(OutputWeightsMatrix, output_weights),
      NUSK_SINGLE(InputGateWeightsMatrix, input_gate_weights),
      NUSK_SINGLE(ForgetGateWeightsMatrix, forget_gate_weights),
      NUSK_SINGLE(OutputGateWeightsMatrix, output_gate_weights),
  };
#undef NUSK_SINGLE
  for (const Single& s : kSingles) {
    if (!FillMatrix((c->*s.allocate)(), t, c->*s.weights, c->*s.weights_uint8,
                    c->*s.range_min, c->*s.range_max)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A description already at kCurrentVersion passes through untouched and yields true.
bool NeuralNetworkConfigUpdater::Update(NeuralNetworkConfig* config) {
  return UpdateToVersion(config, NeuralNetworkConfig::kCurrentVersion);
}

bool NeuralNetworkConfigUpdater::UpdateToVersion(NeuralNetworkConfig* config,
                                                 uint16 version) {
  // Each pass either raises the version by one or returns false, so version 0 goes to 1 and then
  // to 2. A version above 1 that differs from the target has no step and ends in false without a
  // log record.
  while (config->version != version) {
    if (config->version == 0) {
      config->version = 1;
    } else if (config->version == 1) {
      if (!UpdateVersion1To2(config)) return false;
      // Raised after the step has succeeded, so a description whose conversion failed still reads
      // version 1.
      config->version = 2;
    } else {
      return false;
    }
  }
  return true;
}

bool NeuralNetworkConfigUpdater::UpdateVersion1To2(
    NeuralNetworkConfig* config) {
  // The fields of these two objects are the reference for "not set". A layer that already carries
  // an id or connections is refused instead of being overwritten.
  const LayerConfig default_layer;
  const Connection default_connection;
  const int32 n = config->layers_size;
  // Layer and connection ids are 16-bit.
  UPDATE_CHECK(config->layers_size <= 32767);
  // With a layer count of zero the loop does not run and the description counts as converted.
  for (int32 i = 0; i < n; ++i) {
    LayerConfig* layer = config->layers[i];
    UPDATE_CHECK(layer != nullptr);
    UPDATE_CHECK(config->layers[i]->id == default_layer.id);
    layer->id = static_cast<int16>(i);
    UPDATE_CHECK(config->layers[i]->n_connections ==
                 default_layer.n_connections);
    UPDATE_CHECK(config->layers[i]->connections == default_layer.connections);
    if (i == n - 1) {
      // The last layer gives the network output; a network of one layer
      // also takes the network input there.
      layer->layer_mode = kOutputLayerMode | (i == 0 ? kInputLayerMode : 0);
    } else {
      // Links layer i to layer i + 1 by a connection whose id is also i + 1. With three layers,
      // layer 0 gets connection 1 to layer 1, layer 1 gets connection 2 to layer 2, and layer 2
      // gets none, while their inputs are connections 0, 1 and 2. Connection 0 leaves no layer: it
      // stands for the network input.
      layer->n_connections = 1;
      layer->AllocateConnections();
      UPDATE_CHECK(config->layers[i]->connections[0].id ==
                   default_connection.id);
      layer->connections[0].id = static_cast<int16>(i + 1);
      UPDATE_CHECK(config->layers[i]->connections[0].to ==
                   default_connection.to);
      layer->connections[0].to = static_cast<int16>(i + 1);
      layer->layer_mode = i == 0 ? kInputLayerMode : 0;
    }
    // Stays false when the configuration that config_type calls for is absent, so that case is
    // reported like a failed conversion.
    bool ok = false;
    switch (layer->config_type) {
      case kLstmLayer:
        ok = layer->lstm() != nullptr && UpdateLstm(layer->lstm(), i);
        break;
      case kDnnLayer:
        ok = layer->dnn() != nullptr && UpdateDnn(layer->dnn(), i);
        break;
      case kRecurrentLayer:
        ok = layer->recurrent() != nullptr &&
             UpdateRecurrent(layer->recurrent(), i);
        break;
      case kConvolutionLayer:
        ok = layer->convolution() != nullptr &&
             UpdateConvolution(layer->convolution(), i);
        break;
      default:
        LOG(FATAL) << "Unknown layer type: " << layer->config_type;
    }
    if (!ok) {
      LOG(ERROR) << StringPrintf("Cannot convert layer %d to version 2",
                                 static_cast<int>(i));
      return false;
    }
  }
  return true;
}

}  // namespace nusk
