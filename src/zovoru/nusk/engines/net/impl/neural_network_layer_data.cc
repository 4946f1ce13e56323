/*
 * Typed access to the layer configurations. Each constructor copies the scalar settings and keeps
 * a pointer to the configuration, and the weight accessors go through that pointer on every call
 * instead of caching an address. The configuration must therefore stay alive and in place as long
 * as the layer record. Matrices are looked up without checking an index or a pointer, so callers
 * ask only for weights the configuration holds.
 */
#include "zovoru/nusk/engines/net/impl/neural_network_layer_data.h"

#include "base/logging.h"

namespace nusk {

// Takes a reference but stores its address, so a temporary must not be passed.
LstmLayerData::LstmLayerData(const LstmLayerConfig& config)
    : NeuralNetworkLayerData(config.n_inputs, config.n_outputs),
      n_cells_(config.n_cells),
      cell_limit_(config.cell_limit),
      has_projection_matrix_(config.has_projection_matrix),
      config_(&config) {}

// LOG(FATAL) ends the process, unlike the base version, which does nothing.
void LstmLayerData::DeprecatedOperation() {
  LOG(FATAL) << "Deprecated function will be removed";
}

// Here i is a position in the configuration's list of matrices, one list per gate, and not a
// connection id.
const float* LstmLayerData::input_to_input_weights(int i) const {
  return config_->input_to_input_weight_matrices[i].float_values();
}
const float* LstmLayerData::input_to_forget_weights(int i) const {
  return config_->input_to_forget_weight_matrices[i].float_values();
}
const float* LstmLayerData::input_to_cell_weights(int i) const {
  return config_->input_to_cell_weight_matrices[i].float_values();
}
const float* LstmLayerData::input_to_output_weights(int i) const {
  return config_->input_to_output_weight_matrices[i].float_values();
}
// The recurrent weights are one matrix per gate, reached through a pointer that must be set before
// the call.
const float* LstmLayerData::recurrent_to_input_weights() const {
  return config_->recurrent_to_input_weights_matrix->float_values();
}
const float* LstmLayerData::recurrent_to_forget_weights() const {
  return config_->recurrent_to_forget_weights_matrix->float_values();
}
const float* LstmLayerData::recurrent_to_cell_weights() const {
  return config_->recurrent_to_cell_weights_matrix->float_values();
}
const float* LstmLayerData::recurrent_to_output_weights() const {
  return config_->recurrent_to_output_weights_matrix->float_values();
}
// Does not consult has_projection_matrix_; the caller has to know that the matrix is present.
const float* LstmLayerData::output_weights() const {
  return config_->output_weights_matrix->float_values();
}
const float* LstmLayerData::input_gate_weights() const {
  return config_->input_gate_weights_matrix->float_values();
}
const float* LstmLayerData::forget_gate_weights() const {
  return config_->forget_gate_weights_matrix->float_values();
}
const float* LstmLayerData::output_gate_weights() const {
  return config_->output_gate_weights_matrix->float_values();
}

// The base class receives the total input and output widths; the filter and pooling sizes are
// copied as configured, with no check that they agree with those widths.
ConvolutionLayerData::ConvolutionLayerData(const ConvolutionLayerConfig& config)
    : NeuralNetworkLayerData(config.n_inputs, config.n_outputs),
      filter_dimension_(config.filter_dimension),
      n_filters_(config.n_filters),
      pooling_dimension_(config.pooling_dimension),
      n_convolutions_(config.n_convolutions),
      config_(&config) {}

void ConvolutionLayerData::DeprecatedOperation() {
  LOG(FATAL) << "Deprecated function will be removed";
}

const float* ConvolutionLayerData::filter_weights() const {
  return config_->filter_matrix->float_values();
}

DnnLayerData::DnnLayerData(const DnnLayerConfig& config)
    : NeuralNetworkLayerData(config.n_inputs, config.n_outputs),
      activation_(config.activation),
      config_(&config) {}

void DnnLayerData::DeprecatedOperation() {
  LOG(FATAL) << "Deprecated function will be removed";
}

// There is one matrix per input, selected by position, so i must be below the number of configured
// matrices.
const float* DnnLayerData::weights(int i) const {
  return config_->weight_matrices[i].float_values();
}

RecurrentLayerData::RecurrentLayerData(const RecurrentLayerConfig& config)
    : NeuralNetworkLayerData(config.n_inputs, config.n_outputs),
      activation_(config.activation),
      config_(&config) {}

void RecurrentLayerData::DeprecatedOperation() {
  LOG(FATAL) << "Deprecated function will be removed";
}

const float* RecurrentLayerData::weights(int i) const {
  return config_->weight_matrices[i].float_values();
}

// Takes no index, since a layer has a single recurrent matrix however many input matrices it
// lists.
const float* RecurrentLayerData::recurrent_weights() const {
  return config_->recurrent_weight_matrix->float_values();
}

}  // namespace nusk
