/*
 * Tests the LSTM, fully connected, recurrent and convolution layers in three storage forms: float,
 * plain 8-bit and optimised 8-bit. A test builds a random config, gives the layer an input block,
 * drives its stages frame by frame through RunFrame and compares the output buffer with a
 * double-precision computation from the same weights, which Dense decodes. Layers and the LSTM
 * reference keep state between frames, so both must be stepped in the same frame order. Blocks
 * hold all frames of slot 0, then all of slot 1, so frame f of slot b starts at (b * frames + f) *
 * width. The death tests pin the checks that stop bad batch sizes, stage indices, slots, storage
 * types and versions.
 */
#include "zovoru/nusk/engines/net/impl/neural_network_layers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/nusk/engines/net/network_config_validator.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/utils/quantization_utils.h"

namespace nusk {
namespace {

using testing_util::Values;

// A rows x cols matrix as doubles (row-major), float values or decoded
// 8-bit codes.
std::vector<double> Dense(const NuskMatrix& m, int rows, int cols) {
  std::vector<float> v(static_cast<size_t>(rows) * cols);
  if (m.storage_type() == TYPE_FLOAT) {
    std::copy(m.float_values(), m.float_values() + v.size(), v.begin());
  } else {
    // The codes are decoded with the matrix's own range, so the reference works with the weights
    // after quantization. The tolerances of the 8-bit forms therefore do not have to cover the
    // rounding of the weights themselves.
    DequantizeFromUint8(m.uint8_values(), v.size(), m.range_min(),
                        m.range_max(), v.data());
  }
  std::vector<double> d(v.size());
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // Layout 1 is stored row by row; any other value is read column by column. In a 2 x 3
      // matrix, element (1, 2) is at 1 * 3 + 2 = 5 in the first case and at 2 * 2 + 1 = 5 in the
      // second, while element (0, 1) is at 1 or at 2.
      d[r * cols + c] = m.layout() == 1 ? v[r * cols + c] : v[c * rows + r];
    }
  }
  return d;
}

// Product of a row-major rows x cols matrix, as Dense returns it, with a vector. `x` is a bare
// pointer so that callers can pass a window into a longer vector; cols values must be readable
// from it.
std::vector<double> MatVec(const std::vector<double>& w, int rows, int cols,
                           const double* x) {
  std::vector<double> y(rows, 0);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) y[r] += w[r * cols + c] * x[c];
  }
  return y;
}

double Sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

// One slot of an LSTM layer in double precision.
class LstmReference {
 public:
  // Cells and outputs start at zero, which a new layer must match for the first frame to agree.
  explicit LstmReference(const LstmLayerConfig& c)
      : c_(c), cell_(c.n_cells, 0), y_(c.n_outputs, 0) {}

  // Advances the slot by one frame and returns its outputs. Call it once for each frame in which
  // the slot is active, in frame order, because the cells and the last outputs feed the next call.
  std::vector<double> Step(const std::vector<double>& x) {
    const int nc = c_.n_cells, ni = c_.n_inputs, no = c_.n_outputs;
    const bool coupled = c_.couple_input_forget_gates;
    // Index g means the same gate in `in`, `rec`, `block` and `a`: 0 output gate, 1 cell input, 2
    // forget gate, 3 input gate. The four must be kept in step.
    const NuskMatrix* in[4] = {
        c_.input_to_output_weight_matrices, c_.input_to_cell_weight_matrices,
        c_.input_to_forget_weight_matrices, c_.input_to_input_weight_matrices};
    const NuskMatrix* rec[4] = {c_.recurrent_to_output_weights_matrix,
                                c_.recurrent_to_cell_weights_matrix,
                                c_.recurrent_to_forget_weights_matrix,
                                c_.recurrent_to_input_weights_matrix};
    // Position of each gate's run of n_cells values in input_biases. Coupled gates have no forget
    // biases, so the input gate moves up to the third run: with 6 cells its biases start at 12
    // instead of 18.
    const int block[4] = {0, 1, 2, coupled ? 2 : 3};
    std::vector<double> a[4];
    for (int g = 0; g < 4; ++g) {
      // A coupled forget gate is derived from the input gate below, so its weights are not read
      // and a[2] stays empty.
      if (g == 2 && coupled) continue;
      // The reference covers a single input connection, hence index 0 of each weight array.
      const auto wx = MatVec(Dense(in[g][0], nc, ni), nc, ni, x.data());
      const auto ry = MatVec(Dense(*rec[g], nc, no), nc, no, y_.data());
      a[g].resize(nc);
      for (int i = 0; i < nc; ++i) {
        a[g][i] = c_.input_biases[block[g] * nc + i] + wx[i] + ry[i];
      }
    }
    const auto pi = Dense(*c_.input_gate_weights_matrix, nc, 1);
    const auto po = Dense(*c_.output_gate_weights_matrix, nc, 1);
    std::vector<double> pf(nc, 0);
    if (!coupled) pf = Dense(*c_.forget_gate_weights_matrix, nc, 1);
    std::vector<double> m(nc);
    for (int i = 0; i < nc; ++i) {
      // The input and forget gates look at the cell from the previous frame, so both must be
      // computed before cell_[i] is overwritten.
      const double ig = Sigmoid(a[3][i] + pi[i] * cell_[i]);
      // Coupled gates share one unit of weight: an input gate of 0.3 keeps 0.7 of the old cell.
      const double fg = coupled ? 1 - ig : Sigmoid(a[2][i] + pf[i] * cell_[i]);
      double v = fg * cell_[i] + ig * std::tanh(a[1][i]);
      // The limit applies before the cell is stored, so the clamped value is what the output gate,
      // the tanh and the next frame see.
      v = std::max<double>(-c_.cell_limit, std::min<double>(c_.cell_limit, v));
      cell_[i] = v;
      // Unlike the other two gates, the output gate looks at the new cell value.
      m[i] = Sigmoid(a[0][i] + po[i] * v) * std::tanh(v);
    }
    // The projection maps n_cells block outputs to n_outputs and adds its own biases. Without it
    // the block outputs are the outputs, which requires n_outputs == n_cells, since the next step
    // reads n_outputs values of y_.
    if (c_.has_projection_matrix) {
      y_ = MatVec(Dense(*c_.output_weights_matrix, no, nc), no, nc, m.data());
      for (int p = 0; p < no; ++p) y_[p] += c_.output_biases[p];
    } else {
      y_ = m;
    }
    return y_;
  }

 private:
  // Held by reference: the config must outlive this object, and edits to its weights show in the
  // next Step.
  const LstmLayerConfig& c_;
  // State carried between frames: the cell values, and the outputs that the recurrent weights
  // read.
  std::vector<double> cell_, y_;
};

