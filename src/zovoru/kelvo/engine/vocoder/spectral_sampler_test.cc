/*
 * Checks the sampling functors, the samplers built on them and the morphing frequency maps against
 * values that can be worked out by hand. The fixture shares one set of 16000 Hz prerequisite data
 * across the tests and connects a functor to it through Init. The functor tests come first and
 * look at harmonic counts, clamps and refused input. The sampler tests then run whole frames made
 * by MakeFrame and check normalisation, phases and aperiodicities. The last test compares the
 * warping tables for several linear factors.
 */
#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"
#include "zovoru/kelvo/engine/vocoder/spectral_sampler_base.h"
#include "zovoru/kelvo/engine/vocoder/spectral_sampler_dsp.h"
#include "zovoru/kelvo/engine/vocoder/zovoru_morphing.h"

namespace zovoru {
namespace kelvo {
namespace {

class SamplerTest : public ::testing::Test {
 protected:
  // The data is built once for the whole suite and only read by the tests, so they stay
  // independent of their order.
  static void SetUpTestSuite() {
    data_ = new HarlunePrerequisiteData<float>;
    ASSERT_TRUE(data_->Initialize(16000, 40));
  }
  static void TearDownTestSuite() { delete data_; }

  // The functor keeps pointers to math_ and the shared warper, so it must not outlive the fixture.
  // An ASSERT failing here leaves only this helper, not the calling test.
  template <typename Functor>
  void Init(Functor* f, float out_rate = 16000, float beta = 0) {
    ASSERT_TRUE(
        f->Initialize(&math_, &data_->mel_warper(), 16000, out_rate, beta));
  }

