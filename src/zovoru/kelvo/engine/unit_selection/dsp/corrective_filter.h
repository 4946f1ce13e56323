// The signal processing of joint spectral smoothing: the weighted
// difference of two log-amplitude envelopes, the all-pole corrective filter
// fitted to it, the time-varying lattice filter that applies it, and the
// all-pole fit through the fixed-size inverse real transforms.
//
//   std::vector<float> k;
//   float gain;
//   if (ComputeCorrectiveFilter(fs, reference, current, 40, nasal, &k, &gain))
//     TimeVaryingLatticeFilter(gain, gain, wave, s, e, k, k, &state, &wave);
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CORRECTIVE_FILTER_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CORRECTIVE_FILTER_H_

#include <algorithm>
#include <list>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

// Drops the oldest entries so that, after appending `count` copies of
// `value`, the container holds at most `max_size` entries (count never
// exceeds max_size). The dropped entries are not destroyed: a caller that
// owns pointers deletes the oldest ones first.
template <typename T, typename Container>
void PushBackBounded(const T& value, int count, int max_size,
                     Container* container) {
  int excess = static_cast<int>(container->size()) + count - max_size;
  while (excess-- > 0 && !container->empty()) {
    container->erase(container->begin());
  }
  for (int i = 0; i < count; ++i) container->push_back(value);
}

// correction[k] = W_high(k) (W_band(k) (min(r, c) - c) + (1 - W_band(k))
// (r - c)) for the K envelope bins, and correction[K] = correction[K - 1]:
// inside 100 .. 7000 Hz the current envelope is only lowered toward the
// reference, outside it moved toward it both ways, and nothing below the
// high-band ramp (3800 .. 4500 Hz, 1500 .. 2500 Hz for nasals). False when
// the envelopes differ in length.
bool ComputeLogSpectralCorrection(float sampling_rate,
                                  const std::vector<float>& reference,
                                  const std::vector<float>& current, bool nasal,
                                  std::vector<float>* correction);

// The all-pole filter gain / A(z) whose magnitude follows the exponentiated,
// smoothed correction: `order` reflection coefficients and the gain. False
// for envelopes of different lengths, of a length other than 512 or 1024,
// or an unstable fit.
bool ComputeCorrectiveFilter(float sampling_rate,
                             const std::vector<float>& reference,
                             const std::vector<float>& current, int order,
                             bool nasal, std::vector<float>* reflection,
                             float* gain);

// Centred moving mean of `width` values (odd), the first and last width / 2
// values copied; `output` may be `input`. False when width is not smaller
// than the length.
bool RunningSumFilter(const std::vector<float>& input, int width,
                      std::vector<float>* output);

// All-pole fit of order p to an amplitude response of N/2 + 1 values
// (N = 1024 or 2048): a_0 .. a_p into `lpc`, k_1 .. k_p into `reflection`;
// returns the gain sqrt(prediction error), 0 for a response of the wrong
// length.
float LpcFromAmplitudeSpectrum1024(const std::vector<float>& amplitude,
                                   int order, std::vector<float>* lpc,
                                   std::vector<float>* reflection);
float LpcFromAmplitudeSpectrum2048(const std::vector<float>& amplitude,
                                   int order, std::vector<float>* lpc,
                                   std::vector<float>* reflection);

// All-pole lattice synthesis of signal[start .. end] (inclusive) into
// output[start .. end], the reflection coefficients and the gain moving
// linearly from their start to their end values. `state` (the backward
// residuals) carries over between calls. `output` may be `signal`.
bool TimeVaryingLatticeFilter(float start_gain, float end_gain,
                              const std::vector<float>& signal, int start,
                              int end,
                              const std::vector<float>& start_reflection,
                              const std::vector<float>& end_reflection,
                              std::vector<float>* state,
                              std::vector<float>* output);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_DSP_CORRECTIVE_FILTER_H_
