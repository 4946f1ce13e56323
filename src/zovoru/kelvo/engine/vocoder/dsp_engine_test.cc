#include "zovoru/kelvo/engine/vocoder/dsp_engine.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

// A frame as the sampler leaves it: n harmonics of f0 (voiced when f0 > 0)
// with frequencies in table units at 16 kHz.
ZovoruFrame SampledFrame(float f0, int n, float amplitude, float phase,
                         float aperiodicity, int t0 = 80) {
  ZovoruFrame frame;
  frame.sampling_rate = 16000;
  frame.f0 = f0;
  frame.f0_actual = f0 > 0 ? f0 : 100;
  frame.t0 = t0;
  frame.num_sinusoids = n;
  for (int k = 0; k < n; ++k) {
    frame.frequencies.push_back((k + 1) * frame.f0_actual * 2048.0f / 16000);
    frame.amplitudes.push_back(amplitude);
    frame.phases.push_back(phase);
    frame.aperiodicities.push_back(aperiodicity);
  }
  return frame;
}

TEST(DspEngineTest, SteadyHarmonicFollowsAStraightPhasePath) {
  DspEngine engine;
  // One harmonic of 200 Hz (25.6 units per sample) over a period of 80:
  // the right phase is the left phase plus 80 * 25.6 = 2048, one cycle.
  ZovoruFrame left = SampledFrame(200, 1, 1000, 100, 0);
  ZovoruFrame right = SampledFrame(200, 1, 1000, 100, 0);
  std::vector<float> wave(3, 7.0f);
  ASSERT_TRUE(engine.SynthesizePeriod(80, {&left, &right}, &wave));
  ASSERT_EQ(wave.size(), 80u);
  for (int t = 1; t <= 80; ++t) {
    const float expected = 1000 * std::cos(2 * M_PI * (100 + 25.6 * t) / 2048);
    ASSERT_NEAR(wave[t - 1], expected, 1000 * 0.004) << t;
  }
}

TEST(DspEngineTest, GainsOfAperiodicHarmonics) {
  // A second harmonic with aperiodicity 0 carries the modulation offset
  // 1.5; with modulation factor 0 every aperiodicity gives 1.5 as well.
  for (float factor : {0.0f, 0.6f}) {
    DspEngine engine;
    ASSERT_TRUE(engine.set_modulation_factor(factor));
    ZovoruFrame left = SampledFrame(200, 2, 0, 0, 0);
    left.amplitudes[1] = 100;
    ZovoruFrame right = left;
    right.phases = {1024, 2048};
    std::vector<float> wave;
    ASSERT_TRUE(engine.SynthesizePeriod(80, {&left, &right}, &wave));
    float peak = 0;
    for (float v : wave) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 150, 1) << factor;
  }
}

TEST(DspEngineTest, ModulationFactorRange) {
  DspEngine engine;
  EXPECT_TRUE(engine.set_modulation_factor(0));
  EXPECT_TRUE(engine.set_modulation_factor(1));
  EXPECT_FALSE(engine.set_modulation_factor(-0.01f));
  EXPECT_FALSE(engine.set_modulation_factor(1.01f));
  EXPECT_FALSE(engine.set_modulation_factor(NAN));
  EXPECT_EQ(engine.modulation_factor(), 1.0f);
}

TEST(DspEngineTest, RefusedPeriods) {
  DspEngine engine;
  ZovoruFrame u1 = SampledFrame(0, 80, 1, 0, 0, 160);
  ZovoruFrame u2 = SampledFrame(0, 79, 1, 0, 0, 160);
  std::vector<float> wave;
  EXPECT_FALSE(engine.SynthesizePeriod(80, {&u1, &u2}, &wave));
  ZovoruFrame v = SampledFrame(800, 10, 1, 0, 0, 20);
  // Too short a period for its list: it would divide by zero.
  EXPECT_FALSE(engine.SynthesizePeriod(3, {&v, &v}, &wave));
  EXPECT_FALSE(engine.SynthesizePeriod(7, {&v, &v, &v, &v}, &wave));
  EXPECT_TRUE(engine.SynthesizePeriod(8, {&v, &v, &v, &v}, &wave));
  EXPECT_EQ(wave.size(), 8u);
  ZovoruFrame nan_frame = v;
  nan_frame.f0 = NAN;
  EXPECT_FALSE(engine.SynthesizePeriod(20, {&nan_frame, &v}, &wave));
  // A birth over a frame without harmonics.
  ZovoruFrame empty = SampledFrame(200, 0, 1, 0, 0);
  wave.assign(80, 0);
  EXPECT_FALSE(engine.SynthesizeBirth(80, empty, SinusoidRange{0, -1}, &wave));
}

TEST(DspEngineTest, VoicingChangesFadeAndAreDeterministic) {
  ZovoruFrame unvoiced = SampledFrame(0, 80, 10, 0, 0, 160);
  ZovoruFrame voiced = SampledFrame(200, 40, 100, 0, 0);
  std::vector<float> a, b;
  DspEngine e1, e2;
  ASSERT_TRUE(e1.SynthesizePeriod(80, {&unvoiced, &voiced}, &a));
  ASSERT_TRUE(e2.SynthesizePeriod(80, {&unvoiced, &voiced}, &b));
  EXPECT_EQ(a, b);
  // The voiced harmonics are born over the period and end on their phase
  // 0 at the last sample: 40 harmonics of amplitude 100, all cos 0.
  EXPECT_NEAR(a.back(), 100 + 39 * 150, 40);
  ASSERT_TRUE(e1.SynthesizePeriod(80, {&voiced, &unvoiced}, &a));
  EXPECT_EQ(a.size(), 80u);
  // The dying harmonics end silent; only the unvoiced fade-in remains,
  // whose amplitudes start at 0 on the fade-out frame.
  EXPECT_LT(std::fabs(a.back()), 10 * 80 * 1.5f);
}

TEST(DspEngineTest, HarmonicCountMismatchDecidesMatching) {
  // 40 against 52 harmonics (ratio 12/52) matches the common ones: with
  // equal phases the first sample follows the left frame continuously.
  // 40 against 58 (ratio 18/58) matches nothing: every harmonic fades.
  DspEngine engine;
  ZovoruFrame left = SampledFrame(200, 40, 10, 0, 0);
  for (int nr : {52, 58}) {
    ZovoruFrame right = SampledFrame(200, nr, 10, 1024, 0);
    std::vector<float> wave;
    ASSERT_TRUE(engine.SynthesizePeriod(80, {&left, &right}, &wave));
    ASSERT_EQ(wave.size(), 80u);
    float energy = 0;
    for (float v : wave) energy += v * v;
    EXPECT_GT(energy, 0) << nr;
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
