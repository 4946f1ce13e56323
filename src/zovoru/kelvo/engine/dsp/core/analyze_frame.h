// Spectral envelope of one pitch-synchronous speech frame, taken through the
// peaks of its harmonics ("quasi-harmonics"). The concatenative synthesis
// runs it on both ends of a unit's audio to smooth spectra across a join.
#ifndef ZOVORU_KELVO_ENGINE_DSP_CORE_ANALYZE_FRAME_H_
#define ZOVORU_KELVO_ENGINE_DSP_CORE_ANALYZE_FRAME_H_

#include <vector>

namespace zovoru {
namespace kelvo {

// Analyses wave[first .. last] (samples on the 16-bit amplitude scale) with
// the pitch period `period` (samples) at `sample_rate` (Hz).
//
// *energy receives the Hann-window-weighted mean square of the raw samples.
// *envelope receives N/2 values (N = 1024 or 2048, the transform size, the
// next power of two of twice the frame length): value k is the natural
// logarithm of the amplitude at frequency k * sample_rate / N, relative to
// the frame length, read off a curve through the harmonic peaks (a spline
// below 2000 Hz, a straight-line curve above 2500 Hz, blended between).
//
// False, with a debug-level message, when the frame is empty or outside the
// wave, when its transform size is not 1024 or 2048 (frames of 257 to 1024
// samples succeed), when the period or the rate is not a positive number,
// or when fewer than 0.8 or more than 1.2 times the expected number of
// harmonics are found; *envelope is then unchanged. *energy is written as
// soon as the window exists.
bool AnalyzeFrame(const std::vector<float>& wave, int first, int last,
                  float* energy, std::vector<float>* envelope, float period,
                  float sample_rate);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_DSP_CORE_ANALYZE_FRAME_H_
