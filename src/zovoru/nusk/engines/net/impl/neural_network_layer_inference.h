// The staged interface through which the inference object drives every
// layer: a run is computed frame by frame, each frame in NumStages stages,
// each stage split into shards that may run at once.
//
// Buffers are laid out batch entry first, then frame, then unit: the values
// of batch entry e for frame f of a buffer of width w start at
// (e * number of frames + f) * w.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYER_INFERENCE_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYER_INFERENCE_H_

#include <algorithm>
#include <vector>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/nusk/engines/net/impl/neural_network_kernels.h"
#include "zovoru/nusk/engines/net/impl/neural_network_layer_data.h"
#include "zovoru/nusk/engines/net/network_inference_log.pb.h"

namespace nusk {

class NeuralNetworkLayerInference {
 public:
  virtual ~NeuralNetworkLayerInference() {}

  // Whether the layer carries state from frame to frame and run to run.
  virtual bool IsRecurrent() const = 0;
  virtual void ResetState() = 0;
  virtual void ResetBatchState(int32 index) = 0;
  // This shard's part of one stage of one frame for every batch entry below
  // batch_size whose flag is not 0. The log, when given, receives the
  // layer's records.
  virtual void ComputeStage(int32 stage, int32 batch_size,
                            const int32* batch_active, int32 shard_index,
                            int32 num_shards, int32 frame,
                            LayerInferenceLog* log) = 0;
  virtual float* output() = 0;
  virtual const std::vector<int32>& input_ids() const = 0;
  virtual const std::vector<Connection*>& output_connections() const = 0;
  virtual bool SetNumFrames(int32 num_frames, bool reset) = 0;
  virtual void SetInput(const float* data, int32 connection_id) = 0;
  virtual bool HasAllInputs() const = 0;
  virtual int32 layer_mode() const = 0;
  virtual void ClearInputs() = 0;
  virtual int32 NumStages() const = 0;
};

class StagedNeuralNetworkLayerInference : public NeuralNetworkLayerInference,
                                          public NeuralNetworkLayerData {
 public:
  StagedNeuralNetworkLayerInference(int32 n_inputs, int32 n_outputs,
                                    int32 num_frames, int32 layer_mode)
      : NeuralNetworkLayerData(n_inputs, n_outputs),
        max_num_frames_(num_frames),
        num_frames_(num_frames),
        layer_mode_(layer_mode) {}

  const std::vector<int32>& input_ids() const override { return input_ids_; }
  const std::vector<Connection*>& output_connections() const override {
    return output_connections_;
  }
  void SetInput(const float* data, int32 connection_id) override {
    inputs_[connection_id] = data;
  }
  bool HasAllInputs() const override {
    return inputs_.size() == input_ids_.size();
  }
  int32 layer_mode() const override { return layer_mode_; }
  void ClearInputs() override { inputs_.clear(); }
  int32 num_frames() const { return num_frames_; }

 protected:
  // The frames the frame-dependent buffers must hold after a change to
  // `num_frames`, or 0 when they can stay.
  int32 FramesToAllocate(int32 num_frames) const {
    if (num_frames == num_frames_) return 0;
    if (num_frames > max_num_frames_ || num_frames_ > max_num_frames_) {
      return num_frames > max_num_frames_ ? num_frames : max_num_frames_;
    }
    return 0;
  }

  // Index of connection `id` among the configured inputs; fatal when the
  // layer has no weights for it.
  int32 InputIndex(int32 id) const {
    const auto it = std::find(input_ids_.begin(), input_ids_.end(), id);
    CHECK(it != input_ids_.end()) << "no weights for input connection " << id;
    return static_cast<int32>(it - input_ids_.begin());
  }
  // Rows [first, first + count), columns [0, b), of the step block of
  // `frame` in a sequence buffer of the given width.
  BlockFloat StepRows(float* buffer, int32 width, int32 frame, int32 first,
                      int32 count, int32 b) {
    return MakeBlock(buffer + static_cast<int64>(frame) * width + first, count,
                     b, static_cast<int64>(num_frames_) * width);
  }
  // The whole step block of `frame` in a sequence buffer of the given width.
  BlockFloat StepBlock(float* buffer, int32 width, int32 frame, int32 b) {
    return StepRows(buffer, width, frame, 0, width, b);
  }
  ConstBlockFloat ConstStepBlock(const float* buffer, int32 width, int32 frame,
                                 int32 b) const {
    return MakeConstBlock(buffer + static_cast<int64>(frame) * width, width, b,
                          static_cast<int64>(num_frames_) * width);
  }

  int32 max_num_frames_;
  int32 num_frames_;
  int32 layer_mode_;
};

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_LAYER_INFERENCE_H_
