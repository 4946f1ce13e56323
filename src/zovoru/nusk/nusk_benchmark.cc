// Speed of the inference engine on one network shape with float weights and
// with 8-bit weights (plain and optimised products): an LSTM of 512 cells
// with a 256-wide projection, fed 256 inputs, into a 512-way log-softmax.
// Also the single 8-bit products of one 512 x 256 weight matrix against a
// few columns, in both storage orders.
#include <cstring>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/inference_engine.h"
#include "zovoru/nusk/utils/quantization_utils.h"

namespace nusk {
namespace {

constexpr int kInputs = 256, kCells = 512, kProjection = 256, kOutputs = 512;

// form 0: float weights; 1: 8-bit weights, float product; 2: 8-bit weights
// with configured result ranges (the optimised product).
void MakeNetwork(NeuralNetworkConfig* config, int form) {
  const StorageType type = form == 0 ? TYPE_FLOAT : TYPE_UINT8;
  testing_util::Values values(17);
  testing_util::StartNetwork(config, kInputs, kOutputs, 2);
  LstmLayerConfig* lstm =
      testing_util::AddLayer(config, 0, 0, kInputLayerMode, 1, 1)
          ->mutable_lstm();
  testing_util::MakeLstm(lstm, kInputs, kCells, kProjection, true, false, 0,
                         type, &values);
  DnnLayerConfig* dnn =
      testing_util::AddLayer(config, 1, 1, kOutputLayerMode, -1, -1)
          ->mutable_dnn();
  testing_util::MakeDnn(dnn, kProjection, kOutputs, SOFTMAX, 1, type, &values);
  const float lo = form == 2 ? -8.0f : 0.0f, hi = form == 2 ? 8.0f : 0.0f;
  for (float* f :
       {lstm->input_to_output_dot_input_min, lstm->input_to_cell_dot_input_min,
        lstm->input_to_forget_dot_input_min, lstm->input_to_input_dot_input_min,
        dnn->weight_dot_input_min}) {
    f[0] = lo;
  }
  for (float* f :
       {lstm->input_to_output_dot_input_max, lstm->input_to_cell_dot_input_max,
        lstm->input_to_forget_dot_input_max, lstm->input_to_input_dot_input_max,
        dnn->weight_dot_input_max}) {
    f[0] = hi;
  }
  lstm->recurrent_to_output_dot_input_min =
      lstm->recurrent_to_cell_dot_input_min =
          lstm->recurrent_to_forget_dot_input_min =
              lstm->recurrent_to_input_dot_input_min =
                  lstm->output_weights_dot_block_output_min = lo;
  lstm->recurrent_to_output_dot_input_max =
      lstm->recurrent_to_cell_dot_input_max =
          lstm->recurrent_to_forget_dot_input_max =
              lstm->recurrent_to_input_dot_input_max =
                  lstm->output_weights_dot_block_output_max = hi;
}

void BM_Network(benchmark::State& state) {
  NeuralNetworkConfig config;
  MakeNetwork(&config, static_cast<int>(state.range(0)));
  std::unique_ptr<InferenceRunner> runner(
      NewNeuralNetworkInference(config, 1, 1, 1));
  if (runner == nullptr) {
    state.SkipWithError("network refused");
    return;
  }
  testing_util::Values values(3);
  float* input = runner->MutableInput(0);
  for (int i = 0; i < kInputs; ++i) input[i] = values.Next();
  for (auto _ : state) {
    runner->Run();
    benchmark::DoNotOptimize(runner->GetOutput(0)[0]);
  }
}
BENCHMARK(BM_Network)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"form"});

// form 1: float result; 2: 8-bit result against a range.
void BM_Product(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  const bool row_major = state.range(1) != 0;
  const int n = static_cast<int>(state.range(2));
  const int m = kCells, k = kInputs;
  std::vector<uint8> a(static_cast<size_t>(m) * k),
      b(static_cast<size_t>(k) * n);
  for (size_t i = 0; i < a.size(); ++i)
    a[i] = static_cast<uint8>(i * 7919 % 251);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8>(i * 31 % 256);
  std::vector<float> c(static_cast<size_t>(m) * n);
  std::vector<uint8> codes(c.size());
  for (auto _ : state) {
    if (form == 1) {
      MultiplyQuantizedMatrices(row_major, false, false, m, n, k, a.data(), -1,
                                1, b.data(), -2, 3, c.data());
      benchmark::DoNotOptimize(c[0]);
    } else {
      MultiplyQuantizedMatricesOptimized(row_major, false, false, m, n, k,
                                         a.data(), -1, 1, b.data(), -2, 3,
                                         codes.data(), -30, 30);
      benchmark::DoNotOptimize(codes[0]);
    }
  }
}
BENCHMARK(BM_Product)
    ->ArgsProduct({{1, 2}, {0, 1}, {1, 8}})
    ->ArgNames({"form", "row_major", "columns"});

}  // namespace
}  // namespace nusk
