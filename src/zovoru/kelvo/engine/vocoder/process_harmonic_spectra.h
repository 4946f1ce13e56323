// Shapes each sampled frame once before synthesis. A voiced frame gets
// aperiodicity above the maximum voiced frequency (once its voiced run is
// 20 ms long), none below 750 Hz and a taper up to 1000 Hz, and a random
// phase jitter that grows with each harmonic's aperiodicity through a boost
// curve; its aperiodicities are then zeroed unless noise modulation is on
// and the run is long enough. An unvoiced frame has its lowest harmonics
// tilted down and every phase randomised.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_PROCESS_HARMONIC_SPECTRA_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_PROCESS_HARMONIC_SPECTRA_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"

namespace zovoru {
namespace kelvo {

class ProcessHarmonicSpectra {
 public:
  static constexpr float kLowestNoiseCutoffFrequency = 1000.0f;
  static constexpr float kLowerSuggestedNoiseCutoffFrequency = 3500.0f;
  static constexpr float kHigherSuggestedNoiseCutoffFrequency = 8000.0f;
  static constexpr float kHighestAperiodicityBoost = 29.0f;

  ProcessHarmonicSpectra() = default;
  ProcessHarmonicSpectra(const ProcessHarmonicSpectra&) = delete;
  ProcessHarmonicSpectra& operator=(const ProcessHarmonicSpectra&) = delete;

  // Output sample rate in Hz and the frame shift in output samples.
  bool Initialize(float sample_rate, int frame_shift);

  // 3500 .. 8000 Hz.
  bool set_maximum_voiced_frequency(float maximum_voiced_frequency);
  // 0 .. 29.
  bool set_aperiodicity_boost(float aperiodicity);
  void set_use_noise_modulation(bool use) { use_noise_modulation_ = use; }

  // Shapes the frame once (later calls leave it alone). False, logged, for
  // a frame whose harmonic arrays disagree.
  bool Process(ZovoruFrame* frame);

  // The voiced-run counter the vocoder stamps on pushed frames.
  int32 voiced_samples() const { return voiced_samples_; }
  void set_voiced_samples(int32 value) { voiced_samples_ = value; }

  float maximum_voiced_frequency() const { return maximum_voiced_frequency_; }
  float aperiodicity_boost() const { return aperiodicity_boost_; }
  bool use_noise_modulation() const { return use_noise_modulation_; }
  int frame_shift() const { return frame_shift_; }
  int minimum_voiced_samples() const { return minimum_voiced_samples_; }
  // The boost curve row that a boost value selects.
  static int BoostRow(float boost);
  const std::vector<float>& boost_curve(int row) const {
    return boost_curves_[row];
  }

 private:
  void ProcessUnvoiced(ZovoruFrame* frame);
  void ProcessVoiced(ZovoruFrame* frame);

  float sample_rate_ = 0;
  float units_per_hz_ = 0;
  float maximum_voiced_frequency_ = 5200.0f;
  bool use_noise_modulation_ = true;
  int32 voiced_samples_ = 0;
  int32 minimum_voiced_samples_ = 0;
  float aperiodicity_boost_ = 10.0f;
  std::vector<std::vector<float>> boost_curves_;
  std::vector<float> boost_abscissae_;
  int32 frame_shift_ = 0;
  FastMathFunctions<float> math_;
  std::vector<float> ramp_values_;
  std::vector<float> cutoff_abscissae_;
  sigmod::InterpolatorLinear<float> cutoff_ramp_;
  std::vector<float> lowcut_abscissae_;
  sigmod::InterpolatorLinear<float> lowcut_ramp_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_PROCESS_HARMONIC_SPECTRA_H_
