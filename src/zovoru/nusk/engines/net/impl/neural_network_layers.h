// The layer classes: the LSTM and fully connected families, each with a
// family base and its storage forms (float weights, 8-bit weights with a
// float product, 8-bit weights with an 8-bit product against a configured
// result range). Layers read their weights in place from their
// configuration, which must outlive them and must have passed
// ValidateLayerConfig.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYERS_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYERS_H_

#include <map>
#include <vector>

#include "zovoru/nusk/engines/net/impl/neural_network_kernels.h"
#include "zovoru/nusk/engines/net/impl/neural_network_layer_inference.h"
#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

// The contiguous share [*first, *first + *count) of n items for one shard;
// the first n mod num_shards shards take one item more.
void ShardRange(int32 n, int32 shard_index, int32 num_shards, int32* first,
                int32* count);

// The rows x cols view of a float weight matrix (fatal when it holds 8-bit
// codes).
WeightView FloatView(const NuskMatrix& m, int32 rows, int32 cols);

// ---------------------------------------------------------------------------
// LSTM family. Gate blocks of n_cells rows, in this order: output gate, cell
// input, forget gate (absent when the input and forget gates are coupled),
// input gate.
class LstmLayer : public StagedNeuralNetworkLayerInference {
 public:
  LstmLayer(const LstmLayerConfig* config, int32 max_batch_size,
            std::vector<Connection*>* connections, int32 layer_mode,
            int32 num_frames);
  ~LstmLayer() override;

  bool IsRecurrent() const override { return true; }
  void ResetState() override;
  void ResetBatchState(int32 index) override;
  void ComputeStage(int32 stage, int32 batch_size, const int32* batch_active,
                    int32 shard_index, int32 num_shards, int32 frame,
                    LayerInferenceLog* log) override;
  float* output() override { return outputs_.data(); }
  bool SetNumFrames(int32 num_frames, bool reset) override;
  int32 NumStages() const override { return 2; }

  // Stage 0: gate pre-activations, cell update and block output (left in
  // gate block 0). Stage 1: the layer output of the frame.
  virtual void UpdateCells(int32 batch_size, const int32* batch_active,
                           int32 shard_index, int32 num_shards, int32 frame,
                           LstmLayerInferenceLog* log) = 0;
  virtual void ProjectOutputs(int32 batch_size, const int32* batch_active,
                              int32 shard_index, int32 num_shards, int32 frame,
                              LstmLayerInferenceLog* log) = 0;

 protected:
  // Number of the gate block of gate g (0 output, 1 cell, 2 forget, 3
  // input); -1 for the forget gate when coupled.
  int GateBlock(int g) const;
  // Rows [start, start + count) of gate block `block`, columns [0, b).
  BlockFloat Gate(int block, int32 start, int32 count, int32 b);
  // Keeps the cells of active slots and restores those of inactive ones, on
  // rows [start, start + count).
  void SaveOrRestoreCells(int32 batch_size, const int32* batch_active,
                          int32 start, int32 count);
  // The same for the output rows of `frame`.
  void SaveOrRestoreOutputs(int32 batch_size, const int32* batch_active,
                            int32 start, int32 count, int32 frame);

  const LstmLayerConfig* config_;
  int32 max_batch_size_;
  int32 n_cells_;
  int32 num_gates_;
  bool coupled_;
  MatrixFloat cell_state_;
  MatrixFloat saved_cell_state_;
  MatrixFloat gate_buffer_;
  std::vector<float> outputs_;
  std::vector<float> saved_outputs_;
  int32 previous_output_ = 0;
};

class LstmLayerFloat : public LstmLayer {
 public:
  LstmLayerFloat(const LstmLayerConfig* config, int32 max_batch_size,
                 std::vector<Connection*>* connections, int32 layer_mode,
                 int32 num_frames);
  ~LstmLayerFloat() override;

  void UpdateCells(int32 batch_size, const int32* batch_active,
                   int32 shard_index, int32 num_shards, int32 frame,
                   LstmLayerInferenceLog* log) override;
  void ProjectOutputs(int32 batch_size, const int32* batch_active,
                      int32 shard_index, int32 num_shards, int32 frame,
                      LstmLayerInferenceLog* log) override;

