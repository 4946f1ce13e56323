// The inference object: builds one layer per layer configuration of a
// description, feeds the network input to the input layers and computes
// every further layer once all its inputs have arrived, each layer stage
// split into shards that run on a thread pool of its own.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_INFERENCE_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_INFERENCE_H_

#include <map>
#include <memory>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/nusk/engines/net/impl/neural_network_data.h"
#include "zovoru/nusk/engines/net/impl/neural_network_layer_inference.h"
#include "zovoru/nusk/engines/net/network_inference_log.pb.h"
#include "zovoru/vrella3/core/threadpool.h"

namespace nusk {

// How callers hold and drive an inference object.
class InferenceRunner {
 public:
  virtual ~InferenceRunner() {}
  virtual int32 max_batch_size() const = 0;
  virtual bool IsRecurrent() const = 0;
  virtual void ResetState() = 0;
  virtual void ResetBatchState(int32 index) = 0;
  virtual void ClearBatch() = 0;
  // Where the num_frames x n_inputs input values of batch entry `index` go;
  // marks the entry in use.
  virtual float* MutableInput(int32 index) = 0;
  // Where the num_frames x n_outputs output values of entry `index` are.
  virtual const float* GetOutput(int32 index) const = 0;
  virtual bool SetNumFrames(int32 num_frames, bool reset) = 0;
  virtual bool Run() = 0;
};

class InferenceRunnerWithLogging : public InferenceRunner {
 public:
  virtual void EnableLogging() = 0;
  virtual void DisableLogging() = 0;
};

// Computes one layer over all frames, stage by stage, each stage split into
// num_shards shards: shards 0 to num_shards - 2 on the pool, the last one
// (with the layer log) on the calling thread.
class ShardedLayerComputation {
 public:
  explicit ShardedLayerComputation(int32 num_shards);
  virtual ~ShardedLayerComputation();

  void Compute(int32 num_frames, StagedNeuralNetworkLayerInference* layer,
               int32 batch_size, const int32* batch_active,
               LayerInferenceLog* log);

 private:
  int32 num_shards_;
  std::unique_ptr<vrella::ThreadPool> pool_;
};

class NeuralNetworkInference : public NeuralNetworkData,
                               public InferenceRunnerWithLogging {
 public:
  // num_threads is the number of shards of every layer stage (below 1 is
  // taken as 1).
  NeuralNetworkInference(int32 max_batch_size, int32 num_threads,
                         int32 num_frames);
  // Records one step log per run into `log` (not owned); one shard.
  NeuralNetworkInference(int32 max_batch_size, int32 num_frames,
                         NetworkInferenceLog* log);
  ~NeuralNetworkInference() override;

  int32 max_batch_size() const override { return max_batch_size_; }
  bool IsRecurrent() const override;
  void ResetState() override;
  void ResetBatchState(int32 index) override;
  void ClearBatch() override;
  float* MutableInput(int32 index) override;
  const float* GetOutput(int32 index) const override;
  bool SetNumFrames(int32 num_frames, bool reset) override;
  bool Run() override;
  void EnableLogging() override { logging_enabled_ = true; }
  void DisableLogging() override { logging_enabled_ = false; }

 protected:
  NeuralNetworkLayerData* CreateLstmLayer(
      const LstmLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) override;
  NeuralNetworkLayerData* CreateConvolutionLayer(
      const ConvolutionLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) override;
  NeuralNetworkLayerData* CreateDnnLayer(
      const DnnLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) override;
  NeuralNetworkLayerData* CreateRecurrentLayer(
      const RecurrentLayerConfig* config, int32 id, int32 layer_mode,
      std::vector<Connection*>* connections) override;
  // Finds the input and output layers and checks the layer graph: every
  // connection reaches a layer that lists its id, widths agree, every layer
  // gets each of its inputs exactly once, and there is no cycle.
  bool FinishInit() override;

 private:
  NeuralNetworkLayerData* AddLayer(
      int32 id, std::unique_ptr<StagedNeuralNetworkLayerInference> layer);
  // Refuses a layer that cannot be created (its connections are deleted).
  NeuralNetworkLayerData* RefuseLayer(int32 id, const std::string& reason,
                                      std::vector<Connection*>* connections);
  bool CheckGraph();
  void AllocateInput(int32 frames);

  int32 max_batch_size_;
  int32 num_threads_;
  int32 max_num_frames_;
  int32 num_frames_;
  std::unique_ptr<ShardedLayerComputation> sharded_computation_;
  std::vector<int32> batch_active_;
  std::vector<float> input_buffer_;
  int32 batch_size_ = 0;
  NetworkInferenceLog* log_ = nullptr;
  bool logging_enabled_ = false;
  int32 inference_step_ = 0;
  bool creation_failed_ = false;
  std::vector<StagedNeuralNetworkLayerInference*> input_layers_;
  StagedNeuralNetworkLayerInference* output_layer_ = nullptr;
  std::map<int32, std::unique_ptr<StagedNeuralNetworkLayerInference>> layers_;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_INFERENCE_H_
