/*
 * Runs small generated networks through the engine and compares the results with separate sums in
 * double precision, with runs on another shard count, or with an expected refusal. A test builds a
 * description, makes a runner over it, copies a frame into the input of a batch slot, calls Run
 * and reads GetOutput. Recurrent state stays in the runner from one Run to the next, so
 * comparisons start with a new runner and feed the frames in order. Loader tests pass a network
 * through bytes in a process-wide file table, and updater tests convert older descriptions to the
 * current version.
 */
#include "zovoru/nusk/inference_engine.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/nusk/engines/net/network_config_updater.h"
#include "zovoru/nusk/engines/net/network_quantization_recoverer.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/utils/quantization_utils.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace nusk {
namespace {

using testing_util::AddLayer;
using testing_util::MakeLstmSoftmaxNetwork;
using testing_util::Values;
using zovoru::tts::VeskMemoryFileResource;

// Entry (p, q) of a float matrix in either storage order: layout 1 is by rows, anything else by
// columns. In a 2 x 3 matrix, entry (1, 0) is at 1 * 3 + 0 = 3 by rows and at 0 * 2 + 1 = 1 by
// columns.
double W(const NuskMatrix& m, int p, int q, int rows, int cols) {
  const float* w = m.float_values();
  return m.layout() == 1 ? w[p * cols + q] : w[q * rows + p];
}
double Sigmoid(double x) { return 1 / (1 + std::exp(-x)); }

// The tiny network in double precision: LSTM (no projection) into a
// log-softmax layer, frame after frame.
std::vector<std::vector<double>> Reference(
    const NeuralNetworkConfig& config,
    const std::vector<std::vector<float>>& frames) {
  const LstmLayerConfig& l = *config.layers[0]->lstm();
  const DnnLayerConfig& d = *config.layers[1]->dnn();
  const int nc = l.n_cells, ni = l.n_inputs;
  // Cell state and previous output start at zero, so the result matches a runner that has not run
  // yet.
  std::vector<double> cell(nc, 0), y(nc, 0);
  std::vector<std::vector<double>> out;
  for (const auto& x : frames) {
    // Blocks: output gate, cell input, forget gate, input gate.
    const NuskMatrix* in[4] = {&l.input_to_output_weight_matrices[0],
                               &l.input_to_cell_weight_matrices[0],
                               &l.input_to_forget_weight_matrices[0],
                               &l.input_to_input_weight_matrices[0]};
    // Same gate order as in[], since g indexes both arrays and the bias blocks.
    const NuskMatrix* rec[4] = {l.recurrent_to_output_weights_matrix,
                                l.recurrent_to_cell_weights_matrix,
                                l.recurrent_to_forget_weights_matrix,
                                l.recurrent_to_input_weights_matrix};
    std::vector<double> a[4];
    for (int g = 0; g < 4; ++g) {
      a[g].resize(nc);
      for (int i = 0; i < nc; ++i) {
        // The biases of the four blocks lie in one array, nc values per block: with 4 cells, the
        // forget gate (g = 2) of cell 1 reads entry 2 * 4 + 1 = 9.
        double s = l.input_biases[g * nc + i];
        for (int q = 0; q < ni; ++q) s += W(*in[g], i, q, nc, ni) * x[q];
        for (int q = 0; q < nc; ++q) s += W(*rec[g], i, q, nc, nc) * y[q];
        a[g][i] = s;
      }
    }
    std::vector<double> m(nc);
    for (int i = 0; i < nc; ++i) {
      // The input and forget gates look at the cell value of the previous frame, so both must be
      // computed before cell[i] is overwritten. The peephole weights are one value per cell, not a
      // full matrix.
      const double ig = Sigmoid(
          a[3][i] + l.input_gate_weights_matrix->float_values()[i] * cell[i]);
      const double fg = Sigmoid(
          a[2][i] + l.forget_gate_weights_matrix->float_values()[i] * cell[i]);
      double c = fg * cell[i] + ig * std::tanh(a[1][i]);
      // The new state is clipped before it is stored, so the output gate, the output and the next
      // frame see the clipped value.
      c = std::max<double>(-l.cell_limit, std::min<double>(l.cell_limit, c));
      cell[i] = c;
      // Unlike the other two gates, the output gate uses the new cell value c.
      const double og = Sigmoid(
          a[0][i] + l.output_gate_weights_matrix->float_values()[i] * c);
      m[i] = og * std::tanh(c);
    }
    // Replaced after the loop over the cells, because the sums of this frame need the whole output
    // of the previous one.
    y = m;
    std::vector<double> z(d.n_outputs);
    double mx = -1e30;
    for (int p = 0; p < d.n_outputs; ++p) {
      z[p] = d.biases[p];
      for (int q = 0; q < d.n_inputs; ++q) {
        z[p] += W(d.weight_matrices[0], p, q, d.n_outputs, d.n_inputs) * y[q];
      }
      mx = std::max(mx, z[p]);
    }
    // Log-softmax with the largest value taken out first, so that exp cannot overflow. For z =
    // {1000, 1000}, mx is 1000, s is 1 + 1 = 2 and both results are -log(2), about -0.693.
    double s = 0;
    for (double v : z) s += std::exp(v - mx);
    for (double& v : z) v -= mx + std::log(s);
    out.push_back(z);
  }
  return out;
}

// Makes n frames of the given width from a fixed seed. For a batch, the width is the input size
// times the batch size, with the items one after another.
std::vector<std::vector<float>> Frames(int n, int width) {
  Values values(99);
  std::vector<std::vector<float>> frames(n, std::vector<float>(width));
  for (auto& f : frames) {
    for (float& v : f) v = 2 * values.Next();
  }
  return frames;
}

TEST(InferenceEngineTest, LstmIntoSoftmaxMatchesReference) {
  NeuralNetworkConfig config;
  MakeLstmSoftmaxNetwork(&config, TYPE_FLOAT, 7);
  const auto frames = Frames(6, 3);
  const auto expected = Reference(config, frames);
  // Each shard count gets a new runner, because the recurrent state left by the last frame would
  // carry into the next comparison.
  for (int threads : {1, 2, 3}) {
    std::unique_ptr<InferenceRunner> runner(
        NewNeuralNetworkInference(config, 1, threads, 1));
    ASSERT_NE(nullptr, runner);
    EXPECT_TRUE(runner->IsRecurrent());
    for (size_t f = 0; f < frames.size(); ++f) {
      // Three floats of four bytes each. The input is written again before every Run.
      std::memcpy(runner->MutableInput(0), frames[f].data(), 3 * 4);
      ASSERT_TRUE(runner->Run());
      for (int p = 0; p < 4; ++p) {
        EXPECT_NEAR(expected[f][p], runner->GetOutput(0)[p], 1e-5)
            << "threads " << threads << " frame " << f;
      }
    }
  }
}

TEST(InferenceEngineTest, ShardedRunsEqualSingleThreadedOnes) {
  NeuralNetworkConfig config;
  Values values(3);
  testing_util::StartNetwork(&config, 5, 3, 2);
  // Layer ids 4 and 7 differ from the positions 0 and 1, and connection 9 names its target by id,
  // so linking layers by position would fail here. The projection width 6 is the input width of
  // the next layer.
  testing_util::MakeLstm(AddLayer(&config, 0, 4, 1, 9, 7)->mutable_lstm(), 5, 7,
                         6, true, true, 2, TYPE_FLOAT, &values);
  testing_util::MakeDnn(AddLayer(&config, 1, 7, 2, -1, -1)->mutable_dnn(), 6, 3,
                        RECTIFIED_LINEAR, 9, TYPE_FLOAT, &values);
  const auto frames = Frames(8, 5 * 3);
  std::vector<float> outputs[2];
  // The 7 cells do not divide evenly by 4, so the sharded run has to cope with shards of unequal
  // size.
  const int kThreads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<InferenceRunner> runner(
        NewNeuralNetworkInference(config, 3, kThreads[k], 1));
    ASSERT_NE(nullptr, runner);
    for (const auto& frame : frames) {
      for (int b = 0; b < 3; ++b) {
        // Item b starts at b * 5 in the frame: item 2 takes values 10 to 14.
        std::memcpy(runner->MutableInput(b), &frame[b * 5], 5 * 4);
      }
      runner->Run();
      for (int b = 0; b < 3; ++b) {
        outputs[k].insert(outputs[k].end(), runner->GetOutput(b),
                          runner->GetOutput(b) + 3);
      }
    }
  }
  // Compares floats for exact equality, with no tolerance, so a sharding that adds the terms of
  // one value in another order could fail here.
  EXPECT_EQ(outputs[0], outputs[1]);
}

