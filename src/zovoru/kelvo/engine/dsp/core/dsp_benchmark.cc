// Speed of the real FFT and the polyphase resampler.
#include <cmath>
#include <complex>
#include <vector>

#include "benchmark/benchmark.h"
#include "zovoru/kelvo/engine/dsp/core/polyphase_resample.h"
#include "zovoru/kelvo/engine/dsp/core/real_fft.h"

namespace zovoru {
namespace kelvo {
namespace {

std::vector<float> Noise(int n) {
  std::vector<float> x(n);
  unsigned state = 1;
  for (float& v : x) {
    state = state * 1103515245u + 12345u;
    v = static_cast<float>((state >> 16) & 0x7FFF) / 32768.0f - 0.5f;
  }
  return x;
}

void BM_RealFft1024(benchmark::State& state) {
  const std::vector<float> x = Noise(1024);
  std::vector<std::complex<float>> out(512);
  for (auto _ : state) {
    RealFft1024(x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RealFft1024);

void BM_RealFft2048(benchmark::State& state) {
  const std::vector<float> x = Noise(2048);
  std::vector<std::complex<float>> out(1024);
  for (auto _ : state) {
    RealFft2048(x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RealFft2048);

// One second of audio from 16000 to 22050 Hz (filter design included, as
// every call rebuilds its table).
void BM_Resample16000To22050(benchmark::State& state) {
  std::vector<double> x(16000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.05 * i);
  PolyphaseResampler resampler(16000, 22050, true);
  std::vector<double> y;
  for (auto _ : state) {
    resampler.Resample(x, &y);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_Resample16000To22050)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
