/*
 * Computes LSTM, fully connected, recurrent and convolution layers one frame at a time for a batch
 * of slots, in float and in 8-bit weights. ComputeStage runs a frame as numbered stages; the
 * shards of a stage write disjoint parts, and a stage has to be complete before the next reads
 * them. Float variants split their work with ShardRange, while uint8 variants do the matrix work
 * in the last shard. Results lie in outputs_ by slot, then frame, then unit. Layers borrow weights
 * from the config, which must outlive them, and own their output connections. LSTM and recurrent
 * layers also carry state between frames.
 */
#include "zovoru/nusk/engines/net/impl/neural_network_layers.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/nusk/utils/quantization_utils.h"

namespace nusk {
namespace {

// Appends the ids in the config's own order. That position k is also the index into the config's
// per-connection weight arrays, so the two must stay parallel.
template <typename C>
void FillInputIds(const C& config, std::vector<int32>* ids) {
  for (int i = 0; i < config.n_input_connections; ++i) {
    ids->push_back(config.input_connection_ids[i]);
  }
}

// The cast comes first so that the whole product is formed in size_t. With 1000 frames, 64 slots
// and 40000 units the result is 2,560,000,000, which an int32 product could not hold.
size_t BufferSize(int32 frames, int32 batch, int32 width) {
  return static_cast<size_t>(frames) * batch * width;
}

// Whether every value lies within 1e-5 of zero (a NaN does not).
bool Negligible(const ConstBlockRef& x) {
  // An empty block counts as negligible, because the loops find nothing that exceeds the bound.
  for (Eigen::Index j = 0; j < x.cols(); ++j) {
    for (Eigen::Index i = 0; i < x.rows(); ++i) {
      // The test is a negated <= because a NaN makes each comparison false. Written as > 1e-5f it
      // would let a NaN pass as zero, and the product that should spread it would be skipped.
      if (!(std::fabs(x(i, j)) <= 1e-5f)) return false;
    }
  }
  return true;
}

// Copies a (possibly strided) block into dense column-major storage.
float* Densify(const ConstBlockRef& x, std::vector<float>* dense) {
  // The vector is not resized here, so it must already hold rows * cols floats. The returned
  // pointer is into that vector and its contents last until the next Densify into the same one.
  Eigen::Map<MatrixFloat>(dense->data(), x.rows(), x.cols()) = x;
  return dense->data();
}

// Both lists grow together, so entry i of mins and entry i of maxs belong to the same connection.
// Calls append and never merge: passing the same log for another shard or frame adds a further
// pair with the same id.
void AppendRange(google::protobuf::RepeatedPtrField<InputWeightLog>* mins,
                 google::protobuf::RepeatedPtrField<InputWeightLog>* maxs,
                 int32 id, float min, float max) {
  InputWeightLog* lo = mins->Add();
  lo->set_connection_id(id);
  lo->set_weight(min);
  InputWeightLog* hi = maxs->Add();
  hi->set_connection_id(id);
  hi->set_weight(max);
}

// Gate order of the per-gate tables: output, cell, forget, input.
const NuskMatrix* InputMatrices(const LstmLayerConfig& c, int g) {
  // The result is an array with one matrix per input connection, indexed like
  // input_connection_ids. Any g outside 0 to 2 falls to the input gate, so callers have to keep g
  // within 0 to 3.
  switch (g) {
    case 0:
      return c.input_to_output_weight_matrices;
    case 1:
      return c.input_to_cell_weight_matrices;
    case 2:
      return c.input_to_forget_weight_matrices;
    default:
      return c.input_to_input_weight_matrices;
  }
}

// Uses the same gate numbers as InputMatrices, but yields a single matrix, since the recurrent
// input is one block and not one per connection.
const NuskMatrix* RecurrentMatrix(const LstmLayerConfig& c, int g) {
  switch (g) {
    case 0:
      return c.recurrent_to_output_weights_matrix;
    case 1:
      return c.recurrent_to_cell_weights_matrix;
    case 2:
      return c.recurrent_to_forget_weights_matrix;
    default:
      return c.recurrent_to_input_weights_matrix;
  }
}

// Reads the stored range of one weight product, for gate g and connection position k. The
// optimized uint8 layer encodes its products within this range. Note that k is the position in the
// config and not the connection id.
void InputResultRange(const LstmLayerConfig& c, int g, int k, float* min,
                      float* max) {
  switch (g) {
    case 0:
      *min = c.input_to_output_dot_input_min[k];
      *max = c.input_to_output_dot_input_max[k];
      break;
    case 1:
      *min = c.input_to_cell_dot_input_min[k];
      *max = c.input_to_cell_dot_input_max[k];
      break;
    case 2:
      *min = c.input_to_forget_dot_input_min[k];
      *max = c.input_to_forget_dot_input_max[k];
      break;
    default:
      *min = c.input_to_input_dot_input_min[k];
      *max = c.input_to_input_dot_input_max[k];
  }
}

// The counterpart of InputResultRange for the recurrent products, with one range per gate.
void RecurrentResultRange(const LstmLayerConfig& c, int g, float* min,
                          float* max) {
  switch (g) {
    case 0:
      *min = c.recurrent_to_output_dot_input_min;
      *max = c.recurrent_to_output_dot_input_max;
      break;
    case 1:
      *min = c.recurrent_to_cell_dot_input_min;
      *max = c.recurrent_to_cell_dot_input_max;
      break;
    case 2:
      *min = c.recurrent_to_forget_dot_input_min;
      *max = c.recurrent_to_forget_dot_input_max;
      break;
    default:
      *min = c.recurrent_to_input_dot_input_min;
      *max = c.recurrent_to_input_dot_input_max;
  }
}

// Files a measured range under the field of its gate. The field names match those that
// InputResultRange reads from the config, so a change of gate order must be made in both.
void LogInputRange(LstmLayerInferenceLog* log, int g, int32 id, float min,
                   float max) {
  switch (g) {
    case 0:
      AppendRange(log->mutable_input_to_output_dot_input_min(),
                  log->mutable_input_to_output_dot_input_max(), id, min, max);
      break;
    case 1:
      AppendRange(log->mutable_input_to_cell_dot_input_min(),
                  log->mutable_input_to_cell_dot_input_max(), id, min, max);
      break;
    case 2:
      AppendRange(log->mutable_input_to_forget_dot_input_min(),
                  log->mutable_input_to_forget_dot_input_max(), id, min, max);
      break;
    default:
      AppendRange(log->mutable_input_to_input_dot_input_min(),
                  log->mutable_input_to_input_dot_input_max(), id, min, max);
  }
}

// These are plain setters, so a later call on the same log replaces the earlier range, unlike
// LogInputRange, which adds an entry.
void LogRecurrentRange(LstmLayerInferenceLog* log, int g, float min,
                       float max) {
  switch (g) {
    case 0:
      log->set_recurrent_to_output_dot_input_min(min);
      log->set_recurrent_to_output_dot_input_max(max);
      break;
    case 1:
      log->set_recurrent_to_cell_dot_input_min(min);
      log->set_recurrent_to_cell_dot_input_max(max);
      break;
    case 2:
      log->set_recurrent_to_forget_dot_input_min(min);
      log->set_recurrent_to_forget_dot_input_max(max);
      break;
    default:
      log->set_recurrent_to_input_dot_input_min(min);
      log->set_recurrent_to_input_dot_input_max(max);
  }
}

// The range of p o C over the block (rows of p matching C's rows).
void PeepholeRange(const float* p, const ConstBlockRef& c, float* min,
                   float* max) {
  // The products are stored first so that both extremes can be taken from one evaluation. Call
  // this while c holds the very state the peephole is applied to: before the cell update for the
  // input and forget gates, after it for the output gate.
  MatrixFloat prod(c.rows(), c.cols());
  for (Eigen::Index j = 0; j < c.cols(); ++j) {
    for (Eigen::Index i = 0; i < c.rows(); ++i) prod(i, j) = p[i] * c(i, j);
  }
  // minCoeff and maxCoeff need at least one element, so with an empty batch min and max keep
  // whatever the caller had in them.
  if (prod.size() > 0) {
    *min = prod.minCoeff();
    *max = prod.maxCoeff();
  }
}

}  // namespace

// Splits n items into contiguous, disjoint ranges whose sizes differ by at most one, the first n %
// num_shards shards taking one item more. For n = 10 and 4 shards, q = 2 and r = 2, giving starts
// 0, 3, 6, 8 and counts 3, 3, 2, 2. With fewer items than shards the last ones get a count of 0,
// so callers must handle an empty range. num_shards must be positive.
void ShardRange(int32 n, int32 shard_index, int32 num_shards, int32* first,
                int32* count) {
  const int32 q = n / num_shards;
  const int32 r = n % num_shards;
  *count = shard_index < r ? q + 1 : q;
  *first = shard_index * q + std::min(shard_index, r);
}

// Builds a view without copying, so the matrix must outlive it. The shape comes from the layer's
// dimensions and is not compared with the matrix; a layout of 1 marks row-major storage.
WeightView FloatView(const NuskMatrix& m, int32 rows, int32 cols) {
  WeightView v;
  v.data = m.float_values();
  v.rows = rows;
  v.cols = cols;
  v.row_major = m.layout() == 1;
  return v;
}

// ---------------------------------------------------------------------------
// LstmLayer

LstmLayer::LstmLayer(const LstmLayerConfig* config, int32 max_batch_size,
                     std::vector<Connection*>* connections, int32 layer_mode,
                     int32 num_frames)
    : StagedNeuralNetworkLayerInference(config->n_inputs, config->n_outputs,
                                        num_frames, layer_mode),
      config_(config),
      max_batch_size_(max_batch_size),
      n_cells_(config->n_cells),
      num_gates_(config->couple_input_forget_gates ? 3 : 4),
      coupled_(config->couple_input_forget_gates) {
  // Every buffer below has one column or one stretch per slot, so a batch size of zero would leave
  // nothing to compute into.
  CHECK(0 < max_batch_size);
  {
    // Named like the member so that the failure reads "config_.version".
    const LstmLayerConfig& config_ = *config;
    CHECK(config_.version > 1);
  }
  // The saved copy lets a slot sit out a frame: the update runs over whole blocks, and inactive
  // slots are then put back from it.
  cell_state_ = MatrixFloat::Zero(n_cells_, max_batch_size);
  saved_cell_state_ = MatrixFloat::Zero(n_cells_, max_batch_size);
  // Each column holds the gates of one slot stacked in blocks of n_cells_ rows. With 5 cells that
  // makes 20 rows, or 15 when the input and forget gates are coupled and the forget block is
  // dropped.
  gate_buffer_ = MatrixFloat::Zero(static_cast<int64>(num_gates_) * n_cells_,
                                   max_batch_size);
  outputs_.assign(BufferSize(num_frames, max_batch_size, n_outputs_), 0.0f);
  saved_outputs_.assign(outputs_.size(), 0.0f);
  FillInputIds(*config, &input_ids_);
  // Ownership of the connections moves to the layer. Clearing the caller's vector keeps it from
  // deleting the same pointers that the destructor deletes.
  output_connections_ = *connections;
  connections->clear();
  ResetState();
}

// Deletes the connections taken over in the constructor. The input side is borrowed and is not
// touched.
LstmLayer::~LstmLayer() {
  for (Connection* c : output_connections_) delete c;
}

// Clears the live and the saved copies together. If the saved ones kept their values, a slot that
// is inactive in the next frame would get its old state back.
void LstmLayer::ResetState() {
  cell_state_.setZero();
  saved_cell_state_.setZero();
  // The length follows num_frames_ and not the size of the vector, since SetNumFrames may keep an
  // existing buffer for a different number of frames.
  const size_t n = BufferSize(num_frames_, max_batch_size_, n_outputs_);
  std::fill_n(outputs_.begin(), n, 0.0f);
  std::fill_n(saved_outputs_.begin(), n, 0.0f);
}

// Forgets the history of one slot and leaves the others running, for instance when a new sequence
// takes the slot over.
void LstmLayer::ResetBatchState(int32 index) {
  CHECK(0 <= index);
  CHECK(max_batch_size_ > index);
  cell_state_.col(index).setZero();
  saved_cell_state_.col(index).setZero();
  // The frames of a slot are contiguous, so a single fill covers them. With 4 frames and 3
  // outputs, slot 2 starts at 2 * 4 * 3 = 24 and takes 12 values, 24 to 35.
  const size_t first = static_cast<size_t>(index) * num_frames_ * n_outputs_;
  const size_t n = static_cast<size_t>(num_frames_) * n_outputs_;
  std::fill_n(outputs_.begin() + first, n, 0.0f);
  std::fill_n(saved_outputs_.begin() + first, n, 0.0f);
}

// Changes the number of frames per slot. The recurrent input lives inside outputs_, whose slot
// stride depends on that number, so each slot's previous output has to be moved to its new place
// or the sequence would lose its history.
bool LstmLayer::SetNumFrames(int32 num_frames, bool reset) {
  if (num_frames != num_frames_) {
    // The frame that previous_output_ will point to: frame 0 in reverse mode, otherwise the final
    // frame. The max keeps the index at 0 when there are no frames.
    const int32 last = (layer_mode_ & kReverseLayerMode) != 0
                           ? 0
                           : std::max(num_frames - 1, 0);
    // Each slot's last output becomes the recurrent input of the next frame
    // computed; all are read before any is overwritten.
    std::vector<float> carried(
        static_cast<size_t>(max_batch_size_) * n_outputs_, 0.0f);
    // Reads use the old stride. With 2 frames, 3 outputs and previous_output_ = 1, slot 1 is read
    // from (1 * 2 + 1) * 3 = 9; if the count becomes 5 in forward mode, it is written back at (1 *
    // 5 + 4) * 3 = 27.
    for (int32 b = 0; b < max_batch_size_; ++b) {
      std::copy_n(outputs_.begin() + (static_cast<size_t>(b) * num_frames_ +
                                      previous_output_) *
                                         n_outputs_,
                  n_outputs_, carried.begin() + b * n_outputs_);
    }
    // A result of zero means that the present buffers are kept, in which case they are not cleared
    // either.
    const int32 frames = FramesToAllocate(num_frames);
    if (frames > 0) {
      // Rebuilt buffers start at zero.
      outputs_.assign(BufferSize(frames, max_batch_size_, n_outputs_), 0.0f);
      saved_outputs_.assign(outputs_.size(), 0.0f);
    }
    // Must come after the reads above and before the writes below, because both compute their
    // offsets from num_frames_.
    num_frames_ = num_frames;
    // With no frames there is no place to put the outputs, and with reset they would be zeroed
    // again just below.
    if (!reset && num_frames > 0) {
      for (int32 b = 0; b < max_batch_size_; ++b) {
        const size_t at =
            (static_cast<size_t>(b) * num_frames_ + last) * n_outputs_;
        std::copy_n(carried.begin() + b * n_outputs_, n_outputs_,
                    outputs_.begin() + at);
        // The saved copy gets the output too, so a slot that is inactive when frame last is
        // computed is handed back this value and not zeros.
        std::copy_n(carried.begin() + b * n_outputs_, n_outputs_,
                    saved_outputs_.begin() + at);
      }
    }
    // From here on the next frame finds its recurrent input at the place just filled.
    previous_output_ = last;
  }
  // Runs even when the frame count is unchanged, and last, so that it clears by the new
  // num_frames_.
  if (reset) ResetState();
  return true;
}

// Stage 0 updates the cells and leaves the gated cell outputs in gate_buffer_; stage 1 turns those
// into the frame's outputs. All shards of stage 0 must be done before stage 1 starts, because the
// projection reads all the cells of a slot. Stage 1 must likewise be done before the next frame,
// whose stage 0 reads the full output.
void LstmLayer::ComputeStage(int32 stage, int32 batch_size,
                             const int32* batch_active, int32 shard_index,
                             int32 num_shards, int32 frame,
                             LayerInferenceLog* log) {
  CHECK(batch_size <= max_batch_size_);
  LstmLayerInferenceLog* ext = nullptr;
  switch (stage) {
    case 0:
      if (log != nullptr)
        ext = log->MutableExtension(LstmLayerInferenceLog::ext);
      UpdateCells(batch_size, batch_active, shard_index, num_shards, frame,
                  ext);
      break;
    case 1:
      if (log != nullptr)
        ext = log->MutableExtension(LstmLayerInferenceLog::ext);
      ProjectOutputs(batch_size, batch_active, shard_index, num_shards, frame,
                     ext);
      break;
    default:
      LOG(FATAL) << "Unexpected stage index: " << stage;
  }
}

// Maps a gate number to its block in gate_buffer_, or to -1 if the gate has none. The input gate
// takes the last block: 3 normally, 2 when coupled, where it moves into the place of the missing
// forget gate. The biases in the config are read in this same block order.
int LstmLayer::GateBlock(int g) const {
  switch (g) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return coupled_ ? -1 : 2;
    default:
      return num_gates_ - 1;
  }
}