// A convolution layer into a plain recurrent output layer: the engine
// builds both families in every storage form; the float network matches a
// double reference, and sharding changes no result.
TEST(InferenceEngineTest, ConvolutionIntoRecurrentLayer) {
  for (StorageType type : {TYPE_FLOAT, TYPE_UINT8}) {
    NeuralNetworkConfig config;
    Values values(type == TYPE_FLOAT ? 5 : 6);
    testing_util::StartNetwork(&config, 6, 3, 2);
    ConvolutionLayerConfig* conv =
        AddLayer(&config, 0, 0, kInputLayerMode, 1, 1)->mutable_convolution();
    testing_util::MakeConvolution(conv, 0, type, &values);
    RecurrentLayerConfig* rec =
        AddLayer(&config, 1, 1, kOutputLayerMode, -1, -1)->mutable_recurrent();
    testing_util::MakeRecurrent(rec, 4, 3, 1, type, &values);
    const auto frames = Frames(4, 6);
    // Outputs of all frames end to end, three values per frame: output p of frame f is at f * 3 +
    // p.
    std::vector<float> outputs[2];
    const int kThreads[2] = {1, 3};
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<InferenceRunner> runner(
          NewNeuralNetworkInference(config, 1, kThreads[k], 1));
      ASSERT_NE(nullptr, runner) << type;
      EXPECT_TRUE(runner->IsRecurrent());
      for (const auto& frame : frames) {
        std::memcpy(runner->MutableInput(0), frame.data(), 6 * 4);
        ASSERT_TRUE(runner->Run());
        outputs[k].insert(outputs[k].end(), runner->GetOutput(0),
                          runner->GetOutput(0) + 3);
      }
    }
    EXPECT_EQ(outputs[0], outputs[1]) << type;
    // The reference reads float weights through W, so the 8-bit network is checked for equal
    // results across shard counts alone.
    if (type != TYPE_FLOAT) continue;
    // The recurrent state before the first frame is zero, as in a new runner.
    std::vector<double> h(3, 0);
    for (size_t f = 0; f < frames.size(); ++f) {
      // Pooling starts from zero, so the maximum also cuts off negative responses: if both
      // positions of a pool give less than 0, the pooled value is 0.
      std::vector<double> pooled(4, 0);
      // A filter of width 3 over 6 inputs has 6 - 3 + 1 = 4 positions.
      for (int pos = 0; pos < 4; ++pos) {
        for (int filter = 0; filter < 2; ++filter) {
          double r = conv->biases[filter];
          for (int q = 0; q < 3; ++q) {
            r += W(*conv->filter_matrix, filter, q, 2, 3) * frames[f][pos + q];
          }
          // Two neighbouring positions share a pool, and the two filters of a pool lie side by
          // side. Position 3 with filter 1 goes to (3 / 2) * 2 + 1 = 3, the last of the four
          // values.
          double& t = pooled[(pos / 2) * 2 + filter];
          t = std::max(t, r);
        }
      }
      std::vector<double> next(3);
      for (int p = 0; p < 3; ++p) {
        next[p] = rec->biases[p];
        for (int q = 0; q < 4; ++q) {
          next[p] += W(rec->weight_matrices[0], p, q, 3, 4) * pooled[q];
        }
        for (int q = 0; q < 3; ++q) {
          next[p] += W(*rec->recurrent_weight_matrix, p, q, 3, 3) * h[q];
        }
      }
      // h changes after all three sums are done, since they read the previous frame's h. No
      // activation is applied, so the layer is linear.
      h = next;
      for (int p = 0; p < 3; ++p) {
        EXPECT_NEAR(h[p], outputs[0][f * 3 + p], 1e-5) << "frame " << f;
      }
    }
  }
}