 private:
  // Input weights per gate (index as in GateBlock), by connection id.
  std::map<int32, WeightView> input_weights_[4];
  WeightView recurrent_weights_[4];
  WeightView projection_weights_;
  const float* input_biases_ = nullptr;
  const float* output_biases_ = nullptr;
  const float* input_gate_peephole_ = nullptr;
  const float* forget_gate_peephole_ = nullptr;
  const float* output_gate_peephole_ = nullptr;
};

// 8-bit weights: each operand block is quantized to 8 bits per frame and
// multiplied with the weight codes; the float product is added to the
// gates. The last shard computes every stage whole.
class LstmLayerUint8 : public LstmLayer {
 public:
  LstmLayerUint8(const LstmLayerConfig* config, int32 max_batch_size,
                 std::vector<Connection*>* connections, int32 layer_mode,
                 int32 num_frames);
  ~LstmLayerUint8() override;

  void UpdateCells(int32 batch_size, const int32* batch_active,
                   int32 shard_index, int32 num_shards, int32 frame,
                   LstmLayerInferenceLog* log) override;
  void ProjectOutputs(int32 batch_size, const int32* batch_active,
                      int32 shard_index, int32 num_shards, int32 frame,
                      LstmLayerInferenceLog* log) override;

 protected:
  struct QuantizedWeights {
    const uint8* codes = nullptr;
    float min = 0;
    float max = 0;
    bool transposed = false;
    // Configured range of the product (optimised form only).
    float result_min = 0;
    float result_max = 0;
  };

  LstmLayerUint8(const LstmLayerConfig* config, int32 max_batch_size,
                 std::vector<Connection*>* connections, int32 layer_mode,
                 int32 num_frames, bool optimized);

  // out (m x b floats, column-major) = W x X for the k x b codes `x`.
  virtual void Product(const QuantizedWeights& w, int32 m, int32 k, int32 b,
                       const uint8* x, float x_min, float x_max, float* out);

  // The codes of a recurrent or projection matrix, checked on every use.
  QuantizedWeights Recurrent(int g) const;

  std::vector<uint8> quantized_input_;
  std::vector<uint8> quantized_output_;
  std::vector<uint8> quantized_cells_;
  std::vector<float> product_buffer_;
  std::vector<float> peephole_buffer_;
  std::vector<float> operand_buffer_;
  // 8-bit products of the optimised form.
  std::vector<uint8> result_codes_;
  std::map<int32, QuantizedWeights> weights_[4];
  bool optimized_;
};

// As LstmLayerUint8, but each product is formed as 8-bit codes against the
// configured range of that product and turned back into floats.
class LstmLayerUint8Optimized : public LstmLayerUint8 {
 public:
  LstmLayerUint8Optimized(const LstmLayerConfig* config, int32 max_batch_size,
                          std::vector<Connection*>* connections,
                          int32 layer_mode, int32 num_frames);

 protected:
  void Product(const QuantizedWeights& w, int32 m, int32 k, int32 b,
               const uint8* x, float x_min, float x_max, float* out) override;
};

// ---------------------------------------------------------------------------
// Fully connected family: y = act(biases + sum over the input connections
// of W_k x_k); SOFTMAX gives log-probabilities in a second stage.
class DnnLayer : public StagedNeuralNetworkLayerInference {
 public:
  DnnLayer(const DnnLayerConfig* config, int32 max_batch_size,
           std::vector<Connection*>* connections, int32 layer_mode,
           int32 num_frames);
  ~DnnLayer() override;

  bool IsRecurrent() const override { return false; }
  void ResetState() override {}
  void ResetBatchState(int32) override {}
  void ComputeStage(int32 stage, int32 batch_size, const int32* batch_active,
                    int32 shard_index, int32 num_shards, int32 frame,
                    LayerInferenceLog* log) override;
  float* output() override { return outputs_.data(); }
  bool SetNumFrames(int32 num_frames, bool reset) override;
  int32 NumStages() const override {
    return config_->activation == SOFTMAX ? 2 : 1;
  }

  virtual void ComputeDnnOutput(int32 batch_size, const int32* batch_active,
                                int32 shard_index, int32 num_shards,
                                int32 frame, DnnLayerInferenceLog* log) = 0;
  void ApplyLogSoftmax(int32 batch_size, const int32* batch_active,
                       int32 shard_index, int32 num_shards, int32 frame);