// Runs every stage of a frame with `shards` shards, the last with the log.
void RunFrame(StagedNeuralNetworkLayerInference* layer, int batch_size,
              const int32* active, int shards, int frame,
              LayerInferenceLog* log = nullptr) {
  // All shards of a stage finish before the next stage starts, so a later stage may read what any
  // shard of an earlier one wrote.
  for (int stage = 0; stage < layer->NumStages(); ++stage) {
    for (int s = 0; s < shards; ++s) {
      // The log goes to one shard per stage, the last one; handing it to all of them could record
      // the same frame several times. With a single shard, that shard gets it.
      layer->ComputeStage(stage, batch_size, active, s, shards, frame,
                          s == shards - 1 ? log : nullptr);
    }
  }
}

// Random block of frames * batch * width values for one connection. Each seed stands for one
// input, so tests that need two different blocks pass two seeds.
std::vector<float> Inputs(int frames, int batch, int width, uint32 seed) {
  Values values(seed);
  std::vector<float> x(static_cast<size_t>(frames) * batch * width);
  for (float& v : x) v = 1.5f * values.Next();
  return x;
}

// Gives all matrix products of the layer the same result range, which the optimised form uses to
// code its results. The range has to hold the real products, or the comparison with the reference
// would fail through clipping.
void SetLstmResultRanges(LstmLayerConfig* c, float lo, float hi) {
  for (float* f :
       {c->input_to_output_dot_input_min, c->input_to_cell_dot_input_min,
        c->input_to_forget_dot_input_min, c->input_to_input_dot_input_min}) {
    // Entry 0 belongs to the first input connection, the one these tests use. The null test skips
    // arrays that a config does not have.
    if (f != nullptr) f[0] = lo;
  }
  for (float* f :
       {c->input_to_output_dot_input_max, c->input_to_cell_dot_input_max,
        c->input_to_forget_dot_input_max, c->input_to_input_dot_input_max}) {
    if (f != nullptr) f[0] = hi;
  }
  c->recurrent_to_output_dot_input_min = c->recurrent_to_cell_dot_input_min =
      c->recurrent_to_forget_dot_input_min =
          c->recurrent_to_input_dot_input_min =
              c->output_weights_dot_block_output_min = lo;
  c->recurrent_to_output_dot_input_max = c->recurrent_to_cell_dot_input_max =
      c->recurrent_to_forget_dot_input_max =
          c->recurrent_to_input_dot_input_max =
              c->output_weights_dot_block_output_max = hi;
}

// Builds the layer for a form number: 0 float, 1 plain 8-bit, any other value optimised 8-bit. The
// tests index their tolerances by the same number, and the storage type of the config has to suit
// the form.
std::unique_ptr<StagedNeuralNetworkLayerInference> NewLstm(
    const LstmLayerConfig* c, int form, int batch, int frames) {
  std::vector<Connection*> none;
  switch (form) {
    case 0:
      return std::make_unique<LstmLayerFloat>(c, batch, &none, 0, frames);
    case 1:
      return std::make_unique<LstmLayerUint8>(c, batch, &none, 0, frames);
    default:
      return std::make_unique<LstmLayerUint8Optimized>(c, batch, &none, 0,
                                                       frames);
  }
}

// Every LSTM form against the double reference over several frames, with a
// projection or without, coupled gates or not, sharded, and one slot
// inactive in some frames. 8-bit forms stay within a quantization tolerance.
TEST(LstmLayerTest, FormsMatchTheReference) {
  // Indexed by form. Float differs from double by rounding alone; the optimised form gets the
  // widest bound because it also codes the products against the result range.
  const double kTolerance[3] = {2e-5, 0.06, 0.12};
  for (int form = 0; form < 3; ++form) {
    for (bool projection : {false, true}) {
      for (bool coupled : {false, true}) {
        LstmLayerConfig c;
        // A different seed for each combination: the float forms use 1, 2, 4 and 5, the plain
        // 8-bit forms 8, 9, 11 and 12, and the optimised ones 15, 16, 18 and 19.
        Values values(form * 7 + projection * 3 + coupled + 1);
        // 5 inputs and 6 cells. Without a projection the layer must have as many outputs as cells,
        // so 4 outputs are possible only with one. Connection id 3 is the one SetInput names
        // below.
        testing_util::MakeLstm(&c, 5, 6, projection ? 4 : 6, projection,
                               coupled, 3, form == 0 ? TYPE_FLOAT : TYPE_UINT8,
                               &values);
        SetLstmResultRanges(&c, -4, 4);
        const int kFrames = 4, kBatch = 3;
        auto layer = NewLstm(&c, form, kBatch, kFrames);
        const auto x = Inputs(kFrames, kBatch, 5, 31);
        layer->SetInput(x.data(), 3);
        LstmReference ref[kBatch] = {LstmReference(c), LstmReference(c),
                                     LstmReference(c)};
        for (int f = 0; f < kFrames; ++f) {
          // The same slots run in each frame: slot 1 stays out throughout, so its reference is
          // never stepped and its output remains as the layer was created.
          const int32 active[kBatch] = {1, 0, 1};
          RunFrame(layer.get(), kBatch, active, 3, f);
          for (int b = 0; b < kBatch; ++b) {
            // Slot 2 in frame 1 starts at (2 * 4 + 1) * n_outputs, after two whole slots and one
            // frame.
            const float* y = layer->output() + (b * kFrames + f) * c.n_outputs;
            if (!active[b]) {
              // An inactive slot keeps its earlier output (zero here).
              for (int p = 0; p < c.n_outputs; ++p) EXPECT_EQ(0, y[p]);
              continue;
            }
            std::vector<double> in(&x[(b * kFrames + f) * 5],
                                   &x[(b * kFrames + f) * 5] + 5);
            const auto expected = ref[b].Step(in);
            for (int p = 0; p < c.n_outputs; ++p) {
              EXPECT_NEAR(expected[p], y[p], kTolerance[form])
                  << "form " << form << " projection " << projection
                  << " coupled " << coupled << " frame " << f << " slot " << b;
            }
          }
        }
      }
    }
  }
}

