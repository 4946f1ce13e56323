/*
 * Pins down the frame counts, links, times and validity checks, using small utterances that
 * ChainUtterance builds from a list of durations per target. Several durations are chosen so that
 * rounding carries over from one target to the next. Refused calls are covered too, by looking at
 * the utterance or its output count afterwards.
 */
#include "zovoru/tts/engine/neural_network/parametric_synthesis_utils.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/neural_network/lstm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::ChainUtterance;

// At a shift of 0.005 the first 0.0124 is 2.48 shifts, giving 2 frames and 0.0024 left over; with
// that the second is 2.96 shifts and gets 3. The last 0.0003 rounds to 0, is raised to 1 frame and
// leaves -0.0049.
TEST(ParametricSynthesisUtilsTest, FrameCountsCarryTheResidual) {
  struct Step {
    float duration;
    int frames;
    float residual_after;
  };
  struct Case {
    float shift;
    std::vector<Step> steps;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.005f,
       {{0.0124f, 2, 0.0024f}, {0.0124f, 3, -0.0002f}, {0.0003f, 1, -0.0049f}}},
      {0.25f, {{0.625f, 3, -0.125f}, {0.625f, 2, 0.0f}}},
      // Not positive or not finite: one frame, residual unchanged.
      {0.005f,
       {{0.0f, 1, 0.0f}, {-1.0f, 1, 0.0f}, {NAN, 1, 0.0f}, {inf, 1, 0.0f}}},
      // A huge duration counts as the longest a unit may last.
      {0.005f, {{1e30f, 12000, 0.0f}}},
  };
  for (const Case& c : cases) {
    const ParametricSynthesisUtils utils(c.shift);
    // Shared by the steps of one case, so their order matters, and started afresh for the next
    // case.
    float residual = 0.0f;
    for (const Step& s : c.steps) {
      EXPECT_EQ(utils.DurationToNumFrames(s.duration, &residual), s.frames)
          << s.duration;
      EXPECT_NEAR(residual, s.residual_after, 1e-4) << s.duration;
    }
  }
  // A starting residual of 0.5 makes it visible that the early return leaves it alone.
  const ParametricSynthesisUtils no_shift(0.0f);
  float residual = 0.5f;
  EXPECT_EQ(no_shift.DurationToNumFrames(1.0f, &residual), 1);
  EXPECT_EQ(residual, 0.5f);
}

TEST(ParametricSynthesisUtilsTest, AddAcousticFramesLinksFramesAndTargets) {
  // The counts are 2 for the first target, 3 + 2 for the second and 1 for the third, which gives
  // the 8 frames and the ranges 0 to 1, 2 to 6 and 7 to 7.
  Utterance utt = ChainUtterance({{0.0124f}, {0.0124f, 0.01f}, {0.0003f}});
  const ParametricSynthesisUtils utils(0.005f);
  ASSERT_TRUE(utils.AddAcousticFrames(&utt));
  const auto& frames = utt.parametric_synthesis_data().output(0).frame();
  ASSERT_EQ(frames.size(), 8);
  const int first[] = {0, 2, 7}, last[] = {1, 6, 7};
  for (int s = 0; s < 3; ++s) {
    const Links& links =
        utt.parametric_synthesis_data().input().target_spec(s).links();
    EXPECT_EQ(links.first_child(), first[s]);
    EXPECT_EQ(links.last_child(), last[s]);
    for (int f = first[s]; f <= last[s]; ++f) {
      EXPECT_EQ(frames[f].links().parent(), s);
      EXPECT_EQ(frames[f].links().own_index(), f);
    }
  }
  // A second call, a target without durations and an over-long utterance
  // are refused without touching the utterance.
  const Utterance before = utt;
  EXPECT_FALSE(utils.AddAcousticFrames(&utt));
  EXPECT_EQ(utt.SerializeAsString(), before.SerializeAsString());
  // The first fails on its second target, after a good one; the other reaches 660 seconds at its
  // eleventh target, above the 600 allowed.
  for (const Utterance& bad :
       {ChainUtterance({{0.1f}, {}}),
        ChainUtterance(std::vector<std::vector<float>>(11, {60.0f}))}) {
    Utterance copy = bad;
    EXPECT_FALSE(utils.AddAcousticFrames(&copy));
    EXPECT_EQ(copy.parametric_synthesis_data().output_size(), 0);
  }
}

