// Speed of the fixed-size transforms that the corrective filter design of
// joint spectral smoothing runs: the inverse real transforms of a packed
// half spectrum (2048 and 1024 points) and the forward transforms they are
// built from, on one thread and on several at once (the transforms share
// only their constant twiddle tables).
#include <cmath>
#include <vector>

#include "benchmark/benchmark.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/fixed_fft.h"

namespace zovoru {
namespace kelvo {
namespace {

// A packed half spectrum (or packed real input) of `n` floats.
std::vector<float> Spectrum(int n) {
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = std::sin(0.37f * i) + 0.25f;
  return s;
}

void BM_InverseRealFft2048(benchmark::State& state) {
  const std::vector<float> spectrum = Spectrum(2048);
  std::vector<float> out(2048);
  for (auto _ : state) {
    InverseRealFft2048(spectrum.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InverseRealFft2048)->ThreadRange(1, 4)->UseRealTime();

void BM_InverseRealFft1024(benchmark::State& state) {
  const std::vector<float> spectrum = Spectrum(1024);
  std::vector<float> out(1024);
  for (auto _ : state) {
    InverseRealFft1024(spectrum.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InverseRealFft1024)->ThreadRange(1, 4)->UseRealTime();

// The forward transforms work in place: each iteration starts from a copy
// of the same input.
template <void (*Transform)(float*), int kFloats>
void BM_Forward(benchmark::State& state) {
  const std::vector<float> input = Spectrum(kFloats);
  std::vector<float> data(kFloats);
  for (auto _ : state) {
    data = input;
    Transform(data.data());
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE(BM_Forward, RealFft1024, 1024);
BENCHMARK_TEMPLATE(BM_Forward, RealFft128, 128);
BENCHMARK_TEMPLATE(BM_Forward, ComplexFft256, 512);
BENCHMARK_TEMPLATE(BM_Forward, ComplexFft16, 32);

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