// Output gates shut by their biases leave block outputs of about 1e-14:
// their projection is about 0, so the outputs are the output biases, also
// through the optimised product, whose unit is then tiny against the
// result range.
TEST(LstmLayerTest, ShutOutputGatesProjectToTheBiases) {
  for (int form = 0; form < 3; ++form) {
    LstmLayerConfig c;
    Values values(5);
    testing_util::MakeLstm(&c, 5, 6, 4, true, false, 3,
                           form == 0 ? TYPE_FLOAT : TYPE_UINT8, &values);
    SetLstmResultRanges(&c, -4, 4);
    // The first n_cells biases are the output gate's, block 0 in LstmReference. At -100 they
    // outweigh the weighted inputs and hold the gate shut.
    for (int i = 0; i < c.n_cells; ++i) c.input_biases[i] = -100;
    const int kFrames = 2;
    auto layer = NewLstm(&c, form, 1, kFrames);
    const auto x = Inputs(kFrames, 1, 5, 31);
    layer->SetInput(x.data(), 3);
    for (int f = 0; f < kFrames; ++f) {
      const int32 active[1] = {1};
      RunFrame(layer.get(), 1, active, 1, f);
      const float* y = layer->output() + f * c.n_outputs;
      // One bound serves all forms here, because the expected value is the bias itself and not a
      // coded product.
      for (int p = 0; p < c.n_outputs; ++p) {
        EXPECT_NEAR(c.output_biases[p], y[p], 0.04)
            << "form " << form << " frame " << f << " output " << p;
      }
    }
  }
}

// Runs two frames with a log. The ranges of the input products are repeated fields that gain one
// entry per frame and connection, while the recurrent, peephole and projection ranges are single
// fields, so presence is checked instead of a count.
TEST(LstmLayerTest, LogRecordsEveryProductRange) {
  LstmLayerConfig c;
  Values values(2);
  testing_util::MakeLstm(&c, 3, 4, 2, true, false, 0, TYPE_FLOAT, &values);
  auto layer = NewLstm(&c, 0, 1, 2);
  const auto x = Inputs(2, 1, 3, 5);
  layer->SetInput(x.data(), 0);
  const int32 active[1] = {1};
  LayerInferenceLog log;
  RunFrame(layer.get(), 1, active, 1, 0, &log);
  RunFrame(layer.get(), 1, active, 1, 1, &log);
  const LstmLayerInferenceLog& l = log.GetExtension(LstmLayerInferenceLog::ext);
  // The gates are not coupled, so the forget gate has a product of its own: two frames with one
  // connection give two entries.
  EXPECT_EQ(2, l.input_to_forget_dot_input_min_size());
  EXPECT_EQ(2, l.input_to_input_dot_input_max_size());
  EXPECT_LE(l.input_to_cell_dot_input_min(1).weight(),
            l.input_to_cell_dot_input_max(1).weight());
  EXPECT_TRUE(l.has_recurrent_to_cell_dot_input_max());
  EXPECT_TRUE(l.has_forget_gate_dot_cell_min());
  EXPECT_TRUE(l.has_output_weights_dot_block_output_max());
  // 8-bit forms record nothing.
  LstmLayerConfig q;
  testing_util::MakeLstm(&q, 3, 4, 2, true, false, 0, TYPE_UINT8, &values);
  auto quantized = NewLstm(&q, 1, 1, 2);
  quantized->SetInput(x.data(), 0);
  LayerInferenceLog qlog;
  RunFrame(quantized.get(), 1, active, 1, 0, &qlog);
  EXPECT_EQ(0, qlog.GetExtension(LstmLayerInferenceLog::ext)
                   .input_to_cell_dot_input_min_size());
}

// Checks that the last output of a run feeds the first frame of the next, and what SetNumFrames
// does with that output when the buffer is rebuilt.
TEST(LstmLayerTest, StepCountChangesCarryTheLastOutput) {
  LstmLayerConfig c;
  Values values(4);
  testing_util::MakeLstm(&c, 2, 3, 3, false, false, 0, TYPE_FLOAT, &values);
  // One run of two frames equals two runs of one frame.
  auto two = NewLstm(&c, 0, 1, 2);
  auto one = NewLstm(&c, 0, 1, 1);
  const auto x = Inputs(2, 1, 2, 8);
  const int32 active[1] = {1};
  two->SetInput(x.data(), 0);
  // Two shards here and one below: the comparison also shows that the split into shards does not
  // change the result.
  RunFrame(two.get(), 1, active, 2, 0);
  RunFrame(two.get(), 1, active, 2, 1);
  for (int f = 0; f < 2; ++f) {
    // Moves the input on by one frame of 2 values. The layer has one frame, so its frame index
    // stays 0 and the state alone tells the two runs apart.
    one->SetInput(x.data() + 2 * f, 0);
    RunFrame(one.get(), 1, active, 1, 0);
  }
  // Offset 3 is the second frame of the two-frame layer, which must equal the single frame left by
  // the second run.
  for (int p = 0; p < 3; ++p)
    EXPECT_FLOAT_EQ(two->output()[3 + p], one->output()[p]);
  // Growing the step count moves the last output to the new last frame and
  // zeroes the rest of the rebuilt buffer.
  std::vector<float> last(one->output(), one->output() + 3);
  ASSERT_TRUE(one->SetNumFrames(4, false));
  for (int p = 0; p < 3; ++p) {
    // With 4 frames of 3 outputs, the last frame starts at 3 * 3 = 9; that is where the next run
    // looks for the previous output.
    EXPECT_EQ(last[p], one->output()[9 + p]);
    EXPECT_EQ(0, one->output()[p]);
  }
  // The count stays at 4, so it is the second argument that clears the carried output along with
  // the rest.
  ASSERT_TRUE(one->SetNumFrames(4, true));
  for (int p = 0; p < 12; ++p) EXPECT_EQ(0, one->output()[p]);
}

// EXPECT_DEATH runs its statement in a child process, so the layer in this process is unchanged
// and can be used by the next check.
TEST(LstmLayerDeathTest, ContractChecks) {
  LstmLayerConfig c;
  Values values(1);
  testing_util::MakeLstm(&c, 2, 2, 2, false, false, 0, TYPE_FLOAT, &values);
  auto layer = NewLstm(&c, 0, 2, 1);
  // Three entries, although the layer holds two slots, so the oversized batch below has a flag for
  // each slot it names.
  const int32 active[3] = {1, 1, 1};
  EXPECT_DEATH(layer->ComputeStage(0, 3, active, 0, 1, 0, nullptr),
               "batch_size <= max_batch_size_");
  EXPECT_DEATH(layer->ComputeStage(2, 1, active, 0, 1, 0, nullptr),
               "Unexpected stage index: 2");
  // The layer has 2 slots, so 2 is the first index past the end; with -1 below, both sides of the
  // valid range 0 to 1 are covered.
  EXPECT_DEATH(layer->ResetBatchState(2), "max_batch_size_ > index");
  EXPECT_DEATH(layer->ResetBatchState(-1), "0 <= index");
  // A float config cannot back an 8-bit LSTM: the storage check already fails while the layer is
  // being built.
  EXPECT_DEATH(NewLstm(&c, 1, 1, 1), "TYPE_UINT8 == storage_type_");
  // Changed last, since the constructor rejects version 1 and no further layer could be made from
  // this config.
  c.version = 1;
  EXPECT_DEATH(NewLstm(&c, 0, 1, 1), "config_.version > 1");
}

