/*
 * Builds small version-2 networks with repeatable pseudo-random weights for tests. StartNetwork
 * has to come first, since it creates the slots that AddLayer fills, and a Make function then
 * completes the configuration of the layer. All weights are drawn from one Values object in call
 * order, so reordering the fills changes the numbers in the network. The ASSERT checks leave just
 * the helper they stand in, and the caller carries on after it.
 */
#include "zovoru/nusk/engines/net/network_testutil.h"

#include <cstring>

#include "gtest/gtest.h"
#include "zovoru/nusk/engines/net/record_format.h"

namespace nusk {
namespace testing_util {

float Values::Next() {
  // The next state depends on the last one alone, so equal seeds give equal sequences.
  state_ = state_ * 1664525u + 1013904223u;
  // Takes 16 bits of the state and maps them to the range from -1 up to, but not including, 1: 0
  // gives -1, 32768 gives 0 and 65535 gives about 0.99997.
  return static_cast<float>((state_ >> 8) & 0xFFFF) / 32768.0f - 1.0f;
}

void FillMatrix(NuskMatrix* matrix, StorageType type, Values* values,
                int32 layout) {
  matrix->set_storage_type(type);
  matrix->Allocate();
  matrix->set_layout(layout);
  for (int32 i = 0; i < matrix->size(); ++i) {
    if (type == TYPE_FLOAT) {
      matrix->float_values()[i] = values->Next();
    } else {
      // Next() + 1 lies in [0, 2), so the bytes run from 0 to 253: a draw of -1 gives 0, a draw of
      // 0 gives 127, and the largest draw gives 253.
      matrix->uint8_values()[i] = static_cast<uint8>(
          static_cast<int>((values->Next() + 1.0f) * 127.0f) & 0xFF);
    }
  }
  // A fixed range that is not symmetric around zero. A float matrix keeps the range it had.
  if (type == TYPE_UINT8) matrix->set_range(-0.5f, 0.75f);
}

void FillFloats(float* array, int64 count, Values* values) {
  for (int64 i = 0; i < count; ++i) array[i] = values->Next();
}

void MakeDnn(DnnLayerConfig* c, int32 n_inputs, int32 n_outputs,
             ActivationFunctionType activation, int16 connection_id,
             StorageType type, Values* values) {
  // The allocators take no arguments, so the dimensions, weight type and connection count are set
  // before they are called.
  c->n_inputs = n_inputs;
  c->n_outputs = n_outputs;
  c->activation = activation;
  c->version = 2;
  c->weight_type = type;
  c->n_input_connections = 1;
  ASSERT_TRUE(c->AllocateBiases());
  // Biases are drawn before weights here, whereas MakeLstm draws them last.
  FillFloats(c->biases, n_outputs, values);
  ASSERT_TRUE(c->AllocateInputConnectionIds());
  c->input_connection_ids[0] = connection_id;
  ASSERT_TRUE(c->AllocateWeightMatrices());
  FillMatrix(&c->weight_matrices[0], type, values, 1);
  ASSERT_TRUE(c->AllocateWeightDotInputMin());
  ASSERT_TRUE(c->AllocateWeightDotInputMax());
  c->weight_dot_input_min[0] = -2;
  c->weight_dot_input_max[0] = 3;
}

void MakeLstm(LstmLayerConfig* c, int32 n_inputs, int32 n_cells,
              int32 n_outputs, bool projection, bool coupled,
              int16 connection_id, StorageType type, Values* values) {
  c->n_inputs = n_inputs;
  c->n_cells = n_cells;
  c->n_outputs = n_outputs;
  c->cell_limit = 0.9f;
  c->has_projection_matrix = projection;
  c->couple_input_forget_gates = coupled;
  c->version = 2;
  c->weight_type = type;
  c->n_input_connections = 1;
  ASSERT_TRUE(c->AllocateInputConnectionIds());
  c->input_connection_ids[0] = connection_id;
  ASSERT_TRUE(c->AllocateInputToInputWeightMatrices());
  ASSERT_TRUE(c->AllocateInputToForgetWeightMatrices());
  ASSERT_TRUE(c->AllocateInputToCellWeightMatrices());
  ASSERT_TRUE(c->AllocateInputToOutputWeightMatrices());
  FillMatrix(&c->input_to_input_weight_matrices[0], type, values, 0);
  // The array of forget matrices exists in both cases, but its matrix is filled for an uncoupled
  // layer alone. A coupled layer therefore takes fewer draws, and the values after this point
  // differ between the two forms.
  if (!coupled) {
    FillMatrix(&c->input_to_forget_weight_matrices[0], type, values, 1);
  }
  FillMatrix(&c->input_to_cell_weight_matrices[0], type, values, 0);
  FillMatrix(&c->input_to_output_weight_matrices[0], type, values, 1);
  ASSERT_TRUE(c->AllocateInputToInputDotInputMin());
  ASSERT_TRUE(c->AllocateInputToInputDotInputMax());
  ASSERT_TRUE(c->AllocateInputToForgetDotInputMin());
  ASSERT_TRUE(c->AllocateInputToForgetDotInputMax());
  ASSERT_TRUE(c->AllocateInputToCellDotInputMin());
  ASSERT_TRUE(c->AllocateInputToCellDotInputMax());
  ASSERT_TRUE(c->AllocateInputToOutputDotInputMin());
  ASSERT_TRUE(c->AllocateInputToOutputDotInputMax());
  for (float* range :
       {c->input_to_input_dot_input_min, c->input_to_input_dot_input_max,
        c->input_to_forget_dot_input_min, c->input_to_forget_dot_input_max,
        c->input_to_cell_dot_input_min, c->input_to_cell_dot_input_max,
        c->input_to_output_dot_input_min, c->input_to_output_dot_input_max}) {
    // A missing range array is passed over without taking a draw.
    if (range != nullptr) range[0] = values->Next();
  }
  FillMatrix(c->AllocateRecurrentToInputWeightsMatrix(), type, values, 1);
  if (!coupled) {
    FillMatrix(c->AllocateRecurrentToForgetWeightsMatrix(), type, values);
  }
  FillMatrix(c->AllocateRecurrentToCellWeightsMatrix(), type, values);
  FillMatrix(c->AllocateRecurrentToOutputWeightsMatrix(), type, values, 1);
  if (projection) FillMatrix(c->AllocateOutputWeightsMatrix(), type, values);
  FillMatrix(c->AllocateInputGateWeightsMatrix(), type, values);
  if (!coupled) FillMatrix(c->AllocateForgetGateWeightsMatrix(), type, values);
  FillMatrix(c->AllocateOutputGateWeightsMatrix(), type, values);
  ASSERT_TRUE(c->AllocateInputBiases());
  // Three bias groups for a coupled layer and four otherwise, the same count that
  // ValidateLstmLayerConfig asks for.
  FillFloats(c->input_biases, (coupled ? 3 : 4) * n_cells, values);
  ASSERT_TRUE(c->AllocateOutputBiases());
  FillFloats(c->output_biases, n_outputs, values);
}

void MakeRecurrent(RecurrentLayerConfig* c, int32 n_inputs, int32 n_outputs,
                   int16 connection_id, StorageType type, Values* values) {
  c->n_inputs = n_inputs;
  c->n_outputs = n_outputs;
  // One of the two activations that ValidateRecurrentLayerConfig accepts.
  c->activation = LINEAR;
  c->version = 2;
  c->weight_type = type;
  c->n_input_connections = 1;
  ASSERT_TRUE(c->AllocateBiases());
  FillFloats(c->biases, n_outputs, values);
  ASSERT_TRUE(c->AllocateInputConnectionIds());
  c->input_connection_ids[0] = connection_id;
  ASSERT_TRUE(c->AllocateWeightMatrices());
  FillMatrix(&c->weight_matrices[0], type, values);
  ASSERT_TRUE(c->AllocateWeightDotInputMin());
  ASSERT_TRUE(c->AllocateWeightDotInputMax());
  c->weight_dot_input_min[0] = 0;
  c->weight_dot_input_max[0] = 0;
  FillMatrix(c->AllocateRecurrentWeightMatrix(), type, values);
}

void MakeConvolution(ConvolutionLayerConfig* c, int16 connection_id,
                     StorageType type, Values* values) {
  // The sizes fit together as ValidateConvolutionLayerConfig demands: 4 positions of a filter of 3
  // need 4 + 3 - 1 = 6 inputs, 4 is a multiple of the pooling of 2, and 2 filters x 4 convolutions
  // = 8 = 4 outputs x 2.
  c->n_inputs = 6;
  c->filter_dimension = 3;
  c->n_filters = 2;
  c->n_convolutions = 4;
  c->pooling_dimension = 2;
  c->n_outputs = 4;
  c->version = 2;
  c->weight_type = type;
  c->n_input_connections = 1;
  ASSERT_TRUE(c->AllocateBiases());
  // One bias for each of the 2 filters.
  FillFloats(c->biases, 2, values);
  ASSERT_TRUE(c->AllocateInputConnectionIds());
  c->input_connection_ids[0] = connection_id;
  FillMatrix(c->AllocateFilterMatrix(), type, values);
}

void StartNetwork(NeuralNetworkConfig* config, int32 n_inputs, int32 n_outputs,
                  int32 layers_size) {
  // The casts keep 16 bits, so sizes above 65535 would wrap.
  config->n_inputs = static_cast<uint16>(n_inputs);
  config->n_outputs = static_cast<uint16>(n_outputs);
  config->layers_size = layers_size;
  ASSERT_TRUE(config->AllocateLayers());
}

// Slot i must lie within the layers_size given to StartNetwork. The returned pointer is the one
// stored in the slot, for the caller to fill in.
LayerConfig* AddLayer(NeuralNetworkConfig* config, int32 i, int16 id,
                      int32 mode, int16 connection_id, int16 to) {
  LayerConfig* layer = new LayerConfig;
  config->layers[i] = layer;
  layer->id = id;
  layer->layer_mode = mode;
  // A negative `to` means no outgoing connection, and connection_id is then ignored.
  if (to >= 0) {
    layer->n_connections = 1;
    layer->AllocateConnections();
    layer->connections[0].id = connection_id;
    layer->connections[0].to = to;
  }
  return layer;
}

void MakeLstmSoftmaxNetwork(NeuralNetworkConfig* config, StorageType type,
                            uint32 seed) {
  Values values(seed);
  StartNetwork(config, 3, 4, 2);
  // Layer 0 reads connection 0, the network input, and sends its 2 outputs over connection 1 to
  // layer 1, which turns them into 4. This is the numbering UpdateVersion1To2 gives a chain.
  // Without a projection the LSTM layer needs as many outputs as cells, hence 2 and 2.
  MakeLstm(AddLayer(config, 0, 0, kInputLayerMode, 1, 1)->mutable_lstm(), 3, 2,
           2, false, false, 0, type, &values);
  MakeDnn(AddLayer(config, 1, 1, kOutputLayerMode, -1, -1)->mutable_dnn(), 2, 4,
          SOFTMAX, 1, type, &values);
}

std::string WriteToString(const zovoru_data::DataStruct& record) {
  std::string out;
  StringOutputStream stream(&out);
  // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string. After a failed write the caller gets what `out` holds by then.
  EXPECT_TRUE(record.Write(&stream));
  return out;
}

}  // namespace testing_util
}  // namespace nusk