// A writable view of rows start to start + count of one gate, for the first b slots. The stride is
// the full column height, so the block skips the other gates; shards with disjoint rows never
// touch the same element.
BlockFloat LstmLayer::Gate(int block, int32 start, int32 count, int32 b) {
  return MakeBlock(
      gate_buffer_.data() + static_cast<int64>(block) * n_cells_ + start, count,
      b, gate_buffer_.rows());
}

// Ends the cell update. The update has written to active and inactive columns alike, so active
// slots store their new cells as the saved state and inactive ones get their former cells back. It
// must cover the same rows as the shard's update.
void LstmLayer::SaveOrRestoreCells(int32 batch_size, const int32* batch_active,
                                   int32 start, int32 count) {
  for (int32 b = 0; b < batch_size; ++b) {
    if (batch_active[b] != 0) {
      saved_cell_state_.col(b).segment(start, count) =
          cell_state_.col(b).segment(start, count);
    } else {
      cell_state_.col(b).segment(start, count) =
          saved_cell_state_.col(b).segment(start, count);
    }
  }
}

// Does for the outputs what SaveOrRestoreCells does for the cells, within a single frame. An
// inactive slot gets back what was last saved for this same frame index.
void LstmLayer::SaveOrRestoreOutputs(int32 batch_size,
                                     const int32* batch_active, int32 start,
                                     int32 count, int32 frame) {
  for (int32 b = 0; b < batch_size; ++b) {
    const size_t at =
        (static_cast<size_t>(b) * num_frames_ + frame) * n_outputs_ + start;
    if (batch_active[b] != 0) {
      CopyVectorFloat(&saved_outputs_[at], &outputs_[at], count);
    } else {
      CopyVectorFloat(&outputs_[at], &saved_outputs_[at], count);
    }
  }
}

// ---------------------------------------------------------------------------
// LstmLayerFloat