// Same form numbers as NewLstm: 0 float, 1 plain 8-bit, any other value optimised 8-bit.
std::unique_ptr<StagedNeuralNetworkLayerInference> NewDnn(
    const DnnLayerConfig* c, int form, int batch, int frames) {
  std::vector<Connection*> none;
  switch (form) {
    case 0:
      return std::make_unique<DnnLayerFloat>(c, batch, &none, 0, frames);
    case 1:
      return std::make_unique<DnnLayerUint8>(c, batch, &none, 0, frames);
    default:
      return std::make_unique<DnnLayerUint8Optimized>(c, batch, &none, 0,
                                                      frames);
  }
}

// Every fully connected form and activation against the double reference;
// the plain 8-bit form also exactly against the integer formula.
TEST(DnnLayerTest, FormsMatchTheReference) {
  const double kTolerance[3] = {2e-5, 0.03, 0.08};
  for (int form = 0; form < 3; ++form) {
    for (auto act : {LINEAR, RECTIFIED_LINEAR, SOFTMAX}) {
      for (int layout : {0, 1}) {
        DnnLayerConfig c;
        Values values(form * 11 + act + layout);
        testing_util::MakeDnn(&c, 7, 5, act, 4,
                              form == 0 ? TYPE_FLOAT : TYPE_UINT8, &values);
        // Sets the flag without rearranging the stored values, so the two layouts describe
        // different matrices over the same data. Dense follows the flag, which keeps the reference
        // in agreement with the layer.
        c.weight_matrices[0].set_layout(layout);
        c.weight_dot_input_min[0] = -5;
        c.weight_dot_input_max[0] = 5;
        const int kFrames = 2, kBatch = 3;
        auto layer = NewDnn(&c, form, kBatch, kFrames);
        // Softmax needs a second stage: its sum runs over all outputs of a slot, and these are
        // complete only when every shard has finished the first stage.
        EXPECT_EQ(act == SOFTMAX ? 2 : 1, layer->NumStages());
        const auto x = Inputs(kFrames, kBatch, 7, 12);
        layer->SetInput(x.data(), 4);
        const int32 active[kBatch] = {1, 0, 1};
        const auto w = Dense(c.weight_matrices[0], 5, 7);
        for (int f = 0; f < kFrames; ++f) {
          RunFrame(layer.get(), kBatch, active, 2, f);
          // The block the 8-bit forms quantize: the frame of every slot.
          std::vector<float> block;
          // Inactive slot 1 is included on purpose. Its values can widen the range and so change
          // the codes of slots 0 and 2, and the exact check below needs the codes the layer really
          // used.
          for (int b = 0; b < kBatch; ++b) {
            block.insert(block.end(), &x[(b * kFrames + f) * 7],
                         &x[(b * kFrames + f) * 7] + 7);
          }
          std::vector<uint8> codes(block.size());
          float x_min, x_max;
          QuantizeToUint8(block.data(), block.size(), 100, codes.data(), &x_min,
                          &x_max);
          // Steps over slot 1, the inactive one.
          for (int b = 0; b < kBatch; b += 2) {
            std::vector<double> in(&x[(b * kFrames + f) * 7],
                                   &x[(b * kFrames + f) * 7] + 7);
            auto z = MatVec(w, 5, 7, in.data());
            for (int p = 0; p < 5; ++p) z[p] += c.biases[p];
            if (act == RECTIFIED_LINEAR) {
              for (double& v : z) v = std::max(v, 0.0);
            }
            if (act == SOFTMAX) {
              // Softmax outputs are log probabilities: z minus the log of the summed exponentials.
              // Taking out the maximum first keeps exp from overflowing. For z = {1, 1}, mx is 1
              // and s is 2, so each becomes 1 - (1 + 0.693) = -0.693, the log of one half.
              const double mx = *std::max_element(z.begin(), z.end());
              double s = 0;
              for (double v : z) s += std::exp(v - mx);
              for (double& v : z) v -= mx + std::log(s);
            }
            const float* y = layer->output() + (b * kFrames + f) * 5;
            for (int p = 0; p < 5; ++p) {
              EXPECT_NEAR(z[p], y[p], kTolerance[form])
                  << form << " " << act << " " << layout << " " << f;
            }
            if (form == 1 && act == LINEAR) {
              // Integer formula: sum of offset codes over the two scales.
              const NuskMatrix& m = c.weight_matrices[0];
              // Codes per unit of value. For a range of -1 to 1 this is 127.5 and the offset is
              // round(-127.5) = -128, so code 255 stands for (255 - 128) / 127.5, about 0.996.
              const float sa = 255 / (m.range_max() - m.range_min());
              const float sb = 255 / (x_max - x_min);
              const int64 oa =
                  static_cast<int64>(std::round(m.range_min() * sa));
              // The offset is rounded to a whole code, as the weight offset is; an unrounded one
              // would give a slightly different sum and break the exact comparison.
              const int64 ob = static_cast<int64>(std::round(x_min * sb));
              for (int p = 0; p < 5; ++p) {
                // The sum stays in integers until the end, so it has no rounding error and does
                // not depend on the order of the terms.
                int64 acc = 0;
                for (int q = 0; q < 7; ++q) {
                  const int64 code = layout == 1 ? m.uint8_values()[p * 7 + q]
                                                 : m.uint8_values()[q * 5 + p];
                  acc += (code + oa) * (codes[b * 7 + q] + ob);
                }
                // Dividing by both scales turns the integer sum back into a value. Float equality
                // is possible here because the same integers are summed; the tolerance above would
                // hide a wrong offset.
                EXPECT_FLOAT_EQ(
                    c.biases[p] + static_cast<float>(acc) / (sa * sb), y[p]);
              }
            }
          }
        }
      }
    }
  }
}