 protected:
  // Rows [first, first + count) of the output step block, columns [0, b).
  BlockFloat OutputRows(int32 frame, int32 first, int32 count, int32 b) {
    return StepRows(outputs_.data(), n_outputs_, frame, first, count, b);
  }
  ConstBlockFloat InputBlock(const float* buffer, int32 frame, int32 b) const {
    return ConstStepBlock(buffer, n_inputs_, frame, b);
  }

  const DnnLayerConfig* config_;
  int32 max_batch_size_;
  std::vector<float> outputs_;
};

class DnnLayerFloat : public DnnLayer {
 public:
  DnnLayerFloat(const DnnLayerConfig* config, int32 max_batch_size,
                std::vector<Connection*>* connections, int32 layer_mode,
                int32 num_frames);
  void ComputeDnnOutput(int32 batch_size, const int32* batch_active,
                        int32 shard_index, int32 num_shards, int32 frame,
                        DnnLayerInferenceLog* log) override;

 private:
  std::map<int32, WeightView> weights_;
};

class DnnLayerUint8 : public DnnLayer {
 public:
  DnnLayerUint8(const DnnLayerConfig* config, int32 max_batch_size,
                std::vector<Connection*>* connections, int32 layer_mode,
                int32 num_frames);
  void ComputeDnnOutput(int32 batch_size, const int32* batch_active,
                        int32 shard_index, int32 num_shards, int32 frame,
                        DnnLayerInferenceLog* log) override;

 protected:
  struct QuantizedWeights {
    const uint8* codes = nullptr;
    float min = 0;
    float max = 0;
    bool transposed = false;
    float result_min = 0;
    float result_max = 0;
  };
  DnnLayerUint8(const DnnLayerConfig* config, int32 max_batch_size,
                std::vector<Connection*>* connections, int32 layer_mode,
                int32 num_frames, bool optimized);
  virtual void Product(const QuantizedWeights& w, int32 b, float x_min,
                       float x_max);

  std::vector<uint8> input_codes_;
  std::vector<uint8> product_codes_;
  std::vector<float> product_buffer_;
  std::vector<float> operand_buffer_;
  std::map<int32, QuantizedWeights> weights_;
};

class DnnLayerUint8Optimized : public DnnLayerUint8 {
 public:
  DnnLayerUint8Optimized(const DnnLayerConfig* config, int32 max_batch_size,
                         std::vector<Connection*>* connections,
                         int32 layer_mode, int32 num_frames);

 protected:
  void Product(const QuantizedWeights& w, int32 b, float x_min,
               float x_max) override;
};

// ---------------------------------------------------------------------------
// Plain recurrent family: h(t) = act(biases + sum over the input connections
// of W_k x_k(t) + U h(t - 1)), act LINEAR or RECTIFIED_LINEAR. Stage 0 forms
// the outputs of the frame, stage 1 copies them into the hidden state of the
// active slots. The state survives from run to run until a reset.
class RecurrentLayer : public StagedNeuralNetworkLayerInference {
 public:
  RecurrentLayer(const RecurrentLayerConfig* config, int32 max_batch_size,
                 std::vector<Connection*>* connections, int32 layer_mode,
                 int32 num_frames);
  ~RecurrentLayer() override;

  bool IsRecurrent() const override { return true; }
  void ResetState() override;
  void ResetBatchState(int32 index) override;
  void ComputeStage(int32 stage, int32 batch_size, const int32* batch_active,
                    int32 shard_index, int32 num_shards, int32 frame,
                    LayerInferenceLog* log) override;
  float* output() override { return outputs_.data(); }
  bool SetNumFrames(int32 num_frames, bool reset) override;
  int32 NumStages() const override { return 2; }

  virtual void ComputeRecurrentOutput(int32 batch_size,
                                      const int32* batch_active,
                                      int32 shard_index, int32 num_shards,
                                      int32 frame,
                                      RecurrentLayerInferenceLog* log) = 0;
  void UpdateRecurrentState(int32 batch_size, const int32* batch_active,
                            int32 shard_index, int32 num_shards, int32 frame);

