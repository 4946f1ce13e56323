// Band aperiodicities of a whole utterance: an aperiodicity spectrum (one
// run of fft_size / 2 + 1 bins a frame) averaged over the bands of the
// sampling rate's layout, one track frame a spectrum frame.
#ifndef ZOVORU_KELVO_ENGINE_HMM_DSP_BAND_APERIODICITY_TRACK_H_
#define ZOVORU_KELVO_ENGINE_HMM_DSP_BAND_APERIODICITY_TRACK_H_

#include <memory>

#include "zovoru/kelvo/engine/ling_arch/track.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// Returns a track with one frame per whole spectrum frame in `spectrum`
// (a trailing partial frame is ignored) and one channel per band. Band b
// spans the bins from the one after band b - 1's last bin to
// ceil(upper edge x fft_size / sample_rate); its value is the mean of the
// bins it holds inside the data (0 for a band that holds none). A rate
// without a band layout gives frames without channels; null when fft_size
// is not positive or the track cannot be sized.
std::unique_ptr<Track> ComputeBandAperiodicityTrack(const float* spectrum,
                                                    unsigned length,
                                                    int sample_rate,
                                                    int fft_size);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_DSP_BAND_APERIODICITY_TRACK_H_