// Hand-computed float output and log entry, then the threshold below which an 8-bit layer leaves
// the product out.
TEST(DnnLayerTest, KnownValuesNegligibleInputsAndLog) {
  DnnLayerConfig c;
  Values values(1);
  testing_util::MakeDnn(&c, 2, 1, LINEAR, 0, TYPE_FLOAT, &values);
  c.weight_matrices[0].float_values()[0] = 1;
  c.weight_matrices[0].float_values()[1] = 2;
  c.biases[0] = 0.5f;
  auto layer = NewDnn(&c, 0, 1, 1);
  const float x[2] = {1, 1};
  layer->SetInput(x, 0);
  const int32 active[1] = {1};
  LayerInferenceLog log;
  RunFrame(layer.get(), 1, active, 1, 0, &log);
  // 1 * 1 + 2 * 1 + 0.5 = 3.5. The log below shows 3, since the range is taken before the bias is
  // added.
  EXPECT_FLOAT_EQ(3.5f, layer->output()[0]);
  const auto& l = log.GetExtension(DnnLayerInferenceLog::ext);
  ASSERT_EQ(1, l.weight_dot_input_min_size());
  EXPECT_FLOAT_EQ(3, l.weight_dot_input_max(0).weight());

  // 8-bit: an input within 1e-5 of zero adds nothing; 2e-5 does.
  DnnLayerConfig q;
  testing_util::MakeDnn(&q, 2, 3, LINEAR, 0, TYPE_UINT8, &values);
  auto quantized = NewDnn(&q, 1, 1, 1);
  // One value of each sign, so the threshold has to be applied to the magnitude.
  const float tiny[2] = {1e-5f, -1e-5f};
  quantized->SetInput(tiny, 0);
  RunFrame(quantized.get(), 1, active, 4, 0);
  // Exact equality: the product is left out altogether, where even a tiny coded product could
  // shift the outputs off the biases. Running 4 shards for 3 outputs also tries a split finer than
  // the output count.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(q.biases[p], quantized->output()[p]);
  const float small[2] = {2e-5f, 0};
  quantized->SetInput(small, 0);
  RunFrame(quantized.get(), 1, active, 4, 0);
  bool changed = false;
  // One changed output is enough, as a weight close to zero may leave another output equal to its
  // bias.
  for (int p = 0; p < 3; ++p) changed |= q.biases[p] != quantized->output()[p];
  EXPECT_TRUE(changed);
}

TEST(DnnLayerDeathTest, Checks) {
  DnnLayerConfig c;
  Values values(1);
  testing_util::MakeDnn(&c, 2, 2, LINEAR, 0, TYPE_FLOAT, &values);
  // Form 2, the optimised one, has the same storage check in its construction as the plain form.
  EXPECT_DEATH(NewDnn(&c, 2, 1, 1), "TYPE_UINT8 == storage_type_");
  auto layer = NewDnn(&c, 0, 1, 1);
  const int32 active[1] = {1};
  EXPECT_DEATH(layer->ComputeStage(2, 1, active, 0, 1, 0, nullptr),
               "Unexpected stage index: 2");
  c.version = 1;
  EXPECT_DEATH(NewDnn(&c, 0, 1, 1), "config_.version > 1");
}

// Same form numbers as NewLstm.
std::unique_ptr<StagedNeuralNetworkLayerInference> NewRecurrent(
    const RecurrentLayerConfig* c, int form, int batch, int frames) {
  std::vector<Connection*> none;
  switch (form) {
    case 0:
      return std::make_unique<RecurrentLayerFloat>(c, batch, &none, 0, frames);
    case 1:
      return std::make_unique<RecurrentLayerUint8>(c, batch, &none, 0, frames);
    default:
      return std::make_unique<RecurrentLayerUint8Optimized>(c, batch, &none, 0,
                                                            frames);
  }
}

// Every recurrent form against a double reference over two runs (state
// carried between them, one slot restarted), sharded, one slot inactive
// in some frames, both activations and weight orders.
TEST(RecurrentLayerTest, FormsMatchTheReference) {
  const double kTolerance[3] = {2e-5, 0.05, 0.1};
  const int kIn = 4, kOut = 5, kFrames = 3, kBatch = 3;
  for (int form = 0; form < 3; ++form) {
    for (auto act : {LINEAR, RECTIFIED_LINEAR}) {
      for (int layout : {0, 1}) {
        RecurrentLayerConfig c;
        Values values(form * 5 + act * 2 + layout + 1);
        testing_util::MakeRecurrent(
            &c, kIn, kOut, 2, form == 0 ? TYPE_FLOAT : TYPE_UINT8, &values);
        c.activation = act;
        c.weight_matrices[0].set_layout(layout);
        // The recurrent matrix gets the opposite order to the input weights, so a mix-up of the
        // two flags would show in either pass of the loop.
        c.recurrent_weight_matrix->set_layout(1 - layout);
        c.weight_dot_input_min[0] = c.recurrent_dot_hidden_min = -6;
        c.weight_dot_input_max[0] = c.recurrent_dot_hidden_max = 6;
        auto layer = NewRecurrent(&c, form, kBatch, kFrames);
        EXPECT_TRUE(layer->IsRecurrent());
        const auto w = Dense(c.weight_matrices[0], kOut, kIn);
        const auto u = Dense(*c.recurrent_weight_matrix, kOut, kOut);
        // Reference state, one vector per slot, zero like the state of a new layer.
        std::vector<std::vector<double>> h(kBatch,
                                           std::vector<double>(kOut, 0));
        for (int run = 0; run < 2; ++run) {
          if (run == 1) {
            // Restarts slot 2 between the runs. The reference is cleared with it, while slots 0
            // and 1 go on from the end of the first run and would expose a reset that touched its
            // neighbours.
            layer->ResetBatchState(2);
            h[2].assign(kOut, 0);
          }
          const auto x = Inputs(kFrames, kBatch, kIn, 40 + run);
          layer->SetInput(x.data(), 2);
          for (int f = 0; f < kFrames; ++f) {
            // Slot 1 sits out frame 1. Its state has to survive the gap: in frame 2 it continues
            // from frame 0, which the untouched h[1] mirrors.
            const int32 active[kBatch] = {1, f == 1 ? 0 : 1, 1};
            RunFrame(layer.get(), kBatch, active, 3, f);
            for (int b = 0; b < kBatch; ++b) {
              if (!active[b]) continue;
              const std::vector<double> in(&x[(b * kFrames + f) * kIn],
                                           &x[(b * kFrames + f) * kIn] + kIn);
              const auto wx = MatVec(w, kOut, kIn, in.data());
              // Formed in full before the loop below overwrites h[b]; computing it output by
              // output would mix new state with old.
              const auto uh = MatVec(u, kOut, kOut, h[b].data());
              for (int p = 0; p < kOut; ++p) {
                double v = c.biases[p] + wx[p] + uh[p];
                if (act == RECTIFIED_LINEAR) v = std::max(v, 0.0);
                const float y = layer->output()[(b * kFrames + f) * kOut + p];
                // The 8-bit forms are checked one step at a time: the
                // reference continues from their own state.
                h[b][p] = form == 0 ? v : y;
                EXPECT_NEAR(v, y, kTolerance[form])
                    << form << " " << act << " " << layout << " run " << run
                    << " frame " << f << " slot " << b;
              }
            }
          }
          // Drops this run's inputs while `x` still exists; the next run sets a block of its own.
          layer->ClearInputs();
        }
      }
    }
  }
}