// Descriptions whose layer graph cannot be run: Init refuses them.
TEST(InferenceEngineTest, RefusesInconsistentGraphs) {
  // Each case breaks one thing in a network that is otherwise runnable. mutate is a plain function
  // pointer, so the lambdas cannot capture anything.
  const struct {
    const char* what;
    void (*mutate)(NeuralNetworkConfig*);
  } kCases[] = {
      {"connection to a missing layer",
       [](NeuralNetworkConfig* c) { c->layers[0]->connections[0].to = 5; }},
      {"connection id the target does not list",
       [](NeuralNetworkConfig* c) { c->layers[0]->connections[0].id = 3; }},
      {"no output layer",
       [](NeuralNetworkConfig* c) { c->layers[1]->layer_mode = 0; }},
      {"network input width", [](NeuralNetworkConfig* c) { c->n_inputs = 4; }},
      {"input layer without input ids",
       [](NeuralNetworkConfig* c) {
         c->layers[0]->lstm()->n_input_connections = 0;
       }},
      {"cycle",
       [](NeuralNetworkConfig* c) {
         // Connects the output layer back to itself. The count has to be set before
         // AllocateConnections, which takes no size, and n_inputs becomes 4 to match the layer's
         // own four outputs.
         LayerConfig* out = c->layers[1];
         out->n_connections = 1;
         out->AllocateConnections();
         out->connections[0].id = 1;
         out->connections[0].to = 1;
         out->dnn()->n_inputs = 4;
       }},
      {"missing peephole matrix",
       [](NeuralNetworkConfig* c) {
         // The pointer is cleared after the delete so that nothing reads or frees the matrix a
         // second time.
         delete c->layers[0]->lstm()->input_gate_weights_matrix;
         c->layers[0]->lstm()->input_gate_weights_matrix = nullptr;
       }},
      {"version", [](NeuralNetworkConfig* c) { c->version = 1; }},
  };
  for (const auto& c : kCases) {
    // A new description per case, so that no mutation reaches the next one.
    NeuralNetworkConfig config;
    MakeLstmSoftmaxNetwork(&config, TYPE_FLOAT, 1);
    c.mutate(&config);
    ::testing::internal::CaptureStderr();
    std::unique_ptr<InferenceRunner> runner(
        NewNeuralNetworkInference(config, 1, 1, 1));
    // Ends the capture before the next case starts one; googletest allows a single stderr capture
    // at a time.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, runner) << c.what;
    // A null result is not enough: the refusal must also leave an error record.
    EXPECT_NE(std::string::npos, log.find("[ERROR]")) << c.what;
  }
}

