// The speech frame of the Harlune vocoder: the raw parameters of one
// analysis frame as pushed, the harmonic grid derived from its F0 and, once
// the spectral sampler has run, one amplitude, phase, aperiodicity and
// frequency per harmonic.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_ZOVORU_FRAME_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_ZOVORU_FRAME_H_

#include <ostream>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

struct ZovoruFrame {
  // Stores the rate and a copy of the raw parameters, then sets the F0 and
  // harmonic grid (SetF0AndResetHarmonics). False, logged, for a rate below
  // 4000 Hz or any value that is NaN or beyond +-1e11.
  bool Initialize(float sampling_rate, float index,
                  const std::vector<float>& amplitudes,
                  const std::vector<float>& phases,
                  const std::vector<float>& aperiodicities, float f0_Hz);

  // F0 below 40 Hz is unvoiced (f0 = 0, harmonics of f0_unvoiced); a
  // voiced F0 is clipped to a quarter of the rate, folded by octaves into
  // 25 .. 800 Hz and rounded to a whole-sample period. Empties the
  // per-harmonic arrays but `frequencies` (in Hz).
  bool SetF0AndResetHarmonics(float f0_Hz);

  // num_sinusoids agrees with the sizes of the four per-harmonic arrays.
  bool Sanity() const;

  std::vector<float> raw_amplitudes;
  std::vector<float> raw_phases;
  std::vector<float> raw_aperiodicities;
  int32 frame_index = 0;
  float f0_unvoiced = 0;
  float f0 = 0;
  int32 t0 = 0;
  int32 num_sinusoids = 0;
  float f0_actual = 0;
  std::vector<float> frequencies;
  bool processed = false;
  int32 voiced_samples = 0;
  std::vector<float> amplitudes;
  std::vector<float> phases;
  std::vector<float> aperiodicities;
  float sampling_rate = 0;
  bool amplitudes_only = false;
};

// A run of harmonics, both ends inclusive.
struct SinusoidRange {
  int32 start = 0;
  int32 end = 0;
};

bool InRange(int index, const ZovoruFrame& frame);
bool InRange(const SinusoidRange& index, const ZovoruFrame& frame);

// One "frame[i].message.<field> = <value>;" line per field.
void WriteZovoruFrame(std::ostream& stream, const ZovoruFrame& frame);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_ZOVORU_FRAME_H_
