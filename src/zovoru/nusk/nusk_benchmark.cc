// Speed of the inference engine on one network shape with float weights and
// with 8-bit weights (plain and optimised products): an LSTM of 512 cells
// with a 256-wide projection, fed 256 inputs, into a 512-way log-softmax.
// Also the single products of one 512 x 256 weight matrix against a few
// columns, in both storage orders: float, and 8-bit with a float or an
// 8-bit result.
//
// Like for like: the float forms compute on exactly the values that the
// 8-bit codes stand for, and the float product kernel here
// is compiled for the instruction set of the 8-bit kernel's AVX2 form (AVX2
// with FMA) through function target attributes, so it needs no build flag
// and the engine's own code keeps its baseline instruction set. Run it on
// an optimised build (-DCMAKE_BUILD_TYPE=Release). Before timing, every
// form's output is checked against the float form's within the tolerance
// stated beside each check; a form outside it aborts the program. The
// result ranges of the optimised 8-bit network are calibrated on the float
// network's products, as a quantized model's are.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "benchmark/benchmark.h"
#include "zovoru/nusk/engines/net/network_testutil.h"
#include "zovoru/nusk/inference_engine.h"
#include "zovoru/nusk/utils/quantization_utils.h"
#include "zovoru/nusk/utils/uint8_product_kernel.h"

