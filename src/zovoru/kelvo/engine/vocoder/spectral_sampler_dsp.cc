/*
 * Evaluates a frame's spectral and aperiodicity parameters at the harmonics of a pitch period of
 * t0 samples, one output value per harmonic. Initialize has to run first, because the functors
 * reach the fast cosine, the fast exponential and the mel warper through borrowed pointers. Each
 * functor call asks WarpedHarmonics for the warped angles and their number, resizes the output to
 * that number and fills it in harmonic order. Cepstra are summed as cosine series for amplitudes
 * and as sine series for phases, while mel-LSP angles go through a product of cosine differences.
 * Refused input makes a call return false before it touches the caller's vectors.
 */
#include "zovoru/kelvo/engine/vocoder/spectral_sampler_dsp.h"

#include <algorithm>
#include <cmath>

#include "base/logging.h"
#include "zovoru/kelvo/engine/dsp/core/interpolator_base.h"
#include "zovoru/kelvo/engine/hmm/dsp/ap_bands.h"

namespace zovoru {
namespace kelvo {

// Before C++17 a static constexpr member that is bound to a reference also needs this definition
// outside the class, or the program fails to link.
constexpr int SampleMelLspSpectraAtHarmonicFrequencies::kMaxLspOrder;

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 6.28318548f;
// Radians to table units: 2048 / (2 pi).
constexpr float kRadiansToUnits = 325.94931f;

// exp(x) with the -30 floor and the range limit of the fast exponential.
inline float Exp(const FastMathFunctions<float>& math, float x) {
  // The cap keeps the result finite: a log amplitude of 500 becomes e^87, about 6e37, which still
  // fits in a float.
  if (x > kMaxLogAmplitude) x = kMaxLogAmplitude;
  return math.SafeExp(x);
}

// sum over m >= first of c(m) cos(m w), c(m) read from coefficients, with
// the Chebyshev recurrence from C1 = cos w and C2 = cos 2w.
inline float CosineSeries(const std::vector<float>& c, int first, float c1,
                          float c2) {
  const int m_size = static_cast<int>(c.size());
  float sum = 0.0f;
  float prev2 = 1.0f;  // cos 0w
  float prev1 = c1;    // cos 1w
  // Terms below first are left out of the sum but still stepped through, because the recurrence
  // needs the two preceding cosines. An empty vector, or one no longer than first, gives 0.
  for (int m = 0; m < m_size; ++m) {
    float cm;
    if (m == 0) {
      cm = 1.0f;
    } else if (m == 1) {
      cm = c1;
    } else if (m == 2) {
      cm = c2;
      prev2 = c1;
      prev1 = c2;
    } else {
      // cos(mw) = 2 cos(w) cos((m-1)w) - cos((m-2)w). At m = 3 prev1 holds c2 and prev2 holds c1,
      // giving 2 c1 c2 - c1, so no further cosine call is needed per term.
      cm = 2.0f * c1 * prev1 - prev2;
      prev2 = prev1;
      prev1 = cm;
    }
    if (m >= first) sum += c[m] * cm;
  }
  return sum;
}

}  // namespace

// Both pointers are borrowed and must outlive the functor. Fields are assigned as the checks
// proceed, so after a false return the functor may be partly set and needs another successful call
// before use.
bool SpectralSamplerDspBase::Initialize(const FastMathFunctions<float>* math,
                                        const MelFrequencyWarper* mel_warper,
                                        float input_sample_rate,
                                        float output_sample_rate,
                                        float postfilter_enhancement_factor) {
  mathfun_ = math;
  mel_warper_ = mel_warper;
  ENSURE_GT(input_sample_rate, 0);
  input_sample_rate_ = input_sample_rate;
  output_sample_rate_ = output_sample_rate;
  ENSURE_GE(postfilter_enhancement_factor, 0);
  postfilter_enhancement_factor_ = postfilter_enhancement_factor;
  ENSURE(mathfun_ != nullptr);
  ENSURE(mel_warper_ != nullptr);
  return true;
}

// *row points into the warper's table rather than at a copy, and it can hold more entries than *n.
// Callers must therefore loop to *n, not to the row's size.
bool SpectralSamplerDspBase::WarpedHarmonics(int t0,
                                             const std::vector<float>** row,
                                             int* n) const {
  ENSURE_GT(t0, 0);
  const float rate = mel_warper_->sample_rate();
  *row = &mel_warper_->warped_harmonics(t0);
  const int available = static_cast<int>((*row)->size());
  int count = available;
  // At a lower output rate only harmonics up to the new Nyquist frequency count. With a 16000 Hz
  // warper, t0 = 160 and 8000 Hz output, the spacing is 100 Hz and 4000 / 100 = 40 of the 80
  // entries are used; a fractional quotient is rounded down.
  if (rate != output_sample_rate_) {
    count = static_cast<int>((output_sample_rate_ * 0.5f) /
                             (rate / static_cast<float>(t0)));
  }
  // Never more harmonics than the table row holds.
  *n = std::max(0, std::min(count, available));
  return true;
}

// A functor whose parameters are not a cepstrum inherits these three versions, so asking it for
// derived phases fails with a logged error instead of yielding made-up values.
bool SpectralSamplerDspBase::DeriveMinimumPhase(const std::vector<float>&, int,
                                                std::vector<float>*) const {
  LOG(ERROR) << "Error: !(kThereIsNoDefaultMinimumPhaseImplementation)";
  return false;
}

bool SpectralSamplerDspBase::DeriveMaximumPhase(const std::vector<float>&, int,
                                                std::vector<float>*) const {
  LOG(ERROR) << "Error: !(kThereIsNoDefaultMaximumPhaseImplementation)";
  return false;
}

bool SpectralSamplerDspBase::DerivePseudoMixedPhase(const std::vector<float>&,
                                                    int,
                                                    std::vector<float>*) const {
  LOG(ERROR) << "Error: !(kThereIsNoDefaultMixedPhaseImplementation)";
  return false;
}

// The log spectrum's cosine coefficients reappear as sine coefficients in the phase, so one sum
// serves all three phase models and only the signs differ. c(0) is skipped because sin 0 = 0: the
// level has no effect on phase.
bool PhaseModelsForMcep::DerivePhase(const std::vector<float>& mcep, int t0,
                                     float sign, bool flip_first,
                                     std::vector<float>* phases) const {
  const int number_mcep = static_cast<int>(mcep.size());
  ENSURE_GT(number_mcep, 0);
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  phases->resize(n);
  const FastMathFunctions<float>& math = *mathfun_;
  for (int k = 0; k < n; ++k) {
    const float w = (*row)[k];
    const float c1 = math.FastCos(w);
    // The sine comes from the cosine helper, as sin x = cos(x - pi/2).
    const float s1 = math.FastCos(w - FastMathFunctions<float>::kHalfPi);
    const float s2 = math.FastCos(2.0f * w - FastMathFunctions<float>::kHalfPi);
    float sum = 0.0f;
    // The sines follow the same recurrence as the cosines. Seeding with sin w and sin 2w means the
    // branches for m = 1 and m = 2 need not update these two, and m = 3 finds them ready.
    float prev2 = s1;
    float prev1 = s2;
    for (int m = 1; m < number_mcep; ++m) {
      float sm;
      if (m == 1) {
        sm = s1;
      } else if (m == 2) {
        sm = s2;
      } else {
        sm = 2.0f * c1 * prev1 - prev2;
        prev2 = prev1;
        prev1 = sm;
      }
      // Flipping the first term moves only its phase contribution to the other sign. With c(1)
      // alone, the flip and the sign of -1 cancel, so the mixed phase equals the maximum phase.
      const float term = mcep[m] * sm;
      sum += (flip_first && m == 1) ? -term : term;
    }
    (*phases)[k] = sign * kRadiansToUnits * sum;
  }
  return true;
}

bool PhaseModelsForMcep::DeriveMinimumPhase(const std::vector<float>& mcep,
                                            int t0,
                                            std::vector<float>* phases) const {
  return DerivePhase(mcep, t0, -1.0f, false, phases);
}

bool PhaseModelsForMcep::DeriveMaximumPhase(const std::vector<float>& mcep,
                                            int t0,
                                            std::vector<float>* phases) const {
  return DerivePhase(mcep, t0, 1.0f, false, phases);
}

bool PhaseModelsForMcep::DerivePseudoMixedPhase(
    const std::vector<float>& mcep, int t0, std::vector<float>* phases) const {
  return DerivePhase(mcep, t0, -1.0f, true, phases);
}

// The cosine series gives the natural log of the amplitude, so a cepstrum of just {2} yields e^2,
// about 7.39, at each harmonic.
bool SampleMcepSpectraAtHarmonicFrequencies::operator()(
    const std::vector<float>& mcep, int t0, std::vector<float>* amplitudes) {
  const int number_mcep = static_cast<int>(mcep.size());
  ENSURE(number_mcep > 0);
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  amplitudes->resize(n);
  const FastMathFunctions<float>& math = *mathfun_;
  for (int k = 0; k < n; ++k) {
    const float w = (*row)[k];
    const float log_amplitude =
        CosineSeries(mcep, 0, math.FastCos(w), math.FastCos(2.0f * w));
    (*amplitudes)[k] = Exp(math, log_amplitude);
  }
  return true;
}

bool SampleMcepSpectraAtHarmonicFrequenciesAndPostFilter::operator()(
    const std::vector<float>& mcep, int t0, std::vector<float>* amplitudes) {
  const int number_mcep = static_cast<int>(mcep.size());
  ENSURE_GT(number_mcep, 0);
  // Morphing takes a separate path because the source spectrum is then read at remapped angles and
  // a bias cepstrum is added.
  if (zovoru_morphing_ != nullptr && zovoru_morphing_->enabled()) {
    return SampleWithMorphing(mcep, t0, amplitudes);
  }
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  amplitudes->resize(n);
  const FastMathFunctions<float>& math = *mathfun_;
  // The post-filter multiplies the coefficients from c(2) on by g, which deepens peaks and
  // valleys, and leaves c(0) and c(1), the level and the broad tilt, alone. A factor of 0 gives g
  // = 1 and no change.
  const float g = 1.0f + postfilter_enhancement_factor_;
  float e_raw = 0.0f;
  float e_pf = 0.0f;
  for (int k = 0; k < n; ++k) {
    const float w = (*row)[k];
    const float c1 = math.FastCos(w);
    const float c2 = math.FastCos(2.0f * w);
    const float low = mcep[0] + (number_mcep > 1 ? mcep[1] * c1 : 0.0f);
    const float high = CosineSeries(mcep, 2, c1, c2);
    const float a_raw = Exp(math, low + high);
    const float a_pf = Exp(math, low + g * high);
    e_raw += a_raw * a_raw;
    e_pf += a_pf * a_pf;
    (*amplitudes)[k] = a_pf;
  }
  // Every harmonic below the floor leaves no energy to restore.
  if (e_pf > 0.0f) {
    // Sharpening changes the total energy. Scaling by the root of the energy ratio brings the sum
    // of squares over the sampled harmonics back to its value before the filter; without the
    // guard, 0 / 0 would write NaN.
    const float scale = std::sqrt(e_raw / e_pf);
    for (float& a : *amplitudes) a *= scale;
  }
  return true;
}

bool SampleMcepSpectraAtHarmonicFrequenciesAndPostFilter::SampleWithMorphing(
    const std::vector<float>& mcep, int t0, std::vector<float>* amplitudes) {
  const int number_mcep = static_cast<int>(mcep.size());
  const std::vector<float>& bias_mcep = zovoru_morphing_->bias_mcep();
  // The bias is tied to the cepstrum's order, and a mismatch is refused rather than padded.
  ENSURE_EQ(number_mcep, static_cast<int>(bias_mcep.size()));
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  amplitudes->resize(n);
  const FastMathFunctions<float>& math = *mathfun_;
  const float rate = input_sample_rate_;
  const float g = 1.0f + postfilter_enhancement_factor_;
  // The source frequency, in Hz, that the map assigns to the top of the target axis. If the map
  // takes pi to 0.8 pi at 16000 Hz, the limit is 6400 Hz.
  const float limit =
      zovoru_morphing_->TargetToSourceInRadians(kPi) * rate / kTwoPi;
  const float step = rate / static_cast<float>(t0);
  float f = 0.0f;
  float e_raw = 0.0f;
  float e_pf = 0.0f;
  for (int k = 0; k < n; ++k) {
    f += step;
    const float w = (*row)[k];
    // The source cepstrum is evaluated at the mapped angle wm, whereas the bias below uses the
    // unmapped angle w: the bias belongs to the target axis.
    const float wm = zovoru_morphing_->TargetToSourceInMelRadians(w);
    const float c1 = math.FastCos(wm);
    const float c2 = math.FastCos(2.0f * wm);
    const float low = mcep[0] + (number_mcep > 1 ? mcep[1] * c1 : 0.0f);
    const float high = CosineSeries(mcep, 2, c1, c2);
    const float bias =
        CosineSeries(bias_mcep, 0, math.FastCos(w), math.FastCos(2.0f * w));
    const float a_raw = Exp(math, low + high);
    // The bias enters only the filtered amplitude. The later scaling to e_raw thus cancels a
    // constant bias and leaves its spectral shape.
    const float a_pf = Exp(math, bias + low + g * high);
    e_raw += a_raw * a_raw;
    e_pf += a_pf * a_pf;
    // Harmonics fade out linearly over the last 1000 Hz below the limit and are silent above it.
    // With a limit of 6400 Hz, one at 5900 Hz gets weight 0.5. The energies are summed before this
    // weight, so the fade is not compensated.
    float weight = 1.0f;
    if (f > limit) {
      weight = 0.0f;
    } else if (f > limit - 1000.0f) {
      weight = (limit - f) * 0.001f;
    }
    (*amplitudes)[k] = a_pf * weight;
  }
  if (e_pf > 0.0f) {
    const float scale = std::sqrt(e_raw / e_pf);
    for (float& a : *amplitudes) a *= scale;
  }
  return true;
}

template <int kWidth>
bool ConstructBandApEnvelope(const FastMathFunctions<float>&, float sample_rate,
                             bool in_radians,
                             const std::vector<float>& band_aper,
                             std::vector<float>* frequencies_,
                             std::vector<float>* aperiodicities_) {
  ENSURE(band_aper.size() > 0);
  hmm::ApBands bands(static_cast<int>(sample_rate));
  ENSURE(bands.Init(false));
  // The band layout follows from the sample rate, and the frame must bring exactly one value per
  // band.
  ENSURE_EQ(bands.NumBands(), static_cast<int>(band_aper.size()));
  const int num_bands = bands.NumBands();
  ENSURE_GE(num_bands, 2);
  frequencies_->clear();
  aperiodicities_->clear();
  frequencies_->reserve(2 * num_bands + 2);
  aperiodicities_->reserve(2 * num_bands + 2);
  // 0 dB gives 1.536 and is clamped to 1, -40 dB gives 0.0015, and -50 dB falls below zero and is
  // clamped to 0.
  auto map = [](float v) {
    const float a = std::pow(10.0f, 0.05f * v) * 1.55f - 0.014f;
    return std::min(1.0f, std::max(0.0f, a));
  };
  const float half_width = 0.5f * static_cast<float>(kWidth);
  frequencies_->push_back(0.0f);
  aperiodicities_->push_back(map(band_aper[0]));
  // Each edge yields two points, so the envelope is flat inside a band and ramps across the edge.
  // An edge at 1000 Hz with width 400 ramps from 800 to 1200 Hz. Edges must lie at least the width
  // apart for the frequencies to stay in ascending order.
  for (int i = 1; i <= num_bands - 2; ++i) {
    const float edge = static_cast<float>(bands.LowerEdge(i));
    frequencies_->push_back(edge - half_width);
    aperiodicities_->push_back(map(band_aper[i - 1]));
    frequencies_->push_back(edge + half_width);
    aperiodicities_->push_back(map(band_aper[i]));
  }
  // The value of band B - 2 is held flat up to the Nyquist frequency. With two bands the loop adds
  // nothing and the whole envelope is the first value.
  frequencies_->push_back(sample_rate * 0.5f);
  aperiodicities_->push_back(map(band_aper[num_bands - 2]));
  if (in_radians) {
    const float scale = kTwoPi / sample_rate;
    for (float& f : *frequencies_) f *= scale;
  }
  return true;
}

// The template's body is in this source file, so other files can link only against the widths
// instantiated here; another width needs its own line.
template bool ConstructBandApEnvelope<400>(const FastMathFunctions<float>&,
                                           float, bool,
                                           const std::vector<float>&,
                                           std::vector<float>*,
                                           std::vector<float>*);

bool SampleBandDbAperiodicitiesAtHarmonicFrequencies::operator()(
    const std::vector<float>& band_aper, int t0,
    std::vector<float>* aperiodicities) {
  // The envelope has to be in the unit of the lookup below: radians when the morphing map supplies
  // the positions, Hz otherwise.
  const bool morphing =
      zovoru_morphing_ != nullptr && zovoru_morphing_->enabled();
  ENSURE((ConstructBandApEnvelope<400>(
      *this->mathfun_, this->input_sample_rate_, morphing, band_aper,
      &frequencies_, &aperiodicities_)));
  sigmod::InterpolatorLinear<float> interp;
  ENSURE(interp.Initialize(frequencies_, aperiodicities_));
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  aperiodicities->resize(n);
  if (!morphing) {
    // Band edges are linear frequencies, so the lookup uses the harmonic's plain frequency and
    // takes only the count from the warped row. This relies on t0 being counted in samples at the
    // input rate.
    const float step = input_sample_rate_ / static_cast<float>(t0);
    float f = 0.0f;
    for (int k = 0; k < n; ++k) {
      f += step;
      (*aperiodicities)[k] = interp.Interpolate(f);
    }
  } else {
    for (int k = 0; k < n; ++k) {
      const float w =
          kTwoPi * static_cast<float>(k + 1) / static_cast<float>(t0);
      (*aperiodicities)[k] =
          interp.Interpolate(zovoru_morphing_->TargetToSourceInRadians(w));
    }
  }
  return true;
}

// The raw values sit on an even grid from 0 to pi, both ends included, and are interpolated in dB
// before conversion. With 257 points the spacing is pi / 256, so the first harmonic of t0 = 4, at
// pi/2, falls on point 128.
bool SampleDbAperiodicitiesAtHarmonicFrequencies::operator()(
    const std::vector<float>& raw, int t0, std::vector<float>* aperiodicities) {
  const int aperiodicity_size = static_cast<int>(raw.size());
  ENSURE(aperiodicity_size > 0);
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  aperiodicities->resize(n);
  // A single value covers the whole band.
  const float sampling_interval =
      aperiodicity_size > 1
          ? static_cast<float>(3.141592653589793 / (aperiodicity_size - 1))
          : 0.0f;
  // With a single value the inverse is 0, so each position becomes 0 and the last-point branch
  // below returns that value.
  const float inverse = sampling_interval > 0 ? 1.0f / sampling_interval : 0;
  const float step = kTwoPi / static_cast<float>(t0);
  float w = 0.0f;
  for (int k = 0; k < n; ++k) {
    w += step;
    float v;
    if (w < 0.0f) {
      v = raw[0];
    } else {
      const float position = w * inverse;
      const int j = static_cast<int>(position);
      // Interpolation reads raw[j + 1], so positions at or past the final point, such as pi
      // itself, take the last value instead.
      if (j < aperiodicity_size - 1) {
        const float x0 = static_cast<float>(j) * sampling_interval;
        v = raw[j] + (w - x0) * (raw[j + 1] - raw[j]) * inverse;
      } else {
        v = raw[aperiodicity_size - 1];
      }
    }
    // -20 dB becomes 0.1, and values above 0 dB are clamped to 1.
    const float a = std::pow(10.0f, 0.05f * v);
    (*aperiodicities)[k] = std::min(1.0f, std::max(0.0f, a));
  }
  return true;
}

// Element 0 is the gain and the rest are angles. The amplitude is the gain divided by the
// magnitude of the prediction polynomial, which is built from the angles without first recovering
// its coefficients.
bool SampleMelLspSpectraAtHarmonicFrequencies::operator()(
    const std::vector<float>& lsp, int t0, std::vector<float>* amplitudes) {
  const int lsp_order = static_cast<int>(lsp.size()) - 1;
  ENSURE_GT(lsp_order, 0);
  ENSURE_LE(lsp_order, kMaxLspOrder);
  const FastMathFunctions<float>& math = *mathfun_;
  std::vector<float> c(lsp_order + 1);
  for (int i = 1; i <= lsp_order; ++i) c[i] = math.FastCos(lsp[i]);
  const std::vector<float>* row = nullptr;
  int n = 0;
  ENSURE(WarpedHarmonics(t0, &row, &n));
  amplitudes->resize(n);
  const float gain = lsp[0];
  // 2^62 is the largest power of two a signed 64-bit integer holds, which is why the order is
  // capped before this shift.
  const float two_to_p = static_cast<float>(static_cast<int64>(1) << lsp_order);
  for (int k = 0; k < n; ++k) {
    const float w = (*row)[k];
    const float x = math.FastCos(w);
    // p starts from sin(w/2) and collects the even-numbered angles, q starts from cos(w/2) and
    // collects the odd-numbered ones. Near an angle one product gets small, and where two angles
    // lie close together both do, which makes a spectral peak.
    float p = math.FastCos(0.5f * w - FastMathFunctions<float>::kHalfPi);
    float q = math.FastCos(0.5f * w);
    for (int i = 2; i <= lsp_order; i += 2) p *= x - c[i];
    for (int i = 1; i < lsp_order; i += 2) q *= x - c[i];
    const float power = two_to_p * (p * p + q * q);
    const float amplitude = gain * std::sqrt(1.0f / power);
    // A zero of the polynomial pair (coinciding angles) has no finite
    // amplitude; it is left silent.
    (*amplitudes)[k] = std::isfinite(amplitude) ? amplitude : 0.0f;
  }
  return true;
}

// Both cepstra are evaluated in one pass so that the shared orders need each cosine once. As a
// free function it has no stored state and repeats the checks and the harmonic count that
// WarpedHarmonics does for the functors.
bool SampleMcepSpectraAndMcepAperiodicitiesAtHarmonicFrequencies(
    const FastMathFunctions<float>& math, const MelFrequencyWarper* mel_warper,
    const std::vector<float>& mcep, const std::vector<float>& ap_mcep, int t0,
    float output_sample_rate, std::vector<float>* amplitudes,
    std::vector<float>* aperiodicities) {
  const int amplitude_size = static_cast<int>(mcep.size());
  const int aperiodicity_size = static_cast<int>(ap_mcep.size());
  ENSURE_GT(amplitude_size, 0);
  ENSURE_GT(aperiodicity_size, 0);
  // The first loop below indexes mcep up to the aperiodicity size, so a longer aperiodicity
  // cepstrum would read past its end.
  ENSURE_LE(aperiodicity_size, amplitude_size);
  ENSURE(mel_warper != nullptr);
  ENSURE_GT(t0, 0);
  const std::vector<float>& row = mel_warper->warped_harmonics(t0);
  const float rate = mel_warper->sample_rate();
  int n = static_cast<int>(row.size());
  if (rate != output_sample_rate) {
    n = std::min(n, static_cast<int>((output_sample_rate * 0.5f) /
                                     (rate / static_cast<float>(t0))));
  }
  n = std::max(n, 0);
  amplitudes->resize(n);
  aperiodicities->resize(n);
  for (int k = 0; k < n; ++k) {
    const float w = row[k];
    float phi = w;
    float sum = mcep[0];
    float ap_sum = ap_mcep[0];
    for (int m = 1; m < aperiodicity_size; ++m) {
      const float c = math.FastCos(phi);
      sum += mcep[m] * c;
      ap_sum += ap_mcep[m] * c;
      phi += w;
    }
    // Orders beyond the aperiodicity cepstrum affect the amplitude alone; phi carries on from the
    // first loop, already at m times w.
    for (int m = aperiodicity_size; m < amplitude_size; ++m) {
      sum += mcep[m] * math.FastCos(phi);
      phi += w;
    }
    (*amplitudes)[k] = Exp(math, sum);
    (*aperiodicities)[k] = std::min(1.0f, std::max(0.0f, Exp(math, ap_sum)));
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
