#include "zovoru/nusk/engines/net/impl/neural_network_layers.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"

namespace nusk {
namespace {

float LogisticFloat(float x) {
  x = std::min(30.0f, std::max(-30.0f, x));
  return 1.0f / (1.0f + std::exp(-x));
}

float TanhFloat(float x) {
  x = std::min(30.0f, std::max(-30.0f, x));
  return std::tanh(x);
}

template <typename C>
void FillInputIds(const C& config, std::vector<int32>* ids) {
  for (int i = 0; i < config.n_input_connections; ++i) {
    ids->push_back(config.input_connection_ids[i]);
  }
}

size_t BufferSize(int32 frames, int32 batch, int32 width) {
  return static_cast<size_t>(frames) * batch * width;
}

}  // namespace

void ShardRange(int32 n, int32 shard_index, int32 num_shards, int32* first,
                int32* count) {
  const int32 q = n / num_shards;
  const int32 r = n % num_shards;
  *count = shard_index < r ? q + 1 : q;
  *first = shard_index * q + std::min(shard_index, r);
}

DnnLayerFloat::DnnLayerFloat(const DnnLayerConfig* config, int32 max_batch_size,
                             std::vector<Connection*>* connections,
                             int32 layer_mode, int32 num_frames)
    : StagedNeuralNetworkLayerInference(config->n_inputs, config->n_outputs,
                                        num_frames, layer_mode),
      config_(config),
      max_batch_size_(max_batch_size) {
  CHECK(0 < max_batch_size);
  CHECK(config_->version > 1);
  FillInputIds(*config, &input_ids_);
  output_connections_ = *connections;
  connections->clear();
  for (int i = 0; i < config->n_input_connections; ++i) {
    config->weight_matrices[i].float_values();
  }
  outputs_.assign(BufferSize(num_frames, max_batch_size, n_outputs_), 0.0f);
}

DnnLayerFloat::~DnnLayerFloat() {
  for (Connection* c : output_connections_) delete c;
}

bool DnnLayerFloat::SetNumFrames(int32 num_frames, bool reset) {
  const int32 frames = FramesToAllocate(num_frames);
  if (frames > 0) {
    outputs_.assign(BufferSize(frames, max_batch_size_, n_outputs_), 0.0f);
  }
  num_frames_ = num_frames;
  if (reset) ResetState();
  return true;
}

void DnnLayerFloat::ComputeStage(int32 stage, int32 batch_size,
                                 const int32* batch_active, int32 shard_index,
                                 int32 num_shards, int32 frame,
                                 LayerInferenceLog* /*log*/) {
  CHECK(batch_size <= max_batch_size_);
  switch (stage) {
    case 0:
      ComputeDnnOutput(batch_size, batch_active, shard_index, num_shards,
                       frame);
      break;
    case 1:
      if (config_->activation == SOFTMAX) {
        ApplyLogSoftmax(batch_size, batch_active, shard_index, num_shards,
                        frame);
      }
      break;
    default:
      LOG(FATAL) << "Unexpected stage index: " << stage;
  }
}

void DnnLayerFloat::ComputeDnnOutput(int32 batch_size,
                                     const int32* batch_active,
                                     int32 shard_index, int32 num_shards,
                                     int32 frame) {
  int32 first, count;
  ShardRange(n_outputs_, shard_index, num_shards, &first, &count);
  if (count <= 0) return;
  for (int32 b = 0; b < batch_size; ++b) {
    if (batch_active[b] == 0) continue;
    float* y =
        &outputs_[(static_cast<size_t>(b) * num_frames_ + frame) * n_outputs_];
    for (int32 p = first; p < first + count; ++p) y[p] = config_->biases[p];
    // Connections in ascending id, each product formed before it is added.
    for (const auto& input : inputs_) {
      const int k = static_cast<int>(
          std::find(input_ids_.begin(), input_ids_.end(), input.first) -
          input_ids_.begin());
      const NuskMatrix& m = config_->weight_matrices[k];
      const float* w = m.float_values();
      const float* x =
          input.second +
          (static_cast<size_t>(b) * num_frames_ + frame) * n_inputs_;
      for (int32 p = first; p < first + count; ++p) {
        float sum = 0;
        for (int32 q = 0; q < n_inputs_; ++q) {
          sum += WeightAt(w, m.layout(), p, q, n_outputs_, n_inputs_) * x[q];
        }
        y[p] += sum;
      }
    }
    if (config_->activation == RECTIFIED_LINEAR) {
      for (int32 p = first; p < first + count; ++p) y[p] = std::max(y[p], 0.f);
    }
  }
}

void DnnLayerFloat::ApplyLogSoftmax(int32 batch_size, const int32* batch_active,
                                    int32 shard_index, int32 num_shards,
                                    int32 frame) {
  CHECK(ActivationFunctionType::SOFTMAX == config_->activation);
  int32 first, count;
  ShardRange(batch_size, shard_index, num_shards, &first, &count);
  for (int32 b = first; b < first + count; ++b) {
    if (batch_active[b] == 0 || n_outputs_ == 0) continue;
    float* v =
        &outputs_[(static_cast<size_t>(b) * num_frames_ + frame) * n_outputs_];
    const float m = *std::max_element(v, v + n_outputs_);
    float s = 0;
    for (int32 i = 0; i < n_outputs_; ++i) s += std::exp(v[i] - m);
    const float l = m + std::log(s);
    for (int32 i = 0; i < n_outputs_; ++i) v[i] -= l;
  }
}

LstmLayerFloat::LstmLayerFloat(const LstmLayerConfig* config,
                               int32 max_batch_size,
                               std::vector<Connection*>* connections,
                               int32 layer_mode, int32 num_frames)
    : StagedNeuralNetworkLayerInference(config->n_inputs, config->n_outputs,
                                        num_frames, layer_mode),
      config_(config),
      max_batch_size_(max_batch_size),
      n_cells_(config->n_cells),
      num_gates_(config->couple_input_forget_gates ? 3 : 4) {
  FillInputIds(*config, &input_ids_);
  output_connections_ = *connections;
  connections->clear();
  CHECK(0 < max_batch_size);
  CHECK(config_->version > 1);
  cell_state_.assign(static_cast<size_t>(n_cells_) * max_batch_size, 0.0f);
  block_output_.assign(static_cast<size_t>(n_cells_) * max_batch_size, 0.0f);
  outputs_.assign(BufferSize(num_frames, max_batch_size, n_outputs_), 0.0f);
  ResetState();
}

LstmLayerFloat::~LstmLayerFloat() {
  for (Connection* c : output_connections_) delete c;
}

void LstmLayerFloat::ResetState() {
  std::fill(cell_state_.begin(), cell_state_.end(), 0.0f);
  std::fill(outputs_.begin(), outputs_.end(), 0.0f);
}

void LstmLayerFloat::ResetBatchState(int32 index) {
  CHECK(0 <= index);
  CHECK(max_batch_size_ > index);
  std::fill_n(cell_state_.begin() + static_cast<size_t>(index) * n_cells_,
              n_cells_, 0.0f);
  std::fill_n(
      outputs_.begin() + static_cast<size_t>(index) * num_frames_ * n_outputs_,
      static_cast<size_t>(num_frames_) * n_outputs_, 0.0f);
}

bool LstmLayerFloat::SetNumFrames(int32 num_frames, bool reset) {
  if (num_frames != num_frames_) {
    const int32 last = (layer_mode_ & kReverseLayerMode) != 0
                           ? 0
                           : std::max(num_frames - 1, 0);
    // Each entry's last output becomes the recurrent input of the next
    // frame computed.
    std::vector<float> carried(
        static_cast<size_t>(max_batch_size_) * n_outputs_, 0.0f);
    for (int32 b = 0; b < max_batch_size_; ++b) {
      std::copy_n(outputs_.begin() + (static_cast<size_t>(b) * num_frames_ +
                                      previous_output_) *
                                         n_outputs_,
                  n_outputs_, carried.begin() + b * n_outputs_);
    }
    const int32 frames = FramesToAllocate(num_frames);
    if (frames > 0) {
      outputs_.assign(BufferSize(frames, max_batch_size_, n_outputs_), 0.0f);
    }
    num_frames_ = num_frames;
    if (!reset && num_frames > 0) {
      for (int32 b = 0; b < max_batch_size_; ++b) {
        std::copy_n(
            carried.begin() + b * n_outputs_, n_outputs_,
            outputs_.begin() +
                (static_cast<size_t>(b) * num_frames_ + last) * n_outputs_);
      }
    }
    previous_output_ = last;
  }
  if (reset) ResetState();
  return true;
}

void LstmLayerFloat::ComputeStage(int32 stage, int32 batch_size,
                                  const int32* batch_active, int32 shard_index,
                                  int32 num_shards, int32 frame,
                                  LayerInferenceLog* /*log*/) {
  CHECK(batch_size <= max_batch_size_);
  switch (stage) {
    case 0:
      UpdateCells(batch_size, batch_active, shard_index, num_shards, frame);
      break;
    case 1:
      ProjectOutputs(batch_size, batch_active, shard_index, num_shards, frame);
      break;
    default:
      LOG(FATAL) << "Unexpected stage index: " << stage;
  }
}

int LstmLayerFloat::InputIndex(int32 id) const {
  return static_cast<int>(std::find(input_ids_.begin(), input_ids_.end(), id) -
                          input_ids_.begin());
}

void LstmLayerFloat::UpdateCells(int32 batch_size, const int32* batch_active,
                                 int32 shard_index, int32 num_shards,
                                 int32 frame) {
  int32 first, count;
  ShardRange(n_cells_, shard_index, num_shards, &first, &count);
  if (count <= 0) return;
  const LstmLayerConfig& c = *config_;
  const bool coupled = c.couple_input_forget_gates;
  // Gate blocks: output gate, cell input, forget gate (not coupled), input
  // gate.
  const NuskMatrix* input_matrices[4] = {
      c.input_to_output_weight_matrices, c.input_to_cell_weight_matrices,
      coupled ? nullptr : c.input_to_forget_weight_matrices,
      c.input_to_input_weight_matrices};
  const NuskMatrix* recurrent[4] = {
      c.recurrent_to_output_weights_matrix, c.recurrent_to_cell_weights_matrix,
      coupled ? nullptr : c.recurrent_to_forget_weights_matrix,
      c.recurrent_to_input_weights_matrix};
  const int bias_block[4] = {0, 1, coupled ? -1 : 2, num_gates_ - 1};
  std::vector<float> a(4 * static_cast<size_t>(count));
  for (int32 b = 0; b < batch_size; ++b) {
    if (batch_active[b] == 0) continue;
    const float* y_prev =
        &outputs_[(static_cast<size_t>(b) * num_frames_ + previous_output_) *
                  n_outputs_];
    for (int g = 0; g < 4; ++g) {
      if (bias_block[g] < 0) continue;
      float* ag = &a[g * static_cast<size_t>(count)];
      for (int32 i = 0; i < count; ++i) {
        ag[i] = c.input_biases[bias_block[g] * n_cells_ + first + i];
      }
      for (const auto& input : inputs_) {
        const NuskMatrix& m = input_matrices[g][InputIndex(input.first)];
        const float* w = m.float_values();
        const float* x =
            input.second +
            (static_cast<size_t>(b) * num_frames_ + frame) * n_inputs_;
        for (int32 i = 0; i < count; ++i) {
          float sum = 0;
          for (int32 q = 0; q < n_inputs_; ++q) {
            sum += WeightAt(w, m.layout(), first + i, q, n_cells_, n_inputs_) *
                   x[q];
          }
          ag[i] += sum;
        }
      }
      const NuskMatrix& r = *recurrent[g];
      const float* w = r.float_values();
      for (int32 i = 0; i < count; ++i) {
        float sum = 0;
        for (int32 q = 0; q < n_outputs_; ++q) {
          sum += WeightAt(w, r.layout(), first + i, q, n_cells_, n_outputs_) *
                 y_prev[q];
        }
        ag[i] += sum;
      }
    }
    float* cell = &cell_state_[static_cast<size_t>(b) * n_cells_];
    float* m_out = &block_output_[static_cast<size_t>(b) * n_cells_];
    const float* p_input = c.input_gate_weights_matrix->float_values();
    const float* p_output = c.output_gate_weights_matrix->float_values();
    for (int32 i = 0; i < count; ++i) {
      const int32 cell_index = first + i;
      const float c_prev = cell[cell_index];
      const float input_gate =
          LogisticFloat(a[3 * count + i] + p_input[cell_index] * c_prev);
      float forget_gate;
      if (coupled) {
        forget_gate = 1.0f - input_gate;
      } else {
        const float* p_forget = c.forget_gate_weights_matrix->float_values();
        forget_gate =
            LogisticFloat(a[2 * count + i] + p_forget[cell_index] * c_prev);
      }
      float value = forget_gate * c_prev + input_gate * TanhFloat(a[count + i]);
      value = std::max(-c.cell_limit, std::min(c.cell_limit, value));
      cell[cell_index] = value;
      const float output_gate =
          LogisticFloat(a[i] + p_output[cell_index] * value);
      m_out[cell_index] = output_gate * TanhFloat(value);
    }
  }
}

void LstmLayerFloat::ProjectOutputs(int32 batch_size, const int32* batch_active,
                                    int32 shard_index, int32 num_shards,
                                    int32 frame) {
  // Every shard would store the same value; the calling thread's does.
  if (shard_index == num_shards - 1) previous_output_ = frame;
  int32 first, count;
  ShardRange(n_outputs_, shard_index, num_shards, &first, &count);
  if (count <= 0) return;
  const LstmLayerConfig& c = *config_;
  for (int32 b = 0; b < batch_size; ++b) {
    if (batch_active[b] == 0) continue;
    const float* m = &block_output_[static_cast<size_t>(b) * n_cells_];
    float* y =
        &outputs_[(static_cast<size_t>(b) * num_frames_ + frame) * n_outputs_];
    for (int32 p = first; p < first + count; ++p) {
      if (c.has_projection_matrix) {
        const NuskMatrix& proj = *c.output_weights_matrix;
        const float* w = proj.float_values();
        float sum = 0;
        for (int32 i = 0; i < n_cells_; ++i) {
          sum += WeightAt(w, proj.layout(), p, i, n_outputs_, n_cells_) * m[i];
        }
        y[p] = sum + c.output_biases[p];
      } else {
        y[p] = m[p];
      }
    }
  }
}

}  // namespace nusk