namespace nusk {
namespace {

constexpr int kInputs = 256, kCells = 512, kProjection = 256, kOutputs = 512;

[[noreturn]] void Fail(const char* what, int form, int index, float got,
                       float want, float tolerance) {
  std::fprintf(stderr,
               "%s: form %d, output %d is %g, the float form's %g (tolerance "
               "%g)\n",
               what, form, index, got, want, tolerance);
  std::abort();
}

// The weight matrices of the network, in one order for every form.
std::vector<NuskMatrix*> Matrices(NeuralNetworkConfig* config) {
  LstmLayerConfig* l = config->layers[0]->lstm();
  DnnLayerConfig* d = config->layers[1]->dnn();
  return {&l->input_to_input_weight_matrices[0],
          &l->input_to_forget_weight_matrices[0],
          &l->input_to_cell_weight_matrices[0],
          &l->input_to_output_weight_matrices[0],
          l->recurrent_to_input_weights_matrix,
          l->recurrent_to_forget_weights_matrix,
          l->recurrent_to_cell_weights_matrix,
          l->recurrent_to_output_weights_matrix,
          l->output_weights_matrix,
          l->input_gate_weights_matrix,
          l->forget_gate_weights_matrix,
          l->output_gate_weights_matrix,
          &d->weight_matrices[0]};
}

void MakeNetwork(NeuralNetworkConfig* config, int form);

// One product's result range: the smallest and the largest value seen.
struct Range {
  float min = INFINITY, max = -INFINITY;
  void Add(float lo, float hi) {
    min = std::min(min, lo);
    max = std::max(max, hi);
  }
};

// The result ranges of every product of the network, as a quantized model
// carries them: the LSTM's input and recurrent products per gate (output,
// cell, forget, input), its projection, and the output layer's product.
struct ResultRanges {
  Range input[4], recurrent[4], projection, output;
};

// Frames over which the float network's products are observed, and the
// frames whose outputs are checked (the first kCheckedFrames of them).
constexpr int kCalibrationFrames = 8, kCheckedFrames = 2;

// Each observed range is widened by this share of its width on either side,
// so that the 8-bit network's products (on quantized inputs, hence a little
// off the float ones) do not saturate at its ends.
constexpr float kRangeMargin = 0.125f;

void SetInput(InferenceRunner* runner) {
  testing_util::Values values(3);
  float* input = runner->MutableInput(0);
  for (int i = 0; i < kInputs; ++i) input[i] = values.Next();
}

// Calibrates the ranges of the optimised 8-bit form as a quantized model is
// built: the float network (form 0) runs on the benchmark input with its
// product log, and each product's range is the span of its logged values
// over kCalibrationFrames frames, widened by kRangeMargin.
ResultRanges Calibrate() {
  NeuralNetworkConfig config;
  MakeNetwork(&config, 0);
  NetworkInferenceLog log;
  std::unique_ptr<InferenceRunnerWithLogging> runner(
      NewNeuralNetworkInferenceWithLog(config, 1, 1, &log));
  if (runner == nullptr) {
    std::fprintf(stderr, "calibration: the float network is refused\n");
    std::abort();
  }
  runner->EnableLogging();
  SetInput(runner.get());
  for (int frame = 0; frame < kCalibrationFrames; ++frame) runner->Run();
  ResultRanges r;
  for (const NetworkInferenceStepLog& step : log.inference_step_log()) {
    for (const LayerInferenceLog& layer : step.layer_log()) {
      if (layer.HasExtension(LstmLayerInferenceLog::ext)) {
        const LstmLayerInferenceLog& l =
            layer.GetExtension(LstmLayerInferenceLog::ext);
        const auto add_input =
            [](Range* range,
               const google::protobuf::RepeatedPtrField<InputWeightLog>& lo,
               const google::protobuf::RepeatedPtrField<InputWeightLog>& hi) {
              for (int i = 0; i < lo.size() && i < hi.size(); ++i) {
                range->Add(lo.Get(i).weight(), hi.Get(i).weight());
              }
            };
        add_input(&r.input[0], l.input_to_output_dot_input_min(),
                  l.input_to_output_dot_input_max());
        add_input(&r.input[1], l.input_to_cell_dot_input_min(),
                  l.input_to_cell_dot_input_max());
        add_input(&r.input[2], l.input_to_forget_dot_input_min(),
                  l.input_to_forget_dot_input_max());
        add_input(&r.input[3], l.input_to_input_dot_input_min(),
                  l.input_to_input_dot_input_max());
        if (l.has_recurrent_to_output_dot_input_min()) {
          r.recurrent[0].Add(l.recurrent_to_output_dot_input_min(),
                             l.recurrent_to_output_dot_input_max());
          r.recurrent[1].Add(l.recurrent_to_cell_dot_input_min(),
                             l.recurrent_to_cell_dot_input_max());
          r.recurrent[2].Add(l.recurrent_to_forget_dot_input_min(),
                             l.recurrent_to_forget_dot_input_max());
          r.recurrent[3].Add(l.recurrent_to_input_dot_input_min(),
                             l.recurrent_to_input_dot_input_max());
        }
        if (l.has_output_weights_dot_block_output_min()) {
          r.projection.Add(l.output_weights_dot_block_output_min(),
                           l.output_weights_dot_block_output_max());
        }
      }
      if (layer.HasExtension(DnnLayerInferenceLog::ext)) {
        const DnnLayerInferenceLog& d =
            layer.GetExtension(DnnLayerInferenceLog::ext);
        for (int i = 0; i < d.weight_dot_input_min_size() &&
                        i < d.weight_dot_input_max_size();
             ++i) {
          r.output.Add(d.weight_dot_input_min(i).weight(),
                       d.weight_dot_input_max(i).weight());
        }
      }
    }
  }
  Range* all[] = {&r.input[0],     &r.input[1],     &r.input[2],
                  &r.input[3],     &r.recurrent[0], &r.recurrent[1],
                  &r.recurrent[2], &r.recurrent[3], &r.projection,
                  &r.output};
  for (Range* range : all) {
    if (!(range->max >= range->min)) {
      std::fprintf(stderr, "calibration: a product was not logged\n");
      std::abort();
    }
    const float margin = kRangeMargin * (range->max - range->min);
    range->min -= margin;
    range->max += margin;
  }
  return r;
}

// The network with weights stored as `type`. The result ranges of its
// products are set from `ranges` (the optimised product) or left empty (0
// to 0: the plain 8-bit product) when `ranges` is null.
void MakeNetwork(NeuralNetworkConfig* config, StorageType type,
                 const ResultRanges* ranges) {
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
  const ResultRanges none = [] {
    ResultRanges r;
    for (Range* range : {&r.input[0], &r.input[1], &r.input[2], &r.input[3],
                         &r.recurrent[0], &r.recurrent[1], &r.recurrent[2],
                         &r.recurrent[3], &r.projection, &r.output}) {
      range->min = range->max = 0;
    }
    return r;
  }();
  const ResultRanges& r = ranges != nullptr ? *ranges : none;
  // Gates in the order output, cell, forget, input.
  float* input_min[] = {
      lstm->input_to_output_dot_input_min, lstm->input_to_cell_dot_input_min,
      lstm->input_to_forget_dot_input_min, lstm->input_to_input_dot_input_min};
  float* input_max[] = {
      lstm->input_to_output_dot_input_max, lstm->input_to_cell_dot_input_max,
      lstm->input_to_forget_dot_input_max, lstm->input_to_input_dot_input_max};
  float* recurrent_min[] = {&lstm->recurrent_to_output_dot_input_min,
                            &lstm->recurrent_to_cell_dot_input_min,
                            &lstm->recurrent_to_forget_dot_input_min,
                            &lstm->recurrent_to_input_dot_input_min};
  float* recurrent_max[] = {&lstm->recurrent_to_output_dot_input_max,
                            &lstm->recurrent_to_cell_dot_input_max,
                            &lstm->recurrent_to_forget_dot_input_max,
                            &lstm->recurrent_to_input_dot_input_max};
  for (int g = 0; g < 4; ++g) {
    input_min[g][0] = r.input[g].min;
    input_max[g][0] = r.input[g].max;
    *recurrent_min[g] = r.recurrent[g].min;
    *recurrent_max[g] = r.recurrent[g].max;
  }
  lstm->output_weights_dot_block_output_min = r.projection.min;
  lstm->output_weights_dot_block_output_max = r.projection.max;
  dnn->weight_dot_input_min[0] = r.output.min;
  dnn->weight_dot_input_max[0] = r.output.max;
}

// form 0: float weights holding exactly the values that the 8-bit weights
// of forms 1 and 2 stand for; 1: 8-bit weights, float product; 2: 8-bit
// weights with result ranges calibrated on form 0 (the optimised product).
// The biases of all forms are the same.
void MakeNetwork(NeuralNetworkConfig* config, int form) {
  if (form == 1) {
    MakeNetwork(config, TYPE_UINT8, nullptr);
    return;
  }
  if (form == 2) {
    static const ResultRanges ranges = Calibrate();
    MakeNetwork(config, TYPE_UINT8, &ranges);
    return;
  }
  MakeNetwork(config, TYPE_FLOAT, nullptr);
  NeuralNetworkConfig codes;
  MakeNetwork(&codes, TYPE_UINT8, nullptr);
  const std::vector<NuskMatrix*> to = Matrices(config);
  const std::vector<NuskMatrix*> from = Matrices(&codes);
  for (size_t i = 0; i < to.size(); ++i) {
    DequantizeFromUint8(from[i]->uint8_values(), from[i]->size(),
                        from[i]->range_min(), from[i]->range_max(),
                        to[i]->float_values());
  }
}

// A runner over its network description, which it reads in place: the
// description lives as long as the runner.
struct Network {
  NeuralNetworkConfig config;
  std::unique_ptr<InferenceRunner> runner;
};

std::unique_ptr<Network> NewNetwork(int form) {
  auto network = std::make_unique<Network>();
  MakeNetwork(&network->config, form);
  network->runner.reset(NewNeuralNetworkInference(network->config, 1, 1, 1));
  if (network->runner == nullptr) return nullptr;
  SetInput(network->runner.get());
  return network;
}

// The first kCheckedFrames frames of each form against the float form's:
// every output (a log-probability) within the form's tolerance. The 8-bit
// forms quantize the layer inputs to 8 bits as well, so they stray further
// than the products alone: kNetworkTolerance. Form 2 also turns every
// product's result into a code of its calibrated range: at the output layer
// a logit then moves by up to one result step (half a step of rounding,
// half a step between where the product places a code and where the
// reading puts it), and a log-softmax output by up to twice that.
constexpr float kNetworkTolerance = 0.5f;

float NetworkTolerance(const Network& network, int form) {
  if (form != 2) return kNetworkTolerance;
  const DnnLayerConfig* dnn = network.config.layers[1]->dnn();
  const float step =
      (dnn->weight_dot_input_max[0] - dnn->weight_dot_input_min[0]) / 255;
  return kNetworkTolerance + 2 * step;
}

// The largest deviation from the float form's outputs (its tolerance in
// *tolerance), or a negative number when a network is refused.
float CheckNetwork(int form, float* tolerance) {
  std::unique_ptr<Network> float_network = NewNetwork(0);
  std::unique_ptr<Network> network = NewNetwork(form);
  if (float_network == nullptr || network == nullptr) return -1;
  *tolerance = NetworkTolerance(*network, form);
  InferenceRunner* reference = float_network->runner.get();
  InferenceRunner* runner = network->runner.get();
  float largest = 0;
  for (int frame = 0; frame < kCheckedFrames; ++frame) {
    if (!reference->Run() || !runner->Run()) return -1;
    const float* want = reference->GetOutput(0);
    const float* got = runner->GetOutput(0);
    for (int i = 0; i < kOutputs; ++i) {
      const float deviation = std::fabs(got[i] - want[i]);
      if (!(deviation <= *tolerance)) {
        Fail("network", form, i, got[i], want[i], *tolerance);
      }
      largest = std::max(largest, deviation);
    }
  }
  return largest;
}

void BM_Network(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  float tolerance = 0;
  const float deviation = CheckNetwork(form, &tolerance);
  if (deviation < 0) {
    state.SkipWithError("network refused");
    return;
  }
  state.counters["max_deviation"] = deviation;
  state.counters["tolerance"] = tolerance;
  std::unique_ptr<Network> network = NewNetwork(form);
  InferenceRunner* runner = network->runner.get();
  for (auto _ : state) {
    runner->Run();
    benchmark::DoNotOptimize(runner->GetOutput(0)[0]);
  }
}

bool HasAvx2Fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// The sum of the eight lanes.
__attribute__((target("avx2,fma"))) inline float LaneSum(__m256 v) {
  const __m128 half =
      _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  const __m128 pair = _mm_add_ps(half, _mm_movehl_ps(half, half));
  return _mm_cvtss_f32(_mm_add_ss(pair, _mm_shuffle_ps(pair, pair, 1)));
}

// C = A x B in floats, with the layouts of the 8-bit products (C and B by
// columns, A by rows when `a_row_major`, else by columns), m a multiple of
// 8 and k of 8.
__attribute__((target("avx2,fma"))) void FloatProduct(bool a_row_major, int m,
                                                      int n, int k,
                                                      const float* a,
                                                      const float* b,
                                                      float* c) {
  if (a_row_major) {
    // Four rows against one column at a time, eight products per step; the
    // four rows stay in the first-level cache while every column passes.
    for (int i = 0; i < m; i += 4) {
      for (int j = 0; j < n; ++j) {
        const float* column = b + static_cast<size_t>(j) * k;
        const float* r0 = a + static_cast<size_t>(i) * k;
        const float* r1 = r0 + k;
        const float* r2 = r1 + k;
        const float* r3 = r2 + k;
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps();
        __m256 s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
        for (int p = 0; p < k; p += 8) {
          const __m256 x = _mm256_loadu_ps(column + p);
          s0 = _mm256_fmadd_ps(_mm256_loadu_ps(r0 + p), x, s0);
          s1 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + p), x, s1);
          s2 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + p), x, s2);
          s3 = _mm256_fmadd_ps(_mm256_loadu_ps(r3 + p), x, s3);
        }
        float* out = c + static_cast<size_t>(j) * m + i;
        out[0] = LaneSum(s0);
        out[1] = LaneSum(s1);
        out[2] = LaneSum(s2);
        out[3] = LaneSum(s3);
      }
    }
    return;
  }
  // A by columns: each column of C gathers the columns of A scaled by its
  // values of B, four columns of C at a time, so that A is read in storage
  // order once per group and the columns of C stay in the first-level cache.
  for (int j0 = 0; j0 < n; j0 += 4) {
    const int columns = std::min(4, n - j0);
    float* out[4];
    for (int q = 0; q < columns; ++q) {
      out[q] = c + static_cast<size_t>(j0 + q) * m;
      std::fill(out[q], out[q] + m, 0.0f);
    }
    for (int p = 0; p < k; ++p) {
      const float* column = a + static_cast<size_t>(p) * m;
      // B(p, j0 + q) is at bp[q * k].
      const float* bp = b + static_cast<size_t>(j0) * k + p;
      if (columns == 4) {
        const __m256 b0 = _mm256_set1_ps(bp[0]);
        const __m256 b1 = _mm256_set1_ps(bp[k]);
        const __m256 b2 = _mm256_set1_ps(bp[2 * k]);
        const __m256 b3 = _mm256_set1_ps(bp[3 * k]);
        for (int i = 0; i < m; i += 8) {
          const __m256 x = _mm256_loadu_ps(column + i);
          _mm256_storeu_ps(out[0] + i,
                           _mm256_fmadd_ps(x, b0, _mm256_loadu_ps(out[0] + i)));
          _mm256_storeu_ps(out[1] + i,
                           _mm256_fmadd_ps(x, b1, _mm256_loadu_ps(out[1] + i)));
          _mm256_storeu_ps(out[2] + i,
                           _mm256_fmadd_ps(x, b2, _mm256_loadu_ps(out[2] + i)));
          _mm256_storeu_ps(out[3] + i,
                           _mm256_fmadd_ps(x, b3, _mm256_loadu_ps(out[3] + i)));
        }
      } else {
        for (int q = 0; q < columns; ++q) {
          const __m256 bq = _mm256_set1_ps(bp[q * k]);
          for (int i = 0; i < m; i += 8) {
            _mm256_storeu_ps(out[q] + i,
                             _mm256_fmadd_ps(_mm256_loadu_ps(column + i), bq,
                                             _mm256_loadu_ps(out[q] + i)));
          }
        }
      }
    }
  }
}