LstmLayerFloat::LstmLayerFloat(const LstmLayerConfig* config,
                               int32 max_batch_size,
                               std::vector<Connection*>* connections,
                               int32 layer_mode, int32 num_frames)
    : LstmLayer(config, max_batch_size, connections, layer_mode, num_frames) {
  const LstmLayerConfig& c = *config;
  // A coupled config has its forget gate derived from the input gate, so neither the weights nor
  // the peephole of gate 2 are read.
  for (int g : {3, 2, 1, 0}) {
    if (g == 2 && coupled_) continue;
    // Recurrent weights have one row per cell and one column per output, since they are applied to
    // the projected output of the previous frame.
    recurrent_weights_[g] =
        FloatView(*RecurrentMatrix(c, g), n_cells_, n_outputs_);
  }
  if (c.has_projection_matrix) {
    projection_weights_ =
        FloatView(*c.output_weights_matrix, n_outputs_, n_cells_);
  }
  output_biases_ = c.output_biases;
  input_biases_ = c.input_biases;
  input_gate_peephole_ = c.input_gate_weights_matrix->float_values();
  if (!coupled_) {
    forget_gate_peephole_ = c.forget_gate_weights_matrix->float_values();
  }
  output_gate_peephole_ = c.output_gate_weights_matrix->float_values();
  for (int k = 0; k < c.n_input_connections; ++k) {
    const int32 id = c.input_connection_ids[k];
    for (int g : {3, 2, 1, 0}) {
      if (g == 2 && coupled_) continue;
      // Stored by connection id, because UpdateCells walks inputs_ by id, while the config array
      // is indexed by position k.
      input_weights_[g][id] =
          FloatView(InputMatrices(c, g)[k], n_cells_, n_inputs_);
    }
  }
}

LstmLayerFloat::~LstmLayerFloat() {}

// Carries out the whole cell update for this shard's rows. That works because each cell depends on
// others only through the previous output, which is read in full and not written in this stage;
// the peepholes multiply a cell by its own weight only.
void LstmLayerFloat::UpdateCells(int32 batch_size, const int32* batch_active,
                                 int32 shard_index, int32 num_shards,
                                 int32 frame, LstmLayerInferenceLog* log) {
  int32 start, count;
  ShardRange(n_cells_, shard_index, num_shards, &start, &count);
  if (count <= 0) return;
  const int32 b = batch_size;
  // One scratch pair serves all the products, so each range has to be logged before the next
  // product overwrites it. Without a log the products get null pointers.
  float lo = 0, hi = 0;
  float* const min = log != nullptr ? &lo : nullptr;
  float* const max = log != nullptr ? &hi : nullptr;
  // Biases into the columns of active slots.
  for (int32 j = 0; j < b; ++j) {
    // Inactive columns get no biases, yet the block operations below still run over them. Whatever
    // that leaves in their cells is undone by SaveOrRestoreCells at the end.
    if (batch_active[j] == 0) continue;
    // Copying also wipes the previous frame's sums from the gate buffer, so the products that
    // follow add to a fresh start.
    for (int block = 0; block < num_gates_; ++block) {
      CopyVectorFloat(&gate_buffer_(block * n_cells_ + start, j),
                      input_biases_ + block * n_cells_ + start, count);
    }
  }
  // Input products, connections in ascending id.
  for (const auto& input : inputs_) {
    const int32 id = input.first;
    InputIndex(id);
    const ConstBlockFloat x = ConstStepBlock(input.second, n_inputs_, frame, b);
    // Each product is computed for this shard's rows alone and added to the gate's block. A gate
    // without a block is skipped before its weights are looked up, as the constructor stored none
    // for it.
    for (int g = 0; g < 4; ++g) {
      const int block = GateBlock(g);
      if (block < 0) continue;
      const MatrixFloat d =
          ProductWithRange(input_weights_[g].at(id), start, count, x, min, max);
      AddToBlockFloat(Gate(block, start, count, b), d);
      if (log != nullptr) LogInputRange(log, g, id, lo, hi);
    }
  }
  // Recurrent products on the previous output.
  const ConstBlockFloat y =
      ConstStepBlock(outputs_.data(), n_outputs_, previous_output_, b);
  // Uses all outputs of the previous frame, including those computed by other shards, and adds to
  // the same blocks as the inputs did.
  for (int g = 0; g < 4; ++g) {
    const int block = GateBlock(g);
    if (block < 0) continue;
    const MatrixFloat d =
        ProductWithRange(recurrent_weights_[g], start, count, y, min, max);
    AddToBlockFloat(Gate(block, start, count, b), d);
    if (log != nullptr) LogRecurrentRange(log, g, lo, hi);
  }
  BlockFloat cells =
      MakeBlock(cell_state_.data() + start, count, b, cell_state_.rows());
  // Input activation argument I' = G_i + p_i o C.
  MatrixFloat i_prime;
  // The input gate always sits in the last block. It has to be evaluated while cells still holds
  // the state of the previous frame.
  AddPeepholeFloat(Gate(num_gates_ - 1, start, count, b),
                   input_gate_peephole_ + start, cells, &i_prime);
  if (log != nullptr) {
    PeepholeRange(input_gate_peephole_ + start, cells, &lo, &hi);
    log->set_input_gate_dot_cell_min(lo);
    log->set_input_gate_dot_cell_max(hi);
  }
  MatrixFloat f(count, b);
  // When coupled, a cell forgets exactly as much as it takes in. An argument of 0 gives an input
  // gate of 0.5 and thus f = 0.5; an input gate of 0.9 leaves f = 0.1.
  if (coupled_) {
    for (Eigen::Index i = 0; i < f.size(); ++i) {
      f(i) = 1.0f - LogisticFloat(i_prime(i));
    }
  } else {
    MatrixFloat f_prime;
    // The forget gate also looks at the old cells, so it too comes before the cell update.
    AddPeepholeFloat(Gate(2, start, count, b), forget_gate_peephole_ + start,
                     cells, &f_prime);
    if (log != nullptr) {
      PeepholeRange(forget_gate_peephole_ + start, cells, &lo, &hi);
      log->set_forget_gate_dot_cell_min(lo);
      log->set_forget_gate_dot_cell_max(hi);
    }
    for (Eigen::Index i = 0; i < f.size(); ++i) {
      f(i) = LogisticFloat(f_prime(i));
    }
  }
  // i_prime is passed before the logistic function is applied, whereas f already holds final gate
  // values between 0 and 1.
  UpdateLstmCellFloat(f, i_prime, Gate(1, start, count, b), cells,
                      config_->cell_limit);
  MatrixFloat o_prime;
  // Comes after the update because the output gate looks at the new cells, unlike the other two
  // gates.
  AddPeepholeFloat(Gate(0, start, count, b), output_gate_peephole_ + start,
                   cells, &o_prime);
  if (log != nullptr) {
    PeepholeRange(output_gate_peephole_ + start, cells, &lo, &hi);
    log->set_output_gate_dot_cell_min(lo);
    log->set_output_gate_dot_cell_max(hi);
  }
  // The result overwrites the output gate's own block. ProjectOutputs picks it up there, as block
  // 0 starts at the first row of gate_buffer_.
  ComputeLstmOutputFloat(o_prime, cells, Gate(0, start, count, b));
  // Has to be last, since the output computed above still needs the updated cells.
  SaveOrRestoreCells(b, batch_active, start, count);
}

// Fills this shard's rows of the frame's outputs, either by projecting the gated cells or by
// copying them, then puts inactive slots back.
void LstmLayerFloat::ProjectOutputs(int32 batch_size, const int32* batch_active,
                                    int32 shard_index, int32 num_shards,
                                    int32 frame, LstmLayerInferenceLog* log) {
  // Every shard would store the same value; the calling thread's does.
  if (shard_index == num_shards - 1) previous_output_ = frame;
  int32 start, count;
  ShardRange(n_outputs_, shard_index, num_shards, &start, &count);
  // With more shards than outputs the last shard is empty, so the frame index has to be stored
  // before this return or the next frame would read a stale output.
  if (count <= 0) return;
  const int32 b = batch_size;
  // Neighbouring columns are the same frame of neighbouring slots, so the stride is one slot's
  // full run of num_frames_ * n_outputs_ values.
  BlockFloat y = MakeBlock(
      outputs_.data() + static_cast<int64>(frame) * n_outputs_ + start, count,
      b, static_cast<int64>(num_frames_) * n_outputs_);
  // Takes all the cells, not just a shard's share, because each projected output depends on every
  // cell of its slot.
  const ConstBlockFloat m =
      MakeConstBlock(gate_buffer_.data(), n_cells_, b, gate_buffer_.rows());
  if (config_->has_projection_matrix) {
    float lo = 0, hi = 0;
    const MatrixFloat d = ProductWithRange(projection_weights_, start, count, m,
                                           log != nullptr ? &lo : nullptr,
                                           log != nullptr ? &hi : nullptr);
    y = d;
    if (log != nullptr) {
      log->set_output_weights_dot_block_output_min(lo);
      log->set_output_weights_dot_block_output_max(hi);
    }
    const Eigen::Map<const Eigen::VectorXf> biases(output_biases_ + start,
                                                   count);
    // Biases go to active slots alone; inactive ones are overwritten from the saved outputs below
    // in any case.
    for (int32 j = 0; j < b; ++j) {
      if (batch_active[j] != 0) y.col(j) += biases;
    }
  } else {
    // Without a projection matrix output i is simply cell output i, which requires n_outputs_ to
    // be no larger than n_cells_.
    CopyBlockFloat(y, m.middleRows(start, count));
  }
  // Runs on both paths, so an inactive slot keeps its earlier output whether or not there is a
  // projection.
  SaveOrRestoreOutputs(b, batch_active, start, count, frame);
}

// ---------------------------------------------------------------------------
// LstmLayerUint8

LstmLayerUint8::LstmLayerUint8(const LstmLayerConfig* config,
                               int32 max_batch_size,
                               std::vector<Connection*>* connections,
                               int32 layer_mode, int32 num_frames)
    : LstmLayerUint8(config, max_batch_size, connections, layer_mode,
                     num_frames, false) {}