 protected:
  // Fatal unless the activation is LINEAR or RECTIFIED_LINEAR.
  void CheckActivation() const;
  // Rows [first, first + count) of the output step block, columns [0, b).
  BlockFloat OutputRows(int32 frame, int32 first, int32 count, int32 b) {
    return StepRows(outputs_.data(), n_outputs_, frame, first, count, b);
  }
  ConstBlockFloat InputBlock(const float* buffer, int32 frame, int32 b) const {
    return ConstStepBlock(buffer, n_inputs_, frame, b);
  }

  const RecurrentLayerConfig* config_;
  int32 max_batch_size_;
  MatrixFloat hidden_state_;
  std::vector<float> outputs_;
};

class RecurrentLayerFloat : public RecurrentLayer {
 public:
  RecurrentLayerFloat(const RecurrentLayerConfig* config, int32 max_batch_size,
                      std::vector<Connection*>* connections, int32 layer_mode,
                      int32 num_frames);
  void ComputeRecurrentOutput(int32 batch_size, const int32* batch_active,
                              int32 shard_index, int32 num_shards, int32 frame,
                              RecurrentLayerInferenceLog* log) override;

 private:
  void AddInputProducts(int32 batch_size, int32 first_unit, int32 unit_count,
                        int32 frame, RecurrentLayerInferenceLog* log);

  std::map<int32, WeightView> input_weights_;
  WeightView recurrent_weights_;
};

// 8-bit weights: the last shard quantizes each operand block of the frame
// and multiplies it with the weight codes; operands within 1e-5 of zero
// are skipped. Nothing is logged.
class RecurrentLayerUint8 : public RecurrentLayer {
 public:
  RecurrentLayerUint8(const RecurrentLayerConfig* config, int32 max_batch_size,
                      std::vector<Connection*>* connections, int32 layer_mode,
                      int32 num_frames);
  void ComputeRecurrentOutput(int32 batch_size, const int32* batch_active,
                              int32 shard_index, int32 num_shards, int32 frame,
                              RecurrentLayerInferenceLog* log) override;

 protected:
  struct QuantizedWeights {
    const uint8* codes = nullptr;
    float min = 0;
    float max = 0;
    bool transposed = false;
    float result_min = 0;
    float result_max = 0;
  };
  RecurrentLayerUint8(const RecurrentLayerConfig* config, int32 max_batch_size,
                      std::vector<Connection*>* connections, int32 layer_mode,
                      int32 num_frames, bool optimized);
  // product_buffer_ (n_outputs x b) = W times the k x b codes `x`.
  virtual void Product(const QuantizedWeights& w, int32 k, int32 b,
                       const uint8* x, float x_min, float x_max);

 private:
  void AddInputProducts(int32 batch_size, int32 frame);

 protected:
  std::vector<float> product_buffer_;
  std::vector<float> operand_buffer_;
  std::vector<uint8> quantized_input_;
  std::vector<uint8> quantized_hidden_;
  std::vector<uint8> quantized_product_;
  std::map<int32, QuantizedWeights> weights_;
  bool recurrent_transposed_ = false;
  bool optimized_ = false;
};

// As RecurrentLayerUint8, but each product is formed as 8-bit codes against
// its configured result range and turned back into floats.
class RecurrentLayerUint8Optimized : public RecurrentLayerUint8 {
 public:
  RecurrentLayerUint8Optimized(const RecurrentLayerConfig* config,
                               int32 max_batch_size,
                               std::vector<Connection*>* connections,
                               int32 layer_mode, int32 num_frames);

 protected:
  void Product(const QuantizedWeights& w, int32 k, int32 b, const uint8* x,
               float x_min, float x_max) override;
};

// ---------------------------------------------------------------------------
// Convolution family: per frame and slot, the sum of the input vectors is
// a signal of n_inputs values; n_filters filters of width filter_dimension
// slide over it at n_convolutions positions (stride 1), biases are added,
// and runs of pooling_dimension positions are max-pooled with a floor of 0.
// Output value j * n_filters + f is filter f's maximum over pooled run j.
// Stages: 0 sums the inputs, 1 extracts the windows, 2 forms the filter
// responses (per storage form), 3 pools. Inactive slots get zero outputs.
class ConvolutionLayer : public StagedNeuralNetworkLayerInference {
 public:
  ConvolutionLayer(const ConvolutionLayerConfig* config, int32 max_batch_size,
                   std::vector<Connection*>* connections, int32 layer_mode,
                   int32 num_frames);
  ~ConvolutionLayer() override;