TEST(ParametricSynthesisUtilsTest, TimingScalesByWordUnlessApplied) {
  // Word 1 has a scale of 2. Without apply its 0.2 seconds become 0.4 and end at 0.5; with apply
  // they are taken as scaled already and end at 0.3.
  for (bool apply : {false, true}) {
    Utterance utt = ChainUtterance({{0.1f}, {0.2f}});
    utt.mutable_linguistic()
        ->mutable_words(1)
        ->mutable_voice_mod()
        ->set_dur_scale(2.0f);
    const ParametricSynthesisUtils utils(0.005f);
    ASSERT_TRUE(utils.AddAcousticFrames(&utt));
    ASSERT_TRUE(utils.AddTimingInfo(apply, &utt));
    const auto& timing = utt.parametric_synthesis_data().output(0).timing();
    ASSERT_EQ(timing.size(), 2);
    EXPECT_FLOAT_EQ(timing[0].start_seconds(), 0.0f);
    EXPECT_FLOAT_EQ(timing[0].end_seconds(), 0.1f);
    EXPECT_FLOAT_EQ(timing[1].start_seconds(), 0.1f);
    EXPECT_FLOAT_EQ(timing[1].end_seconds(), apply ? 0.3f : 0.5f);
    EXPECT_FALSE(timing[0].has_mid_seconds());
  }
  // Broken links: no word, no scale (and no crash).
  Utterance broken = ChainUtterance({{0.1f}});
  // Index 9 lies outside the syllable list, so the lookup ends with null, the scale is 1 and the
  // time stays 0.1.
  broken.mutable_linguistic()->mutable_phonemes(0)->mutable_links()->set_parent(
      9);
  const ParametricSynthesisUtils utils(0.005f);
  ASSERT_TRUE(utils.AddAcousticFrames(&broken));
  ASSERT_TRUE(utils.AddTimingInfo(false, &broken));
  EXPECT_FLOAT_EQ(
      broken.parametric_synthesis_data().output(0).timing(0).end_seconds(),
      0.1f);
  Utterance no_output = ChainUtterance({{0.1f}});
  EXPECT_FALSE(utils.AddTimingInfo(false, &no_output));
}

TEST(ParametricSynthesisUtilsTest, VoicingAndFrameConfigChecks) {
  EXPECT_TRUE(ParametricSynthesisUtils::IsVoiced(0.0f));
  EXPECT_FALSE(ParametricSynthesisUtils::IsVoiced(-0.001f));
  EXPECT_FALSE(ParametricSynthesisUtils::IsVoiced(NAN));
  ZovoruParamSpec spec;
  spec.set_dimensionality(60);
  EXPECT_FALSE(IsValidZovoruParamSpec(spec));  // no windows
  for (int i = 0; i < 3; ++i) spec.add_windows();
  EXPECT_TRUE(IsValidZovoruParamSpec(spec));
  spec.set_dimensionality(61);
  EXPECT_FALSE(IsValidZovoruParamSpec(spec));
  AcousticFrameConfig config;
  // A config without parameter specs passes, as absent ones are skipped; the spec of 61 over 3
  // windows copied in below makes it fail.
  EXPECT_TRUE(ParametricSynthesisUtils::IsValidFrameConfig(config));
  *config.mutable_log_f0_spec() = spec;
  EXPECT_FALSE(ParametricSynthesisUtils::IsValidFrameConfig(config));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
