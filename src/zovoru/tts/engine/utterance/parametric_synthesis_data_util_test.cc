/*
 * Tests the frame grid, timing, duration scale, pitch mark and vocoder value functions on small
 * messages built in memory. MakeData builds the targets, the functions under test fill the output,
 * and FrameParents and Timing read it back as plain lists to compare. Most timing cases call
 * AddAcousticFrames first, since timing needs an existing output. The refusal cases also check
 * that the message or its lists did not change.
 */
#include "zovoru/tts/engine/utterance/parametric_synthesis_data_util.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::Pointwise;
using VocoderParam = ParametricSynthesisOutput::AcousticFrame::VocoderParam;

// With frames of 5 ms, the expected counts can be worked out by hand: 0.012 s is 2.4 frames.
constexpr float kShift = 0.005f;

// Targets with one duration value each (seconds); NAN stands for a target
// without durations.
ParametricSynthesisData MakeData(const std::vector<float>& durations) {
  ParametricSynthesisData data;
  for (float d : durations) {
    Specification* target = data.mutable_input()->add_target_spec();
    // The target itself is still added for a NAN, so target indexes match the positions in the
    // input list.
    if (!std::isnan(d)) target->add_durations(d);
  }
  return data;
}

// Checks on the way that each frame's own index is its position, so callers need to compare only
// the parents.
std::vector<int> FrameParents(const ParametricSynthesisData& data) {
  std::vector<int> parents;
  for (int k = 0; k < data.output(0).frame_size(); ++k) {
    EXPECT_EQ(data.output(0).frame(k).links().own_index(), k);
    parents.push_back(data.output(0).frame(k).links().parent());
  }
  return parents;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only be used in a function that
// returns void.
std::vector<std::pair<float, float>> Timing(
    const ParametricSynthesisData& data) {
  std::vector<std::pair<float, float>> spans;
  for (const TimingInfo& t : data.output(0).timing()) {
    EXPECT_FALSE(t.has_mid_seconds());
    spans.emplace_back(t.start_seconds(), t.end_seconds());
  }
  return spans;
}

void ExpectTiming(const ParametricSynthesisData& data,
                  const std::vector<std::pair<float, float>>& expected) {
  const auto timing = Timing(data);
  // A size mismatch has to stop this helper here, or the loop would read past the end of the
  // shorter list. It does not stop the test that called it.
  ASSERT_EQ(timing.size(), expected.size());
  for (size_t i = 0; i < timing.size(); ++i) {
    EXPECT_FLOAT_EQ(timing[i].first, expected[i].first) << i;
    EXPECT_FLOAT_EQ(timing[i].second, expected[i].second) << i;
  }
}

// Covers rounding, the one-frame minimum, the substitution for unusable durations and the refusal
// of oversized counts.
TEST(ParametricSynthesisDataUtilTest, FramesForDurationCarriesRemainder) {
  const struct {
    float duration;
    int64 frames;
    float remainder_after;
  } steps[] = {
      {0.012f, 2, 0.002f},    // 2.4
      {0.0135f, 3, 0.0005f},  // 3.1
      {0.0015f, 1, -0.003f},  // 0.4, at least one frame
      {0.0f, 1, -0.003f},     // substituted, remainder unchanged
      {-1.0f, 1, -0.003f},    {NAN, 1, -0.003f},
      {0.0105f, 2, -0.0025f},  // 1.5 rounds away from zero
  };
  // The rows share this remainder and hold only in the given order. The last one starts from
  // -0.003, so 0.0105 s becomes 0.0075 s, or 1.5 frames.
  float remainder = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.duration);
    EXPECT_EQ(FramesForDuration(s.duration, kShift, &remainder), s.frames);
    EXPECT_NEAR(remainder, s.remainder_after, 1e-7);
  }
  // A zero frame shift takes the substitution branch, before anything is divided by it.
  EXPECT_EQ(FramesForDuration(0.01f, 0.0f, &remainder), 1);
  EXPECT_EQ(FramesForDuration(INFINITY, kShift, &remainder), -1);
  // About 2e11 frames: finite, unlike the case above, but beyond int32.
  EXPECT_EQ(FramesForDuration(1e9f, kShift, &remainder), -1);
  // Still the value left by the table, so neither the substitution nor the two failures touched
  // it.
  EXPECT_NEAR(remainder, -0.0025f, 1e-7);
}