// The operands of the products: A (m x k) codes over [-1, 1], B (k x n)
// codes over [-2, 3], and the values they stand for.
struct Operands {
  Operands(bool a_row_major, int m, int n, int k)
      : a_row_major(a_row_major), m(m), n(n), k(k) {
    a.resize(static_cast<size_t>(m) * k);
    b.resize(static_cast<size_t>(k) * n);
    for (size_t i = 0; i < a.size(); ++i)
      a[i] = static_cast<uint8>(i * 7919 % 251);
    for (size_t i = 0; i < b.size(); ++i)
      b[i] = static_cast<uint8>(i * 31 % 256);
    af.resize(a.size());
    bf.resize(b.size());
    DequantizeFromUint8(a.data(), a.size(), kAMin, kAMax, af.data());
    DequantizeFromUint8(b.data(), b.size(), kBMin, kBMax, bf.data());
  }
  // The value of A(i, p) and B(p, j).
  float A(int i, int p) const {
    return af[a_row_major ? static_cast<size_t>(i) * k + p
                          : static_cast<size_t>(p) * m + i];
  }
  float B(int p, int j) const { return bf[static_cast<size_t>(j) * k + p]; }

  static constexpr float kAMin = -1, kAMax = 1, kBMin = -2, kBMax = 3;
  static constexpr float kCMin = -30, kCMax = 30;
  const bool a_row_major;
  const int m, n, k;
  std::vector<uint8> a, b;
  std::vector<float> af, bf;
};