TEST(InferenceEngineDeathTest, NegativeBatchIndex) {
  NeuralNetworkConfig config;
  MakeLstmSoftmaxNetwork(&config, TYPE_FLOAT, 1);
  std::unique_ptr<InferenceRunner> runner(
      NewNeuralNetworkInference(config, 2, 1, 1));
  ASSERT_NE(nullptr, runner);
  // EXPECT_DEATH runs the call in a child process, so the abort leaves this runner usable for the
  // checks below. With a batch size of 2 the valid indexes are 0 and 1.
  EXPECT_DEATH(runner->MutableInput(-1), "Check failed: 0 <= index");
  EXPECT_DEATH(runner->GetOutput(-1), "Check failed: 0 <= index");
  EXPECT_DEATH(runner->MutableInput(2),
               "Check failed: max_batch_size_ > index");
}

// Models come from the host's in-memory file table.
class LoaderTest : public ::testing::Test {
 protected:
  // The table is static and outlives a test, so entries left by another test must go before this
  // one starts.
  void SetUp() override { VeskMemoryFileResource::ClearForTesting(); }
  // TearDown runs before the fixture's members are destroyed, so the table drops its pointers
  // while the bytes still exist.
  void TearDown() override { VeskMemoryFileResource::ClearForTesting(); }
  // The table keeps a pointer to the bytes, which the fixture holds.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = "models/" + name;
    // Each string has its own heap object because the vector may grow. Moving a short std::string
    // can change its data() address, which would leave the table with a dangling pointer.
    files_.push_back(std::unique_ptr<std::string>(new std::string(bytes)));
    EXPECT_TRUE(VeskMemoryFileResource::AddFile(
        path.c_str(), files_.back()->data(),
        static_cast<int64>(files_.back()->size())));
    return path;
  }
  std::vector<std::unique_ptr<std::string>> files_;
};

TEST_F(LoaderTest, MissingPathIsAReadFailure) {
  NeuralNetworkConfig config;
  std::unique_ptr<ModelLoader> loader(NewNetworkConfigLoader(&config));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ModelLoader::LOAD_READ_FAILED,
            loader->LoadFromFile("models/no_such_model"));
  ::testing::internal::GetCapturedStderr();
}