// Covers the logged ranges of both products, resizing with and without a reset, and an 8-bit frame
// in which both operands are zero.
TEST(RecurrentLayerTest, LogResetsAndNegligibleOperands) {
  RecurrentLayerConfig c;
  Values values(3);
  testing_util::MakeRecurrent(&c, 2, 3, 0, TYPE_FLOAT, &values);
  auto layer = NewRecurrent(&c, 0, 1, 2);
  const auto x = Inputs(2, 1, 2, 6);
  layer->SetInput(x.data(), 0);
  const int32 active[1] = {1};
  LayerInferenceLog log;
  RunFrame(layer.get(), 1, active, 1, 0, &log);
  RunFrame(layer.get(), 1, active, 1, 1, &log);
  const auto& l = log.GetExtension(RecurrentLayerInferenceLog::ext);
  // One entry per frame for the single input connection. The recurrent range is a single field, so
  // the two frames share it.
  ASSERT_EQ(2, l.weight_dot_input_min_size());
  EXPECT_EQ(0, l.weight_dot_input_max(1).connection_id());
  EXPECT_LE(l.weight_dot_input_min(1).weight(),
            l.weight_dot_input_max(1).weight());
  EXPECT_TRUE(l.has_recurrent_dot_hidden_max());
  EXPECT_LE(l.recurrent_dot_hidden_min(), l.recurrent_dot_hidden_max());
  // A reset zeroes the state and the first output of each slot.
  ASSERT_TRUE(layer->SetNumFrames(2, true));
  for (int p = 0; p < 3; ++p) EXPECT_EQ(0, layer->output()[p]);
  // Growing and then shrinking while keeping the state must both succeed.
  ASSERT_TRUE(layer->SetNumFrames(5, false));
  ASSERT_TRUE(layer->SetNumFrames(2, false));

  // 8-bit: a zero input and a zero state add nothing, and nothing is
  // logged.
  RecurrentLayerConfig q;
  testing_util::MakeRecurrent(&q, 2, 3, 0, TYPE_UINT8, &values);
  auto quantized = NewRecurrent(&q, 1, 4, 1);
  // 4 slots of one frame with 2 inputs each.
  const std::vector<float> zeros(8, 0);
  quantized->SetInput(zeros.data(), 0);
  const int32 one[4] = {1, 0, 0, 1};
  LayerInferenceLog qlog;
  // The batch size is 1, so the flag of slot 3 plays no part and slot 0 alone is computed.
  RunFrame(quantized.get(), 1, one, 2, 0, &qlog);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(q.biases[p], quantized->output()[p]);
  // Passes both when the extension is absent and when it is present but empty.
  EXPECT_FALSE(qlog.HasExtension(RecurrentLayerInferenceLog::ext) &&
               qlog.GetExtension(RecurrentLayerInferenceLog::ext)
                       .weight_dot_input_min_size() > 0);
}

TEST(RecurrentLayerDeathTest, Checks) {
  RecurrentLayerConfig c;
  Values values(1);
  testing_util::MakeRecurrent(&c, 2, 2, 0, TYPE_FLOAT, &values);
  EXPECT_DEATH(NewRecurrent(&c, 1, 1, 1), "TYPE_UINT8 == storage_type_");
  auto layer = NewRecurrent(&c, 0, 2, 1);
  const int32 active[3] = {1, 1, 1};
  EXPECT_DEATH(layer->ComputeStage(2, 1, active, 0, 1, 0, nullptr),
               "Unexpected stage index: 2");
  EXPECT_DEATH(layer->ComputeStage(0, 3, active, 0, 1, 0, nullptr),
               "batch_size <= max_batch_size_");
  EXPECT_DEATH(layer->ResetBatchState(2), "max_batch_size_ > index");
  EXPECT_DEATH(layer->ResetBatchState(-1), "0 <= index");
  // Edited after the layer was built: the activation is checked when the stage runs, against the
  // config as it is then.
  c.activation = SOFTMAX;
  EXPECT_DEATH(layer->ComputeStage(0, 1, active, 0, 1, 0, nullptr),
               "config_.activation == ActivationFunctionType::LINEAR");
  c.version = 1;
  EXPECT_DEATH(NewRecurrent(&c, 0, 1, 1), "config_.version > 1");
  // A float recurrent matrix in an 8-bit layer fails once the state counts.
  RecurrentLayerConfig q;
  testing_util::MakeRecurrent(&q, 2, 2, 0, TYPE_UINT8, &values);
  // Leaves the input weights 8-bit, so the input product works and only the recurrent product can
  // trip the storage check.
  testing_util::FillMatrix(q.recurrent_weight_matrix, TYPE_FLOAT, &values);
  // The whole state counts: slot 3 alone makes a batch of one form it.
  auto mixed = NewRecurrent(&q, 1, 4, 1);
  const std::vector<float> x(8, 1);
  mixed->SetInput(x.data(), 0);
  const int32 ends[4] = {1, 0, 0, 1};
  // Passes because the state is still zero and the recurrent product is not formed. It leaves
  // outputs in slots 0 and 3 that become the state of the next frame.
  RunFrame(mixed.get(), 4, ends, 1, 0);
  // Clears slot 0, the one slot the next batch computes, so what remains of the state is in slot
  // 3.
  mixed->ResetBatchState(0);
  EXPECT_DEATH(RunFrame(mixed.get(), 1, ends, 1, 0),
               "TYPE_UINT8 == storage_type_");
  // With the state of all slots gone, the same one-slot batch runs again, which shows that slot 3
  // caused the failure.
  mixed->ResetState();
  RunFrame(mixed.get(), 1, ends, 1, 0);
}

