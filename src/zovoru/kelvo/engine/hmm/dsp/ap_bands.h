// The aperiodicity band layout of a sampling rate: mixed excitation and the
// vocoders describe how noisy a frame is by one value per band, and every
// producer and consumer of band aperiodicities reads the bands from here.
//
//   8000 Hz: 0-1000, 1000-1500, 1500-2000, 2000-3000, 3000-4000
//   16000 Hz: 0-1000, 1000-2000, 2000-4000, 4000-6000, 6000-8000
//   22050 Hz: 0-900, 900-2400, 2400-4400, 4400-6200, 6200-8000, 8000-10000,
//             10000-11025
//   48000 Hz: the 22050 Hz bands, then 11025-13000, 13000-16000,
//             16000-18000, 18000-24000
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_AP_BANDS_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_AP_BANDS_H_

#include <utility>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

class ApBands {
 public:
  explicit ApBands(int sample_rate);

  // Builds the bands of the sample rate (the flag has no effect). False,
  // with an error record and no bands, for a rate without a layout.
  bool Init(bool flag);

  int NumBands() const { return num_bands_; }
  // Band i's edges in Hz; i must be in [0, NumBands()) (checked).
  const double& LowerEdge(int i) const;
  const double& UpperEdge(int i) const;
  double sample_rate() const { return sample_rate_; }

 private:
  double sample_rate_;
  int32 num_bands_ = 0;
  std::vector<std::pair<double, double>> bands_;
};

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_AP_BANDS_H_
