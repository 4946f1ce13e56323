// The records of a neural model file: the network description, its layers
// and connections, and the four kinds of layer configuration. Every record
// reads and writes itself in the tagged binary record format; the layer
// configurations keep their weights either in the flat arrays of version 1
// (names beginning with OBSOLETE_) or in one matrix per input connection and
// weight set (version 2).
#ifndef ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_H_
#define ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_H_

#include "base/integral_types.h"
#include "zovoru/micro/data/data_struct.h"
#include "zovoru/nusk/engines/net/network_config_types.h"
#include "zovoru/nusk/engines/net/network_quantization_config.pb.h"
#include "zovoru/nusk/engines/net/record_format.h"

namespace nusk {

enum ActivationFunctionType : int32 {
  LINEAR = 0,
  RECTIFIED_LINEAR = 1,
  SOFTMAX = 2,
};

// Layer kinds: the discriminator of a layer's configuration.
enum LayerConfigType : int32 {
  kLstmLayer = 0,
  kDnnLayer = 1,
  kRecurrentLayer = 2,
  kConvolutionLayer = 3,
};

// Bits of a layer's mode.
enum LayerModeBits : int32 {
  kInputLayerMode = 1,    // fed with the network input
  kOutputLayerMode = 2,   // its output is the network output
  kReverseLayerMode = 8,  // frames computed from the last to the first
};

// Carries the activation enumeration in the format.
class FieldEnums : public zovoru_data::DataStruct {
 public:
  FieldEnums();
  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  bool AllocateAll() { return true; }
  static const record::RecordDesc& Desc();

  ActivationFunctionType activation;
};

// One edge of the layer graph, held by the layer it leaves.
class Connection : public zovoru_data::DataStruct {
 public:
  Connection();
  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  bool AllocateAll() { return true; }
  static const record::RecordDesc& Desc();

  int16 id;  // the connection id under which the target receives the data
  int16 to;  // the id of the target layer
};

// A fully connected layer.
class DnnLayerConfig : public zovoru_data::DataStruct {
 public:
  DnnLayerConfig();
  DnnLayerConfig(const DnnLayerConfig&) = delete;
  DnnLayerConfig& operator=(const DnnLayerConfig&) = delete;
  ~DnnLayerConfig() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  // Every array and matrix array, in storage order.
  bool AllocateAll();
  bool AllocateObsoleteWeights();
  bool AllocateObsoleteWeightsUint8();
  bool AllocateBiases();
  bool AllocateInputConnectionIds();
  bool AllocateWeightMatrices();
  bool AllocateWeightDotInputMin();
  bool AllocateWeightDotInputMax();

  // Matrix shapes, as functions of the owning record.
  static int32 WeightRows(const void* owner);
  static int32 WeightCols(const void* owner);
  static int32 WeightSize(const void* owner);
  // The field table of the record format.
  static const record::RecordDesc& Desc();

  int32 n_inputs;
  int32 n_outputs;
  ActivationFunctionType activation;
  uint16 version;
  StorageType weight_type;
  float* OBSOLETE_weights = nullptr;
  uint8* OBSOLETE_weights_uint8 = nullptr;
  float OBSOLETE_weights_range_min;
  float OBSOLETE_weights_range_max;
  float OBSOLETE_weight_dot_input_min;
  float OBSOLETE_weight_dot_input_max;
  float* biases = nullptr;
  int16 n_input_connections;
  int16* input_connection_ids = nullptr;
  NuskMatrix* weight_matrices = nullptr;
  float* weight_dot_input_min = nullptr;
  float* weight_dot_input_max = nullptr;
};

// A recurrent layer: input products plus the previous output times a
// square recurrent matrix.
class RecurrentLayerConfig : public zovoru_data::DataStruct {
 public:
  RecurrentLayerConfig();
  RecurrentLayerConfig(const RecurrentLayerConfig&) = delete;
  RecurrentLayerConfig& operator=(const RecurrentLayerConfig&) = delete;
  ~RecurrentLayerConfig() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  // Every array and matrix array, in storage order.
  bool AllocateAll();
  bool AllocateObsoleteWeights();
  bool AllocateObsoleteWeightsUint8();
  bool AllocateBiases();
  bool AllocateObsoleteRecurrentWeights();
  bool AllocateObsoleteRecurrentWeightsUint8();
  bool AllocateInputConnectionIds();
  bool AllocateWeightMatrices();
  bool AllocateWeightDotInputMin();
  bool AllocateWeightDotInputMax();
  NuskMatrix* AllocateRecurrentWeightMatrix();

