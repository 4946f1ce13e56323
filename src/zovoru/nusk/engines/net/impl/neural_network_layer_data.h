// The per-layer record every layer object carries (widths, input connection
// ids, the inputs delivered in the current run, outgoing connections), and
// typed views over the four kinds of layer configuration.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYER_DATA_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYER_DATA_H_

#include <map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

// State shared by all layer kinds. The widths are set at construction, the id and connection lists
// are left empty for derived classes to fill, and the delivered inputs change with every run.
class NeuralNetworkLayerData {
 public:
  NeuralNetworkLayerData(int32 n_inputs, int32 n_outputs)
      : n_inputs_(n_inputs), n_outputs_(n_outputs) {}
  // Deletes neither the connections (the concrete layer does) nor the
  // input data.
  virtual ~NeuralNetworkLayerData() {}
  // Does nothing here; the typed views below override it with a fatal error, so it must not be
  // called on them.
  virtual void DeprecatedOperation() {}

  int32 n_inputs() const { return n_inputs_; }
  int32 n_outputs() const { return n_outputs_; }

 protected:
  int32 n_inputs_;
  int32 n_outputs_;
  // The position of an id in this list serves as the index of that input. Ids must be distinct:
  // with {3, 3} the map below could hold only one entry for the two, and a comparison of the sizes
  // would never report the inputs as complete.
  std::vector<int32> input_ids_;
  // Keyed by connection id. Delivering the same id twice replaces the pointer and does not raise
  // the size, which is what readiness is judged by. The pointed-to values belong to someone else
  // and must remain valid until the layer has been computed.
  std::map<int32, const float*> inputs_;
  std::vector<Connection*> output_connections_;
};

// View of an LSTM configuration: the scalars are copies, while weights and biases are read from
// the configuration itself.
class LstmLayerData : public NeuralNetworkLayerData {
 public:
  explicit LstmLayerData(const LstmLayerConfig& config);
  void DeprecatedOperation() override;

  int32 n_cells() const { return n_cells_; }
  float cell_limit() const { return cell_limit_; }
  bool has_projection_matrix() const { return has_projection_matrix_; }
  const float* input_to_input_weights(int i) const;
  const float* input_to_forget_weights(int i) const;
  const float* input_to_cell_weights(int i) const;
  const float* input_to_output_weights(int i) const;
  // Returned exactly as configured, so a null pointer there reaches the caller.
  const float* input_biases() const { return config_->input_biases; }
  const float* recurrent_to_input_weights() const;
  const float* recurrent_to_forget_weights() const;
  const float* recurrent_to_cell_weights() const;
  const float* recurrent_to_output_weights() const;
  const float* output_weights() const;
  const float* output_biases() const { return config_->output_biases; }
  const float* input_gate_weights() const;
  const float* forget_gate_weights() const;
  const float* output_gate_weights() const;

 private:
  int32 n_cells_;
  float cell_limit_;
  bool has_projection_matrix_;
  // Not owned; it must outlive this object, because every weight and bias accessor dereferences
  // it.
  const LstmLayerConfig* config_;
};

class ConvolutionLayerData : public NeuralNetworkLayerData {
 public:
  explicit ConvolutionLayerData(const ConvolutionLayerConfig& config);
  void DeprecatedOperation() override;

  int32 filter_dimension() const { return filter_dimension_; }
  int32 n_filters() const { return n_filters_; }
  int32 pooling_dimension() const { return pooling_dimension_; }
  int32 n_convolutions() const { return n_convolutions_; }
  const float* filter_weights() const;
  const float* biases() const { return config_->biases; }

 private:
  int32 filter_dimension_;
  int32 n_filters_;
  int32 pooling_dimension_;
  int32 n_convolutions_;
  // Not owned, and needed for as long as filter_weights() or biases() may be called.
  const ConvolutionLayerConfig* config_;
};

class DnnLayerData : public NeuralNetworkLayerData {
 public:
  explicit DnnLayerData(const DnnLayerConfig& config);
  void DeprecatedOperation() override;

  const float* weights(int i) const;
  const float* biases() const { return config_->biases; }

 protected:
  // Protected, without an accessor, so only derived layers can read which function to apply.
  ActivationFunctionType activation_;

 private:
  const DnnLayerConfig* config_;
};

// Differs from the dense view by the extra matrix for the recurrent input, kept apart from the
// indexed input matrices.
class RecurrentLayerData : public NeuralNetworkLayerData {
 public:
  explicit RecurrentLayerData(const RecurrentLayerConfig& config);
  void DeprecatedOperation() override;

  const float* weights(int i) const;
  const float* recurrent_weights() const;
  const float* biases() const { return config_->biases; }

 protected:
  ActivationFunctionType activation_;

 private:
  const RecurrentLayerConfig* config_;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYER_DATA_H_