// Allocates scratch space for the largest batch once, so that computing a frame does not resize
// it, and gathers the quantized input weights by gate and connection id. The codes stay in the
// config.
LstmLayerUint8::LstmLayerUint8(const LstmLayerConfig* config,
                               int32 max_batch_size,
                               std::vector<Connection*>* connections,
                               int32 layer_mode, int32 num_frames,
                               bool optimized)
    : LstmLayer(config, max_batch_size, connections, layer_mode, num_frames),
      optimized_(optimized) {
  const size_t batch = max_batch_size;
  // The operand buffer holds in turn an input, the previous output and the gated cells, so it is
  // sized for the widest of the three.
  const size_t widest = std::max({n_inputs_, n_outputs_, n_cells_});
  quantized_input_.resize(static_cast<size_t>(n_inputs_) * batch);
  quantized_output_.resize(static_cast<size_t>(n_outputs_) * batch);
  quantized_cells_.resize(std::max(n_cells_, n_outputs_) * batch);
  // Holds gate products with n_cells_ rows and the projection with n_outputs_ rows, hence the
  // larger of the two.
  product_buffer_.resize(std::max(n_cells_, n_outputs_) * batch);
  if (optimized_) result_codes_.resize(std::max(n_cells_, n_outputs_) * batch);
  // Large enough for one peephole vector; the gates decode theirs into it one after the other.
  peephole_buffer_.resize(n_cells_);
  operand_buffer_.resize(widest * batch);
  const LstmLayerConfig& c = *config;
  for (int k = 0; k < c.n_input_connections; ++k) {
    const int32 id = c.input_connection_ids[k];
    for (int g = 0; g < 4; ++g) {
      if (GateBlock(g) < 0) continue;
      const NuskMatrix& m = InputMatrices(c, g)[k];
      QuantizedWeights w;
      w.codes = m.uint8_values();
      w.min = m.range_min();
      w.max = m.range_max();
      w.transposed = m.layout() == 1;
      // The plain uint8 layer writes its products directly as floats, so only the optimized one
      // needs a result range.
      if (optimized_) InputResultRange(c, g, k, &w.result_min, &w.result_max);
      weights_[g][id] = w;
    }
  }
}

LstmLayerUint8::~LstmLayerUint8() {}

// Describes the recurrent weights of gate g, or the projection weights if g is negative, so that
// both go through the same Product call. The codes are borrowed from the config.
LstmLayerUint8::QuantizedWeights LstmLayerUint8::Recurrent(int g) const {
  const NuskMatrix& m =
      g < 0 ? *config_->output_weights_matrix : *RecurrentMatrix(*config_, g);
  QuantizedWeights w;
  w.codes = m.uint8_values();
  w.min = m.range_min();
  w.max = m.range_max();
  w.transposed = m.layout() == 1;
  if (optimized_) {
    if (g < 0) {
      w.result_min = config_->output_weights_dot_block_output_min;
      w.result_max = config_->output_weights_dot_block_output_max;
    } else {
      RecurrentResultRange(*config_, g, &w.result_min, &w.result_max);
    }
  }
  return w;
}

// Multiplies an m by k weight matrix by a k by b operand given as codes, where x_min and x_max are
// the range the codes of x were made with. The floats go to out, which callers read as m rows by b
// columns. Derived classes replace this step and keep the rest of the layer unchanged.
void LstmLayerUint8::Product(const QuantizedWeights& w, int32 m, int32 k,
                             int32 b, const uint8* x, float x_min, float x_max,
                             float* out) {
  MultiplyQuantizedMatrices(w.transposed, false, false, m, b, k, w.codes, w.min,
                            w.max, x, x_min, x_max, out);
}

// Follows the same steps as the float version, but quantizes each operand once and decodes each
// product to float before adding it to the gates. The gate arithmetic itself stays in float.
void LstmLayerUint8::UpdateCells(int32 batch_size, const int32* batch_active,
                                 int32 shard_index, int32 num_shards,
                                 int32 frame, LstmLayerInferenceLog* /*log*/) {
  // The last shard does the whole job with buffers that belong to the layer. Letting a second
  // shard through would have two threads writing the same scratch memory.
  if (shard_index != num_shards - 1) return;
  const int32 b = batch_size;
  if (b <= 0) return;
  const int32 nc = n_cells_;
  const ConstBlockFloat h =
      ConstStepBlock(outputs_.data(), n_outputs_, previous_output_, b);
  const bool skip_recurrent = Negligible(h);
  for (int32 j = 0; j < b; ++j) {
    if (batch_active[j] == 0) continue;
    CopyVectorFloat(&gate_buffer_(0, j), config_->input_biases,
                    static_cast<int64>(num_gates_) * nc);
  }
  // This is a view of product_buffer_, not a copy, so it shows the latest result after each
  // Product call. The result must be added before the next call replaces it.
  const Eigen::Map<const MatrixFloat> product(product_buffer_.data(), nc, b);
  for (const auto& input : inputs_) {
    const int32 id = input.first;
    InputIndex(id);
    const ConstBlockFloat x = ConstStepBlock(input.second, n_inputs_, frame, b);
    // Such an input would add next to nothing to the gates, so both the quantization and up to
    // four products per connection are saved.
    if (Negligible(x)) continue;
    float x_min, x_max;
    // QuantizeToUint8 reads a plain run of values, while x has gaps for the other frames, so the
    // block is packed first. The codes are then shared by all the gates.
    QuantizeToUint8(Densify(x, &operand_buffer_), n_inputs_ * b, 100,
                    quantized_input_.data(), &x_min, &x_max);
    for (int g = 0; g < 4; ++g) {
      const int block = GateBlock(g);
      if (block < 0) continue;
      Product(weights_[g].at(id), nc, n_inputs_, b, quantized_input_.data(),
              x_min, x_max, product_buffer_.data());
      Gate(block, 0, nc, b) += product;
    }
  }
  if (!skip_recurrent) {
    float h_min, h_max;
    // The operand buffer can be reused here because the inputs have already been turned into
    // codes. Those codes go to a separate buffer.
    QuantizeToUint8(Densify(h, &operand_buffer_), n_outputs_ * b, 100,
                    quantized_output_.data(), &h_min, &h_max);
    for (int g = 0; g < 4; ++g) {
      const int block = GateBlock(g);
      if (block < 0) continue;
      Product(Recurrent(g), nc, n_outputs_, b, quantized_output_.data(), h_min,
              h_max, product_buffer_.data());
      Gate(block, 0, nc, b) += product;
    }
  }
  BlockFloat cells = MakeBlock(cell_state_.data(), nc, b, cell_state_.rows());
  // Each call overwrites peephole_buffer_, so a decoded vector has to be applied before the next
  // gate's is decoded.
  auto decode_peephole = [&](const NuskMatrix& m) {
    DequantizeFromUint8(m.uint8_values(), m.size(), m.range_min(),
                        m.range_max(), peephole_buffer_.data());
  };
  decode_peephole(*config_->input_gate_weights_matrix);
  MatrixFloat input_gate;
  AddPeepholeFloat(Gate(num_gates_ - 1, 0, nc, b), peephole_buffer_.data(),
                   cells, &input_gate);
  MatrixFloat f(nc, b);
  if (coupled_) {
    // The logistic function is applied in place, and f is taken from the finished input gate in
    // the same pass.
    for (Eigen::Index i = 0; i < f.size(); ++i) {
      input_gate(i) = LogisticFloat(input_gate(i));
      f(i) = 1.0f - input_gate(i);
    }
  } else {
    for (Eigen::Index i = 0; i < f.size(); ++i) {
      input_gate(i) = LogisticFloat(input_gate(i));
    }
    decode_peephole(*config_->forget_gate_weights_matrix);
    // Here f first receives the forget gate's argument and then, in the next loop, its logistic
    // value. As with the input gate, cells is still the old state.
    AddPeepholeFloat(Gate(2, 0, nc, b), peephole_buffer_.data(), cells, &f);
    for (Eigen::Index i = 0; i < f.size(); ++i) f(i) = LogisticFloat(f(i));
  }
  const ConstBlockRef g_cell = Gate(1, 0, nc, b);
  const float limit = config_->cell_limit;
  // Keeps part of the old cell and adds the gated candidate. With f = 0.5, a cell of 2, a
  // candidate of 0.8 after tanh and an input gate of 0.5, v = 1.0 + 0.4 = 1.4.
  for (int32 j = 0; j < b; ++j) {
    for (int32 i = 0; i < nc; ++i) {
      const float v =
          f(i, j) * cells(i, j) + TanhFloat(g_cell(i, j)) * input_gate(i, j);
      // Clamps to the range from -limit to limit, so with a limit of 3 a value of 3.4 is stored as
      // 3. The limit must be positive: zero would pin the cells at zero.
      cells(i, j) = std::max(-limit, std::min(limit, v));
    }
  }
  // Decoded only now because it replaces the forget or input peephole in the shared buffer, and
  // applied to the updated cells.
  decode_peephole(*config_->output_gate_weights_matrix);
  MatrixFloat o_prime;
  AddPeepholeFloat(Gate(0, 0, nc, b), peephole_buffer_.data(), cells, &o_prime);
  // As in the float layer, the result replaces the output gate in block 0, where ProjectOutputs
  // reads it.
  ComputeLstmOutputFloat(o_prime, cells, Gate(0, 0, nc, b));
  SaveOrRestoreCells(b, batch_active, 0, nc);
}