  // Matrix shapes, as functions of the owning record.
  static int32 RecurrentWeightRows(const void* owner);
  static int32 RecurrentWeightCols(const void* owner);
  static int32 RecurrentWeightSize(const void* owner);
  static int32 WeightRows(const void* owner);
  static int32 WeightCols(const void* owner);
  static int32 WeightSize(const void* owner);
  // The field table of the record format.
  static const record::RecordDesc& Desc();

  int32 n_inputs;
  int32 n_outputs;
  ActivationFunctionType activation;
  uint16 version;
  StorageType weight_type;
  float* OBSOLETE_weights = nullptr;
  uint8* OBSOLETE_weights_uint8 = nullptr;
  float OBSOLETE_weights_range_min;
  float OBSOLETE_weights_range_max;
  float OBSOLETE_weight_dot_input_min;
  float OBSOLETE_weight_dot_input_max;
  float* biases = nullptr;
  float* OBSOLETE_recurrent_weights = nullptr;
  uint8* OBSOLETE_recurrent_weights_uint8 = nullptr;
  float OBSOLETE_recurrent_weights_range_min;
  float OBSOLETE_recurrent_weights_range_max;
  float recurrent_dot_hidden_min;
  float recurrent_dot_hidden_max;
  int16 n_input_connections;
  int16* input_connection_ids = nullptr;
  NuskMatrix* weight_matrices = nullptr;
  float* weight_dot_input_min = nullptr;
  float* weight_dot_input_max = nullptr;
  NuskMatrix* recurrent_weight_matrix = nullptr;
};

// A convolution layer with max-pooling over consecutive positions.
class ConvolutionLayerConfig : public zovoru_data::DataStruct {
 public:
  ConvolutionLayerConfig();
  ConvolutionLayerConfig(const ConvolutionLayerConfig&) = delete;
  ConvolutionLayerConfig& operator=(const ConvolutionLayerConfig&) = delete;
  ~ConvolutionLayerConfig() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  // Every array and matrix array, in storage order.
  bool AllocateAll();
  bool AllocateObsoleteFilters();
  bool AllocateObsoleteFiltersUint8();
  NuskMatrix* AllocateFilterMatrix();
  bool AllocateBiases();
  bool AllocateInputConnectionIds();

  // Matrix shapes, as functions of the owning record.
  static int32 FilterRows(const void* owner);
  static int32 FilterCols(const void* owner);
  static int32 FilterSize(const void* owner);
  // The field table of the record format.
  static const record::RecordDesc& Desc();

