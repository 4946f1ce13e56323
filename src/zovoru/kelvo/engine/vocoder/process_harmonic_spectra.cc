/*
 * Changes the levels, phases and aperiodicities of a frame in place, working in table units where
 * 2048 stands for the sample rate in frequency and for one full turn in phase. Initialize builds
 * the boost curves and two frequency ramps, and the setters adjust them afterwards. Process then
 * picks the voiced or unvoiced path by whether f0 is exactly 0. Both paths draw from one random
 * source, so the phases of a frame depend on the frames processed before it.
 */
#include "zovoru/kelvo/engine/vocoder/process_harmonic_spectra.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

constexpr float ProcessHarmonicSpectra::kLowestNoiseCutoffFrequency;
constexpr float ProcessHarmonicSpectra::kLowerSuggestedNoiseCutoffFrequency;
constexpr float ProcessHarmonicSpectra::kHigherSuggestedNoiseCutoffFrequency;
constexpr float ProcessHarmonicSpectra::kHighestAperiodicityBoost;

namespace {

double Sigmoid(double z) { return 1.0 / (1.0 + std::exp(-z)); }

}  // namespace

// Puts every setting back to its default, so the setters have to be called after it. The cutoff
// knots ascend only when 5600 Hz, the end of the default ramp, lies below the sample rate.
bool ProcessHarmonicSpectra::Initialize(float sample_rate, int frame_shift) {
  ENSURE_GT(sample_rate, 0.0f);
  sample_rate_ = sample_rate;
  units_per_hz_ = 2048.0f / sample_rate;
  maximum_voiced_frequency_ = 5200.0f;
  use_noise_modulation_ = true;
  voiced_samples_ = 0;
  minimum_voiced_samples_ = static_cast<int32>(std::round(0.02f * sample_rate));
  aperiodicity_boost_ = 10.0f;
  frame_shift_ = frame_shift;
  boost_abscissae_.resize(30);
  for (int i = 0; i < 30; ++i) {
    boost_abscissae_[i] = static_cast<float>(i) / 29.0f;
  }
  boost_curves_.assign(30, std::vector<float>(30));
  // Row j is a sigmoid of steepness j centred on 0.25, shifted and scaled to run from 0 at x = 0
  // to 1 at x = 1. In row 9, x = 0.25 gives (0.5 - 0.095) / (0.999 - 0.095), about 0.45. Row 0 is
  // flat, which makes hi - lo zero and its values NaN, so BoostRow starts at 1.
  for (int j = 0; j < 30; ++j) {
    const float jf = static_cast<float>(j);
    const double lo = Sigmoid(-0.25f * jf);
    const double hi = Sigmoid(0.75f * jf);
    for (int i = 0; i < 30; ++i) {
      const float x = boost_abscissae_[i];
      boost_curves_[j][i] =
          static_cast<float>((Sigmoid(jf * (x - 0.25f)) - lo) / (hi - lo));
    }
  }
  ramp_values_ = {0.0f, 0.0f, 1.0f, 1.0f};
  const float s = units_per_hz_;
  cutoff_abscissae_ = {0.0f, maximum_voiced_frequency_ * s,
                       (maximum_voiced_frequency_ + 400.0f) * s, 2048.0f};
  ENSURE(cutoff_ramp_.Initialize(cutoff_abscissae_, ramp_values_));
  lowcut_abscissae_ = {0.0f, 0.75f * (1000.0f * s), 1000.0f * s, 2048.0f};
  ENSURE(lowcut_ramp_.Initialize(lowcut_abscissae_, ramp_values_));
  return true;
}

// Needs Initialize first, which sets the unit scale and the ramp values used here. A NaN fails the
// comparisons and leaves the old ramp in place.
bool ProcessHarmonicSpectra::set_maximum_voiced_frequency(
    float maximum_voiced_frequency) {
  ENSURE_GE(maximum_voiced_frequency, kLowestNoiseCutoffFrequency);
  ENSURE_GE(maximum_voiced_frequency, kLowerSuggestedNoiseCutoffFrequency);
  ENSURE_LE(maximum_voiced_frequency, kHigherSuggestedNoiseCutoffFrequency);
  maximum_voiced_frequency_ = maximum_voiced_frequency;
  const float s = units_per_hz_;
  cutoff_abscissae_ = {0.0f, maximum_voiced_frequency * s,
                       maximum_voiced_frequency * s + 400.0f * s, 2048.0f};
  ENSURE(cutoff_ramp_.Initialize(cutoff_abscissae_, ramp_values_));
  return true;
}