  static HarlunePrerequisiteData<float>* data_;
  FastMathFunctions<float> math_;
};

HarlunePrerequisiteData<float>* SamplerTest::data_ = nullptr;

TEST_F(SamplerTest, MelCepstrumAmplitudes) {
  SampleMcepSpectraAtHarmonicFrequencies plain;
  Init(&plain);
  std::vector<float> amplitudes;
  // All-zero coefficients mean a log amplitude of 0 and so an amplitude of 1. A period of 160
  // samples at 16000 Hz puts harmonics 100 Hz apart, 80 of them up to 8000 Hz.
  ASSERT_TRUE(plain(std::vector<float>(25, 0.0f), 160, &amplitudes));
  ASSERT_EQ(amplitudes.size(), 80u);
  for (float a : amplitudes) EXPECT_NEAR(a, 1.0f, 1e-6);
  // A single coefficient is the level: e^c0.
  ASSERT_TRUE(plain({2.0f}, 160, &amplitudes));
  EXPECT_NEAR(amplitudes[40], std::exp(2.0f), 1e-3);
  // -31 lies under the exponential's floor of -30, so the result is exactly 0 rather than a tiny
  // number.
  ASSERT_TRUE(plain({-31.0f, 0.0f}, 160, &amplitudes));
  for (float a : amplitudes) EXPECT_EQ(a, 0.0f);
  // A huge level is limited instead of failing the exponential's range.
  ASSERT_TRUE(plain({500.0f}, 160, &amplitudes));
  EXPECT_TRUE(std::isfinite(amplitudes[0]));
  EXPECT_FALSE(plain({}, 160, &amplitudes));

  // Harmonic counts: 80 at the warper's rate, 40 at half the output rate.
  SampleMcepSpectraAtHarmonicFrequencies half;
  Init(&half, 8000);
  ASSERT_TRUE(half({0.0f}, 160, &amplitudes));
  EXPECT_EQ(amplitudes.size(), 40u);
}

// With a factor of 0 the filter must reproduce the plain sampler. With 0.8 the coefficients from
// the third on are multiplied by 1.8, for example -0.3 becomes -0.54, yet the sum of squares must
// stay the same.
TEST_F(SamplerTest, PostFilterKeepsEnergy) {
  const std::vector<float> mcep = {1.0f, 0.5f, -0.3f, 0.2f, 0.1f};
  SampleMcepSpectraAtHarmonicFrequencies plain;
  Init(&plain);
  SampleMcepSpectraAtHarmonicFrequenciesAndPostFilter flat, sharp;
  Init(&flat, 16000, 0.0f);
  Init(&sharp, 16000, 0.8f);
  std::vector<float> a, b, c;
  ASSERT_TRUE(plain(mcep, 80, &a));
  ASSERT_TRUE(flat(mcep, 80, &b));
  ASSERT_TRUE(sharp(mcep, 80, &c));
  ASSERT_EQ(a.size(), b.size());
  float e_plain = 0, e_sharp = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_NEAR(a[k], b[k], 1e-4f * a[k]);
    e_plain += a[k] * a[k];
    e_sharp += c[k] * c[k];
  }
  EXPECT_NEAR(e_sharp, e_plain, 1e-3f * e_plain);
  // Everything below the floor: both energies 0, amplitudes stay 0.
  ASSERT_TRUE(sharp({-40.0f, 1.0f}, 80, &c));
  for (float v : c) EXPECT_EQ(v, 0.0f);
}

TEST_F(SamplerTest, CombinedMelCepstrumAndAperiodicity) {
  std::vector<float> amplitudes, aperiodicities;
  // An aperiodicity cepstrum of 25 values against a spectrum of 24 is refused.
  EXPECT_FALSE(SampleMcepSpectraAndMcepAperiodicitiesAtHarmonicFrequencies(
      math_, &data_->mel_warper(), std::vector<float>(24, 0.0f),
      std::vector<float>(25, 0.0f), 80, 16000, &amplitudes, &aperiodicities));
  // The aperiodicity exponent 3 + cos(w) is at least 2, and e^2 is about 7.4, so the values depend
  // on the clamp to stay within 1.
  ASSERT_TRUE(SampleMcepSpectraAndMcepAperiodicitiesAtHarmonicFrequencies(
      math_, &data_->mel_warper(), {0.5f, 0.1f, 0.1f}, {3.0f, 1.0f}, 80, 16000,
      &amplitudes, &aperiodicities));
  ASSERT_EQ(amplitudes.size(), 40u);
  for (float a : aperiodicities) {
    EXPECT_LE(a, 1.0f);
    EXPECT_GE(a, 0.0f);
  }
}

TEST_F(SamplerTest, BandAperiodicities) {
  std::vector<float> frequencies, values;
  // Five bands at 16000 Hz have inner edges at 1000, 2000 and 4000 Hz. Each gives a pair of points
  // 200 Hz to either side, and the two end points bring the total to eight.
  ASSERT_TRUE(ConstructBandApEnvelope<400>(
      math_, 16000, false, {0, -40, -50, -20, -10}, &frequencies, &values));
  EXPECT_EQ(frequencies,
            (std::vector<float>{0, 800, 1200, 1800, 2200, 3800, 4200, 8000}));
  EXPECT_EQ(values[0], 1.0f);             // 0 dB maps above 1
  EXPECT_NEAR(values[2], 0.0015f, 1e-6);  // -40 dB
  EXPECT_EQ(values[4], 0.0f);             // -50 dB maps below 0
  // The first call has a rate that does not go with five values; the second has three values where
  // the 16000 Hz layout has five bands.
  EXPECT_FALSE(ConstructBandApEnvelope<400>(
      math_, 44100, false, {0, 0, 0, 0, 0}, &frequencies, &values));
  EXPECT_FALSE(ConstructBandApEnvelope<400>(math_, 16000, false, {0, 0, 0},
                                            &frequencies, &values));

  SampleBandDbAperiodicitiesAtHarmonicFrequencies band;
  Init(&band);
  std::vector<float> ap;
  // t0 = 16: harmonics at 1000, 2000, ... Hz; 1000 Hz sits mid-transition.
  ASSERT_TRUE(band({-40, -20, -20, -20, -20}, 16, &ap));
  ASSERT_EQ(ap.size(), 8u);
  // The two levels come to 0.0015 and 0.141, so halfway through the 800 to 1200 Hz ramp the
  // expected value is their mean, 0.07125.
  const float a0 = 0.01f * 1.55f - 0.014f;
  const float a1 = 0.1f * 1.55f - 0.014f;
  EXPECT_NEAR(ap[0], 0.5f * (a0 + a1), 1e-5);
  EXPECT_NEAR(ap[7], a1, 1e-5);
}

TEST_F(SamplerTest, GridAperiodicitiesAndMelLsp) {
  SampleDbAperiodicitiesAtHarmonicFrequencies grid;
  Init(&grid);
  // 257 points are pi / 256 apart. With t0 = 4 the two harmonics are pi/2, point 128, and pi,
  // point 256, the only one raised to 0 dB.
  std::vector<float> raw(257, -20.0f);
  raw.back() = 0.0f;
  std::vector<float> ap;
  ASSERT_TRUE(grid(raw, 4, &ap));
  ASSERT_EQ(ap.size(), 2u);
  EXPECT_NEAR(ap[0], 0.1f, 1e-5);  // pi/2 lies on the grid
  EXPECT_NEAR(ap[1], 1.0f, 1e-5);  // the last point
  EXPECT_FALSE(grid({}, 4, &ap));

  SampleMelLspSpectraAtHarmonicFrequencies lsp;
  Init(&lsp);
  std::vector<float> amplitudes;
  // One gain and 62 angles, the highest order allowed. The angles rise in steps of about 0.049 and
  // stay below pi.
  std::vector<float> v(63);
  v[0] = 1.0f;
  for (int i = 1; i < 63; ++i) v[i] = 3.1f * i / 63.0f;
  EXPECT_TRUE(lsp(v, 80, &amplitudes));
  for (float a : amplitudes) EXPECT_TRUE(std::isfinite(a));
  // One more angle makes the order 63, which is refused, as is a vector with a gain and no angles.
  v.push_back(3.12f);
  EXPECT_FALSE(lsp(v, 80, &amplitudes));
  EXPECT_FALSE(lsp({1.0f}, 80, &amplitudes));
  // The gain scales linearly.
  std::vector<float> a1, a2;
  ASSERT_TRUE(lsp({1.0f, 0.5f, 1.5f}, 80, &a1));
  ASSERT_TRUE(lsp({2.0f, 0.5f, 1.5f}, 80, &a2));
  EXPECT_NEAR(a2[3], 2 * a1[3], 1e-4f * a2[3]);
  // The mel-LSP functor inherits the base class's phase derivation, which always reports failure.
  EXPECT_FALSE(lsp.DeriveMinimumPhase({1.0f}, 80, &a1));
}

TEST_F(SamplerTest, PhaseModels) {
  SampleMcepSpectraAtHarmonicFrequencies f;
  Init(&f);
  const std::vector<float> mcep = {0.3f, 0.4f, -0.2f, 0.1f};
  std::vector<float> minimum, maximum, mixed;
  ASSERT_TRUE(f.DeriveMinimumPhase(mcep, 80, &minimum));
  ASSERT_TRUE(f.DeriveMaximumPhase(mcep, 80, &maximum));
  ASSERT_EQ(minimum.size(), 40u);
  // Minimum and maximum phase share one sum and differ only in its sign.
  for (size_t k = 0; k < minimum.size(); ++k) {
    EXPECT_FLOAT_EQ(minimum[k], -maximum[k]);
  }
  // With c(1) as the only sine term, flipping it undoes the negative sign of the minimum phase, so
  // exact equality with the maximum phase can be expected.
  ASSERT_TRUE(f.DeriveMaximumPhase({0.3f, 0.4f}, 80, &maximum));
  ASSERT_TRUE(f.DerivePseudoMixedPhase({0.3f, 0.4f}, 80, &mixed));
  EXPECT_EQ(mixed, maximum);
  EXPECT_FALSE(f.DeriveMinimumPhase({}, 80, &minimum));
}

// A frame as the vocoder makes it, at 16 kHz.
ZovoruFrame MakeFrame(float f0, const std::vector<float>& raw,
                      const std::vector<float>& ap) {
  // EXPECT is used because ASSERT needs a function returning void. An f0 of 0 makes the frame
  // unvoiced, and an empty ap makes one without aperiodicities.
  ZovoruFrame frame;
  EXPECT_TRUE(frame.Initialize(16000, 0, raw, {}, ap, f0));
  return frame;
}

TEST_F(SamplerTest, SamplerSetters) {
  SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter s;
  // An output rate of 0 stands for the input rate. The refused 22050 Hz below must leave the
  // earlier rate in place.
  ASSERT_TRUE(s.Initialize(*data_, 16000, 0));
  EXPECT_EQ(s.output_sample_rate(), 16000);
  EXPECT_TRUE(s.set_output_sample_rate(0));
  EXPECT_FALSE(s.set_output_sample_rate(22050));
  EXPECT_EQ(s.output_sample_rate(), 16000);
  const std::vector<float>& pulse =
      s.random_phase_pulse_generator().random_phase_pulse();
  ASSERT_EQ(pulse.size(), 320u);
  EXPECT_EQ(pulse[0], 0.0f);
  // At 2048 units per cycle, the entries after the first lie around one and a quarter cycles,
  // within an eighth of a cycle either way, at the default dispersion.
  for (size_t k = 1; k < pulse.size(); ++k) {
    EXPECT_GE(pulse[k], 2560 - 256);
    EXPECT_LE(pulse[k], 2560 + 256);
  }
  EXPECT_TRUE(s.set_phase_dispersion(1.0f));
  // The setters differ on refusal: the rejected dispersion can be read back afterwards, while a
  // rejected post-filter factor leaves the previous one, 10.
  EXPECT_FALSE(s.set_phase_dispersion(-1.5f));
  EXPECT_EQ(s.phase_dispersion(), -1.5f);
  EXPECT_TRUE(s.set_postfilter_enhancement_factor(10));
  EXPECT_FALSE(s.set_postfilter_enhancement_factor(10.5f));
  EXPECT_FALSE(s.set_postfilter_enhancement_factor(-0.1f));
  EXPECT_EQ(s.postfilter_enhancement_factor(), 10);
}

TEST_F(SamplerTest, SharedSampleProcedure) {
  SpectralSamplerForMcepWithBandAperiodicitiesAndPostFilter s;
  ASSERT_TRUE(s.Initialize(*data_, 16000, 16000));
  s.unvoiced_scale_factor_ = 0.5f;
  const std::vector<float> ap = {-40, -30, -20, -10, 0};
  // Voiced 100 Hz: gain sqrt(100 / 8000), frequencies 12.8 (k + 1), the
  // random pulse as phases; two frames get the same pulse.
  ZovoruFrame voiced = MakeFrame(100, {0.0f}, ap);
  ASSERT_TRUE(s.Sample(&voiced));
  ASSERT_TRUE(voiced.Sanity());
  EXPECT_EQ(voiced.num_sinusoids, 80);
  // The cepstrum {0} gives amplitude 1 before normalisation, so what remains is the gain itself,
  // about 0.1118. The frequency step is 2048 * 100 / 16000 = 12.8 units per sample.
  EXPECT_NEAR(voiced.amplitudes[3], std::sqrt(100.0f / 8000), 1e-5);
  EXPECT_NEAR(voiced.frequencies[4], 12.8f * 5, 1e-4);
  ZovoruFrame again = MakeFrame(100, {0.0f}, ap);
  ASSERT_TRUE(s.Sample(&again));
  EXPECT_EQ(again.phases, voiced.phases);
  // Sampling twice leaves the frame as it is.
  const ZovoruFrame copy = voiced;
  ASSERT_TRUE(s.Sample(&voiced));
  EXPECT_EQ(voiced.amplitudes, copy.amplitudes);
  // Unvoiced: zero aperiodicities and the unvoiced scale.
  ZovoruFrame unvoiced = MakeFrame(0, {0.0f}, ap);
  ASSERT_TRUE(s.Sample(&unvoiced));
  for (float a : unvoiced.aperiodicities) EXPECT_EQ(a, 0.0f);
  // With an f0 of 0 the expected gain is still that of 100 Hz, halved by the unvoiced scale to
  // about 0.0559.
  EXPECT_NEAR(unvoiced.amplitudes[0], 0.5f * std::sqrt(100.0f / 8000), 1e-5);
  // Amplitudes only: zero phases and aperiodicities.
  ZovoruFrame bare = MakeFrame(200, {0.0f}, {});
  ASSERT_TRUE(s.Sample(&bare));
  for (size_t k = 0; k < bare.phases.size(); ++k) {
    EXPECT_EQ(bare.phases[k], 0.0f);
    EXPECT_EQ(bare.aperiodicities[k], 0.0f);
  }
  // Phase models: 7 gives zeros, 0 fails; minimum phases need a cepstrum.
  s.phase_model_ = 7;
  ZovoruFrame seven = MakeFrame(200, {0.0f, 0.5f}, ap);
  ASSERT_TRUE(s.Sample(&seven));
  for (float p : seven.phases) EXPECT_EQ(p, 0.0f);
  s.phase_model_ = 0;
  ZovoruFrame unknown = MakeFrame(200, {0.0f, 0.5f}, ap);
  EXPECT_FALSE(s.Sample(&unknown));
  // The nonzero c(1) matters here: with a level alone the sine sum would be empty and the phases
  // zero.
  s.phase_model_ = HarluneParams::MINIMUM;
  ZovoruFrame minimum = MakeFrame(200, {0.0f, 0.5f}, ap);
  ASSERT_TRUE(s.Sample(&minimum));
  EXPECT_NE(minimum.phases[0], 0.0f);

  SpectralSamplerForMelLspWithBandAperiodicities lsp;
  ASSERT_TRUE(lsp.Initialize(*data_, 16000, 16000));
  lsp.phase_model_ = HarluneParams::MINIMUM;
  ZovoruFrame lsp_frame = MakeFrame(200, {1.0f, 0.5f, 1.5f}, ap);
  EXPECT_FALSE(lsp.Sample(&lsp_frame));
  // Band aperiodicities need a rate with a band layout.
  ZovoruFrame wrong_bands = MakeFrame(200, {0.0f}, {0, 0, 0});
  EXPECT_FALSE(s.Sample(&wrong_bands));
}

TEST_F(SamplerTest, MelCepstrumSamplerUsesThePulse) {
  SpectralSamplerForMcep s;
  ASSERT_TRUE(s.Initialize(*data_, 16000, 16000));
  // The aperiodicity cepstrum {-1} would give e^-1, about 0.368, at each harmonic. The unvoiced
  // frame must show 0 all the same, and the voiced one below shows the value itself.
  ZovoruFrame unvoiced = MakeFrame(0, {0.0f, 0.1f}, {-1.0f});
  ASSERT_TRUE(s.Sample(&unvoiced));
  EXPECT_EQ(unvoiced.phases[1],
            s.random_phase_pulse_generator().random_phase_pulse()[1]);
  for (float a : unvoiced.aperiodicities) EXPECT_EQ(a, 0.0f);
  ZovoruFrame voiced = MakeFrame(200, {0.0f, 0.1f}, {-1.0f});
  ASSERT_TRUE(s.Sample(&voiced));
  EXPECT_NEAR(voiced.aperiodicities[0], std::exp(-1.0f), 1e-3);
}

FrequencyWarpAndWeightTransforms Transforms(double factor,
                                            std::vector<double> source,
                                            std::vector<double> target) {
  // Fills the prosody statistics as well as the warp, so that a case can clear a single field and
  // see Initialize refuse the rest.
  FrequencyWarpAndWeightTransforms t;
  t.mutable_global()->set_linear_factor(factor);
  for (double s : source) t.mutable_global()->add_source_frequency(s);
  for (double v : target) t.mutable_global()->add_target_frequency(v);
  t.mutable_global()->add_frequency_weighting(0.0);
  t.mutable_prosody()->add_target_f0_mean(5.0);
  t.mutable_prosody()->add_target_f0_std(0.1);
  t.mutable_prosody()->add_source_f0_mean(4.5);
  return t;
}

TEST_F(SamplerTest, MorphingFrequencyMaps) {
  const float pi = 3.1415927f;
  ZovoruMorphingTransform transform;
  *transform.mutable_frequency_warp_weight() = Transforms(0.9, {1.0}, {1.2});
  ZovoruMorphing morphing;
  // The linear factor multiplies the targets: 1.2 * 0.9 = 1.08, and the end point pi becomes 0.9
  // pi. Mapping 1.08 back must return the source frequency 1.0.
  ASSERT_TRUE(morphing.Initialize(&data_->mel_warper(), transform));
  EXPECT_TRUE(morphing.enabled());
  EXPECT_EQ(morphing.source_freq_in_radians(),
            (std::vector<float>{0, 1.0f, pi}));
  ASSERT_EQ(morphing.target_freq_in_radians().size(), 3u);
  EXPECT_NEAR(morphing.target_freq_in_radians()[1], 1.08f, 1e-6);
  EXPECT_NEAR(morphing.target_freq_in_radians()[2], 0.9f * pi, 1e-6);
  EXPECT_NEAR(morphing.TargetToSourceInRadians(1.08f), 1.0f, 1e-5);
  EXPECT_EQ(morphing.target_f0_mean(), 5.0f);

  *transform.mutable_frequency_warp_weight() = Transforms(1.25, {1.0}, {1.2});
  // A factor above 1 would push the targets past pi, so the sources are divided by it instead: 1.0
  // / 1.25 = 0.8, with the end point at 0.8 pi and the target end staying at pi.
  ASSERT_TRUE(morphing.Initialize(&data_->mel_warper(), transform));
  EXPECT_NEAR(morphing.source_freq_in_radians()[1], 0.8f, 1e-6);
  EXPECT_NEAR(morphing.source_freq_in_radians()[2], 0.8f * pi, 1e-6);
  EXPECT_NEAR(morphing.target_freq_in_radians()[2], pi, 1e-6);

  *transform.mutable_frequency_warp_weight() =
      Transforms(1.0, {1.0, 1.1}, {1.0, 1.0});
  EXPECT_FALSE(morphing.Initialize(&data_->mel_warper(), transform));
  EXPECT_FALSE(morphing.enabled());
  FrequencyWarpAndWeightTransforms no_std = Transforms(1.0, {1.0}, {1.2});
  no_std.mutable_prosody()->clear_target_f0_std();
  *transform.mutable_frequency_warp_weight() = no_std;
  EXPECT_FALSE(morphing.Initialize(&data_->mel_warper(), transform));
  // No frequency warping: succeeds, disabled.
  ASSERT_TRUE(
      morphing.Initialize(&data_->mel_warper(), ZovoruMorphingTransform()));
  EXPECT_FALSE(morphing.enabled());
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
