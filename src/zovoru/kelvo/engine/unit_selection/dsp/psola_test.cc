/*
 * Drives a Psola object through its whole sequence on synthetic pulse trains: input first, then
 * scale or effect factors, then the frame mapping, then the overlap-add, with Transform running
 * the last two in one call. Most tests take twelve evenly spaced marks, so that the expected frame
 * maps and mark positions can be worked out by hand. Others feed bad marks, factors or tables and
 * expect a false return. The last two tests leave Psola aside and check the tapering, the
 * conversion to 16-bit samples and the resampler on their own.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/psola.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/dsp/core/polyphase_resample.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_tapering.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// One flag per mark, all alike; SetInput refuses a flag count that differs from the mark count.
BitVector Voicing(int n, bool voiced) { return BitVector(n, voiced); }

// A decaying oscillation restarted at every mark, like glottal pulses.
std::vector<int16> PulseSignal(const std::vector<int32>& marks, int length) {
  std::vector<int16> samples(length, 0);
  for (size_t k = 0; k < marks.size(); ++k) {
    // Each pulse stops where the next one starts and the last runs to the end of the signal;
    // samples before the first mark stay zero.
    const int end = k + 1 < marks.size() ? marks[k + 1] : length;
    for (int i = marks[k]; i < end; ++i) {
      const int t = i - marks[k];
      samples[i] = static_cast<int16>(8000 * std::exp(-t / 20.0) *
                                      std::cos(2 * M_PI * t / 25.0));
    }
  }
  return samples;
}

// Twelve marks 90 samples apart from 100, signal of 1181 samples.
std::vector<int32> TwelveMarks() {
  // The last mark is 100 + 90 * 11 = 1090, so a signal of 1181 samples ends a full period of 90
  // after it, at index 1180.
  std::vector<int32> marks;
  for (int k = 0; k < 12; ++k) marks.push_back(100 + 90 * k);
  return marks;
}

TEST(PsolaTest, UnitFactorsReproduceTheInput) {
  // Uneven periods and a voicing change: the identity holds whatever the
  // spacing and the voicing.
  const std::vector<int32> marks = {120, 230, 330, 445, 540, 660, 760};
  // The last mark, 760, has 120 samples after it, so the final pulse is as uneven as the others.
  const std::vector<int16> samples = PulseSignal(marks, 880);
  BitVector voicing(7, true);
  voicing.Reset(3);
  voicing.Reset(4);
  for (bool by_time : {false, true}) {
    Psola psola;
    ASSERT_TRUE(psola.SetInput(marks, voicing, samples, 16000));
    // By mark a contour must hold one value or one per mark, so two values would be refused here;
    // the empty contour stands for a factor of 1 instead.
    const std::vector<float> ones =
        by_time ? std::vector<float>{1.0f, 1.0f} : std::vector<float>();
    ASSERT_TRUE(psola.SetScaleFactors(ones, ones, ones, by_time));
    ASSERT_TRUE(psola.SetPulseEffectFactors({}, {}, {}, by_time));
    ASSERT_TRUE(psola.Transform());
    EXPECT_EQ(marks, psola.synthesis_pitchmarks());
    // The output may be one sample shorter than the input, here 879 for 880, so the loop below
    // leaves the last input sample out.
    ASSERT_GE(psola.output().size(), samples.size() - 1);
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
      ASSERT_NEAR(samples[i], psola.output()[i], 1e-6) << i;
    }
  }
}

TEST(PsolaTest, WriteBackKeepsAnUnmodifiedUnit) {
  const std::vector<int32> marks = {100, 190, 280, 370};
  UnitAudio unit;
  unit.sampling_rate = 16000;
  unit.samples = PulseSignal(marks, 460);
  unit.pitchmarks = marks;
  unit.voicing = Voicing(4, true);
  unit.mid_frame_centre = 190;
  Psola psola;
  // Initialize takes marks, voicing, samples and rate from the unit in place of SetInput, and with
  // no factors set the transform is an identity.
  ASSERT_TRUE(psola.Initialize(&unit));
  ASSERT_TRUE(psola.Transform());
  psola.WriteUnitAudio(&unit);
  EXPECT_EQ(marks, unit.pitchmarks);
  EXPECT_EQ(100, unit.first_frame_centre);
  EXPECT_EQ(190, unit.mid_frame_centre);
  EXPECT_EQ(370, unit.last_frame_centre);
  // Frame end and duration are derived from the new sample count, not from the old one: the end is
  // the last index and the duration starts at the first mark, 100. With 460 samples these would be
  // 459 and 360.
  EXPECT_EQ(static_cast<int>(unit.samples.size()) - 1, unit.last_frame_end);
  EXPECT_EQ(static_cast<int>(unit.samples.size()) - 100, unit.unit_duration);
  ASSERT_NE(nullptr, unit.time_warper);
  EXPECT_TRUE(unit.time_warper->valid);
  EXPECT_EQ("1111", unit.voicing.ToString());
}

struct MappingCase {
  const char* name;
  bool voiced;
  float duration;
  float f0;
  std::vector<int32> expected_map;  // empty: checked by the count below
  int expected_frames;
};

TEST(PsolaTest, FrameMappingFollowsDurationAndPitch) {
  std::vector<int32> twice;
  for (int k = 0; k < 12; ++k) {
    twice.push_back(k);
    twice.push_back(k);
  }
  std::vector<int32> once;
  for (int k = 0; k < 12; ++k) once.push_back(k);
  // Duration 2 and f0 2 both give 24 frames for a voiced unit: the first doubles the length at the
  // same period, the second halves the period at the same length. Unvoiced frames ignore f0 and
  // stay at 12. In the capped row 10 * 3 asks for 30 repeats of each frame, and the limit of 20
  // gives 12 * 20 = 240.
  const MappingCase cases[] = {
      {"stretched voiced", true, 2.0f, 1.0f, twice, 24},
      {"stretched unvoiced", false, 2.0f, 1.0f, twice, 24},
      {"shortened", true, 0.5f, 1.0f, {0, 3, 5, 7, 9, 11}, 6},
      {"raised pitch", true, 1.0f, 2.0f, twice, 24},
      {"pitch of unvoiced frames", false, 1.0f, 2.0f, once, 12},
      {"repeats capped at twenty", true, 10.0f, 3.0f, {}, 240},
  };
  const std::vector<int32> marks = TwelveMarks();
  const std::vector<int16> samples = PulseSignal(marks, 1181);
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Psola psola;
    ASSERT_TRUE(psola.SetInput(marks, Voicing(12, c.voiced), samples, 16000));
    ASSERT_TRUE(psola.SetScaleFactors({c.duration}, {c.f0}, {}, false));
    ASSERT_TRUE(psola.MapFrames());
    EXPECT_EQ(c.expected_frames, static_cast<int>(psola.map_frames().size()));
    // The count is checked for every row, the exact map only where the row lists one.
    if (!c.expected_map.empty()) {
      EXPECT_EQ(c.expected_map, psola.map_frames());
    }
  }
  // Raised pitch: pulses twice as dense, periods of 45 after the first two.
  Psola psola;
  ASSERT_TRUE(psola.SetInput(marks, Voicing(12, true), samples, 16000));
  ASSERT_TRUE(psola.SetScaleFactors({}, {2.0f}, {}, false));
  ASSERT_TRUE(psola.MapFrames());
  const std::vector<int32>& s = psola.synthesis_pitchmarks();
  ASSERT_EQ(24u, s.size());
  // The 100 samples before the first mark are halved too, giving marks at 50 and 100. The other 22
  // steps of 45 lead to 100 + 990 = 1090, the last input mark, so the length is kept.
  EXPECT_EQ(50, s[0]);
  EXPECT_EQ(100, s[1]);
  for (size_t i = 2; i < s.size(); ++i) EXPECT_EQ(45, s[i] - s[i - 1]);
  EXPECT_EQ(1090, s.back());
  // The stretched unit is about twice as long once overlap-added.
  Psola stretched;
  ASSERT_TRUE(stretched.SetInput(marks, Voicing(12, true), samples, 16000));
  ASSERT_TRUE(stretched.SetScaleFactors({2.0f}, {}, {}, false));
  ASSERT_TRUE(stretched.Transform());
  // The tolerance of 120 is a little over one period of 90, so the last mark may be off by about
  // one pulse.
  EXPECT_NEAR(2 * 1090, stretched.synthesis_pitchmarks().back(), 120);
}

TEST(PsolaTest, ContourValuesAreBoundCheckedEvenAlone) {
  const std::vector<int32> marks = TwelveMarks();
  const std::vector<int16> samples = PulseSignal(marks, 1181);
  // Each row is set as a contour in time. Accepted and refused values are paired with empty
  // contours where possible, so that a false return can come from one contour only.
  struct {
    std::vector<float> dur, f0, power;
    bool ok;
  } cases[] = {
      {{}, {}, {}, true},
      {{1.5f}, {0.8f}, {2.0f}, true},
      // A lone f0 factor of 0 or NaN would divide the periods by zero.
      {{}, {0.0f}, {}, false},
      {{}, {NAN}, {}, false},
      {{0.1f}, {}, {}, false},
      {{0.1f, 1.0f}, {}, {}, false},
      {{}, {}, {1.0f, 11.0f}, false},
  };
  for (const auto& c : cases) {
    Psola psola;
    ASSERT_TRUE(psola.SetInput(marks, Voicing(12, true), samples, 16000));
    EXPECT_EQ(c.ok, psola.SetScaleFactors(c.dur, c.f0, c.power, true));
  }
  // A two-value contour in time reads as [a, b, b] on 0, 5 and 10 ms: the
  // first mark at 2.5 ms lies half way up.
  Psola psola;
  // At 40000 Hz the marks 100, 280 and 1090 lie at 2.5, 7 and 27.25 ms. The first is interpolated
  // between 1 and 2, the second falls on the flat part, and the third lies past the contour's end
  // and takes its last value.
  ASSERT_TRUE(psola.SetInput(marks, Voicing(12, true), samples, 40000));
  ASSERT_TRUE(psola.SetScaleFactors({1.0f, 2.0f}, {}, {}, true));
  EXPECT_NEAR(1.5, psola.duration_factors()[0], 1e-5);
  EXPECT_DOUBLE_EQ(2.0, psola.duration_factors()[2]);
  EXPECT_DOUBLE_EQ(2.0, psola.duration_factors()[11]);
  // By mark the contour needs a value per mark.
  EXPECT_FALSE(psola.SetScaleFactors({1.0f, 2.0f}, {}, {}, false));
}

TEST(PsolaTest, PulseEffectsAreBoundedAndRepeatable) {
  const std::vector<int32> marks = TwelveMarks();
  const std::vector<int16> samples = PulseSignal(marks, 1181);
  Psola psola;
  ASSERT_TRUE(psola.SetInput(marks, Voicing(12, true), samples, 16000));
  ASSERT_TRUE(psola.SetPulseEffectFactors({0.25f}, {0.2f}, {0.0f}, true));
  const std::vector<double> first = psola.pulse_effects();
  // The table holds four values per mark, 12 * 4 = 48, with those of mark k starting at index 4 *
  // k.
  ASSERT_EQ(48u, first.size());
  for (int k = 0; k < 12; ++k) {
    // The values are random draws, so each is tested against a centre and the width of its spread;
    // the extra 1e-6 allows for float rounding. The fourth has no spread because its factor is 0.
    EXPECT_NEAR(0.125, first[4 * k], 0.05 + 1e-6);
    EXPECT_NEAR(0.5, first[4 * k + 1], 0.1 + 1e-6);
    EXPECT_NEAR(0.2, first[4 * k + 2], 0.01 + 1e-6);
    EXPECT_NEAR(0.0, first[4 * k + 3], 1e-9);
  }
  // The draws restart at every set-up.
  ASSERT_TRUE(psola.SetPulseEffectFactors({0.25f}, {0.2f}, {0.0f}, true));
  EXPECT_EQ(first, psola.pulse_effects());
  // Out of bounds, and by mark with too few values.
  EXPECT_FALSE(psola.SetPulseEffectFactors({}, {0.6f}, {}, true));
  EXPECT_FALSE(psola.SetPulseEffectFactors({-0.6f}, {}, {}, true));
  EXPECT_FALSE(psola.SetPulseEffectFactors({}, {}, {0.1f, 0.2f}, false));
  // Three empty contours switch the effects off again and leave the table empty rather than filled
  // with neutral values.
  ASSERT_TRUE(psola.SetPulseEffectFactors({}, {}, {}, true));
  EXPECT_TRUE(psola.pulse_effects().empty());
  // The effects change the output but keep the synthesis marks.
  ASSERT_TRUE(psola.SetPulseEffectFactors({0.25f}, {0.2f}, {0.1f}, true));
  ASSERT_TRUE(psola.Transform());
  EXPECT_EQ(marks, psola.synthesis_pitchmarks());
}

TEST(PsolaTest, PitchmarkChecks) {
  const std::vector<int16> samples(500, 0);
  // The rows probe the limits from both sides in a signal of 500 samples. Marks 6 apart pass and 5
  // apart fail; a last mark at 494, 6 samples before the end, passes and 495 fails. No marks at
  // all, a first mark at 0 and a flag count unlike the mark count are refused as well.
  struct {
    std::vector<int32> marks;
    int voicing;
    bool ok;
  } cases[] = {
      {{100, 200}, 2, true},  {{}, 0, false},         {{0, 100}, 2, false},
      {{100, 105}, 2, false}, {{100, 106}, 2, true},  {{100, 494}, 2, true},
      {{100, 495}, 2, false}, {{100, 200}, 1, false},
  };
  for (const auto& c : cases) {
    Psola psola;
    EXPECT_EQ(c.ok,
              psola.SetInput(c.marks, Voicing(c.voicing, true), samples, 16000))
        << c.marks.size();
  }
}

TEST(PsolaTest, FrequencyScaleFactorIsRoundedToWholeRates) {
  // Both rates are rounded to whole hundreds and the factor is their ratio: 16000 / 1.2 = 13333
  // becomes 13300, which gives about 1.203, and 22050 becomes 22100 over 14700. The factors 1.6
  // and 0.4 are out of range and come back as 1, meaning no scaling.
  struct {
    int rate;
    float q;
    float expected;
  } cases[] = {
      {16000, 1.2f, 16000.0f / 13300.0f},
      {22050, 1.5f, 22100.0f / 14700.0f},
      {16000, 1.6f, 1.0f},
      {16000, 0.4f, 1.0f},
  };
  const std::vector<int32> marks = TwelveMarks();
  const std::vector<int16> samples = PulseSignal(marks, 1181);
  for (const auto& c : cases) {
    Psola psola;
    ASSERT_TRUE(psola.SetInput(marks, Voicing(12, true), samples, c.rate));
    EXPECT_FLOAT_EQ(c.expected, psola.SetFrequencyScaleFactor(c.q));
  }
  // The duration stays: the mapping stretches by the factor and the
  // resampling shrinks back.
  Psola psola;
  ASSERT_TRUE(psola.SetInput(marks, Voicing(12, true), samples, 16000));
  const float q = psola.SetFrequencyScaleFactor(1.2f);
  ASSERT_TRUE(psola.Transform());
  // The factor in use is the rounded one, 16000 / 13300, so callers must go by the returned value
  // and not by the one they passed.
  EXPECT_GT(q, 1.2f);
  EXPECT_NEAR(1181, psola.output().size(), 40);
  EXPECT_NEAR(1090, psola.synthesis_pitchmarks().back(), 20);
}

TEST(PsolaTest, FailedOverlapAddFailsTheTransform) {
  // A mark 1500 samples from each neighbour needs a window of 3000.
  const std::vector<int32> marks = {100, 1600, 3100};
  const std::vector<int16> samples = PulseSignal(marks, 3300);
  // The capture has to exist before Transform runs, or the message would not be recorded.
  LogCapture log;
  Psola psola;
  ASSERT_TRUE(psola.SetInput(marks, Voicing(3, true), samples, 16000));
  EXPECT_FALSE(psola.Transform());
  EXPECT_NE(std::string::npos,
            log.messages().find("analysis window is too big (Ta = 3000)"));
  // A mapping outside the marks is refused before anything is written.
  Psola mapped;
  ASSERT_TRUE(mapped.SetInput(TwelveMarks(), Voicing(12, true),
                              PulseSignal(TwelveMarks(), 1181), 16000));
  // Twelve marks allow the frame indices 0 to 11, so 12 is the first one outside.
  mapped.set_map_frames({0, 12});
  mapped.set_synthesis_pitchmarks({100, 190});
  EXPECT_FALSE(mapped.OverLapAdd({}));
  EXPECT_TRUE(mapped.output().empty());
  // A pulse table of the wrong size is refused.
  mapped.set_map_frames({0, 11});
  EXPECT_FALSE(mapped.OverLapAdd({0.1, 0.2}));
}

TEST(PsolaTest, RepeatedUnvoicedFramesBecomeShapedNoise) {
  const std::vector<int32> marks = TwelveMarks();
  std::vector<int16> samples(1181);
  // A fixed seed and wrapping unsigned arithmetic give the same noise on every run, with values
  // from -1000 to 1000.
  unsigned seed = 7;
  for (int16& s : samples) {
    seed = seed * 1103515245u + 12345u;
    s = static_cast<int16>(static_cast<int>((seed >> 16) % 2001) - 1000);
  }
  Psola psola;
  ASSERT_TRUE(psola.SetInput(marks, Voicing(12, false), samples, 16000));
  // Doubling the duration makes each unvoiced frame appear twice, which is the case under test.
  ASSERT_TRUE(psola.SetScaleFactors({2.0f}, {}, {}, false));
  ASSERT_TRUE(psola.Transform());
  double energy = 0;
  for (double v : psola.output()) energy += v * v;
  const double rms = std::sqrt(energy / psola.output().size());
  // Evenly spread noise up to 1000 has an rms of about 577. The wide bounds catch an output that
  // is nearly silent or blown up without fixing the exact shaping.
  EXPECT_GT(rms, 100);
  EXPECT_LT(rms, 2000);
}

TEST(PsolaSupportTest, TaperAndSampleConversion) {
  std::vector<double> s(30, 1.0);
  // Indices 10 to 20 keep their value; outside them the gain falls in steps of a quarter, reaching
  // 0 four samples away at 6 and 24. Quarters are exact in binary, so the vectors can be compared
  // for equality.
  ASSERT_TRUE(TaperUnit(10, 4, 20, 4, &s));
  const std::vector<double> expected = {
      0, 0, 0, 0, 0, 0, 0,    0.25, 0.5,  0.75, 1, 1, 1, 1, 1,
      1, 1, 1, 1, 1, 1, 0.75, 0.5,  0.25, 0,    0, 0, 0, 0, 0};
  EXPECT_EQ(expected, s);
  std::vector<int16> out;
  // Values beyond the 16-bit range saturate, fractions are cut toward zero, so 1.9 gives 1 and
  // -1.9 gives -1, and NaN becomes 0.
  DoubleToInt16Samples({32767.5, -40000, 1.9, -1.9, NAN}, &out);
  EXPECT_EQ((std::vector<int16>{32767, -32768, 1, -1, 0}), out);
}

TEST(PsolaSupportTest, ResamplingFullScaleSignalsDoesNotWrap) {
  // 16000 to 20000 Hz (L = 5, M = 4) in the plain accumulator mode that the
  // frequency scaling uses: a full-scale square wave keeps its sign pattern.
  PolyphaseResampler resampler(16000, 20000, false);
  ASSERT_TRUE(resampler.initialized());
  std::vector<double> in(400);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 40) % 2 ? -32767 : 32767;
  std::vector<double> out;
  ASSERT_TRUE(resampler.Resample(in, &out));
  // 400 samples in give 400 * 5 / 4 = 500 out.
  ASSERT_EQ(500u, out.size());
  for (size_t j = 10; j + 10 < out.size(); ++j) {
    // Output j lies at input position j * 4 / 5. Ten outputs at either end and the inputs around
    // each sign change are skipped, since the filter blends both levels there.
    const size_t i = j * 4 / 5;
    if (i % 40 < 3 || i % 40 > 37) continue;  // near the edges
    EXPECT_EQ(in[i] > 0, out[j] > 0) << j;
    // Ringing may push the output past 32767, which is allowed up to 40000; a wrapped value would
    // show up as a wrong sign in the check above.
    EXPECT_LT(std::fabs(out[j]), 40000) << j;
  }
  // The same resampler and the same output vector are used again after the loud signal, so exact
  // zeros show that neither carries anything over.
  std::vector<double> silence(100, 0.0);
  ASSERT_TRUE(resampler.Resample(silence, &out));
  for (double v : out) EXPECT_EQ(0.0, v);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