bool ProcessHarmonicSpectra::set_aperiodicity_boost(float aperiodicity) {
  ENSURE_GE(aperiodicity, 0.0f);
  ENSURE_LE(aperiodicity, kHighestAperiodicityBoost);
  aperiodicity_boost_ = aperiodicity;
  return true;
}

// Truncates before choosing: 2.9 becomes 2 and gives row 1, 3 gives row 2, and the highest
// accepted boost, 29, gives row 28.
int ProcessHarmonicSpectra::BoostRow(float boost) {
  const int b = static_cast<int>(boost);
  return b > 2 ? b - 1 : 1;
}

bool ProcessHarmonicSpectra::Process(ZovoruFrame* frame) {
  // A frame whose arrays disagree would be read past its end below.
  ENSURE(frame->Sanity());
  // Scaling and jitter build on the current values, so a second pass would apply them twice.
  if (frame->processed) return true;
  if (frame->f0 == 0.0f) {
    ProcessUnvoiced(frame);
  } else {
    ProcessVoiced(frame);
  }
  // Runs after the phases are done, because the voiced jitter is computed from the aperiodicities
  // cleared here.
  if (!use_noise_modulation_ ||
      frame->voiced_samples < minimum_voiced_samples_) {
    std::fill(frame->aperiodicities.begin(), frame->aperiodicities.end(), 0.0f);
  }
  frame->processed = true;
  return true;
}

void ProcessHarmonicSpectra::ProcessUnvoiced(ZovoruFrame* frame) {
  const int n = frame->num_sinusoids;
  if (n == 0) return;
  const int m = std::min(5, n);
  float lo = frame->amplitudes[0];
  float hi = frame->amplitudes[0];
  int i_max = 0;
  for (int i = 1; i < m; ++i) {
    const float a = frame->amplitudes[i];
    if (a < lo) lo = a;
    if (a > hi) {
      hi = a;
      i_max = i;
    }
  }
  // Five silent harmonics have no ratio; they keep their level.
  const float ratio = hi > 0.0f ? lo / hi : 1.0f;
  const float s = units_per_hz_;
  // The tilt ends 5% above the fifth harmonic, or above the last one if there are fewer, but not
  // below 500 Hz. With harmonics every 100 Hz that is 525 Hz.
  const float knee =
      std::max(1.05f * frame->frequencies[std::min(4, n - 1)], 500.0f * s);
  // The gain lowers the loudest early harmonic to the level of the quietest. For levels 1, 4, 1,
  // 1, 1 at 100 Hz spacing the ratio is 0.25 up to 200 Hz, and 300 Hz gets 0.25 + 0.75 * 100 /
  // 325, about 0.48.
  const std::vector<float> x = {0.0f, frame->frequencies[i_max], knee, 2048.0f};
  const std::vector<float> y = {ratio, ratio, 1.0f, 1.0f};
  sigmod::InterpolatorLinear<float> gain;
  // Knots out of order (the loudest early harmonic above the knee) leave
  // the levels as they are.
  const bool have_gain = ratio != 1.0f && x[0] < x[1] && x[1] < x[2] &&
                         x[2] < x[3] && gain.Initialize(x, y);
  VocoderRandom* random = math_.random();
  for (int i = 0; i < n; ++i) {
    if (have_gain)
      frame->amplitudes[i] *= gain.Interpolate(frame->frequencies[i]);
    frame->phases[i] = 2048.0f * (random->NextUnit() - 0.5f);
  }
}

void ProcessHarmonicSpectra::ProcessVoiced(ZovoruFrame* frame) {
  const int row = BoostRow(aperiodicity_boost_);
  sigmod::InterpolatorLinear<float> boost;
  const bool have_boost =
      boost.Initialize(boost_abscissae_, boost_curves_[row]);
  const bool long_run = frame->voiced_samples >= minimum_voiced_samples_;
  VocoderRandom* random = math_.random();
  for (int i = 0; i < frame->num_sinusoids; ++i) {
    const float f = frame->frequencies[i];
    float a = frame->aperiodicities[i];
    if (long_run) {
      // The ramp can only raise the aperiodicity; a harmonic already noisier than the ramp keeps
      // its own value.
      const float cutoff = cutoff_ramp_.Interpolate(f);
      if (cutoff > a) a = cutoff;
    }
    a *= lowcut_ramp_.Interpolate(f);
    // Stored before the boost, so the curve affects the phase jitter alone.
    frame->aperiodicities[i] = a;
    const float d = have_boost ? boost.Interpolate(a) : a;
    // At the default boost an aperiodicity of 0.25 gives d of about 0.45 and a shift of up to
    // about 460 units either way.
    frame->phases[i] += 2048.0f * d * (random->NextUnit() - 0.5f);
  }
}

}  // namespace kelvo
}  // namespace zovoru
