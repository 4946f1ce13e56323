// The phases of the random phase pulse: one per harmonic of the lowest F0
// the vocoder represents (25 Hz), drawn once around pi/2 with a spread set
// by the phase dispersion. Every frame receives the same pulse.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_RANDOM_PHASE_PULSE_GENERATOR_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_RANDOM_PHASE_PULSE_GENERATOR_H_

#include <vector>

#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"

namespace zovoru {
namespace kelvo {

class RandomPhasePulseGenerator {
 public:
  // Draws the pulse for the sample rate from the math functions' random
  // source: element 0 is 0, the others 2560 +- 1024 |dispersion| table
  // units. False for |dispersion| > 1 or a rate without harmonics.
  bool Initialize(float sample_rate, float phase_dispersion,
                  const FastMathFunctions<float>* math);

  // Copies the leading phases of the pulse into *phases (its size stays).
  bool GeneratePulse(std::vector<float>* phases) const;

  const std::vector<float>& random_phase_pulse() const {
    return random_phase_pulse_;
  }

 private:
  std::vector<float> random_phase_pulse_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_RANDOM_PHASE_PULSE_GENERATOR_H_