void LstmLayerUint8::ProjectOutputs(int32 batch_size, const int32* batch_active,
                                    int32 shard_index, int32 num_shards,
                                    int32 frame,
                                    LstmLayerInferenceLog* /*log*/) {
  if (shard_index != num_shards - 1) return;
  // Stored before the check for an empty batch, so the recurrent position moves on even if no slot
  // is computed.
  previous_output_ = frame;
  const int32 b = batch_size;
  if (b <= 0) return;
  BlockFloat y = StepBlock(outputs_.data(), n_outputs_, frame, b);
  const ConstBlockFloat m =
      MakeConstBlock(gate_buffer_.data(), n_cells_, b, gate_buffer_.rows());
  if (config_->has_projection_matrix) {
    float m_min, m_max;
    // The gated cells lie between the other gates' rows in gate_buffer_, so they are packed before
    // being quantized.
    QuantizeToUint8(Densify(m, &operand_buffer_), n_cells_ * b, 100,
                    quantized_cells_.data(), &m_min, &m_max);
    Product(Recurrent(-1), n_outputs_, n_cells_, b, quantized_cells_.data(),
            m_min, m_max, product_buffer_.data());
    // Assigns rather than adds, because the frame may still hold values from an earlier use.
    y = Eigen::Map<const MatrixFloat>(product_buffer_.data(), n_outputs_, b);
    const Eigen::Map<const Eigen::VectorXf> biases(config_->output_biases,
                                                   n_outputs_);
    for (int32 j = 0; j < b; ++j) {
      if (batch_active[j] != 0) y.col(j) += biases;
    }
  } else {
    // The first n_outputs_ cell outputs serve as the outputs, so there can be no more outputs than
    // cells.
    CopyBlockFloat(y, m.topRows(n_outputs_));
  }
  SaveOrRestoreOutputs(b, batch_active, 0, n_outputs_, frame);
}

LstmLayerUint8Optimized::LstmLayerUint8Optimized(
    const LstmLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames)
    : LstmLayerUint8(config, max_batch_size, connections, layer_mode,
                     num_frames, true) {}

// Works in two steps: the product is written as 8-bit codes on the scale from result_min to
// result_max, then decoded with that same range. Using different limits in the two calls would
// rescale all the results. result_codes_ is shared scratch, so one call at a time may use it.
void LstmLayerUint8Optimized::Product(const QuantizedWeights& w, int32 m,
                                      int32 k, int32 b, const uint8* x,
                                      float x_min, float x_max, float* out) {
  MultiplyQuantizedMatricesOptimized(
      w.transposed, false, false, m, b, k, w.codes, w.min, w.max, x, x_min,
      x_max, result_codes_.data(), w.result_min, w.result_max);
  DequantizeFromUint8(result_codes_.data(), static_cast<int64>(m) * b,
                      w.result_min, w.result_max, out);
}

// ---------------------------------------------------------------------------
// DnnLayer

DnnLayer::DnnLayer(const DnnLayerConfig* config, int32 max_batch_size,
                   std::vector<Connection*>* connections, int32 layer_mode,
                   int32 num_frames)
    : StagedNeuralNetworkLayerInference(config->n_inputs, config->n_outputs,
                                        num_frames, layer_mode),
      config_(config),
      max_batch_size_(max_batch_size) {
  // outputs_ is laid out by slot and could not hold a result without at least one.
  CHECK(0 < max_batch_size);
  outputs_.assign(BufferSize(num_frames, max_batch_size, n_outputs_), 0.0f);
  FillInputIds(*config, &input_ids_);
  output_connections_ = *connections;
  connections->clear();
  {
    // Named like the member so that the failure reads "config_.version".
    const DnnLayerConfig& config_ = *config;
    CHECK(config_.version > 1);
  }
}

DnnLayer::~DnnLayer() {
  for (Connection* c : output_connections_) delete c;
}

// No output is carried over as in the LSTM layer, since this layer's frames do not depend on each
// other. Zero from FramesToAllocate keeps the present buffer and its contents.
bool DnnLayer::SetNumFrames(int32 num_frames, bool reset) {
  const int32 frames = FramesToAllocate(num_frames);
  if (frames > 0) {
    outputs_.assign(BufferSize(frames, max_batch_size_, n_outputs_), 0.0f);
  }
  num_frames_ = num_frames;
  if (reset) ResetState();
  return true;
}

