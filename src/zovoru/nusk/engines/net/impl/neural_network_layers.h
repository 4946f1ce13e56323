// Layer classes with float weights: the fully connected layer and the LSTM
// layer. Both read their weights in place from their configuration, which
// must outlive them and must have passed ValidateLayerConfig.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYERS_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYERS_H_

#include <vector>

#include "zovoru/nusk/engines/net/impl/neural_network_layer_inference.h"
#include "zovoru/nusk/engines/net/network_config.h"

namespace nusk {

// The contiguous share [*first, *first + *count) of n items for one shard;
// the first n mod num_shards shards take one item more.
void ShardRange(int32 n, int32 shard_index, int32 num_shards, int32* first,
                int32* count);

// Element (p, q) of a P x Q weight matrix in the matrix's element order.
inline float WeightAt(const float* w, int32 layout, int32 p, int32 q,
                      int32 rows, int32 cols) {
  return layout == 1 ? w[static_cast<int64>(p) * cols + q]
                     : w[static_cast<int64>(q) * rows + p];
}

// A fully connected layer: y = act(biases + sum over the input connections
// of W_k x_k); SOFTMAX gives log-probabilities in a second stage.
class DnnLayerFloat : public StagedNeuralNetworkLayerInference {
 public:
  DnnLayerFloat(const DnnLayerConfig* config, int32 max_batch_size,
                std::vector<Connection*>* connections, int32 layer_mode,
                int32 num_frames);
  ~DnnLayerFloat() override;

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

 private:
  void ComputeDnnOutput(int32 batch_size, const int32* batch_active,
                        int32 shard_index, int32 num_shards, int32 frame);
  void ApplyLogSoftmax(int32 batch_size, const int32* batch_active,
                       int32 shard_index, int32 num_shards, int32 frame);

  const DnnLayerConfig* config_;
  int32 max_batch_size_;
  std::vector<float> outputs_;
};

// An LSTM layer with peepholes, optional coupled input and forget gates, a
// clamped cell state and an optional projection. Stage 0 updates the cells
// and forms the block output, stage 1 the layer output.
class LstmLayerFloat : public StagedNeuralNetworkLayerInference {
 public:
  LstmLayerFloat(const LstmLayerConfig* config, int32 max_batch_size,
                 std::vector<Connection*>* connections, int32 layer_mode,
                 int32 num_frames);
  ~LstmLayerFloat() override;

  bool IsRecurrent() const override { return true; }
  void ResetState() override;
  void ResetBatchState(int32 index) override;
  void ComputeStage(int32 stage, int32 batch_size, const int32* batch_active,
                    int32 shard_index, int32 num_shards, int32 frame,
                    LayerInferenceLog* log) override;
  float* output() override { return outputs_.data(); }
  bool SetNumFrames(int32 num_frames, bool reset) override;
  int32 NumStages() const override { return 2; }

 private:
  void UpdateCells(int32 batch_size, const int32* batch_active,
                   int32 shard_index, int32 num_shards, int32 frame);
  void ProjectOutputs(int32 batch_size, const int32* batch_active,
                      int32 shard_index, int32 num_shards, int32 frame);
  // Index of connection id `id` among the input ids.
  int InputIndex(int32 id) const;

  const LstmLayerConfig* config_;
  int32 max_batch_size_;
  int32 n_cells_;
  int32 num_gates_;
  std::vector<float> cell_state_;    // n_cells per batch entry
  std::vector<float> block_output_;  // n_cells per batch entry
  std::vector<float> outputs_;
  int32 previous_output_ = 0;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYERS_H_