// Same form numbers as NewLstm.
std::unique_ptr<StagedNeuralNetworkLayerInference> NewConvolution(
    const ConvolutionLayerConfig* c, int form, int batch, int frames) {
  std::vector<Connection*> none;
  switch (form) {
    case 0:
      return std::make_unique<ConvolutionLayerFloat>(c, batch, &none, 0,
                                                     frames);
    case 1:
      return std::make_unique<ConvolutionLayerUint8>(c, batch, &none, 0,
                                                     frames);
    default:
      return std::make_unique<ConvolutionLayerUint8Optimized>(c, batch, &none,
                                                              0, frames);
  }
}

// The convolution (6 inputs, 2 filters of width 3, 4 positions, pooled in
// pairs) of one slot's summed input, in double precision.
std::vector<double> ConvolutionReference(const ConvolutionLayerConfig& c,
                                         const std::vector<double>& x) {
  const int nf = c.n_filters, fd = c.filter_dimension, pd = c.pooling_dimension;
  const auto w = Dense(*c.filter_matrix, nf, fd);
  // Starting at zero makes the pooling maximum rectify as well: a pool whose responses are all
  // negative gives 0.
  std::vector<double> y(c.n_outputs, 0);
  for (int pos = 0; pos < c.n_convolutions; ++pos) {
    // The window starts at `pos` and moves by one input at a time. The last of the 4 positions
    // covers inputs 3 to 5, which just fits the 6 inputs.
    const auto r = MatVec(w, nf, fd, &x[pos]);
    for (int f = 0; f < nf; ++f) {
      // Outputs are grouped by pool, then by filter. Position 3 with pools of 2 and 2 filters
      // falls in pool 1, so filter 1 goes to 1 * 2 + 1 = 3.
      double& t = y[(pos / pd) * nf + f];
      t = std::max(t, r[f] + c.biases[f]);
    }
  }
  return y;
}

// Every convolution form against the double reference: two input
// connections summed, both filter orders, sharded, one slot inactive.
TEST(ConvolutionLayerTest, FormsMatchTheReference) {
  const double kTolerance[3] = {2e-5, 0.04, 0.08};
  const int kFrames = 2, kBatch = 3;
  for (int form = 0; form < 3; ++form) {
    for (int layout : {0, 1}) {
      ConvolutionLayerConfig c;
      Values values(form * 3 + layout + 1);
      testing_util::MakeConvolution(&c, 1, form == 0 ? TYPE_FLOAT : TYPE_UINT8,
                                    &values);
      c.filter_matrix->set_layout(layout);
      c.n_input_connections = 2;
      // Needs the connection count set first; the ids are written into the array it allocates.
      ASSERT_TRUE(c.AllocateInputConnectionIds());
      // The ids are neither consecutive nor ascending, so a layer that took an id for an index
      // into its inputs would fail.
      c.input_connection_ids[0] = 4;
      c.input_connection_ids[1] = 1;
      c.filters_dot_input_min = -5;
      c.filters_dot_input_max = 5;
      std::string error;
      // The config was edited by hand after it was made, so it is validated before a layer relies
      // on it.
      ASSERT_TRUE(ValidateConvolutionLayerConfig(c, &error)) << error;
      auto layer = NewConvolution(&c, form, kBatch, kFrames);
      EXPECT_EQ(4, layer->NumStages());
      EXPECT_FALSE(layer->IsRecurrent());
      const auto a = Inputs(kFrames, kBatch, 6, 3);
      const auto b = Inputs(kFrames, kBatch, 6, 9);
      layer->SetInput(a.data(), 4);
      layer->SetInput(b.data(), 1);
      ASSERT_TRUE(layer->HasAllInputs());
      for (int f = 0; f < kFrames; ++f) {
        // Slot 1 skips frame 0 and runs in frame 1, so its first frame must stay zero while its
        // second is computed.
        const int32 active[kBatch] = {1, f == 0 ? 0 : 1, 1};
        RunFrame(layer.get(), kBatch, active, 3, f);
        for (int s = 0; s < kBatch; ++s) {
          const float* y = layer->output() + (s * kFrames + f) * 4;
          std::vector<double> x(6);
          for (int i = 0; i < 6; ++i) {
            // The layer adds its connections value by value before filtering, so the reference
            // filters the sum.
            x[i] = a[(s * kFrames + f) * 6 + i] + b[(s * kFrames + f) * 6 + i];
          }
          const auto expected = ConvolutionReference(c, x);
          for (int o = 0; o < 4; ++o) {
            if (!active[s]) {
              EXPECT_EQ(0, y[o]);
            } else {
              EXPECT_NEAR(expected[o], y[o], kTolerance[form])
                  << form << " " << layout << " frame " << f << " slot " << s;
            }
          }
        }
      }
    }
  }
}

// Checks exact outputs for all-zero windows, the logged range, and that an 8-bit product is formed
// once an input is large enough to count.
TEST(ConvolutionLayerTest, ZeroWindowsLogAndNegligibleTest) {
  const std::vector<float> zeros(24, 0);
  for (int form = 0; form < 3; ++form) {
    ConvolutionLayerConfig c;
    Values values(form + 7);
    testing_util::MakeConvolution(&c, 0, form == 0 ? TYPE_FLOAT : TYPE_UINT8,
                                  &values);
    c.biases[0] = 0.25f;
    c.biases[1] = -0.5f;
    // Slot 0 is never active: its windows were never written and count as
    // zeros, so the zero windows of slot 1 give exactly the biases.
    auto layer = NewConvolution(&c, form, 2, 1);
    layer->SetInput(zeros.data(), 0);
    const int32 active[2] = {0, 1};
    RunFrame(layer.get(), 2, active, 2, 0);
    // Two pools of two filters each. Bias 0.25 passes the maximum with zero, while bias -0.5 is
    // rectified to 0.
    const float want[4] = {0.25f, 0, 0.25f, 0};
    for (int o = 0; o < 4; ++o) {
      EXPECT_EQ(0, layer->output()[o]) << form;
      EXPECT_EQ(want[o], layer->output()[4 + o]) << form;
    }
    if (form == 0) {
      // The log holds the range of the product before the biases.
      std::vector<float> x(12, 0);
      // A single 1 at input 2 meets weight 2 of each filter at position 0, weight 1 at position 1
      // and weight 0 at position 2, and lies outside the window at position 3. The responses are
      // thus the weights themselves plus a zero, which is why the expected range includes 0.0.
      x[2] = 1;
      layer->SetInput(x.data(), 0);
      LayerInferenceLog log;
      const int32 one[1] = {1};
      RunFrame(layer.get(), 1, one, 1, 0, &log);
      const auto& l = log.GetExtension(ConvolutionLayerInferenceLog::ext);
      const auto w = Dense(*c.filter_matrix, 2, 3);
      EXPECT_FLOAT_EQ(std::min({0.0, w[0], w[1], w[2], w[3], w[4], w[5]}),
                      l.filters_dot_input_min());
      EXPECT_FLOAT_EQ(std::max({0.0, w[0], w[1], w[2], w[3], w[4], w[5]}),
                      l.filters_dot_input_max());
    } else {
      // 2e-5 in one value is enough to form the product. Its responses
      // (below 2e-5) show in the optimised form's result codes only
      // against a result range of their size.
      c.filters_dot_input_min = -1e-4f;
      c.filters_dot_input_max = 1e-4f;
      std::vector<float> x(12, 0);
      x[2] = 2e-5f;
      layer->SetInput(x.data(), 0);
      const int32 one[1] = {1};
      RunFrame(layer.get(), 1, one, 1, 0);
      bool changed = false;
      // `want` is what zero windows give, so any departure shows that the product was formed. The
      // outputs of filter 0 are the ones that can move: filter 1 has bias -0.5, and a response
      // this small leaves it rectified to 0.
      for (int o = 0; o < 4; ++o) changed |= layer->output()[o] != want[o];
      EXPECT_TRUE(changed) << form;
    }
  }
}