TEST_F(LoaderTest, QuantizedModelLoadsRecoversAndRuns) {
  NeuralNetworkConfig written;
  MakeLstmSoftmaxNetwork(&written, TYPE_UINT8, 11);
  const std::string path = Write("model", testing_util::WriteToString(written));
  NeuralNetworkConfig config;
  std::unique_ptr<ModelLoader> loader(NewNetworkConfigLoader(&config));
  ASSERT_EQ(ModelLoader::LOAD_SUCCESS, loader->LoadFromFile(path));
  // Turns the 8-bit matrices into float ones in place. The checks below cover both the matrix and
  // the layer's own weight_type, which have to agree.
  NetworkQuantizationRecoverer().Recover(&config);
  const NuskMatrix& m = config.layers[1]->dnn()->weight_matrices[0];
  ASSERT_EQ(TYPE_FLOAT, m.storage_type());
  EXPECT_EQ(TYPE_FLOAT, config.layers[0]->lstm()->weight_type);
  float expected;
  // The expected value comes from the first code as it was before writing, so a code or range
  // altered on the way through the file would show up here.
  DequantizeFromUint8(
      written.layers[1]->dnn()->weight_matrices[0].uint8_values(), 1, -0.5f,
      0.75f, &expected);
  EXPECT_EQ(expected, m.float_values()[0]);
  std::unique_ptr<InferenceRunner> runner(
      NewNeuralNetworkInference(config, 1, 1, 1));
  ASSERT_NE(nullptr, runner);
  // Twelve bytes are the three input floats, and all-zero bytes read as 0.0f.
  std::memset(runner->MutableInput(0), 0, 12);
  EXPECT_TRUE(runner->Run());
  double sum = 0;
  // The outputs are log-probabilities, so their exponentials must add up to 1 whatever the weights
  // are.
  for (int p = 0; p < 4; ++p) sum += std::exp(runner->GetOutput(0)[p]);
  EXPECT_NEAR(1.0, sum, 1e-5);
}

TEST_F(LoaderTest, CorruptModelsAreRefused) {
  NeuralNetworkConfig written;
  MakeLstmSoftmaxNetwork(&written, TYPE_FLOAT, 2);
  written.version = 3;
  NeuralNetworkConfig config;
  std::unique_ptr<ModelLoader> loader(NewNetworkConfigLoader(&config));
  EXPECT_EQ(
      ModelLoader::LOAD_UPDATE_FAILED,
      loader->LoadFromFile(Write("v3", testing_util::WriteToString(written))));
  // The description was read before the update refused it, so a failed load can leave the target
  // filled with what the file held.
  EXPECT_EQ(3, config.version);

  // A version-2 model whose recurrent layer has no recurrent matrix loads
  // as a malformed model.
  NeuralNetworkConfig no_matrix;
  Values values(4);
  testing_util::StartNetwork(&no_matrix, 2, 2, 1);
  RecurrentLayerConfig* r =
      AddLayer(&no_matrix, 0, 0, 3, -1, -1)->mutable_recurrent();
  testing_util::MakeRecurrent(r, 2, 2, 0, TYPE_FLOAT, &values);
  // Removed before writing, so that the bytes themselves lack the matrix and the loader has to
  // notice it.
  delete r->recurrent_weight_matrix;
  r->recurrent_weight_matrix = nullptr;
  NeuralNetworkConfig loaded;
  std::unique_ptr<ModelLoader> loader2(NewNetworkConfigLoader(&loaded));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ModelLoader::LOAD_READ_FAILED,
            loader2->LoadFromFile(
                Write("no_matrix", testing_util::WriteToString(no_matrix))));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(
                                   "recurrent_weight_matrix is missing"));
}

TEST(QuantizationTest, Dequantize) {
  const uint8 codes[] = {0, 128, 255};
  float out[3];
  DequantizeFromUint8(codes, 3, -1, 1, out);
  // The step is 2 / 255 = 1 / 127.5 and the zero point is code 128, so code q stands for (q - 128)
  // / 127.5. Zero is exact, while the ends are about -1.004 and 0.996 instead of -1 and 1.
  EXPECT_FLOAT_EQ(-128 / 127.5f, out[0]);
  EXPECT_FLOAT_EQ(0, out[1]);
  EXPECT_FLOAT_EQ(127 / 127.5f, out[2]);
  // With equal ends the step would be 0 and could not be divided by; the result is the common
  // value itself.
  DequantizeFromUint8(codes, 1, 0.5f, 0.5f, out);
  EXPECT_FLOAT_EQ(0.5f, out[0]);
}