void RunProduct(int form, const Operands& o, float* c, uint8* codes) {
  if (form == 0) {
    FloatProduct(o.a_row_major, o.m, o.n, o.k, o.af.data(), o.bf.data(), c);
  } else if (form == 1) {
    MultiplyQuantizedMatrices(o.a_row_major, false, false, o.m, o.n, o.k,
                              o.a.data(), Operands::kAMin, Operands::kAMax,
                              o.b.data(), Operands::kBMin, Operands::kBMax, c);
  } else {
    MultiplyQuantizedMatricesOptimized(
        o.a_row_major, false, false, o.m, o.n, o.k, o.a.data(), Operands::kAMin,
        Operands::kAMax, o.b.data(), Operands::kBMin, Operands::kBMax, codes,
        Operands::kCMin, Operands::kCMax);
  }
}

// Each output of form 1 or 2 against the float product's. The float sums
// round at every step: allowed 1e-4 of the sum of the magnitudes of the
// products (k = 256 float additions stay well inside it). Form 2 gives
// codes over [kCMin, kCMax], read back as the engine reads them
// (DequantizeFromUint8); its value is compared with the float result
// clamped to the values of codes 0 and 255, allowed in addition 1.1 code
// steps: half a step of rounding, half a step because the product places
// its codes at (value - kCMin) / step while the reading takes code q as
// (q + round(kCMin / step)) x step (the two differ by half a step when
// kCMin / step ends in .5, as it does for a symmetric range), and a tenth
// for the fixed-point multiplier.
void CheckProduct(int form, const Operands& o) {
  const size_t size = static_cast<size_t>(o.m) * o.n;
  std::vector<float> want(size), got(size);
  std::vector<uint8> codes(size);
  RunProduct(0, o, want.data(), codes.data());
  RunProduct(form, o, got.data(), codes.data());
  const float step = (Operands::kCMax - Operands::kCMin) / 255;
  float lowest = 0, highest = 0;
  if (form == 2) {
    DequantizeFromUint8(codes.data(), size, Operands::kCMin, Operands::kCMax,
                        got.data());
    const uint8 ends[2] = {0, 255};
    float values[2];
    DequantizeFromUint8(ends, 2, Operands::kCMin, Operands::kCMax, values);
    lowest = values[0];
    highest = values[1];
  }
  for (int j = 0; j < o.n; ++j) {
    for (int i = 0; i < o.m; ++i) {
      double magnitude = 0;
      for (int p = 0; p < o.k; ++p) {
        magnitude += std::fabs(static_cast<double>(o.A(i, p)) * o.B(p, j));
      }
      const size_t at = static_cast<size_t>(j) * o.m + i;
      float reference = want[at];
      float tolerance = static_cast<float>(1e-4 * magnitude);
      if (form == 2) {
        reference = std::min(std::max(reference, lowest), highest);
        tolerance += 1.1f * step;
      }
      if (!(std::fabs(got[at] - reference) <= tolerance)) {
        Fail("product", form, static_cast<int>(at), got[at], reference,
             tolerance);
      }
    }
  }
}

// form 0: float; 1: 8-bit operands, float result; 2: 8-bit result against a
// range.
void BM_Product(benchmark::State& state) {
  if (!HasAvx2Fma()) {
    state.SkipWithError("the float kernel needs AVX2 and FMA");
    return;
  }
  const int form = static_cast<int>(state.range(0));
  const Operands o(state.range(1) != 0, kCells,
                   static_cast<int>(state.range(2)), kInputs);
  CheckProduct(form, o);
  state.SetLabel(BestProductKernel() == ProductKernel::kAvx2
                     ? "8-bit kernel: AVX2"
                     : "8-bit kernel: not AVX2");
  std::vector<float> c(static_cast<size_t>(o.m) * o.n);
  std::vector<uint8> codes(c.size());
  for (auto _ : state) {
    RunProduct(form, o, c.data(), codes.data());
    benchmark::DoNotOptimize(c.data());
    benchmark::DoNotOptimize(codes.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Product)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1, 8}})
    ->ArgNames({"form", "row_major", "columns"});

// After the products, so that their figures are out before a network form
// that fails its check ends the program.
BENCHMARK(BM_Network)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"form"});

}  // namespace
}  // namespace nusk