TEST(ParametricSynthesisDataUtilTest, AddAcousticFramesLinksTargetsAndFrames) {
  ParametricSynthesisData data = MakeData({0.012f, 0.0135f, 0.0015f});
  ASSERT_TRUE(AddAcousticFrames(kShift, &data));
  ASSERT_EQ(data.output_size(), 1);
  EXPECT_THAT(FrameParents(data), ElementsAre(0, 0, 1, 1, 1, 2));
  // First and last child of each target, both inclusive; a target with one frame has the same
  // index twice.
  const int expected_children[][2] = {{0, 1}, {2, 4}, {5, 5}};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(data.input().target_spec(t).links().first_child(),
              expected_children[t][0]);
    EXPECT_EQ(data.input().target_spec(t).links().last_child(),
              expected_children[t][1]);
  }

  // The frames of several durations of one target follow each other.
  ParametricSynthesisData two = MakeData({0.01f});
  // 0.01 s gives two frames and 0.005 s one, and all three belong to target 0.
  two.mutable_input()->mutable_target_spec(0)->add_durations(0.005f);
  ASSERT_TRUE(AddAcousticFrames(kShift, &two));
  EXPECT_THAT(FrameParents(two), ElementsAre(0, 0, 0));
}

TEST(ParametricSynthesisDataUtilTest, AddAcousticFramesRefusals) {
  const struct {
    const char* name;
    std::vector<float> durations;
    bool with_output;
  } cases[] = {
      {"output exists", {0.01f}, true},
      {"no targets", {}, false},
      {"target without durations", {0.01f, NAN}, false},
      {"too many frames", {0.01f, 1e7f, 1e7f}, false},
  };
  // In the last case each 1e7 s duration gives about 2e9 frames, which fits int32 alone, so it is
  // the total over the targets that is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParametricSynthesisData data = MakeData(c.durations);
    if (c.with_output) data.add_output();
    // Comparing the serialized message also catches an empty output or a target link left behind
    // by a failed call.
    const std::string before = data.SerializeAsString();
    EXPECT_FALSE(AddAcousticFrames(kShift, &data));
    EXPECT_EQ(data.SerializeAsString(), before);
  }
}

TEST(ParametricSynthesisDataUtilTest, TimingTilesTheUtterance) {
  ParametricSynthesisData data = MakeData({0.012f, 0.0135f, 0.0015f});
  ASSERT_TRUE(AddAcousticFrames(kShift, &data));
  ASSERT_TRUE(AddTargetTiming(kShift, {}, &data));
  // The spans keep the unrounded durations: they end at 0.027 s, while the six frames cover 0.03
  // s.
  ExpectTiming(data, {{0.0f, 0.012f}, {0.012f, 0.0255f}, {0.0255f, 0.027f}});

  ParametricSynthesisData scaled = MakeData({0.01f, 0.02f});
  ASSERT_TRUE(AddAcousticFrames(kShift, &scaled));
  // The scales change only the timing; the frames were already counted from the unscaled
  // durations.
  ASSERT_TRUE(AddTargetTiming(kShift, {2.0f, 0.5f}, &scaled));
  ExpectTiming(scaled, {{0.0f, 0.02f}, {0.02f, 0.03f}});
}

