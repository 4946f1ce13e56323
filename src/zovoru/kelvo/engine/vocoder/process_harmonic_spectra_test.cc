#include "zovoru/kelvo/engine/vocoder/process_harmonic_spectra.h"

#include <cmath>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

// A sampled frame at 16 kHz with harmonics at the given frequencies (Hz).
ZovoruFrame Frame(bool voiced, const std::vector<float>& hz,
                  float amplitude = 1, float aperiodicity = 0.5f,
                  int voiced_samples = 0) {
  ZovoruFrame frame;
  frame.f0 = voiced ? hz[0] : 0;
  frame.num_sinusoids = static_cast<int>(hz.size());
  for (float f : hz) {
    frame.frequencies.push_back(f * 2048 / 16000);
    frame.amplitudes.push_back(amplitude);
    frame.phases.push_back(100);
    frame.aperiodicities.push_back(aperiodicity);
  }
  frame.voiced_samples = voiced_samples;
  return frame;
}

TEST(ProcessHarmonicSpectraTest, SetterLimits) {
  ProcessHarmonicSpectra p;
  ASSERT_TRUE(p.Initialize(16000, 80));
  EXPECT_EQ(p.minimum_voiced_samples(), 320);
  for (float v : {999.0f, 3499.0f, 8001.0f, NAN}) {
    EXPECT_FALSE(p.set_maximum_voiced_frequency(v)) << v;
  }
  EXPECT_TRUE(p.set_maximum_voiced_frequency(3500));
  EXPECT_TRUE(p.set_maximum_voiced_frequency(8000));
  EXPECT_EQ(p.maximum_voiced_frequency(), 8000);
  EXPECT_TRUE(p.set_aperiodicity_boost(0));
  EXPECT_TRUE(p.set_aperiodicity_boost(29));
  EXPECT_FALSE(p.set_aperiodicity_boost(-0.1f));
  EXPECT_FALSE(p.set_aperiodicity_boost(29.5f));
  const struct {
    float boost;
    int row;
  } kRows[] = {{0, 1}, {1, 1}, {2, 1},  {2.9f, 1},
               {3, 2}, {4, 3}, {10, 9}, {29, 28}};
  for (const auto& r : kRows)
    EXPECT_EQ(ProcessHarmonicSpectra::BoostRow(r.boost), r.row);
  for (int row = 1; row < 30; ++row) {
    EXPECT_NEAR(p.boost_curve(row).front(), 0, 1e-6);
    EXPECT_NEAR(p.boost_curve(row).back(), 1, 1e-6);
  }
}

TEST(ProcessHarmonicSpectraTest, VoicedAperiodicityRamps) {
  ProcessHarmonicSpectra p;
  ASSERT_TRUE(p.Initialize(16000, 80));
  ASSERT_TRUE(p.set_maximum_voiced_frequency(5000));
  // A long voiced run keeps the aperiodicities: none at 700 Hz (phase
  // untouched), half of it at 875 Hz, all of it at 2000 Hz, and at least
  // the cutoff ramp above the maximum voiced frequency.
  ZovoruFrame frame = Frame(true, {700, 875, 2000, 5200, 6000}, 1, 0.5f, 320);
  ASSERT_TRUE(p.Process(&frame));
  EXPECT_EQ(frame.aperiodicities[0], 0);
  EXPECT_EQ(frame.phases[0], 100);
  EXPECT_NEAR(frame.aperiodicities[1], 0.25f, 1e-5);
  EXPECT_NEAR(frame.aperiodicities[2], 0.5f, 1e-6);
  EXPECT_NEAR(frame.aperiodicities[3], 0.5f, 1e-6);
  EXPECT_NEAR(frame.aperiodicities[4], 1.0f, 1e-6);
  EXPECT_NE(frame.phases[2], 100);
  // Processing twice changes nothing more.
  const ZovoruFrame once = frame;
  ASSERT_TRUE(p.Process(&frame));
  EXPECT_EQ(frame.phases, once.phases);

  // Short runs: the fourth voiced frame (320 samples) is the first to keep
  // its aperiodicities; phases are jittered either way.
  for (int run : {80, 240, 320}) {
    ZovoruFrame f = Frame(true, {2000}, 1, 0.5f, run);
    ASSERT_TRUE(p.Process(&f));
    EXPECT_EQ(f.aperiodicities[0] != 0, run >= 320) << run;
  }
  p.set_use_noise_modulation(false);
  ZovoruFrame off = Frame(true, {2000}, 1, 0.5f, 1000);
  ASSERT_TRUE(p.Process(&off));
  EXPECT_EQ(off.aperiodicities[0], 0);
}

TEST(ProcessHarmonicSpectraTest, UnvoicedTiltAndPhases) {
  ProcessHarmonicSpectra p;
  ASSERT_TRUE(p.Initialize(16000, 80));
  std::vector<float> hz;
  for (int k = 1; k <= 80; ++k) hz.push_back(100.0f * k);
  // Equal amplitudes: ratio 1, levels kept, phases randomised in
  // [-1024, 1024].
  ZovoruFrame flat = Frame(false, hz, 2);
  ASSERT_TRUE(p.Process(&flat));
  for (int k = 0; k < 80; ++k) {
    EXPECT_EQ(flat.amplitudes[k], 2);
    EXPECT_GE(flat.phases[k], -1024);
    EXPECT_LE(flat.phases[k], 1024);
    EXPECT_EQ(flat.aperiodicities[k], 0);
  }
  // Five silent harmonics have no ratio: gain 1, no NaN.
  ZovoruFrame silent = Frame(false, hz, 0);
  silent.amplitudes[10] = 3;
  ASSERT_TRUE(p.Process(&silent));
  for (float a : silent.amplitudes) EXPECT_FALSE(std::isnan(a));
  EXPECT_EQ(silent.amplitudes[10], 3);
  // The loudest of the first five (harmonic 1 at 200 Hz) sets the tilt:
  // ratio 1/4 up to it, full level from max(525 Hz, 500 Hz) on.
  ZovoruFrame tilted = Frame(false, hz, 1);
  tilted.amplitudes[1] = 4;
  ASSERT_TRUE(p.Process(&tilted));
  EXPECT_NEAR(tilted.amplitudes[0], 0.25f, 1e-6);
  EXPECT_NEAR(tilted.amplitudes[1], 1.0f, 1e-6);
  EXPECT_NEAR(tilted.amplitudes[9], 1.0f, 1e-6);
}

TEST(ProcessHarmonicSpectraTest, InconsistentFrameIsAnError) {
  ProcessHarmonicSpectra p;
  ASSERT_TRUE(p.Initialize(16000, 80));
  ZovoruFrame frame = Frame(true, {200, 400});
  frame.phases.pop_back();
  EXPECT_FALSE(p.Process(&frame));
  EXPECT_FALSE(frame.processed);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
