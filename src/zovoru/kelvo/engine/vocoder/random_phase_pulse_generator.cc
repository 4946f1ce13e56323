/*
 * Draws the harmonic phases once in Initialize, which has to run before GeneratePulse; later
 * copies take the leading part of that table and use no random numbers.
 */
#include "zovoru/kelvo/engine/vocoder/random_phase_pulse_generator.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

bool RandomPhasePulseGenerator::Initialize(
    float sample_rate, float phase_dispersion,
    const FastMathFunctions<float>* math) {
  // At 16000 Hz this is ceil(8000 / 25) = 320 phases.
  const int max_number_of_harmonics =
      static_cast<int>(std::ceil(sample_rate * 0.5f / 25.0f));
  ENSURE(max_number_of_harmonics > 0);
  ENSURE_LE(std::fabs(phase_dispersion), static_cast<float>(1.0));
  random_phase_pulse_.resize(max_number_of_harmonics);
  random_phase_pulse_[0] = 0.0f;
  VocoderRandom* random = math->random();
  for (int k = 1; k < max_number_of_harmonics; ++k) {
    const float r = static_cast<float>(random->Next() >> 16);
    random_phase_pulse_[k] =
        2560.0f + 2.0f * (r / 32767.0f - 0.5f) * (1024.0f * phase_dispersion);
  }
  return true;
}

bool RandomPhasePulseGenerator::GeneratePulse(
    std::vector<float>* phases) const {
  // A longer request would read past the end of the table.
  ENSURE(phases->size() <= random_phase_pulse_.size());
  std::copy(random_phase_pulse_.begin(),
            random_phase_pulse_.begin() + phases->size(), phases->begin());
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