TEST(ParametricSynthesisDataUtilTest, NonPositiveDurationTimedAsItsFrame) {
  // Each of the middle targets gets one frame; its timing spans that frame,
  // so the frame grid and the timing end together.
  ParametricSynthesisData data = MakeData({0.01f, 0.0f, -0.02f, 0.01f});
  ASSERT_TRUE(AddAcousticFrames(kShift, &data));
  ASSERT_TRUE(AddTargetTiming(kShift, {}, &data));
  // Counts of 2, 1, 1 and 2 make six frames, or 0.03 s, which is also where the last timing entry
  // ends.
  EXPECT_THAT(FrameParents(data), ElementsAre(0, 0, 1, 2, 3, 3));
  ExpectTiming(
      data, {{0.0f, 0.01f}, {0.01f, 0.015f}, {0.015f, 0.02f}, {0.02f, 0.03f}});
}

TEST(ParametricSynthesisDataUtilTest, AddTargetTimingRefusals) {
  ParametricSynthesisData no_output = MakeData({0.01f});
  EXPECT_FALSE(AddTargetTiming(kShift, {}, &no_output));

  ParametricSynthesisData data = MakeData({0.01f, 0.01f});
  ASSERT_TRUE(AddAcousticFrames(kShift, &data));
  // One scale for two targets is refused rather than applied to the first or to both.
  EXPECT_FALSE(AddTargetTiming(kShift, {1.0f}, &data));
  EXPECT_EQ(data.output(0).timing_size(), 0);
  ASSERT_TRUE(AddTargetTiming(kShift, {}, &data));
  // A second call must not append another set of entries, so the size stays at 2.
  EXPECT_FALSE(AddTargetTiming(kShift, {}, &data));
  EXPECT_EQ(data.output(0).timing_size(), 2);

  ParametricSynthesisData missing = MakeData({0.01f, NAN});
  // The output is added by hand because AddAcousticFrames would refuse these targets.
  missing.add_output();
  EXPECT_FALSE(AddTargetTiming(kShift, {}, &missing));
  // The first target is valid, so an empty list shows that the check ran before any entry was
  // added.
  EXPECT_EQ(missing.output(0).timing_size(), 0);
}

TEST(ParametricSynthesisDataUtilTest, TargetDurationScale) {
  // Target -> phoneme 0 -> syllable 0 -> word 1.
  LinguisticStructure structure;
  // Word 0 gets no voice modification, so a lookup that wrongly ended there would return 1 and
  // miss the scales set on word 1.
  structure.add_words();
  Word* word = structure.add_words();
  structure.add_syllables()->mutable_links()->set_parent(1);
  structure.add_phonemes()->mutable_links()->set_parent(0);
  Specification target;
  target.mutable_links()->set_parent(0);

  EXPECT_EQ(TargetDurationScale(structure, target), 1.0f);
  // A voice modification that carries another scale but no dur_scale still counts as 1.
  word->mutable_voice_mod()->set_f0_scale(2.0f);
  EXPECT_EQ(TargetDurationScale(structure, target), 1.0f);
  // An explicit 0 has to come back as 0, which tells a set field from an absent one.
  word->mutable_voice_mod()->set_dur_scale(0.0f);
  EXPECT_EQ(TargetDurationScale(structure, target), 0.0f);
  word->mutable_voice_mod()->set_dur_scale(1.5f);
  EXPECT_EQ(TargetDurationScale(structure, target), 1.5f);

  Specification unlinked;
  EXPECT_EQ(TargetDurationScale(structure, unlinked), 1.0f);
  Specification outside;
  outside.mutable_links()->set_parent(3);
  EXPECT_EQ(TargetDurationScale(structure, outside), 1.0f);
  // Breaks the chain at its last step: phoneme and syllable are still found, but the word index is
  // out of range.
  structure.mutable_syllables(0)->mutable_links()->set_parent(-1);
  EXPECT_EQ(TargetDurationScale(structure, target), 1.0f);
}

