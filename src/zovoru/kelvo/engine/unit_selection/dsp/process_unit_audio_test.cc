/*
 * These tests run the unit audio processor, the spectral smoother and the wave helpers on
 * synthetic units, so that expected values can be worked out by hand. VoicedUnit builds the audio,
 * while the prosody values, costs and phone names that steer the decisions are set as features on
 * the linguistic items the units point to. The queue holds borrowed pointers in the order
 * previous, current, next, and processed copies come back as owned pointers. Several tests change
 * features or fields step by step, so their blocks depend on the state left by the ones before.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/process_unit_audio.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/spectral_smoother.h"
#include "zovoru/kelvo/engine/unit_selection/dsp/unit_audio_utils.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// A voiced unit at 16000 Hz: marks every `period` samples from `period`,
// `count` of them, a decaying pulse at each; mid at the middle mark.
std::unique_ptr<UnitAudio> VoicedUnit(LinguisticItem* item, int period = 100,
                                      int count = 8, double decay = 15.0,
                                      double amplitude = 6000) {
  auto unit = std::make_unique<UnitAudio>();
  unit->sampling_rate = 16000;
  // One period lies before the first mark and one after the last, plus a closing sample. The
  // defaults give 100 * 9 + 1 = 901 samples with marks at 100 to 800, which leaves room behind the
  // last mark for the pitch mark check in PSOLA.
  const int length = period * (count + 1) + 1;
  unit->samples.assign(length, 0);
  for (int k = 1; k <= count; ++k) {
    unit->pitchmarks.push_back(k * period);
    for (int t = 0; t < period && k * period + t < length; ++t) {
      // The cosine repeats every 20 samples, 800 Hz at this rate. Restarting it at each mark makes
      // the signal periodic in `period`, and the peak, equal to `amplitude`, must stay within
      // int16.
      unit->samples[k * period + t] = static_cast<int16>(
          amplitude * std::exp(-t / decay) * std::cos(2 * M_PI * t / 20.0));
    }
  }
  unit->voicing = BitVector(count, true);
  unit->first_frame_centre = period;
  unit->mid_frame_centre = period * (count / 2);
  unit->last_frame_centre = period * count;
  unit->last_frame_end = length - 1;
  // The duration counts from the first mark, not from sample 0: 901 - 100 = 801 by default. PSOLA
  // writes its result by the same rule.
  unit->unit_duration = length - period;
  unit->spec_item = item;
  unit->unit_description = item;
  return unit;
}

// The three-value list is stretched over ten contour values by repeating its last entry, and a
// missing key leaves the contour as it was. The edge checks then start from an evenly voiced unit
// and spoil it one property at a time.
TEST(UnitAudioProcessorTest, FactorContoursAndEdges) {
  TreeMap features;
  features.Set("dur", new Val(Val::MakeFloatList({2.0f, 3.0f, 4.0f})));
  std::vector<float> contour(10, 1.0f);
  MultiplyFactorContour(features, "dur", &contour);
  EXPECT_EQ((std::vector<float>{2, 3, 4, 4, 4, 4, 4, 4, 4, 4}), contour);
  MultiplyFactorContour(features, "missing", &contour);
  EXPECT_FLOAT_EQ(2.0f, contour[0]);

  LinguisticUtterance utterance;
  LinguisticItem* item = utterance.Specification()->AppendItem();
  auto unit = VoicedUnit(item);
  EXPECT_TRUE(IsStableVoicedEdge(unit.get(), true));
  EXPECT_TRUE(IsStableVoicedEdge(unit.get(), false));
  // Flag 7 belongs to the last of the eight marks, so clearing it is enough to make the end
  // unstable.
  unit->voicing.Reset(7);
  EXPECT_FALSE(IsStableVoicedEdge(unit.get(), false));
  // A single mark forms no interval, so there is no period to judge even though its flag is
  // voiced.
  unit->pitchmarks = {0};
  unit->voicing = BitVector(1, true);
  EXPECT_FALSE(IsStableVoicedEdge(unit.get(), true));
  EXPECT_FALSE(IsStableVoicedEdge(nullptr, true));
}

// The left joint gets clearly different values and the right joint nearly equal ones, so the
// expected decisions differ by side. The contour functions are then called directly with the sides
// given by hand, independent of what was decided.
TEST(UnitAudioProcessorTest, ProsodicSmoothingDecisionsAndContours) {
  tts::WavegenConfig config;
  config.set_use_prosodic_joint_smoothing(true);
  config.set_use_pitch_joint_smoothing(true);
  config.set_use_duration_joint_smoothing(true);
  UnitAudioProcessor processor(
      &config, static_cast<const LinguisticAttributes*>(nullptr));
  LinguisticUtterance utterance;
  LinguisticItem* items[3];
  for (LinguisticItem*& item : items) {
    item = utterance.Specification()->AppendItem();
  }
  auto prev = VoicedUnit(items[0]);
  auto cur = VoicedUnit(items[1]);
  auto next = VoicedUnit(items[2]);
  items[0]->Set("val_f0_last", new Val(Val::MakeFloat(200)));
  items[1]->Set("val_f0_first", new Val(Val::MakeFloat(100)));
  items[1]->Set("val_f0_last", new Val(Val::MakeFloat(100)));
  // 105 against 100 is a gap of five percent, too small to call for smoothing, while 200 against
  // 100 on the left is large enough.
  items[2]->Set("val_f0_first", new Val(Val::MakeInt(105)));
  items[0]->Set("val_duration_right", new Val(Val::MakeFloat(0.3f)));
  items[1]->Set("val_duration_left", new Val(Val::MakeFloat(0.1f)));
  items[1]->Set("val_duration_right", new Val(Val::MakeFloat(0.1f)));
  items[2]->Set("val_duration_left", new Val(Val::MakeFloat(0.1f)));
  const UnitAudioQueue queue = {prev.get(), cur.get(), next.get()};
  processor.DecideJointSmoothing(queue);
  EXPECT_TRUE(processor.smooth_pitch_left());
  EXPECT_FALSE(processor.smooth_pitch_right());
  EXPECT_TRUE(processor.smooth_duration_left());
  EXPECT_FALSE(processor.smooth_duration_right());
  EXPECT_FALSE(processor.smooth_spectrum_left());

  // F0 200 against 100: 1.375, clamped to 1.25 at the start.
  std::vector<float> f0(10, 1.0f);
  ApplyPitchJointSmoothing(queue, true, false, &f0);
  EXPECT_FLOAT_EQ(1.25f, f0[0]);
  // Index 9 stands for 45 ms and the middle mark for 400 / 16000 = 25 ms. With the right side off,
  // the factor has returned to 1 by then.
  EXPECT_FLOAT_EQ(1.0f, f0[9]);
  // Previous right half 3000 samples, current left half 1000: 1.65 -> 1.3.
  prev->mid_frame_centre = 0;
  prev->last_frame_centre = 3000;
  cur->mid_frame_centre = 1000;
  cur->unit_duration = 2000;
  std::vector<float> dur(10, 1.0f);
  ApplyDurationJointSmoothing(queue, true, false, &dur);
  EXPECT_FLOAT_EQ(1.3f, dur[0]);

  // A unit without the values takes no part, and nothing stops.
  items[1]->Erase("val_f0_first");
  items[1]->Erase("val_duration_left");
  // Both left decisions were true in the first call, so the false results also show that the flags
  // are set anew on a later call.
  processor.DecideJointSmoothing(queue);
  EXPECT_FALSE(processor.smooth_pitch_left());
  EXPECT_FALSE(processor.smooth_duration_left());
}

// The same queue goes through the three outcomes in turn: tapering alone, PSOLA, and refused
// PSOLA. The factors stay on the item between the steps.
TEST(UnitAudioProcessorTest, QueuedUnitsAreTaperedOrModified) {
  tts::WavegenConfig config;
  UnitAudioProcessor processor(&config,
                               static_cast<const tts::Phonology*>(nullptr));
  LinguisticUtterance utterance;
  LinguisticItem* item = utterance.Specification()->AppendItem();
  auto unit = VoicedUnit(item);
  const UnitAudioQueue queue = {nullptr, unit.get(), nullptr};
  // Nothing to smooth and no voice modification: a tapered copy.
  std::unique_ptr<UnitAudio> copy(
      processor.ProcessQueuedUnitAudio(false, queue));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(0, copy->samples[0]);
  // Sample 200 lies between the first and the last mark, where the taper does not reach, so it
  // must match the input exactly.
  EXPECT_EQ(unit->samples[200], copy->samples[200]);
  EXPECT_EQ(unit->samples.size(), copy->samples.size());
  // Voice modification with a longer duration runs PSOLA on the copy.
  item->SetPath("voicemod_factors.dur", new Val(Val::MakeFloatList({2.0f})));
  // A factor of 2 should nearly double the 901 samples. The bound of 901 * 3 / 2 = 1351 leaves
  // room for the rounding to whole frames.
  copy.reset(processor.ProcessQueuedUnitAudio(true, queue));
  ASSERT_NE(nullptr, copy);
  EXPECT_GT(copy->samples.size(), unit->samples.size() * 3 / 2);
  EXPECT_EQ(copy->pitchmarks.size(), copy->voicing.size());
  // Refused factors leave the copy as it was, tapered.
  item->SetPath("voicemod_factors.f0", new Val(Val::MakeFloatList({0.0f})));
  LogCapture log;
  copy.reset(processor.ProcessQueuedUnitAudio(true, queue));
  // The duration factor of 2 is still set on the item, so an unchanged length shows that the
  // refused f0 factor stopped the whole modification and not just the pitch part.
  EXPECT_EQ(unit->samples.size(), copy->samples.size());
  EXPECT_NE(std::string::npos,
            log.messages().find("Error occurred during voice modification."));
  // Wrong queue sizes and an empty middle slot give nothing.
  EXPECT_EQ(nullptr, processor.ProcessQueuedUnitAudio(false, {unit.get()}));
  EXPECT_EQ(nullptr, processor.ProcessQueuedUnitAudio(
                         false, {nullptr, nullptr, nullptr}));
}

// The decision is 0 in all four cases, so the log is what tells them apart: a missing or negative
// cost is reported, while a zero cost or absent phone classes pass quietly.
TEST(SpectralSmootherTest, JointDecisionsNeedAPositiveJoinCost) {
  tts::WavegenConfig config;
  config.set_use_spectral_joint_smoothing(true);
  const tts::Phonology* none = nullptr;
  SpectralSmoother<tts::Phonology> smoother(&config, none);
  LinguisticUtterance utterance;
  LinguisticItem* a = utterance.Specification()->AppendItem();
  LinguisticItem* b = utterance.Specification()->AppendItem();
  auto left = VoicedUnit(a);
  auto right = VoicedUnit(b);
  struct {
    const char* name;
    bool has_cost;
    float cost;
    bool logged;
  } cases[] = {
      {"no join cost", false, 0, true},
      {"negative join cost", true, -1, true},
      {"zero join cost", true, 0, false},
      {"no phone classes", true, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping the whole `selected` subtree keeps the cost of one case from leaking into the next.
    b->Erase("selected");
    if (c.has_cost) {
      b->SetPath("selected.join_cost", new Val(Val::MakeFloat(c.cost)));
    }
    LogCapture log;
    EXPECT_EQ(0, smoother.JointSmoothingUnitDecision(left.get(), right.get()));
    EXPECT_EQ(c.logged,
              log.messages().find("join cost expected but not found") !=
                  std::string::npos);
  }
  // Equal target costs make the right unit the reference.
  a->SetPath("selected.target_cost", new Val(Val::MakeFloat(2)));
  // The tie is made of a float 2 and an integer 2, so it also covers costs stored as different
  // types.
  b->SetPath("selected.target_cost", new Val(Val::MakeInt(2)));
  EXPECT_EQ(kRightUnitIsReference,
            smoother.JointSmoothingReferenceUnitDecisionFromTargetCost(*left,
                                                                       *right));
  // With 2 against 3 the left unit has the lower target cost and becomes the reference.
  b->SetPath("selected.target_cost", new Val(Val::MakeInt(3)));
  EXPECT_EQ(kLeftUnitIsReference,
            smoother.JointSmoothingReferenceUnitDecisionFromTargetCost(*left,
                                                                       *right));
}

// The voicing checks work on the flags alone and the later blocks on the samples. The units are
// rebuilt between them because the first block clears flags.
TEST(SpectralSmootherTest, VoicingEnvelopesAndSmoothing) {
  LinguisticUtterance utterance;
  LinguisticItem* a = utterance.Specification()->AppendItem();
  LinguisticItem* b = utterance.Specification()->AppendItem();
  auto left = VoicedUnit(a);
  auto right = VoicedUnit(b);
  EXPECT_TRUE(IsVoicedJoint(*left, *right));
  right->voicing.Reset(7);  // the right unit's last flag never counts
  EXPECT_TRUE(IsVoicedJoint(*left, *right));
  right->voicing.Reset(0);
  EXPECT_FALSE(IsVoicedJoint(*left, *right));
  left->voicing.Reset(3);
  EXPECT_FALSE(IsVoicedJoint(*left, *right));
  // The right unit's one flag is also its last and does not count, and the left unit has none, so
  // nothing marks the joint as unvoiced.
  right->voicing = BitVector(1, false);
  left->voicing = BitVector(0, false);
  EXPECT_TRUE(IsVoicedJoint(*left, *right));

  // Edge envelopes of a voiced unit, cached.
  auto unit = VoicedUnit(a, 100, 12);
  ASSERT_TRUE(ComputeUnitAudioSpectralEnvelope(true, unit.get()));
  ASSERT_TRUE(ComputeUnitAudioSpectralEnvelope(false, unit.get()));
  EXPECT_EQ(512u, unit->left_spectral_envelope.size());
  EXPECT_GT(unit->right_frame_energy, 0);
  unit->left_spectral_envelope.assign(3, 0.0f);
  // The three zeros stand in for a cached result. They survive the call, which shows that a filled
  // envelope is taken as computed and not worked out again.
  EXPECT_TRUE(ComputeUnitAudioSpectralEnvelope(true, unit.get()));
  EXPECT_EQ(3u, unit->left_spectral_envelope.size());

  // Smoothing a unit toward a louder copy of itself rewrites the copy of the
  // current unit only.
  tts::WavegenConfig config;
  config.set_use_spectral_joint_smoothing(true);
  SpectralSmoother<tts::Phonology> smoother(
      &config, static_cast<const tts::Phonology*>(nullptr));
  auto cur = VoicedUnit(a, 100, 12);
  auto next = VoicedUnit(b, 100, 12);
  // The peak becomes 6000 * 1.2 = 7200, well inside int16, so the neighbour differs in level and
  // not by clipping.
  for (int16& s : next->samples) s = static_cast<int16>(s * 1.2);
  std::unique_ptr<UnitAudio> copy(cur->Clone());
  ASSERT_TRUE(smoother.ApplySpectralJointSmoothing(
      false, true, {nullptr, cur.get(), next.get()}, copy.get()));
  EXPECT_NE(cur->samples, copy->samples);
  EXPECT_EQ(cur->samples.size(), copy->samples.size());
  // A second unit built from the same arguments serves as the untouched reference for the queued
  // one.
  std::unique_ptr<UnitAudio> fresh = VoicedUnit(a, 100, 12);
  EXPECT_EQ(fresh->samples, cur->samples);
  // Without a neighbour nothing changes.
  copy.reset(cur->Clone());
  // The left side is asked for but the previous slot is null, so the call reports false and leaves
  // the clone as it was.
  EXPECT_FALSE(smoother.ApplySpectralJointSmoothing(
      true, false, {nullptr, cur.get(), next.get()}, copy.get()));
  EXPECT_EQ(cur->samples, copy->samples);
}

// The phones that meet at the joint are both `n` in the first part and both `s` in the second. The
// processor's decision, the envelopes it stores and the filtered copy are checked together.
TEST(SpectralSmootherTest, VoicedJointIsSmoothedOnTheNonReferenceUnit) {
  tts::Phonology phonology;
  ASSERT_TRUE(
      phonology.InitFromTextProto(tts::testing_util::TinyPhonologyText()));
  tts::WavegenConfig config;
  config.set_use_spectral_joint_smoothing(true);
  UnitAudioProcessor processor(&config, &phonology);
  LinguisticUtterance utterance;
  LinguisticItem* a = utterance.Specification()->AppendItem();
  LinguisticItem* b = utterance.Specification()->AppendItem();
  a->Set("name", new Val(Val::MakeString("a-n")));
  b->Set("name", new Val(Val::MakeString("n-a")));
  a->SetPath("selected.target_cost", new Val(Val::MakeFloat(3)));
  b->SetPath("selected.target_cost", new Val(Val::MakeFloat(1)));
  b->SetPath("selected.join_cost", new Val(Val::MakeFloat(20)));
  // The current unit is brighter than the next one at about the same
  // power: its envelope lies above the next one's in 1.5 to 4.5 kHz, so the
  // next unit is the reference and the current unit is filtered.
  auto cur = VoicedUnit(a, 100, 12, 2.0, 12000);
  // Amplitude squared times decay is the same for both units, 12000 * 12000 * 2 = 6000 * 6000 * 8,
  // which is why their power is about equal although their spectra differ.
  auto next = VoicedUnit(b, 100, 12, 8.0, 6000);
  const UnitAudioQueue queue = {nullptr, cur.get(), next.get()};
  std::unique_ptr<UnitAudio> copy(
      processor.ProcessQueuedUnitAudio(false, queue));
  ASSERT_NE(nullptr, copy);
  EXPECT_TRUE(processor.smooth_spectrum_right());
  EXPECT_FALSE(processor.smooth_spectrum_left());
  // The envelopes are stored on the queued units themselves, so these fields change there while
  // the samples do not.
  EXPECT_FALSE(cur->right_spectral_envelope.empty());
  EXPECT_FALSE(next->left_spectral_envelope.empty());
  // The copy's right part is filtered; the queued unit keeps its audio.
  EXPECT_NE(
      std::vector<int16>(cur->samples.begin() + 800, cur->samples.end()),
      std::vector<int16>(copy->samples.begin() + 800, copy->samples.end()));
  EXPECT_EQ(VoicedUnit(a, 100, 12, 2.0, 12000)->samples, cur->samples);
  // Its high band is lowered toward the duller neighbour: a smaller share
  // of its energy in the sample-to-sample differences.
  auto roughness = [](const std::vector<int16>& v) {
    double differences = 0;
    double energy = 0;
    // Starting at 1001 keeps `v[i - 1]` at the tenth mark or later, in the right part of the unit.
    // The ratio does not depend on level: a constant signal gives 0, one that alternates between 1
    // and -1 gives 4.
    for (size_t i = 1001; i < v.size(); ++i) {
      differences += std::pow(static_cast<double>(v[i]) - v[i - 1], 2);
      energy += static_cast<double>(v[i]) * v[i];
    }
    return differences / energy;
  };
  EXPECT_LT(roughness(copy->samples), 0.9 * roughness(cur->samples));
  // A fricative at the joint is never smoothed.
  a->Set("name", new Val(Val::MakeString("a-s")));
  b->Set("name", new Val(Val::MakeString("s-a")));
  // Costs and audio are as before, so the changed names alone turn the decision.
  copy.reset(processor.ProcessQueuedUnitAudio(false, queue));
  EXPECT_FALSE(processor.smooth_spectrum_right());
}

TEST(UnitAudioUtilsTest, EnergyLimitAndSaturation) {
  const std::vector<float> original = {100, -100, 100, -100};
  // Four times the energy: the filtering is dropped; 1.25 times the level:
  // scaled back by 0.8; quieter: kept.
  struct {
    float scale;
    float expected;
  } cases[] = {{2.0f, 100.0f}, {1.25f, 100.0f}, {0.5f, 50.0f}};
  for (const auto& c : cases) {
    std::vector<float> modified;
    for (float v : original) modified.push_back(v * c.scale);
    NormalizeModifiedAudioEnergy(original, &modified);
    EXPECT_NEAR(c.expected, modified[0], 1e-3) << c.scale;
  }
  UnitAudio unit;
  // The target's existing sizes decide how the wave is split, so they must add up to its length:
  // here 1 + 2 + 1 for four values.
  unit.extra_samples_start.resize(1);
  unit.samples.resize(2);
  unit.extra_samples_end.resize(1);
  // Values beyond int16 saturate, and the rest lose their fraction toward zero: 12.7 becomes 12
  // and -3.2 becomes -3.
  FloatWaveToUnitAudio({40000.0f, -40000.0f, 12.7f, -3.2f}, &unit);
  EXPECT_EQ(32767, unit.extra_samples_start[0]);
  EXPECT_EQ((std::vector<int16>{-32768, 12}), unit.samples);
  EXPECT_EQ(-3, unit.extra_samples_end[0]);
  std::vector<float> wave;
  UnitAudioToFloatWave(unit, &wave);
  EXPECT_EQ((std::vector<float>{32767, -32768, 12, -3}), wave);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