  int32 n_inputs;
  int32 n_outputs;
  uint16 version;
  int32 filter_dimension;
  int32 n_filters;
  int32 n_convolutions;
  int32 pooling_dimension;
  StorageType weight_type;
  float* OBSOLETE_filters = nullptr;
  uint8* OBSOLETE_filters_uint8 = nullptr;
  float OBSOLETE_filters_range_min;
  float OBSOLETE_filters_range_max;
  NuskMatrix* filter_matrix = nullptr;
  float filters_dot_input_min;
  float filters_dot_input_max;
  float* biases = nullptr;
  int16 n_input_connections;
  int16* input_connection_ids = nullptr;
};

// An LSTM layer with peepholes, optional coupled input and forget gates
// and an optional projection.
class LstmLayerConfig : public zovoru_data::DataStruct {
 public:
  LstmLayerConfig();
  LstmLayerConfig(const LstmLayerConfig&) = delete;
  LstmLayerConfig& operator=(const LstmLayerConfig&) = delete;
  ~LstmLayerConfig() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  // Every array and matrix array, in storage order.
  bool AllocateAll();
  bool AllocateInputConnectionIds();
  bool AllocateObsoleteInputToInputWeights();
  bool AllocateObsoleteInputToInputWeightsUint8();
  bool AllocateInputToInputWeightMatrices();
  bool AllocateInputToInputDotInputMin();
  bool AllocateInputToInputDotInputMax();
  bool AllocateObsoleteInputToForgetWeights();
  bool AllocateObsoleteInputToForgetWeightsUint8();
  bool AllocateInputToForgetWeightMatrices();
  bool AllocateInputToForgetDotInputMin();
  bool AllocateInputToForgetDotInputMax();
  bool AllocateObsoleteInputToCellWeights();
  bool AllocateObsoleteInputToCellWeightsUint8();
  bool AllocateInputToCellWeightMatrices();
  bool AllocateInputToCellDotInputMin();
  bool AllocateInputToCellDotInputMax();
  bool AllocateObsoleteInputToOutputWeights();
  bool AllocateObsoleteInputToOutputWeightsUint8();
  bool AllocateInputToOutputWeightMatrices();
  bool AllocateInputToOutputDotInputMin();
  bool AllocateInputToOutputDotInputMax();
  bool AllocateObsoleteRecurrentToInputWeights();
  bool AllocateObsoleteRecurrentToInputWeightsUint8();
  NuskMatrix* AllocateRecurrentToInputWeightsMatrix();
  bool AllocateObsoleteRecurrentToForgetWeights();
  bool AllocateObsoleteRecurrentToForgetWeightsUint8();
  NuskMatrix* AllocateRecurrentToForgetWeightsMatrix();
  bool AllocateObsoleteRecurrentToCellWeights();
  bool AllocateObsoleteRecurrentToCellWeightsUint8();
  NuskMatrix* AllocateRecurrentToCellWeightsMatrix();
  bool AllocateObsoleteRecurrentToOutputWeights();
  bool AllocateObsoleteRecurrentToOutputWeightsUint8();
  NuskMatrix* AllocateRecurrentToOutputWeightsMatrix();
  bool AllocateObsoleteOutputWeights();
  bool AllocateObsoleteOutputWeightsUint8();
  NuskMatrix* AllocateOutputWeightsMatrix();
  bool AllocateInputBiases();
  bool AllocateOutputBiases();
  bool AllocateObsoleteInputGateWeights();
  bool AllocateObsoleteInputGateWeightsUint8();
  NuskMatrix* AllocateInputGateWeightsMatrix();
  bool AllocateObsoleteForgetGateWeights();
  bool AllocateObsoleteForgetGateWeightsUint8();
  NuskMatrix* AllocateForgetGateWeightsMatrix();
  bool AllocateObsoleteOutputGateWeights();
  bool AllocateObsoleteOutputGateWeightsUint8();
  NuskMatrix* AllocateOutputGateWeightsMatrix();

  // Matrix shapes, as functions of the owning record.
  static int32 InputWeightRows(const void* owner);
  static int32 InputWeightCols(const void* owner);
  static int32 InputWeightSize(const void* owner);
  static int32 OutputWeightRows(const void* owner);
  static int32 OutputWeightCols(const void* owner);
  static int32 OutputWeightSize(const void* owner);
  static int32 PeepholeRows(const void* owner);
  static int32 PeepholeCols(const void* owner);
  static int32 PeepholeSize(const void* owner);
  static int32 RecurrentWeightRows(const void* owner);
  static int32 RecurrentWeightCols(const void* owner);
  static int32 RecurrentWeightSize(const void* owner);
  // The field table of the record format.
  static const record::RecordDesc& Desc();

