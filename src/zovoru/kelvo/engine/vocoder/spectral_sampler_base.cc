/*
 * Turns the raw spectral parameters of a frame into harmonic amplitudes, aperiodicities,
 * frequencies and phases, ready for the per-frame shaping. Initialize sets the rates, the warper
 * and the random phase pulse, and has to succeed before a frame is sampled. Three of the samplers
 * share SampleWith and differ in the pair of classes they pass to it, while SpectralSamplerForMcep
 * follows its own path. Both paths treat a frame with amplitudes as already sampled, and finish by
 * normalizing it and checking its consistency.
 */
#include "zovoru/kelvo/engine/vocoder/spectral_sampler_base.h"

#include <cmath>

#include "base/logging.h"

namespace zovoru {
namespace kelvo {

constexpr float SpectralSamplerBase::kPhaseDispersion;

bool SpectralSamplerBase::Initialize(
    const HarlunePrerequisiteData<float>& prerequisite_data,
    float input_sample_rate, float output_sample_rate) {
  input_sample_rate_ = input_sample_rate;
  // A stored rate of -1 keeps set_output_sample_rate from returning early when the object is
  // initialized again at the same positive rate. The input rate is set before this because an
  // output rate of 0 stands for it.
  output_sample_rate_ = -1.0f;
  ENSURE(set_output_sample_rate(output_sample_rate));
  // Only the address is kept, so the prerequisite data has to outlive this sampler.
  mel_warper_ = &prerequisite_data.mel_warper();
  unvoiced_scale_factor_ = 1.0f;
  postfilter_enhancement_factor_ = 0.0f;
  ENSURE(set_phase_dispersion(kPhaseDispersion));
  return true;
}

bool SpectralSamplerBase::set_output_sample_rate(float output_sample_rate) {
  if (output_sample_rate == 0.0f) output_sample_rate = input_sample_rate_;
  if (output_sample_rate == output_sample_rate_) return true;
  ENSURE_LE(output_sample_rate, input_sample_rate_);
  // A rate that is not positive has no harmonics to place.
  ENSURE_GT(output_sample_rate, 0.0f);
  output_sample_rate_ = output_sample_rate;
  phase_increment_per_hz_ = 2048.0f / output_sample_rate;
  return true;
}

// Draws a new pulse sized for the output rate in force at the call, which is why Initialize sets
// that rate first.
bool SpectralSamplerBase::set_phase_dispersion(float phase_dispersion) {
  phase_dispersion_ = phase_dispersion;
  ENSURE(random_phase_pulse_generator_.Initialize(output_sample_rate_,
                                                  phase_dispersion_, &math_));
  return true;
}

// The factor is handed to samplers built anew for each frame, so a change takes effect from the
// next frame sampled. NaN is refused.
bool SpectralSamplerBase::set_postfilter_enhancement_factor(
    float postfilter_enhancement_factor) {
  ENSURE_GE(postfilter_enhancement_factor, 0.0f);
  ENSURE_LE(postfilter_enhancement_factor, 10.0f);
  postfilter_enhancement_factor_ = postfilter_enhancement_factor;
  return true;
}

bool SpectralSamplerBase::NormalizeAmplitudesAndFrequencies(
    ZovoruFrame* frame) {
  ENSURE_EQ(frame->amplitudes.size(), frame->frequencies.size());
  // Keeps the total power independent of pitch. At 16000 Hz a 100 Hz frame has 80 harmonics and a
  // gain of sqrt(100 / 8000), about 0.112, so 80 equal amplitudes A end with squares that sum to A
  // squared.
  float gain = std::sqrt(frame->f0_actual / (output_sample_rate_ * 0.5f));
  if (frame->f0 == 0.0f) gain *= unvoiced_scale_factor_;
  for (float& a : frame->amplitudes) a *= gain;
  // Converts Hz to table units, so it may run only once per frame: at 16000 Hz, 100 Hz becomes
  // 12.8.
  for (float& f : frame->frequencies) f *= phase_increment_per_hz_;
  return true;
}

bool SpectralSamplerBase::GeneratePhasesAtGci(
    const SpectralSamplerDspBase& sampler, ZovoruFrame* frame) {
  // The size is set first because GeneratePulse fills as many phases as the vector holds.
  frame->phases.resize(frame->num_sinusoids);
  switch (phase_model_) {
    case HarluneParams::UNKNOWN:
      LOG(ERROR) << "Error: !(kUnknownPhaseModel)";
      return false;
    case HarluneParams::RANDOM:
      ENSURE(random_phase_pulse_generator_.GeneratePulse(&frame->phases));
      return true;
    case HarluneParams::MINIMUM:
      ENSURE(sampler.DeriveMinimumPhase(frame->raw_amplitudes, frame->t0,
                                        &frame->phases));
      return true;
    case HarluneParams::MAXIMUM:
      ENSURE(sampler.DeriveMaximumPhase(frame->raw_amplitudes, frame->t0,
                                        &frame->phases));
      return true;
    case HarluneParams::PSEUDO_MIXED:
      ENSURE(sampler.DerivePseudoMixedPhase(frame->raw_amplitudes, frame->t0,
                                            &frame->phases));
      return true;
    default:
      return true;
  }
}

// SpectralSampler also has to be a SpectralSamplerDspBase, since the phase step derives phases
// from it. Both classes need the same Initialize, morphing setter and call operator.
template <typename SpectralSampler, typename AperiodicitySampler>
bool SpectralSamplerBase::SampleWith(ZovoruFrame* frame) {
  if (frame == nullptr) {
    LOG(ERROR) << "Error: frame == nullptr";
    return false;
  }
  if (!frame->amplitudes.empty()) return true;
  // The analysis period is a whole number of samples at the input rate, while the frame's t0 is a
  // fractional period at the output rate. For 100 Hz with 48000 Hz in and 16000 Hz out they are
  // 480 and 160.
  const int t0_analysis =
      static_cast<int>(std::round(input_sample_rate_ / frame->f0_actual));
  const float t0_synthesis = output_sample_rate_ / frame->f0_actual;
  ENSURE_LT(std::fabs(frame->t0 - t0_synthesis), 1e-2);
  SpectralSampler spectral_sampler;
  ENSURE(spectral_sampler.Initialize(&math_, mel_warper(), input_sample_rate_,
                                     output_sample_rate_,
                                     postfilter_enhancement_factor_));
  spectral_sampler.set_zovoru_morphing(zovoru_morphing_);
  ENSURE(
      spectral_sampler(frame->raw_amplitudes, t0_analysis, &frame->amplitudes));
  if (frame->f0 != 0.0f && !frame->amplitudes_only) {
    AperiodicitySampler aperiodicity_sampler;
    ENSURE(aperiodicity_sampler.Initialize(
        &math_, mel_warper(), input_sample_rate_, output_sample_rate_,
        postfilter_enhancement_factor_));
    aperiodicity_sampler.set_zovoru_morphing(zovoru_morphing_);
    ENSURE(aperiodicity_sampler(frame->raw_aperiodicities, t0_analysis,
                                &frame->aperiodicities));
  } else {
    // One zero per sampled harmonic: the warper's row can hold one harmonic
    // fewer than the frame's grid.
    frame->aperiodicities.assign(frame->amplitudes.size(), 0.0f);
  }
  ENSURE_EQ(frame->amplitudes.size(), frame->aperiodicities.size());
  const int n = static_cast<int>(frame->amplitudes.size());
  // The count comes from what the sampler returned and replaces the one in the frame. It has to be
  // set before the phases, which are sized by it.
  frame->num_sinusoids = n;
  frame->frequencies.resize(n);
  for (int k = 0; k < n; ++k) {
    // Uses the exact fundamental, not the rounded period: 180 Hz at 16000 Hz rounds to 89 samples,
    // or about 179.8 Hz, but the harmonics stay at multiples of 180.
    frame->frequencies[k] = static_cast<float>(k + 1) * frame->f0_actual;
  }
  if (!frame->amplitudes_only) {
    ENSURE(GeneratePhasesAtGci(spectral_sampler, frame));
  } else {
    frame->phases.assign(frame->num_sinusoids, 0.0f);
  }
  ENSURE(NormalizeAmplitudesAndFrequencies(frame));
  ENSURE(frame->Sanity());
  return true;
}

bool SpectralSamplerForMcep::Sample(ZovoruFrame* frame) {
  if (frame == nullptr) {
    LOG(ERROR) << "Error: frame == nullptr";
    return false;
  }
  if (!frame->amplitudes.empty()) return true;
  // Here t0 is measured at the input rate, unlike in SampleWith. The frame also has to arrive with
  // its harmonic count and its frequencies in Hz, because this path does not fill them.
  ENSURE_LT(std::fabs(frame->t0 - this->input_sample_rate() / frame->f0_actual),
            1e-2);
  SampleMcepSpectraAtHarmonicFrequencies spectral_sampler;
  ENSURE(spectral_sampler.Initialize(
      &this->math_, this->mel_warper(), this->input_sample_rate(),
      this->output_sample_rate(), this->postfilter_enhancement_factor()));
  if (frame->f0 == 0.0f) {
    ENSURE(
        spectral_sampler(frame->raw_amplitudes, frame->t0, &frame->amplitudes));
    frame->aperiodicities.assign(frame->num_sinusoids, 0.0f);
  } else {
    // A voiced frame gets its amplitudes and aperiodicities from one joint call, so the sampler
    // built above serves unvoiced frames only.
    ENSURE(SampleMcepSpectraAndMcepAperiodicitiesAtHarmonicFrequencies(
        this->math_, this->mel_warper(), frame->raw_amplitudes,
        frame->raw_aperiodicities, frame->t0, this->output_sample_rate(),
        &frame->amplitudes, &frame->aperiodicities));
  }
  frame->phases.resize(frame->num_sinusoids);
  // This path uses the random pulse whatever phase model is set.
  ENSURE(this->random_phase_pulse_generator_.GeneratePulse(&frame->phases));
  ENSURE(this->NormalizeAmplitudesAndFrequencies(frame));
  ENSURE(frame->Sanity());
  return true;
}

bool SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter::Sample(
    ZovoruFrame* frame) {
  return SampleWith<SampleMcepSpectraAtHarmonicFrequenciesAndPostFilter,
                    SampleBandDbAperiodicitiesAtHarmonicFrequencies>(frame);
}

bool SpectralSamplerForMelLspWithBandAperiodicities::Sample(
    ZovoruFrame* frame) {
  return SampleWith<SampleMelLspSpectraAtHarmonicFrequencies,
                    SampleBandDbAperiodicitiesAtHarmonicFrequencies>(frame);
}

// Shares its amplitude sampler with the band aperiodicity version; only the reading of
// raw_aperiodicities differs.
bool SpectralSamplerForMcepWithDbAperiodicitiesAndPostFilter::Sample(
    ZovoruFrame* frame) {
  return SampleWith<SampleMcepSpectraAtHarmonicFrequenciesAndPostFilter,
                    SampleDbAperiodicitiesAtHarmonicFrequencies>(frame);
}

}  // namespace kelvo
}  // namespace zovoru