// Version-1 chains become version-2 graphs.
TEST(UpdaterTest, ChainOfDnnLayers) {
  NeuralNetworkConfig config;
  config.version = 1;
  testing_util::StartNetwork(&config, 2, 2, 3);
  for (int i = 0; i < 3; ++i) {
    config.layers[i] = new LayerConfig;
    DnnLayerConfig* d = config.layers[i]->mutable_dnn();
    // The sizes must be set before AllocateAll, which uses them to size the arrays filled below.
    d->n_inputs = 2;
    d->n_outputs = 2;
    d->activation = LINEAR;
    d->OBSOLETE_weights_range_min = -1;
    d->OBSOLETE_weight_dot_input_max = 4;
    ASSERT_TRUE(d->AllocateAll());
    for (int k = 0; k < 4; ++k) d->OBSOLETE_weights[k] = i + k;
    for (int k = 0; k < 2; ++k) d->biases[k] = 0;
  }
  // The last layer carries no weights: its matrix is zero.
  record::FreeAligned(
      reinterpret_cast<void**>(&config.layers[2]->dnn()->OBSOLETE_weights));
  ASSERT_TRUE(NeuralNetworkConfigUpdater().Update(&config));
  EXPECT_EQ(2, config.version);
  // Input layer, inner layer, output layer. The values work as bits: a layer that is both input
  // and output has mode 1 + 2 = 3.
  const int modes[3] = {1, 0, 2};
  for (int i = 0; i < 3; ++i) {
    const LayerConfig& l = *config.layers[i];
    EXPECT_EQ(i, l.id);
    EXPECT_EQ(modes[i], l.layer_mode);
    // Id 0 stands for the network input, and connection i + 1 leads from layer i to layer i + 1.
    EXPECT_EQ(i, l.dnn()->input_connection_ids[0]);
    EXPECT_EQ(4, l.dnn()->weight_dot_input_max[0]);
    EXPECT_EQ(-1, l.dnn()->weight_matrices[0].range_min());
    // Entry 3 of a 2 x 2 matrix is its last in either storage order: 0 + 3 = 3 for layer 0, 1 + 3
    // = 4 for layer 1, and 0 for the layer whose weights were freed.
    EXPECT_EQ(i < 2 ? i + 3.0f : 0.0f,
              l.dnn()->weight_matrices[0].float_values()[3]);
    // The last layer has no onward connection to look at.
    if (i < 2) {
      EXPECT_EQ(i + 1, l.connections[0].id);
      EXPECT_EQ(i + 1, l.connections[0].to);
    }
  }
  std::unique_ptr<InferenceRunner> runner(
      NewNeuralNetworkInference(config, 1, 1, 1));
  // The converted graph must also pass the engine's own Init.
  EXPECT_NE(nullptr, runner);
}

TEST(UpdaterTest, SingleLayerAndInvalidDescriptions) {
  NeuralNetworkConfig one;
  one.version = 0;
  testing_util::StartNetwork(&one, 2, 2, 1);
  one.layers[0] = new LayerConfig;
  LstmLayerConfig* l = one.layers[0]->mutable_lstm();
  l->n_inputs = 2;
  l->n_cells = 2;
  l->n_outputs = 2;
  // Must be set before AllocateAll and Update, because it decides which forget-gate arrays exist.
  l->couple_input_forget_gates = true;
  ASSERT_TRUE(l->AllocateAll());
  // Without its obsolete source a matrix is zero.
  record::FreeAligned(
      reinterpret_cast<void**>(&l->OBSOLETE_recurrent_to_cell_weights));
  ASSERT_TRUE(NeuralNetworkConfigUpdater().Update(&one));
  EXPECT_EQ(3, one.layers[0]->layer_mode);
  // With coupled gates there are no input weights for the forget gate, yet its peephole matrix is
  // still expected.
  EXPECT_EQ(nullptr, l->input_to_forget_weight_matrices);
  ASSERT_NE(nullptr, l->forget_gate_weights_matrix);
  EXPECT_EQ(0, l->recurrent_to_cell_weights_matrix->float_values()[3]);

  NeuralNetworkConfig bad;
  bad.version = 1;
  testing_util::StartNetwork(&bad, 2, 2, 1);
  bad.layers[0] = new LayerConfig;
  bad.layers[0]->mutable_dnn();
  // In an old description the layer must still have the default id, since the updater assigns ids
  // itself.
  bad.layers[0]->id = 7;
  ::testing::internal::CaptureStderr();
  // Despite its wording, the failed check does not abort: it writes the message and Update returns
  // false.
  EXPECT_FALSE(NeuralNetworkConfigUpdater().Update(&bad));
  EXPECT_NE(std::string::npos,
            ::testing::internal::GetCapturedStderr().find(
                "Check failed: config->layers[i]->id == default_layer.id "));
}

}  // namespace
}  // namespace nusk
