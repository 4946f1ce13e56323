/*
 * Turns the pushed parameters of one speech frame into a grid of equally spaced harmonics, and
 * checks and prints the result. Initialize validates and stores the raw input, then hands over to
 * SetF0AndResetHarmonics. That method can also be called alone later to lay a new grid for the
 * same raw data, as it reads the sampling rate stored earlier. On success both leave the
 * per-harmonic amplitudes, phases and aperiodicities empty, so Sanity fails until they are filled
 * to num_sinusoids entries.
 */
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/vocoder/common.h"

namespace zovoru {
namespace kelvo {

bool ZovoruFrame::Initialize(float sampling_rate, float index,
                             const std::vector<float>& amplitudes,
                             const std::vector<float>& phases,
                             const std::vector<float>& aperiodicities,
                             float f0_Hz) {
  ENSURE(IsGoodValue(sampling_rate));
  ENSURE_GE(sampling_rate, 4000.0f);
  this->sampling_rate = sampling_rate;
  ENSURE(AllValuesAreSane(amplitudes));
  ENSURE(AllValuesAreSane(phases));
  ENSURE(AllValuesAreSane(aperiodicities));
  // The address checks let a caller pass the frame's own raw arrays back in, for instance to start
  // again with another F0, without self-assignment.
  if (&amplitudes != &raw_amplitudes) raw_amplitudes = amplitudes;
  if (&phases != &raw_phases) raw_phases = phases;
  if (&aperiodicities != &raw_aperiodicities) {
    raw_aperiodicities = aperiodicities;
  }
  amplitudes_only = aperiodicities.empty() && phases.empty();
  // Reset here and not in SetF0AndResetHarmonics, so a change of F0 alone keeps the count.
  voiced_samples = 0;
  frame_index = static_cast<int32>(index);
  ENSURE(SetF0AndResetHarmonics(f0_Hz));
  return true;
}

bool ZovoruFrame::SetF0AndResetHarmonics(float f0_Hz) {
  ENSURE(IsGoodValue(f0_Hz));
  const float sr = sampling_rate;
  float f = f0_Hz < 40.0f ? 0.0f : f0_Hz;
  f = std::min(0.25f * sr, f);
  // Rounding the period gives a spacing near 100 Hz that spans whole samples: at 22050 Hz, 220.5
  // rounds to 221, which is about 99.77 Hz.
  f0_unvoiced = sr / std::round(sr / 100.0f);
  f0 = f;
  if (f == 0.0f) {
    f0_actual = f0_unvoiced;
    t0 = static_cast<int32>(std::round(sr / f0_unvoiced));
  } else {
    while (f > 800.0f) f *= 0.5f;
    while (f < 25.0f) f *= 2.0f;
    // F0 is recomputed from the rounded period so that t0 and the harmonics agree: 300 Hz at 16
    // kHz is 53.33 samples, so t0 becomes 53 and f0 about 301.9 Hz.
    t0 = static_cast<int32>(std::round(sr / f));
    f0 = sr / static_cast<float>(t0);
    f0_actual = f0;
  }
  // Truncation keeps the harmonics up to half the rate: 8000 / 301.9 gives 26, while at 100 Hz the
  // 80th lies exactly on 8000 Hz.
  num_sinusoids = static_cast<int32>((0.5f * sr) / f0_actual);
  frequencies.resize(num_sinusoids);
  for (int k = 0; k < num_sinusoids; ++k) {
    frequencies[k] = static_cast<float>(k + 1) * f0_actual;
  }
  amplitudes.clear();
  phases.clear();
  aperiodicities.clear();
  processed = false;
  return true;
}

namespace {

// "condition failed: num_sinusoids (n) == <name>.size() (s)." unless equal.
bool SizeMatches(int num_sinusoids, size_t size, const char* name) {
  // The sign test comes first because a negative count cast to size_t would turn into a huge
  // number.
  if (num_sinusoids >= 0 && static_cast<size_t>(num_sinusoids) == size) {
    return true;
  }
  LOG(ERROR) << "condition failed: num_sinusoids (" << num_sinusoids
             << ") == " << name << ".size() (" << size << ").";
  base_logging::ConditionFailedHook();
  return false;
}

}  // namespace

bool ZovoruFrame::Sanity() const {
  return SizeMatches(num_sinusoids, frequencies.size(), "frequencies") &&
         SizeMatches(num_sinusoids, amplitudes.size(), "amplitudes") &&
         SizeMatches(num_sinusoids, phases.size(), "phases") &&
         SizeMatches(num_sinusoids, aperiodicities.size(), "aperiodicities");
}

bool InRange(int index, const ZovoruFrame& frame) {
  ENSURE_GE(index, 0);
  ENSURE_LT(index, frame.num_sinusoids);
  return true;
}

bool InRange(const SinusoidRange& index, const ZovoruFrame& frame) {
  ENSURE_GE(index.start, 0);
  ENSURE_GE(index.end, 0);
  // The end is inclusive, so a single harmonic has start == end and no accepted pair stands for an
  // empty range.
  ENSURE_LE(index.start, index.end);
  ENSURE_LT(index.end, frame.num_sinusoids);
  return true;
}

namespace {

void WriteArray(std::ostream& stream, int index, const char* name,
                const std::vector<float>& values) {
  stream << "frame[" << index << "].message." << name << " = [ ";
  for (float v : values) stream << v << " ";
  stream << "];\n";
}

template <typename V>
void WriteScalar(std::ostream& stream, int index, const char* name, V value) {
  stream << "frame[" << index << "].message." << name << " = " << value
         << ";\n";
}

}  // namespace

void WriteZovoruFrame(std::ostream& stream, const ZovoruFrame& frame) {
  const int i = frame.frame_index;
  WriteArray(stream, i, "raw_amplitudes", frame.raw_amplitudes);
  WriteArray(stream, i, "raw_phases", frame.raw_phases);
  WriteArray(stream, i, "raw_aperiodicities", frame.raw_aperiodicities);
  WriteScalar(stream, i, "f0_unvoiced", frame.f0_unvoiced);
  WriteScalar(stream, i, "f0_actual", frame.f0_actual);
  WriteScalar(stream, i, "t0", frame.t0);
  WriteScalar(stream, i, "num_sinusoids", frame.num_sinusoids);
  WriteScalar(stream, i, "processed", frame.processed ? 1 : 0);
  WriteArray(stream, i, "frequencies", frame.frequencies);
  WriteArray(stream, i, "amplitudes", frame.amplitudes);
  WriteArray(stream, i, "phases", frame.phases);
  WriteArray(stream, i, "aperiodicities", frame.aperiodicities);
}

}  // namespace kelvo
}  // namespace zovoru
