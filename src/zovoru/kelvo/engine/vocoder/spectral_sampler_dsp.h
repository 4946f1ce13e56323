// The sampling functors of the spectral samplers: each evaluates one
// frame's raw parameters (a mel-cepstrum, a mel-LSP vector, band or grid
// aperiodicities in dB) at the frame's harmonics and writes one value per
// harmonic. All spectral evaluation happens on the mel-warped axis, whose
// harmonic angles the warper holds precomputed per pitch period.
#ifndef ZOVORU_KELVO_ENGINE_VOCODER_SPECTRAL_SAMPLER_DSP_H_
#define ZOVORU_KELVO_ENGINE_VOCODER_SPECTRAL_SAMPLER_DSP_H_

#include <vector>

#include "zovoru/kelvo/engine/vocoder/fast_math_functions.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_morphing.h"

namespace zovoru {
namespace kelvo {

// Log amplitudes are limited to this before the exponential: above it the
// fast exponential's range ends (an amplitude of about 1e37).
constexpr float kMaxLogAmplitude = 87.0f;

class SpectralSamplerDspBase {
 public:
  virtual ~SpectralSamplerDspBase() = default;

  bool Initialize(const FastMathFunctions<float>* math,
                  const MelFrequencyWarper* mel_warper, float input_sample_rate,
                  float output_sample_rate,
                  float postfilter_enhancement_factor);

  // One value per harmonic of the period t0 into *out.
  virtual bool operator()(const std::vector<float>& raw, int t0,
                          std::vector<float>* out) = 0;

  // Harmonic phases (table units) from a mel-cepstrum; the base has none.
  virtual bool DeriveMinimumPhase(const std::vector<float>& mcep, int t0,
                                  std::vector<float>* phases) const;
  virtual bool DeriveMaximumPhase(const std::vector<float>& mcep, int t0,
                                  std::vector<float>* phases) const;
  virtual bool DerivePseudoMixedPhase(const std::vector<float>& mcep, int t0,
                                      std::vector<float>* phases) const;

  void set_zovoru_morphing(const ZovoruMorphing* morphing) {
    zovoru_morphing_ = morphing;
  }

  // The warped angles of the period's harmonics and how many of them lie
  // below the output Nyquist frequency.
  bool WarpedHarmonics(int t0, const std::vector<float>** row, int* n) const;

 protected:
  const FastMathFunctions<float>* mathfun_ = nullptr;
  const MelFrequencyWarper* mel_warper_ = nullptr;
  float input_sample_rate_ = 0;
  float output_sample_rate_ = 0;
  float postfilter_enhancement_factor_ = 0;
  const ZovoruMorphing* zovoru_morphing_ = nullptr;
};

class PhaseModelsForMcep : public SpectralSamplerDspBase {
 public:
  bool DeriveMinimumPhase(const std::vector<float>& mcep, int t0,
                          std::vector<float>* phases) const override;
  bool DeriveMaximumPhase(const std::vector<float>& mcep, int t0,
                          std::vector<float>* phases) const override;
  bool DerivePseudoMixedPhase(const std::vector<float>& mcep, int t0,
                              std::vector<float>* phases) const override;

 private:
  // sign * K * (sum c(m) sin(m w)), with the first term's sign flipped
  // when flip_first.
  bool DerivePhase(const std::vector<float>& mcep, int t0, float sign,
                   bool flip_first, std::vector<float>* phases) const;
};

class SampleMcepSpectraAtHarmonicFrequencies : public PhaseModelsForMcep {
 public:
  bool operator()(const std::vector<float>& mcep, int t0,
                  std::vector<float>* amplitudes) override;
};

class SampleMcepSpectraAtHarmonicFrequenciesAndPostFilter
    : public PhaseModelsForMcep {
 public:
  bool operator()(const std::vector<float>& mcep, int t0,
                  std::vector<float>* amplitudes) override;

 private:
  bool SampleWithMorphing(const std::vector<float>& mcep, int t0,
                          std::vector<float>* amplitudes);
};

class SampleBandDbAperiodicitiesAtHarmonicFrequencies
    : public SpectralSamplerDspBase {
 public:
  bool operator()(const std::vector<float>& band_aper, int t0,
                  std::vector<float>* aperiodicities) override;

 private:
  std::vector<float> frequencies_;
  std::vector<float> aperiodicities_;
};

class SampleMelLspSpectraAtHarmonicFrequencies : public SpectralSamplerDspBase {
 public:
  static constexpr int kMaxLspOrder = 62;
  bool operator()(const std::vector<float>& lsp, int t0,
                  std::vector<float>* amplitudes) override;
};

class SampleDbAperiodicitiesAtHarmonicFrequencies
    : public SpectralSamplerDspBase {
 public:
  bool operator()(const std::vector<float>& raw, int t0,
                  std::vector<float>* aperiodicities) override;
};

// Amplitudes and clamped aperiodicities from a mel-cepstrum and an
// aperiodicity mel-cepstrum no longer than it.
bool SampleMcepSpectraAndMcepAperiodicitiesAtHarmonicFrequencies(
    const FastMathFunctions<float>& math, const MelFrequencyWarper* mel_warper,
    const std::vector<float>& mcep, const std::vector<float>& ap_mcep, int t0,
    float output_sample_rate, std::vector<float>* amplitudes,
    std::vector<float>* aperiodicities);

// The piecewise-linear aperiodicity envelope of band values in dB: each
// value mapped by 10^(v/20) * 1.55 - 0.014 into [0, 1], transitions of
// `kWidth` Hz around the lower edges of bands 1 .. B - 2. Frequencies in
// Hz, or in radians when in_radians.
template <int kWidth>
bool ConstructBandApEnvelope(const FastMathFunctions<float>& math,
                             float sample_rate, bool in_radians,
                             const std::vector<float>& band_aper,
                             std::vector<float>* frequencies_,
                             std::vector<float>* aperiodicities_);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_VOCODER_SPECTRAL_SAMPLER_DSP_H_