TEST(ParametricSynthesisDataUtilTest, PitchMarks) {
  ParametricSynthesisOutput output;
  ASSERT_TRUE(AppendPitchPeriod(80, true, &output));
  ASSERT_TRUE(AppendPitchPeriod(80, false, &output));
  ASSERT_TRUE(AppendPitchPeriod(100, true, &output));
  // Each mark is the previous one plus the period, 159 + 100 = 259, and the first is one less than
  // its period.
  EXPECT_THAT(output.pitchmark(), ElementsAre(79, 159, 259));
  EXPECT_THAT(output.voicing(), ElementsAre(true, false, true));

  EXPECT_FALSE(AppendPitchPeriod(0, true, &output));
  EXPECT_FALSE(AppendPitchPeriod(-5, true, &output));
  // Added to the last mark, 259, this period exceeds int32, though it fits by itself.
  EXPECT_FALSE(AppendPitchPeriod(2147483647, true, &output));
  EXPECT_EQ(output.pitchmark_size(), 3);
  EXPECT_EQ(output.voicing_size(), 3);
}

TEST(ParametricSynthesisDataUtilTest, FrameF0) {
  VocoderParam param;
  param.set_log_f0(4.6051702f);
  // A stored log_f0 has no effect until voiced is set to true.
  EXPECT_EQ(FrameF0(param), 0.0f);
  param.set_voiced(false);
  EXPECT_EQ(FrameF0(param), 0.0f);
  param.set_voiced(true);
  // The logarithm is natural: 4.6051702 is ln 100.
  EXPECT_NEAR(FrameF0(param), 100.0f, 1e-4);
}

TEST(ParametricSynthesisDataUtilTest, LinearAperiodicityToDb) {
  const struct {
    float linear;
    // Results lie between -180 and 0 dB: 0, -3 and NAN take the lower end, and 1.5 is capped at 0.
    float db;
  } cases[] = {{0.5f, -6.0206f}, {0.0f, -180.0f},  {1.5f, 0.0f},
               {1.0f, 0.0f},     {-3.0f, -180.0f}, {NAN, -180.0f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(LinearAperiodicityToDb(c.linear), c.db, 1e-3) << c.linear;
  }
}

TEST(ParametricSynthesisDataUtilTest, UsedValuesPerWindow) {
  AcousticFrameConfig config;
  EXPECT_EQ(ValuesPerWindow(config.amplitude_spec()), 0);
  ZovoruParamSpec* amplitude = config.mutable_amplitude_spec();
  amplitude->set_dimensionality(120);
  EXPECT_EQ(ValuesPerWindow(*amplitude), 0);  // No windows.
  for (int i = 0; i < 3; ++i) amplitude->add_windows();
  EXPECT_EQ(ValuesPerWindow(*amplitude), 40);

  VocoderParam param;
  // Each value equals its index, so a front of 0 and a back of 39 prove that the first 40 were
  // taken.
  for (int i = 0; i < 120; ++i) param.add_amplitude(i);
  const std::vector<float> used = UsedAmplitude(param, config);
  ASSERT_EQ(used.size(), 40u);
  EXPECT_EQ(used.front(), 0.0f);
  EXPECT_EQ(used.back(), 39.0f);

  // Never beyond the stored values.
  param.mutable_amplitude()->Truncate(10);
  EXPECT_EQ(UsedAmplitude(param, config).size(), 10u);

  ZovoruParamSpec* aperiodicity = config.mutable_aperiodicity_spec();
  aperiodicity->set_dimensionality(3);
  aperiodicity->add_windows();
  param.add_aperiodicity(0.5f);
  param.add_aperiodicity(0.0f);
  param.add_aperiodicity(1.5f);
  param.add_aperiodicity(0.25f);
  // Three values for one window, so the fourth stored value is dropped; with the flag unset the
  // rest come back unconverted.
  EXPECT_THAT(UsedAperiodicityDb(param, config), ElementsAre(0.5f, 0.0f, 1.5f));
  config.set_use_linear_ap(true);
  EXPECT_THAT(UsedAperiodicityDb(param, config),
              Pointwise(FloatNear(1e-3), {-6.0206f, -180.0f, 0.0f}));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
