// The spectral samplers: each turns the raw spectral parameters of a frame
// into one amplitude, phase and aperiodicity per harmonic below the output
// Nyquist frequency, and normalises the frame's amplitudes and frequencies
// (frequencies become phase increments per output sample, 2048 units per
// cycle). The four classes differ in the spectral representation, the
// aperiodicity representation and the phase models they support.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_SPECTRAL_SAMPLER_BASE_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_SPECTRAL_SAMPLER_BASE_H_

#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"
#include "zovoru/kelvo/engine/vocoder/harlune_params.pb.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"
#include "zovoru/kelvo/engine/vocoder/random_phase_pulse_generator.h"
#include "zovoru/kelvo/engine/vocoder/spectral_sampler_dsp.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_frame.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_morphing.h"

namespace zovoru {
namespace kelvo {

class SpectralSamplerBase {
 public:
  static constexpr float kPhaseDispersion = 0.25f;

  SpectralSamplerBase() = default;
  SpectralSamplerBase(const SpectralSamplerBase&) = delete;
  SpectralSamplerBase& operator=(const SpectralSamplerBase&) = delete;
  virtual ~SpectralSamplerBase() = default;

  // Keeps the warper of the prerequisite data (which must outlive the
  // sampler), sets both rates (an output rate of 0 is the input rate) and
  // draws the random pulse.
  bool Initialize(const HarlunePrerequisiteData<float>& prerequisite_data,
                  float input_sample_rate, float output_sample_rate);

  // Fills the frame's per-harmonic arrays once; a frame already sampled is
  // left as it is.
  virtual bool Sample(ZovoruFrame* frame) = 0;

  // 0 means the input rate; a rate above the input rate is refused.
  bool set_output_sample_rate(float output_sample_rate);
  // |dispersion| <= 1; redraws the pulse.
  bool set_phase_dispersion(float phase_dispersion);
  // 0 .. 10.
  bool set_postfilter_enhancement_factor(float postfilter_enhancement_factor);

  float input_sample_rate() const { return input_sample_rate_; }
  float output_sample_rate() const { return output_sample_rate_; }
  float postfilter_enhancement_factor() const {
    return postfilter_enhancement_factor_;
  }
  float phase_dispersion() const { return phase_dispersion_; }
  const MelFrequencyWarper* mel_warper() const { return mel_warper_; }
  const RandomPhasePulseGenerator& random_phase_pulse_generator() const {
    return random_phase_pulse_generator_;
  }

  // Scales amplitudes by sqrt(f0 / Nyquist) (times the unvoiced scale for
  // unvoiced frames) and turns frequencies into table units per sample.
  bool NormalizeAmplitudesAndFrequencies(ZovoruFrame* frame);
  // The phases of the phase model at the frame's pitch mark.
  bool GeneratePhasesAtGci(const SpectralSamplerDspBase& sampler,
                           ZovoruFrame* frame);

  // Written directly by the vocoder's set-up.
  int phase_model_ = HarluneParams::RANDOM;
  float unvoiced_scale_factor_ = 1.0f;
  const ZovoruMorphing* zovoru_morphing_ = nullptr;

 protected:
  // The shared procedure over one spectral and one aperiodicity functor.
  template <typename SpectralSampler, typename AperiodicitySampler>
  bool SampleWith(ZovoruFrame* frame);

  FastMathFunctions<float> math_;
  RandomPhasePulseGenerator random_phase_pulse_generator_;
  float input_sample_rate_ = -1.0f;
  float output_sample_rate_ = -1.0f;
  float phase_increment_per_hz_ = 0.0f;
  float postfilter_enhancement_factor_ = 0.0f;
  float phase_dispersion_ = kPhaseDispersion;
  const MelFrequencyWarper* mel_warper_ = nullptr;
};

// Mel-cepstra with mel-cepstral aperiodicities; random pulse phases.
class SpectralSamplerForMcep : public SpectralSamplerBase {
 public:
  bool Sample(ZovoruFrame* frame) override;
};

// Mel-cepstra (post-filtered) with band aperiodicities in dB.
class SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter
    : public SpectralSamplerBase {
 public:
  bool Sample(ZovoruFrame* frame) override;
};

// Mel-LSP (gain first) with band aperiodicities in dB; random phases only.
class SpectralSamplerForMelLspWithBandAperiodicities
    : public SpectralSamplerBase {
 public:
  bool Sample(ZovoruFrame* frame) override;
};

// Mel-cepstra (post-filtered) with dB aperiodicities on a uniform grid.
class SpectralSamplerForMcepWithDbAperiodicitiesAndPostFilter
    : public SpectralSamplerBase {
 public:
  bool Sample(ZovoruFrame* frame) override;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_SPECTRAL_SAMPLER_BASE_H_