TEST(ConvolutionLayerDeathTest, Checks) {
  ConvolutionLayerConfig c;
  Values values(1);
  testing_util::MakeConvolution(&c, 0, TYPE_FLOAT, &values);
  auto layer = NewConvolution(&c, 0, 1, 1);
  const int32 active[2] = {1, 1};
  // The layer has 4 stages, so 4 is the first index past the end.
  EXPECT_DEATH(layer->ComputeStage(4, 1, active, 0, 1, 0, nullptr),
               "Unexpected stage index: 4");
  EXPECT_DEATH(layer->ComputeStage(0, 2, active, 0, 1, 0, nullptr),
               "batch_size <= max_batch_size_");
  ConvolutionLayerConfig q;
  testing_util::MakeConvolution(&q, 0, TYPE_UINT8, &values);
  // The float layer checks the filter storage while it is built, whereas the 8-bit layer below can
  // be built and fails when it runs.
  EXPECT_DEATH(NewConvolution(&q, 0, 1, 1), "TYPE_FLOAT == storage_type_");
  // A float filter matrix in an 8-bit layer fails once a window counts.
  auto mixed = NewConvolution(&c, 1, 1, 1);
  const std::vector<float> x(6, 1);
  mixed->SetInput(x.data(), 0);
  EXPECT_DEATH(RunFrame(mixed.get(), 1, active, 1, 0),
               "TYPE_UINT8 == storage_type_");
  // Pooled runs must not straddle two slots.
  c.n_convolutions = 3;
  c.n_outputs = 3;
  std::string error;
  EXPECT_FALSE(ValidateConvolutionLayerConfig(c, &error));
  EXPECT_NE(std::string::npos, error.find("multiple of pooling_dimension"));
}

// Checks the float kernels directly: saturation of the activations, the shifted exponential sum,
// rectifying in place within a stride, and products with weights in either order.
TEST(FloatKernelsTest, ActivationsAndElementWise) {
  EXPECT_EQ(1.0f, LogisticFloat(40));
  // The expected value is e^-30, not the 4.2e-18 of a true logistic at -40: the kernel levels off
  // for large negative inputs instead of going on towards zero.
  EXPECT_NEAR(9.3576e-14, LogisticFloat(-40), 1e-17);
  EXPECT_EQ(0.5f, LogisticFloat(0));
  EXPECT_EQ(1.0f, TanhFloat(30));
  EXPECT_EQ(-1.0f, TanhFloat(-31));
  EXPECT_EQ(0.0f, TanhFloat(0));
  const float v[] = {1, 2, 3};
  // The third argument is subtracted from each value before exp: 1, 2 and 3 shifted by 3 give e^-2
  // + e^-1 + 1, about 1.503. An empty range sums to 0.
  EXPECT_NEAR(std::exp(-2.0) + std::exp(-1.0) + 1, SumShiftedExpFloat(v, 3, 3),
              1e-6);
  EXPECT_EQ(0, SumShiftedExpFloat(v, 0, 3));
  // Seven is not a multiple of 4 or 8, so code working on groups of values must also add the ones
  // left over.
  std::vector<float> seven(7);
  for (int i = 0; i < 7; ++i) seven[i] = 0.1f * i;
  double expected = 0;
  for (float s : seven) expected += std::exp(s - 0.5);
  EXPECT_NEAR(expected, SumShiftedExpFloat(seven.data(), 7, 0.5f), 1e-5);
  // A block of 3 rows in a stride of 5: only those rows change.
  std::vector<float> m(10, -1);
  // The block starts at index 1, so its two columns cover indices 1 to 3 and 6 to 8. The -1 at 0,
  // 4, 5 and 9 lies between or around them and must survive.
  RectifyBlockFloat(MakeBlock(m.data() + 1, 3, 2, 5));
  const float want[] = {-1, 0, 0, 0, -1, -1, 0, 0, 0, -1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(want[i], m[i]) << i;
  // Row-major and column-major views of the same weights agree, and the
  // one-column product equals the matrix product's column.
  const float row_major[] = {1, 2, 3, 4, 5, 6};  // 2 x 3
  const float col_major[] = {1, 4, 2, 5, 3, 6};
  const float x[] = {1, -1, 2, 0.5f, 0, 1};  // 3 x 2
  // Both views describe the rows {1, 2, 3} and {4, 5, 6}.
  WeightView r{row_major, 2, 3, true}, c{col_major, 2, 3, false};
  const MatrixFloat pr =
      ProductWithRange(r, 0, 2, MakeConstBlock(x, 3, 2, 3), nullptr, nullptr);
  // Asks for one row starting at row 1, so its result (0, 0) corresponds to (1, 0) of the full
  // product. The null pointers show that the range is optional.
  const MatrixFloat pc =
      ProductWithRange(c, 1, 1, MakeConstBlock(x, 3, 1, 3), nullptr, nullptr);
  // The first column of x is {1, -1, 2}: row 0 gives 1 - 2 + 6 = 5 and row 1 gives 4 - 5 + 12 =
  // 11. The second column, {0.5, 0, 1}, gives 2 + 0 + 6 = 8 for row 1.
  EXPECT_FLOAT_EQ(5, pr(0, 0));
  EXPECT_FLOAT_EQ(11, pr(1, 0));
  EXPECT_FLOAT_EQ(pr(1, 0), pc(0, 0));
  EXPECT_FLOAT_EQ(8, pr(1, 1));
}

}  // namespace
}  // namespace nusk
