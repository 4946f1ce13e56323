// Speed of the Harlune vocoder: one second of speech (200 frames at 16 kHz
// with a 5 ms shift) pushed and pulled frame by frame, voiced with band
// aperiodicities, through each spectral sampler kind in use.
#include <cmath>
#include <type_traits>
#include <vector>

#include "benchmark/benchmark.h"
#include "zovoru/kelvo/engine/vocoder/harlune.h"

namespace zovoru {
namespace kelvo {
namespace {

const HarlunePrerequisiteData<float>& Data() {
  static auto* data = [] {
    auto* d = new HarlunePrerequisiteData<float>;
    d->Initialize(16000, 40);
    return d;
  }();
  return *data;
}

template <typename Sampler>
void BM_VocodeOneSecond(benchmark::State& state) {
  std::vector<float> amplitudes(40, 0.0f);
  amplitudes[0] = 6.0f;
  amplitudes[1] = 0.4f;
  if (std::is_same<Sampler,
                   SpectralSamplerForMelLspWithBandAperiodicities>::value) {
    for (int i = 1; i < 40; ++i) amplitudes[i] = 3.0f * i / 40.0f;
  }
  const std::vector<float> band_ap = {-40, -30, -20, -10, -5};
  std::vector<float> block;
  for (auto _ : state) {
    Harlune<Sampler> harlune;
    HarluneCreator<float>(Data(), 80, 16000.0f, &harlune);
    harlune.SetParams(HarluneParams());
    for (int t = 0; t < 200; ++t) {
      harlune.PushFrameParameters(amplitudes, {}, band_ap,
                                  t % 50 < 10 ? 0.0f : 120.0f + t % 50);
      harlune.PullFrameWaveform(&block);
      benchmark::DoNotOptimize(block.data());
    }
  }
  // Items are seconds of speech: items per second is the real-time factor's
  // inverse.
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_VocodeOneSecond,
                   SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_VocodeOneSecond,
                   SpectralSamplerForMelLspWithBandAperiodicities)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
