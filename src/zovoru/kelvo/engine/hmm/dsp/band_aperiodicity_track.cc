#include "zovoru/kelvo/engine/hmm/dsp/band_aperiodicity_track.h"

#include <cmath>
#include <cstdint>

#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

std::unique_ptr<Track> ComputeBandAperiodicityTrack(const float* spectrum,
                                                    unsigned length,
                                                    int sample_rate,
                                                    int fft_size) {
  if (fft_size <= 0 || sample_rate <= 0 ||
      (spectrum == nullptr && length > 0)) {
    return nullptr;
  }
  ApBands bands(sample_rate);
  bands.Init(false);  // an unsupported rate leaves no bands
  const int64_t bins = static_cast<int64_t>(fft_size * 0.5f + 1.0f);
  const int64_t frames = static_cast<int64_t>(length) / bins;
  auto track = std::make_unique<Track>();
  if (frames > INT32_MAX ||
      !track->Resize(static_cast<int>(frames), bands.NumBands())) {
    return nullptr;
  }
  for (int64_t t = 0; t < frames; ++t) {
    const int64_t offset = t * bins;
    for (int b = 0; b < bands.NumBands(); ++b) {
      int64_t lo = static_cast<int64_t>(
          std::ceil(bands.LowerEdge(b) * fft_size / sample_rate));
      if (b > 0) ++lo;
      const int64_t hi = static_cast<int64_t>(
          std::ceil(bands.UpperEdge(b) * fft_size / sample_rate));
      // The mean of the bins the band holds inside the data, so a band of a
      // single bin keeps its value and one cut short by the end of the data
      // is averaged over what is there.
      double sum = 0.0;
      int64_t count = 0;
      for (int64_t k = lo; k <= hi; ++k) {
        if (offset + k >= static_cast<int64_t>(length)) break;
        sum += spectrum[offset + k];
        ++count;
      }
      track->set_value(static_cast<int>(t), b,
                       count > 0 ? static_cast<float>(sum / count) : 0.0f);
    }
  }
  return track;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