// Stage 0 computes the units and applies rectification. Stage 1 does something for softmax alone
// and must wait for all shards of stage 0, because normalizing a slot needs all its units.
void DnnLayer::ComputeStage(int32 stage, int32 batch_size,
                            const int32* batch_active, int32 shard_index,
                            int32 num_shards, int32 frame,
                            LayerInferenceLog* log) {
  switch (stage) {
    case 0:
      ComputeDnnOutput(batch_size, batch_active, shard_index, num_shards, frame,
                       log != nullptr
                           ? log->MutableExtension(DnnLayerInferenceLog::ext)
                           : nullptr);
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

// Replaces each active slot's values v by v - log(sum of exp(v)). The work is divided by slot and
// not by unit, so that one shard sees the whole vector.
void DnnLayer::ApplyLogSoftmax(int32 batch_size, const int32* batch_active,
                               int32 shard_index, int32 num_shards,
                               int32 frame) {
  CHECK(ActivationFunctionType::SOFTMAX == config_->activation);
  int32 first, count;
  ShardRange(batch_size, shard_index, num_shards, &first, &count);
  for (int32 b = first; b < first + count; ++b) {
    // With no outputs max_element would return the end of the range, which must not be
    // dereferenced.
    if (batch_active[b] == 0 || n_outputs_ == 0) continue;
    float* v =
        &outputs_[(static_cast<size_t>(b) * num_frames_ + frame) * n_outputs_];
    // Taking the maximum out keeps exp from overflowing for large values, and the largest term
    // becomes exp(0) = 1, so the logarithm is never taken of zero. For v = {1, 1}, m = 1 and s =
    // 2, so 1 + 0.693 is subtracted and both become -0.693, the logarithm of one half.
    const float m = *std::max_element(v, v + n_outputs_);
    const float s = SumShiftedExpFloat(v, n_outputs_, m);
    SubtractScalarFloat(v, n_outputs_, m + std::log(s));
  }
}

DnnLayerFloat::DnnLayerFloat(const DnnLayerConfig* config, int32 max_batch_size,
                             std::vector<Connection*>* connections,
                             int32 layer_mode, int32 num_frames)
    : DnnLayer(config, max_batch_size, connections, layer_mode, num_frames) {
  // The views are keyed by connection id, as ComputeDnnOutput walks inputs_ by id, and they point
  // into the config's matrices.
  for (int k = 0; k < config->n_input_connections; ++k) {
    weights_[config->input_connection_ids[k]] =
        FloatView(config->weight_matrices[k], n_outputs_, n_inputs_);
  }
}

// Computes this shard's units as biases plus the sum of the input products, then rectifies. Each
// shard works on its own rows, so they can run side by side.
void DnnLayerFloat::ComputeDnnOutput(int32 batch_size,
                                     const int32* batch_active,
                                     int32 shard_index, int32 num_shards,
                                     int32 frame, DnnLayerInferenceLog* log) {
  CHECK(batch_size <= max_batch_size_);
  int32 first, count;
  ShardRange(n_outputs_, shard_index, num_shards, &first, &count);
  if (count <= 0) return;
  BlockFloat out = OutputRows(frame, first, count, batch_size);
  for (int32 j = 0; j < batch_size; ++j) {
    if (batch_active[j] != 0) {
      // Replaces what the frame held before, so the products below start from the biases and not
      // from an earlier result.
      CopyVectorFloat(&out(0, j), config_->biases + first, count);
    }
  }
  for (const auto& input : inputs_) {
    const int32 id = input.first;
    InputIndex(id);
    float lo = 0, hi = 0;
    const MatrixFloat p = ProductWithRange(
        weights_.at(id), first, count,
        InputBlock(input.second, frame, batch_size),
        log != nullptr ? &lo : nullptr, log != nullptr ? &hi : nullptr);
    AddToBlockFloat(out, p);
    if (log != nullptr) {
      AppendRange(log->mutable_weight_dot_input_min(),
                  log->mutable_weight_dot_input_max(), id, lo, hi);
    }
  }
  // Has to follow the last input, because rectifying a partial sum would change the result: -2
  // then +3 gives 1, but 3 if the -2 were cut to 0 first.
  if (config_->activation == RECTIFIED_LINEAR) RectifyBlockFloat(out);
}

DnnLayerUint8::DnnLayerUint8(const DnnLayerConfig* config, int32 max_batch_size,
                             std::vector<Connection*>* connections,
                             int32 layer_mode, int32 num_frames)
    : DnnLayerUint8(config, max_batch_size, connections, layer_mode, num_frames,
                    false) {}

// Sizes the scratch buffers for the largest batch and records where each connection's codes and
// ranges lie. Result ranges and the code buffer for products are set up for the optimized variant
// alone.
DnnLayerUint8::DnnLayerUint8(const DnnLayerConfig* config, int32 max_batch_size,
                             std::vector<Connection*>* connections,
                             int32 layer_mode, int32 num_frames, bool optimized)
    : DnnLayer(config, max_batch_size, connections, layer_mode, num_frames) {
  const size_t batch = max_batch_size;
  input_codes_.resize(static_cast<size_t>(n_inputs_) * batch);
  operand_buffer_.resize(static_cast<size_t>(n_inputs_) * batch);
  if (optimized) product_codes_.resize(static_cast<size_t>(n_outputs_) * batch);
  product_buffer_.resize(static_cast<size_t>(n_outputs_) * batch);
  for (int k = 0; k < config->n_input_connections; ++k) {
    const NuskMatrix& m = config->weight_matrices[k];
    QuantizedWeights w;
    w.codes = m.uint8_values();
    w.min = m.range_min();
    w.max = m.range_max();
    w.transposed = m.layout() == 1;
    if (optimized) {
      w.result_min = config->weight_dot_input_min[k];
      w.result_max = config->weight_dot_input_max[k];
    }
    weights_[config->input_connection_ids[k]] = w;
  }
}

// Takes its operand from input_codes_ and leaves floats in product_buffer_, so the caller has to
// fill the first and use up the second around each call.
void DnnLayerUint8::Product(const QuantizedWeights& w, int32 b, float x_min,
                            float x_max) {
  MultiplyQuantizedMatrices(
      w.transposed, false, false, n_outputs_, b, n_inputs_, w.codes, w.min,
      w.max, input_codes_.data(), x_min, x_max, product_buffer_.data());
}

// Handles all units at once in the last shard, because the scratch buffers are shared by the
// layer. Each connection is quantized over its own range, multiplied and added in float.
void DnnLayerUint8::ComputeDnnOutput(int32 batch_size,
                                     const int32* batch_active,
                                     int32 shard_index, int32 num_shards,
                                     int32 frame,
                                     DnnLayerInferenceLog* /*log*/) {
  if (shard_index != num_shards - 1) return;
  const int32 b = batch_size;
  if (b <= 0) return;
  BlockFloat out = OutputRows(frame, 0, n_outputs_, b);
  for (int32 j = 0; j < b; ++j) {
    if (batch_active[j] != 0) {
      CopyVectorFloat(&out(0, j), config_->biases, n_outputs_);
    }
  }
  for (const auto& input : inputs_) {
    const int32 id = input.first;
    InputIndex(id);
    const ConstBlockFloat x = InputBlock(input.second, frame, b);
    // An input that is practically zero leaves the sum as it is, so its product is skipped.
    if (Negligible(x)) continue;
    float x_min, x_max;
    QuantizeToUint8(Densify(x, &operand_buffer_), n_inputs_ * b, 100,
                    input_codes_.data(), &x_min, &x_max);
    Product(weights_.at(id), b, x_min, x_max);
    // Must happen before the next connection, whose product lands in the same buffer.
    out += Eigen::Map<const MatrixFloat>(product_buffer_.data(), n_outputs_, b);
  }
  if (config_->activation == RECTIFIED_LINEAR) RectifyBlockFloat(out);
}

DnnLayerUint8Optimized::DnnLayerUint8Optimized(
    const DnnLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames)
    : DnnLayerUint8(config, max_batch_size, connections, layer_mode, num_frames,
                    true) {}

// Goes through 8-bit results within the range stored for this connection, then decodes them with
// that same range into the buffer that ComputeDnnOutput reads.
void DnnLayerUint8Optimized::Product(const QuantizedWeights& w, int32 b,
                                     float x_min, float x_max) {
  MultiplyQuantizedMatricesOptimized(
      w.transposed, false, false, n_outputs_, b, n_inputs_, w.codes, w.min,
      w.max, input_codes_.data(), x_min, x_max, product_codes_.data(),
      w.result_min, w.result_max);
  DequantizeFromUint8(product_codes_.data(), static_cast<int64>(n_outputs_) * b,
                      w.result_min, w.result_max, product_buffer_.data());
}

// ---------------------------------------------------------------------------
// RecurrentLayer

RecurrentLayer::RecurrentLayer(const RecurrentLayerConfig* config,
                               int32 max_batch_size,
                               std::vector<Connection*>* connections,
                               int32 layer_mode, int32 num_frames)
    : StagedNeuralNetworkLayerInference(config->n_inputs, config->n_outputs,
                                        num_frames, layer_mode),
      config_(config),
      max_batch_size_(max_batch_size) {
  CHECK(0 < max_batch_size);
  // Holds the previous output of each slot in its own matrix, so the recurrence does not depend on
  // where a frame lies in outputs_.
  hidden_state_ = MatrixFloat::Zero(n_outputs_, max_batch_size);
  outputs_.assign(
      BufferSize(num_frames, max_batch_size, std::max(n_inputs_, n_outputs_)),
      0.0f);
  FillInputIds(*config, &input_ids_);
  // The layer now owns these connections and deletes them in its destructor; the caller is left
  // with an empty vector.
  output_connections_ = *connections;
  connections->clear();
  {
    // Named like the member so that the failure reads "config_.version".
    const RecurrentLayerConfig& config_ = *config;
    CHECK(config_.version > 1);
  }
  ResetState();
}

RecurrentLayer::~RecurrentLayer() {
  for (Connection* c : output_connections_) delete c;
}

// Other activations, such as softmax, stop the program here rather than being ignored. The local
// reference makes the failure text name config_.
void RecurrentLayer::CheckActivation() const {
  const RecurrentLayerConfig& config_ = *this->config_;
  CHECK(config_.activation == ActivationFunctionType::LINEAR ||
        config_.activation == ActivationFunctionType::RECTIFIED_LINEAR);
}

// Zeroing hidden_state_ is what makes the slots forget the past, since the next frame reads its
// recurrent input from there.
void RecurrentLayer::ResetState() {
  hidden_state_.setZero();
  for (int32 b = 0; b < max_batch_size_; ++b) {
    std::fill_n(
        outputs_.begin() + static_cast<size_t>(b) * num_frames_ * n_outputs_,
        n_outputs_, 0.0f);
  }
}

// Restarts a single slot; the checks keep the column index within the allocated batch.
void RecurrentLayer::ResetBatchState(int32 index) {
  CHECK(0 <= index);
  CHECK(max_batch_size_ > index);
  hidden_state_.col(index).setZero();
  std::fill_n(
      outputs_.begin() + static_cast<size_t>(index) * num_frames_ * n_outputs_,
      n_outputs_, 0.0f);
}

// Needs no copying of old outputs, unlike the LSTM layer: hidden_state_ is independent of the
// frame count and survives unless reset is asked for.
bool RecurrentLayer::SetNumFrames(int32 num_frames, bool reset) {
  const int32 frames = FramesToAllocate(num_frames);
  if (frames > 0) {
    outputs_.assign(BufferSize(frames, max_batch_size_, n_outputs_), 0.0f);
  }
  num_frames_ = num_frames;
  if (reset) ResetState();
  return true;
}

// The stages are kept apart because stage 0 reads the whole hidden state in each float shard while
// stage 1 overwrites it. Were they mixed, some units would be computed from the new state and
// others from the old.
void RecurrentLayer::ComputeStage(int32 stage, int32 batch_size,
                                  const int32* batch_active, int32 shard_index,
                                  int32 num_shards, int32 frame,
                                  LayerInferenceLog* log) {
  CHECK(batch_size <= max_batch_size_);
  switch (stage) {
    case 0:
      ComputeRecurrentOutput(
          batch_size, batch_active, shard_index, num_shards, frame,
          log != nullptr
              ? log->MutableExtension(RecurrentLayerInferenceLog::ext)
              : nullptr);
      break;
    case 1:
      UpdateRecurrentState(batch_size, batch_active, shard_index, num_shards,
                           frame);
      break;
    default:
      LOG(FATAL) << "Unexpected stage index: " << stage;
  }
}

// Copies the finished frame, after rectification, into the hidden state. Divided by slot, so the
// shards write separate columns.
void RecurrentLayer::UpdateRecurrentState(int32 batch_size,
                                          const int32* batch_active,
                                          int32 shard_index, int32 num_shards,
                                          int32 frame) {
  int32 first, count;
  ShardRange(batch_size, shard_index, num_shards, &first, &count);
  for (int32 j = first; j < first + count; ++j) {
    // An inactive slot keeps its hidden state and resumes from it when it becomes active again.
    if (batch_active[j] == 0) continue;
    CopyVectorFloat(
        hidden_state_.col(j).data(),
        &outputs_[(static_cast<size_t>(j) * num_frames_ + frame) * n_outputs_],
        n_outputs_);
  }
}

RecurrentLayerFloat::RecurrentLayerFloat(const RecurrentLayerConfig* config,
                                         int32 max_batch_size,
                                         std::vector<Connection*>* connections,
                                         int32 layer_mode, int32 num_frames)
    : RecurrentLayer(config, max_batch_size, connections, layer_mode,
                     num_frames) {
  // The recurrent matrix is square, mapping the previous outputs to the same number of units.
  recurrent_weights_ =
      FloatView(*config->recurrent_weight_matrix, n_outputs_, n_outputs_);
  for (int k = 0; k < config->n_input_connections; ++k) {
    input_weights_[config->input_connection_ids[k]] =
        FloatView(config->weight_matrices[k], n_outputs_, n_inputs_);
  }
}

// Adds to whatever the rows already hold, so the caller must have put the biases there first. The
// rows must be the shard's own.
void RecurrentLayerFloat::AddInputProducts(int32 batch_size, int32 first_unit,
                                           int32 unit_count, int32 frame,
                                           RecurrentLayerInferenceLog* log) {
  BlockFloat out = OutputRows(frame, first_unit, unit_count, batch_size);
  for (const auto& input : inputs_) {
    const int32 id = input.first;
    InputIndex(id);
    float lo = 0, hi = 0;
    const MatrixFloat p = ProductWithRange(
        input_weights_.at(id), first_unit, unit_count,
        InputBlock(input.second, frame, batch_size),
        log != nullptr ? &lo : nullptr, log != nullptr ? &hi : nullptr);
    AddToBlockFloat(out, p);
    if (log != nullptr) {
      AppendRange(log->mutable_weight_dot_input_min(),
                  log->mutable_weight_dot_input_max(), id, lo, hi);
    }
  }
}

// Sums biases, input products and the product with the previous output for this shard's units. The
// order matters at both ends: the biases overwrite and the rectification needs the complete sum.
void RecurrentLayerFloat::ComputeRecurrentOutput(
    int32 batch_size, const int32* batch_active, int32 shard_index,
    int32 num_shards, int32 frame, RecurrentLayerInferenceLog* log) {
  CheckActivation();
  int32 first, count;
  ShardRange(n_outputs_, shard_index, num_shards, &first, &count);
  if (count <= 0 || batch_size <= 0) return;
  BlockFloat out = OutputRows(frame, first, count, batch_size);
  for (int32 j = 0; j < batch_size; ++j) {
    if (batch_active[j] != 0) {
      CopyVectorFloat(&out(0, j), config_->biases + first, count);
    }
  }
  AddInputProducts(batch_size, first, count, frame, log);
  float lo = 0, hi = 0;
  // Uses the full hidden state of the slots in the batch, whichever shard produced it. It stays
  // unchanged during this stage.
  const MatrixFloat p = ProductWithRange(
      recurrent_weights_, first, count, hidden_state_.leftCols(batch_size),
      log != nullptr ? &lo : nullptr, log != nullptr ? &hi : nullptr);
  AddToBlockFloat(out, p);
  if (log != nullptr) {
    log->set_recurrent_dot_hidden_min(lo);
    log->set_recurrent_dot_hidden_max(hi);
  }
  if (config_->activation == RECTIFIED_LINEAR) RectifyBlockFloat(out);
}

RecurrentLayerUint8::RecurrentLayerUint8(const RecurrentLayerConfig* config,
                                         int32 max_batch_size,
                                         std::vector<Connection*>* connections,
                                         int32 layer_mode, int32 num_frames)
    : RecurrentLayerUint8(config, max_batch_size, connections, layer_mode,
                          num_frames, false) {}

RecurrentLayerUint8::RecurrentLayerUint8(const RecurrentLayerConfig* config,
                                         int32 max_batch_size,
                                         std::vector<Connection*>* connections,
                                         int32 layer_mode, int32 num_frames,
                                         bool optimized)
    : RecurrentLayer(config, max_batch_size, connections, layer_mode,
                     num_frames),
      optimized_(optimized) {
  const size_t batch = max_batch_size;
  // The operand buffer takes the wider of inputs and outputs, so one row count fits either kind of
  // operand.
  const size_t width = std::max(n_inputs_, n_outputs_);
  product_buffer_.resize(static_cast<size_t>(n_outputs_) * batch);
  operand_buffer_.resize(width * batch);
  quantized_input_.resize(static_cast<size_t>(n_inputs_) * batch);
  quantized_hidden_.resize(static_cast<size_t>(n_outputs_) * batch);
  if (optimized) {
    quantized_product_.resize(static_cast<size_t>(n_outputs_) * batch);
  }
  // Collects what Product needs for each connection, keyed by id. The recurrent matrix is not in
  // this map; its description is put together when a frame is computed.
  for (int k = 0; k < config->n_input_connections; ++k) {
    const NuskMatrix& m = config->weight_matrices[k];
    QuantizedWeights w;
    w.codes = m.uint8_values();
    w.min = m.range_min();
    w.max = m.range_max();
    w.transposed = m.layout() == 1;
    if (optimized) {
      w.result_min = config->weight_dot_input_min[k];
      w.result_max = config->weight_dot_input_max[k];
    }
    weights_[config->input_connection_ids[k]] = w;
  }
  recurrent_transposed_ = config->recurrent_weight_matrix->layout() == 1;
}

// The number of operand rows k is a parameter because the same step serves inputs, with n_inputs_
// rows, and the hidden state, with n_outputs_ rows. The result is left in product_buffer_.
void RecurrentLayerUint8::Product(const QuantizedWeights& w, int32 k, int32 b,
                                  const uint8* x, float x_min, float x_max) {
  MultiplyQuantizedMatrices(w.transposed, false, false, n_outputs_, b, k,
                            w.codes, w.min, w.max, x, x_min, x_max,
                            product_buffer_.data());
}

// Works on all units, and adds each product before the next connection overwrites the shared
// buffer. Near-zero inputs are passed over.
void RecurrentLayerUint8::AddInputProducts(int32 batch_size, int32 frame) {
  const int32 b = batch_size;
  BlockFloat out = OutputRows(frame, 0, n_outputs_, b);
  for (const auto& input : inputs_) {
    const int32 id = input.first;
    InputIndex(id);
    const ConstBlockFloat x = InputBlock(input.second, frame, b);
    if (Negligible(x)) continue;
    float x_min, x_max;
    QuantizeToUint8(Densify(x, &operand_buffer_), n_inputs_ * b, 100,
                    quantized_input_.data(), &x_min, &x_max);
    Product(weights_.at(id), n_inputs_, b, quantized_input_.data(), x_min,
            x_max);
    out += Eigen::Map<const MatrixFloat>(product_buffer_.data(), n_outputs_, b);
  }
}

// The last shard computes everything, using layer-wide scratch buffers. The steps match the float
// version, except that products with near-zero operands are left out.
void RecurrentLayerUint8::ComputeRecurrentOutput(
    int32 batch_size, const int32* batch_active, int32 shard_index,
    int32 num_shards, int32 frame, RecurrentLayerInferenceLog* /*log*/) {
  if (shard_index != num_shards - 1) return;
  CheckActivation();
  const int32 b = batch_size;
  if (b <= 0 || n_outputs_ <= 0) return;
  BlockFloat out = OutputRows(frame, 0, n_outputs_, b);
  for (int32 j = 0; j < b; ++j) {
    if (batch_active[j] != 0) {
      CopyVectorFloat(&out(0, j), config_->biases, n_outputs_);
    }
  }
  AddInputProducts(b, frame);
  // The whole state counts, also the slots beyond the batch.
  if (!Negligible(hidden_state_)) {
    float h_min, h_max;
    // No packing is needed: hidden_state_ is dense with n_outputs_ rows, so its first n_outputs_ *
    // b values are exactly the columns of the batch.
    QuantizeToUint8(hidden_state_.data(), n_outputs_ * b, 100,
                    quantized_hidden_.data(), &h_min, &h_max);
    const NuskMatrix& m = *config_->recurrent_weight_matrix;
    QuantizedWeights w;
    w.codes = m.uint8_values();
    w.min = m.range_min();
    w.max = m.range_max();
    w.transposed = recurrent_transposed_;
    if (optimized_) {
      // The recurrent product has its own stored range, separate from those of the input
      // connections.
      w.result_min = config_->recurrent_dot_hidden_min;
      w.result_max = config_->recurrent_dot_hidden_max;
    }
    Product(w, n_outputs_, b, quantized_hidden_.data(), h_min, h_max);
    out += Eigen::Map<const MatrixFloat>(product_buffer_.data(), n_outputs_, b);
  }
  if (config_->activation == RECTIFIED_LINEAR) RectifyBlockFloat(out);
}

RecurrentLayerUint8Optimized::RecurrentLayerUint8Optimized(
    const RecurrentLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames)
    : RecurrentLayerUint8(config, max_batch_size, connections, layer_mode,
                          num_frames, true) {}

// Encodes the product within the given result range and decodes it with the same limits, so w must
// carry the range that belongs to this very operand.
void RecurrentLayerUint8Optimized::Product(const QuantizedWeights& w, int32 k,
                                           int32 b, const uint8* x, float x_min,
                                           float x_max) {
  MultiplyQuantizedMatricesOptimized(
      w.transposed, false, false, n_outputs_, b, k, w.codes, w.min, w.max, x,
      x_min, x_max, quantized_product_.data(), w.result_min, w.result_max);
  DequantizeFromUint8(quantized_product_.data(),
                      static_cast<int64>(n_outputs_) * b, w.result_min,
                      w.result_max, product_buffer_.data());
}

// ---------------------------------------------------------------------------
// ConvolutionLayer

ConvolutionLayer::ConvolutionLayer(const ConvolutionLayerConfig* config,
                                   int32 max_batch_size,
                                   std::vector<Connection*>* connections,
                                   int32 layer_mode, int32 num_frames)
    : StagedNeuralNetworkLayerInference(config->n_inputs, config->n_outputs,
                                        num_frames, layer_mode),
      config_(config),
      max_batch_size_(max_batch_size) {
  summed_inputs_ = MatrixFloat::Zero(n_inputs_, max_batch_size);
  // One column per window and slot: window c of slot b is column b * n_convolutions + c.
  patches_ = MatrixFloat::Zero(
      config->filter_dimension,
      static_cast<int64>(config->n_convolutions) * max_batch_size);
  // Stores n_filters responses for each window before pooling. With 4 filters, 6 windows and
  // pooling by 2 there are 4 * 3 = 12 outputs, and 12 * 2 = 24 responses per slot.
  filter_responses_.assign(
      BufferSize(max_batch_size, n_outputs_, config->pooling_dimension), 0.0f);
  outputs_.assign(BufferSize(num_frames, max_batch_size, n_outputs_), 0.0f);
  FillInputIds(*config, &input_ids_);
  output_connections_ = *connections;
  connections->clear();
}

ConvolutionLayer::~ConvolutionLayer() {
  for (Connection* c : output_connections_) delete c;
}

// Frames are independent here, so a rebuilt buffer simply starts at zero and nothing is carried
// over.
bool ConvolutionLayer::SetNumFrames(int32 num_frames, bool reset) {
  const int32 frames = FramesToAllocate(num_frames);
  if (frames > 0) {
    outputs_.assign(BufferSize(frames, max_batch_size_, n_outputs_), 0.0f);
  }
  num_frames_ = num_frames;
  if (reset) ResetState();
  return true;
}

// The stages sum the inputs, cut out windows, apply the filters and pool, each reading what all
// shards of the one before wrote. The intermediate buffers have no frame dimension, so a frame
// must pass through all four before the next begins.
void ConvolutionLayer::ComputeStage(int32 stage, int32 batch_size,
                                    const int32* batch_active,
                                    int32 shard_index, int32 num_shards,
                                    int32 frame, LayerInferenceLog* log) {
  CHECK(batch_size <= max_batch_size_);
  switch (stage) {
    case 0:
      SumInputs(batch_size, shard_index, num_shards, frame);
      break;
    case 1:
      ExtractPatches(batch_size, batch_active, shard_index, num_shards, frame);
      break;
    case 2:
      ComputeFilterResponses(
          batch_size, batch_active, shard_index, num_shards,
          log != nullptr
              ? log->MutableExtension(ConvolutionLayerInferenceLog::ext)
              : nullptr);
      break;
    case 3:
      PoolOutputs(batch_size, batch_active, shard_index, num_shards, frame);
      break;
    default:
      LOG(FATAL) << "Unexpected stage index: " << stage;
  }
}

// Adds the connections element by element, which needs them all to be n_inputs_ wide. Each shard
// takes a range of input rows over the whole batch.
void ConvolutionLayer::SumInputs(int32 batch_size, int32 shard_index,
                                 int32 num_shards, int32 frame) {
  int32 first, count;
  ShardRange(n_inputs_, shard_index, num_shards, &first, &count);
  if (count <= 0 || batch_size <= 0) return;
  auto sum = summed_inputs_.block(first, 0, count, batch_size);
  // The buffer still holds the previous frame, so it has to be cleared before the first connection
  // is added.
  sum.setZero();
  for (const auto& input : inputs_) {
    InputIndex(input.first);
    sum += MakeConstBlock(
        input.second + static_cast<int64>(frame) * n_inputs_ + first, count,
        batch_size, static_cast<int64>(num_frames_) * n_inputs_);
  }
}

// Copies overlapping windows that advance by one input. With 4 windows of length 3, window 2 of
// slot 1 takes rows 2 to 4 of that slot into column 1 * 4 + 2 = 6. The last window must still fit:
// n_convolutions + filter_dimension - 1 may not exceed n_inputs_.
void ConvolutionLayer::ExtractPatches(int32 batch_size,
                                      const int32* batch_active,
                                      int32 shard_index, int32 num_shards,
                                      int32 /*frame*/) {
  const int32 nc = config_->n_convolutions;
  const int32 fd = config_->filter_dimension;
  int32 first, count;
  ShardRange(nc, shard_index, num_shards, &first, &count);
  if (count <= 0) return;
  for (int32 b = 0; b < batch_size; ++b) {
    if (batch_active[b] == 0) continue;
    for (int32 c = first; c < first + count; ++c) {
      patches_.col(static_cast<int64>(b) * nc + c) =
          summed_inputs_.col(b).segment(c, fd);
    }
  }
}

// Takes a range of windows counted across the whole batch, so j / nc recovers the slot. Inactive
// slots can be left without biases because PoolOutputs does not read their responses.
void ConvolutionLayer::AddBiases(const int32* batch_active, int32 first,
                                 int32 count) {
  const int32 nf = config_->n_filters;
  const int32 nc = config_->n_convolutions;
  const Eigen::Map<const Eigen::VectorXf> biases(config_->biases, nf);
  for (int32 j = first; j < first + count; ++j) {
    if (batch_active[j / nc] == 0) continue;
    Eigen::Map<Eigen::VectorXf>(
        filter_responses_.data() + static_cast<size_t>(j) * nf, nf) += biases;
  }
}

// Takes, for each filter, the maximum over pooling_dimension neighbouring windows. This counts on
// pooling_dimension dividing n_convolutions, so that no group reaches into the next slot.
void ConvolutionLayer::PoolOutputs(int32 batch_size, const int32* batch_active,
                                   int32 shard_index, int32 num_shards,
                                   int32 frame) {
  const int32 nf = config_->n_filters;
  const int32 nc = config_->n_convolutions;
  const int32 pd = config_->pooling_dimension;
  const int64 total = static_cast<int64>(batch_size) * nc;
  const int32 groups = static_cast<int32>(total / pd);
  int32 first, count;
  ShardRange(groups, shard_index, num_shards, &first, &count);
  for (int32 g = first; g < first + count; ++g) {
    // Groups are numbered through the batch. With 6 windows and pooling by 2, group 4 belongs to
    // slot 4 * 2 / 6 = 1 and is its group 4 - 1 * 3 = 1.
    const int32 b = static_cast<int32>(static_cast<int64>(g) * pd / nc);
    const int32 j = g - b * (nc / pd);
    float* target =
        &outputs_[(static_cast<size_t>(b) * num_frames_ + frame) * n_outputs_ +
                  static_cast<size_t>(j) * nf];
    // Starting from zero makes this a rectified maximum: responses -1 and 3 give 3, but -1 and -2
    // give 0. It also means an inactive slot outputs zeros and not its previous values.
    std::fill_n(target, nf, 0.0f);
    if (batch_active[b] == 0) continue;
    for (int32 p = 0; p < pd; ++p) {
      const float* r =
          &filter_responses_[(static_cast<size_t>(g) * pd + p) * nf];
      for (int32 f = 0; f < nf; ++f) {
        if (r[f] > target[f]) target[f] = r[f];
      }
    }
  }
}

ConvolutionLayerFloat::ConvolutionLayerFloat(
    const ConvolutionLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames)
    : ConvolutionLayer(config, max_batch_size, connections, layer_mode,
                       num_frames) {
  filters_ = FloatView(*config->filter_matrix, config->n_filters,
                       config->filter_dimension);
}

// Treats the windows of all slots as one long list and splits that, so a shard may begin or end in
// the middle of a slot.
void ConvolutionLayerFloat::ComputeFilterResponses(
    int32 batch_size, const int32* batch_active, int32 shard_index,
    int32 num_shards, ConvolutionLayerInferenceLog* log) {
  const int32 nf = config_->n_filters;
  const int32 total = batch_size * config_->n_convolutions;
  int32 first, count;
  ShardRange(total, shard_index, num_shards, &first, &count);
  if (count <= 0) return;
  float lo = 0, hi = 0;
  const MatrixFloat r = ProductWithRange(
      filters_, 0, nf, patches_.middleCols(first, count),
      log != nullptr ? &lo : nullptr, log != nullptr ? &hi : nullptr);
  if (log != nullptr) {
    log->set_filters_dot_input_min(lo);
    log->set_filters_dot_input_max(hi);
  }
  // Window j occupies n_filters values from j * n_filters on, so each shard writes its own
  // stretch. Biases are added after this assignment, which would otherwise wipe them.
  Eigen::Map<MatrixFloat>(
      filter_responses_.data() + static_cast<size_t>(first) * nf, nf, count) =
      r;
  AddBiases(batch_active, first, count);
}

ConvolutionLayerUint8::ConvolutionLayerUint8(
    const ConvolutionLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames)
    : ConvolutionLayerUint8(config, max_batch_size, connections, layer_mode,
                            num_frames, false) {}

ConvolutionLayerUint8::ConvolutionLayerUint8(
    const ConvolutionLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames,
    bool optimized)
    : ConvolutionLayer(config, max_batch_size, connections, layer_mode,
                       num_frames) {
  // The quantized variant handles the windows of the whole batch in a single product, so its
  // buffers are sized for the largest batch.
  const size_t windows =
      static_cast<size_t>(max_batch_size) * config->n_convolutions;
  quantized_patches_.resize(windows * config->filter_dimension);
  if (optimized) quantized_responses_.resize(windows * config->n_filters);
  filters_row_major_ = config->filter_matrix->layout() == 1;
}

// Reads quantized_patches_ and writes floats straight into filter_responses_, without a separate
// product buffer, since there is just one product per frame.
void ConvolutionLayerUint8::Product(int32 total, float in_min, float in_max) {
  const NuskMatrix& m = *config_->filter_matrix;
  const uint8* codes = m.uint8_values();
  MultiplyQuantizedMatrices(
      filters_row_major_, false, false, config_->n_filters, total,
      config_->filter_dimension, codes, m.range_min(), m.range_max(),
      quantized_patches_.data(), in_min, in_max, filter_responses_.data());
}

// The last shard filters the whole batch in one go. The other shards return at once and leave the
// shared buffers alone.
void ConvolutionLayerUint8::ComputeFilterResponses(
    int32 batch_size, const int32* batch_active, int32 shard_index,
    int32 num_shards, ConvolutionLayerInferenceLog* /*log*/) {
  if (shard_index != num_shards - 1) return;
  const int32 total = batch_size * config_->n_convolutions;
  if (total <= 0) return;
  const auto windows = patches_.leftCols(total);
  // Skipping the product must still clear the responses, or the previous frame's values would
  // remain and receive the biases a second time.
  if (Negligible(windows)) {
    std::fill_n(filter_responses_.begin(),
                static_cast<size_t>(total) * config_->n_filters, 0.0f);
  } else {
    float in_min, in_max;
    // The leading columns of patches_ are contiguous, so they can be quantized without being
    // packed.
    QuantizeToUint8(patches_.data(),
                    static_cast<int64>(total) * config_->filter_dimension, 100,
                    quantized_patches_.data(), &in_min, &in_max);
    Product(total, in_min, in_max);
  }
  AddBiases(batch_active, 0, total);
}

ConvolutionLayerUint8Optimized::ConvolutionLayerUint8Optimized(
    const ConvolutionLayerConfig* config, int32 max_batch_size,
    std::vector<Connection*>* connections, int32 layer_mode, int32 num_frames)
    : ConvolutionLayerUint8(config, max_batch_size, connections, layer_mode,
                            num_frames, true) {}

// Writes 8-bit responses within the range stored in the config, then decodes them with the same
// limits into filter_responses_, where AddBiases and PoolOutputs expect floats.
void ConvolutionLayerUint8Optimized::Product(int32 total, float in_min,
                                             float in_max) {
  const NuskMatrix& m = *config_->filter_matrix;
  const uint8* codes = m.uint8_values();
  const float c_min = config_->filters_dot_input_min;
  const float c_max = config_->filters_dot_input_max;
  MultiplyQuantizedMatricesOptimized(
      filters_row_major_, false, false, config_->n_filters, total,
      config_->filter_dimension, codes, m.range_min(), m.range_max(),
      quantized_patches_.data(), in_min, in_max, quantized_responses_.data(),
      c_min, c_max);
  DequantizeFromUint8(quantized_responses_.data(),
                      static_cast<int64>(total) * config_->n_filters, c_min,
                      c_max, filter_responses_.data());
}

}  // namespace nusk
