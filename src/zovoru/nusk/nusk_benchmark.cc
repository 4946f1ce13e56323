// Speed of the inference engine on one network shape with float weights and
// with 8-bit weights (plain and optimised products): an LSTM of 512 cells
// with a 256-wide projection, fed 256 inputs, into a 512-way log-softmax.
#include <cstring>
#include <memory>

#include "benchmark/benchmark.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/inference_engine.h"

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

}  // namespace
}  // namespace nusk