  int32 n_inputs;
  int32 n_outputs;
  int32 n_cells;
  float cell_limit;
  bool has_projection_matrix;
  int16 n_input_connections;
  int16* input_connection_ids = nullptr;
  uint16 version;
  StorageType weight_type;
  float* OBSOLETE_input_to_input_weights = nullptr;
  uint8* OBSOLETE_input_to_input_weights_uint8 = nullptr;
  float OBSOLETE_input_to_input_weights_range_min;
  float OBSOLETE_input_to_input_weights_range_max;
  float OBSOLETE_input_to_input_dot_input_min;
  float OBSOLETE_input_to_input_dot_input_max;
  NuskMatrix* input_to_input_weight_matrices = nullptr;
  float* input_to_input_dot_input_min = nullptr;
  float* input_to_input_dot_input_max = nullptr;
  float* OBSOLETE_input_to_forget_weights = nullptr;
  uint8* OBSOLETE_input_to_forget_weights_uint8 = nullptr;
  float OBSOLETE_input_to_forget_weights_range_min;
  float OBSOLETE_input_to_forget_weights_range_max;
  float OBSOLETE_input_to_forget_dot_input_min;
  float OBSOLETE_input_to_forget_dot_input_max;
  bool couple_input_forget_gates;
  NuskMatrix* input_to_forget_weight_matrices = nullptr;
  float* input_to_forget_dot_input_min = nullptr;
  float* input_to_forget_dot_input_max = nullptr;
  float* OBSOLETE_input_to_cell_weights = nullptr;
  uint8* OBSOLETE_input_to_cell_weights_uint8 = nullptr;
  float OBSOLETE_input_to_cell_weights_range_min;
  float OBSOLETE_input_to_cell_weights_range_max;
  float OBSOLETE_input_to_cell_dot_input_min;
  float OBSOLETE_input_to_cell_dot_input_max;
  NuskMatrix* input_to_cell_weight_matrices = nullptr;
  float* input_to_cell_dot_input_min = nullptr;
  float* input_to_cell_dot_input_max = nullptr;
  float* OBSOLETE_input_to_output_weights = nullptr;
  uint8* OBSOLETE_input_to_output_weights_uint8 = nullptr;
  float OBSOLETE_input_to_output_weights_range_min;
  float OBSOLETE_input_to_output_weights_range_max;
  float OBSOLETE_input_to_output_dot_input_min;
  float OBSOLETE_input_to_output_dot_input_max;
  NuskMatrix* input_to_output_weight_matrices = nullptr;
  float* input_to_output_dot_input_min = nullptr;
  float* input_to_output_dot_input_max = nullptr;
  float* OBSOLETE_recurrent_to_input_weights = nullptr;
  uint8* OBSOLETE_recurrent_to_input_weights_uint8 = nullptr;
  float OBSOLETE_recurrent_to_input_weights_range_min;
  float OBSOLETE_recurrent_to_input_weights_range_max;
  NuskMatrix* recurrent_to_input_weights_matrix = nullptr;
  float recurrent_to_input_dot_input_min;
  float recurrent_to_input_dot_input_max;
  float* OBSOLETE_recurrent_to_forget_weights = nullptr;
  uint8* OBSOLETE_recurrent_to_forget_weights_uint8 = nullptr;
  float OBSOLETE_recurrent_to_forget_weights_range_min;
  float OBSOLETE_recurrent_to_forget_weights_range_max;
  NuskMatrix* recurrent_to_forget_weights_matrix = nullptr;
  float recurrent_to_forget_dot_input_min;
  float recurrent_to_forget_dot_input_max;
  float* OBSOLETE_recurrent_to_cell_weights = nullptr;
  uint8* OBSOLETE_recurrent_to_cell_weights_uint8 = nullptr;
  float OBSOLETE_recurrent_to_cell_weights_range_min;
  float OBSOLETE_recurrent_to_cell_weights_range_max;
  NuskMatrix* recurrent_to_cell_weights_matrix = nullptr;
  float recurrent_to_cell_dot_input_min;
  float recurrent_to_cell_dot_input_max;
  float* OBSOLETE_recurrent_to_output_weights = nullptr;
  uint8* OBSOLETE_recurrent_to_output_weights_uint8 = nullptr;
  float OBSOLETE_recurrent_to_output_weights_range_min;
  float OBSOLETE_recurrent_to_output_weights_range_max;
  NuskMatrix* recurrent_to_output_weights_matrix = nullptr;
  float recurrent_to_output_dot_input_min;
  float recurrent_to_output_dot_input_max;
  float* OBSOLETE_output_weights = nullptr;
  uint8* OBSOLETE_output_weights_uint8 = nullptr;
  float OBSOLETE_output_weights_range_min;
  float OBSOLETE_output_weights_range_max;
  NuskMatrix* output_weights_matrix = nullptr;
  float output_weights_dot_block_output_min;
  float output_weights_dot_block_output_max;
  float* input_biases = nullptr;
  float* output_biases = nullptr;
  float* OBSOLETE_input_gate_weights = nullptr;
  uint8* OBSOLETE_input_gate_weights_uint8 = nullptr;
  float OBSOLETE_input_gate_weights_range_min;
  float OBSOLETE_input_gate_weights_range_max;
  NuskMatrix* input_gate_weights_matrix = nullptr;
  float input_gate_dot_cell_min;
  float input_gate_dot_cell_max;
  float* OBSOLETE_forget_gate_weights = nullptr;
  uint8* OBSOLETE_forget_gate_weights_uint8 = nullptr;
  float OBSOLETE_forget_gate_weights_range_min;
  float OBSOLETE_forget_gate_weights_range_max;
  NuskMatrix* forget_gate_weights_matrix = nullptr;
  float forget_gate_dot_cell_min;
  float forget_gate_dot_cell_max;
  float* OBSOLETE_output_gate_weights = nullptr;
  uint8* OBSOLETE_output_gate_weights_uint8 = nullptr;
  float OBSOLETE_output_gate_weights_range_min;
  float OBSOLETE_output_gate_weights_range_max;
  NuskMatrix* output_gate_weights_matrix = nullptr;
  float output_gate_dot_cell_min;
  float output_gate_dot_cell_max;
};

class LayerConfig : public zovoru_data::DataStruct {
 public:
  LayerConfig();
  LayerConfig(const LayerConfig&) = delete;
  LayerConfig& operator=(const LayerConfig&) = delete;
  ~LayerConfig() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  bool AllocateConnections();
  bool AllocateAll() { return AllocateConnections(); }