  bool IsRecurrent() const override { return false; }
  void ResetState() override {}
  void ResetBatchState(int32) override {}
  void ComputeStage(int32 stage, int32 batch_size, const int32* batch_active,
                    int32 shard_index, int32 num_shards, int32 frame,
                    LayerInferenceLog* log) override;
  float* output() override { return outputs_.data(); }
  bool SetNumFrames(int32 num_frames, bool reset) override;
  int32 NumStages() const override { return 4; }

  void SumInputs(int32 batch_size, int32 shard_index, int32 num_shards,
                 int32 frame);
  virtual void ExtractPatches(int32 batch_size, const int32* batch_active,
                              int32 shard_index, int32 num_shards, int32 frame);
  // Column j of filter_responses_ (j < batch_size * n_convolutions) becomes
  // the filters times column j of patches_, plus the biases when the slot
  // of the column is active.
  virtual void ComputeFilterResponses(int32 batch_size,
                                      const int32* batch_active,
                                      int32 shard_index, int32 num_shards,
                                      ConvolutionLayerInferenceLog* log) = 0;
  virtual void PoolOutputs(int32 batch_size, const int32* batch_active,
                           int32 shard_index, int32 num_shards, int32 frame);

 protected:
  // Adds the biases to the columns [first, first + count) of active slots.
  void AddBiases(const int32* batch_active, int32 first, int32 count);

  const ConvolutionLayerConfig* config_;
  int32 max_batch_size_;
  MatrixFloat summed_inputs_;
  // Windows, one column per slot and position. Zero from construction, so
  // that columns of slots never active take part in the 8-bit forms' range
  // and zero test as zeros.
  MatrixFloat patches_;
  std::vector<float> filter_responses_;
  std::vector<float> outputs_;
};

class ConvolutionLayerFloat : public ConvolutionLayer {
 public:
  ConvolutionLayerFloat(const ConvolutionLayerConfig* config,
                        int32 max_batch_size,
                        std::vector<Connection*>* connections, int32 layer_mode,
                        int32 num_frames);
  void ComputeFilterResponses(int32 batch_size, const int32* batch_active,
                              int32 shard_index, int32 num_shards,
                              ConvolutionLayerInferenceLog* log) override;

 private:
  WeightView filters_;
};

// 8-bit filters: the last shard quantizes all windows of the frame at once
// and multiplies them with the filter codes; windows all within 1e-5 of
// zero skip the product. Nothing is logged.
class ConvolutionLayerUint8 : public ConvolutionLayer {
 public:
  ConvolutionLayerUint8(const ConvolutionLayerConfig* config,
                        int32 max_batch_size,
                        std::vector<Connection*>* connections, int32 layer_mode,
                        int32 num_frames);
  void ComputeFilterResponses(int32 batch_size, const int32* batch_active,
                              int32 shard_index, int32 num_shards,
                              ConvolutionLayerInferenceLog* log) override;

 protected:
  ConvolutionLayerUint8(const ConvolutionLayerConfig* config,
                        int32 max_batch_size,
                        std::vector<Connection*>* connections, int32 layer_mode,
                        int32 num_frames, bool optimized);
  // filter_responses_ (n_filters x total) = filters times the window codes.
  virtual void Product(int32 total, float in_min, float in_max);

  std::vector<uint8> quantized_patches_;
  std::vector<uint8> quantized_responses_;
  bool filters_row_major_ = false;
};

// As ConvolutionLayerUint8, but the product is formed as 8-bit codes
// against the configured range of the filter product.
class ConvolutionLayerUint8Optimized : public ConvolutionLayerUint8 {
 public:
  ConvolutionLayerUint8Optimized(const ConvolutionLayerConfig* config,
                                 int32 max_batch_size,
                                 std::vector<Connection*>* connections,
                                 int32 layer_mode, int32 num_frames);

 protected:
  void Product(int32 total, float in_min, float in_max) override;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYERS_H_