  // The configuration of the kind `config_type` names, or null when the
  // layer holds none of that kind.
  LstmLayerConfig* lstm() const;
  DnnLayerConfig* dnn() const;
  RecurrentLayerConfig* recurrent() const;
  ConvolutionLayerConfig* convolution() const;
  // Replace the configuration by a new default one of that kind and set
  // `config_type`.
  LstmLayerConfig* mutable_lstm();
  DnnLayerConfig* mutable_dnn();
  RecurrentLayerConfig* mutable_recurrent();
  ConvolutionLayerConfig* mutable_convolution();
  // The configuration whatever its kind (null when absent).
  zovoru_data::DataStruct* config() const { return config_; }

  int32 config_type;
  int32 layer_mode;
  int16 id;
  uint16 n_connections;
  Connection* connections = nullptr;

 private:
  void SetConfig(int32 kind, zovoru_data::DataStruct* config);

  zovoru_data::DataStruct* config_ = nullptr;
  int32 config_kind_ = -1;  // the kind of config_
};

// The whole network description: the one top-level record of a model file.
class NeuralNetworkConfig : public zovoru_data::DataStruct {
 public:
  // The description version this engine runs.
  static const uint16 kCurrentVersion = 2;

  NeuralNetworkConfig();
  NeuralNetworkConfig(const NeuralNetworkConfig&) = delete;
  NeuralNetworkConfig& operator=(const NeuralNetworkConfig&) = delete;
  ~NeuralNetworkConfig() override;

  bool Read(zovoru_data::InputStream* stream) override;
  bool Write(zovoru_data::OutputStream* stream) const override;
  // `layers_size` empty slots (the old layers are deleted).
  bool AllocateLayers();
  bool AllocateAll() { return AllocateLayers(); }

  uint16 version;
  uint16 n_inputs;
  uint16 n_outputs;
  int32 layers_size;
  LayerConfig** layers = nullptr;

 private:
  void DeleteLayers();

  int32 num_slots_ = 0;  // slots of `layers`
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_NETWORK_CONFIG_H_
