/*
 * Exercises the duration and the acoustic-parameter predictors on small chained utterances. Most
 * tests pass a FakeRunner, which returns scripted raw outputs and records its inputs and resets,
 * so expected values can be worked out by hand from the statistics. The network description then
 * needs only its widths. Run makes its own inference object, so the duration test of Run uses a
 * tiny network that can really be evaluated. The acoustic tests first create frames from given
 * durations, because that predictor fills existing frames.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/neural_network/lstm_testutil.h"
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_durations.h"
#include "zovoru/tts/engine/neural_network/portable_lstm_predict_zovoru_params.h"

namespace zovoru {
namespace tts {
namespace {

using testing_util::ChainUtterance;
using testing_util::FakeRunner;
using testing_util::MakeTinyNetwork;
using testing_util::Stats;

// A network description that only declares its widths.
struct Widths {
  // Enough for Init and for calls that are handed a runner; a Run that reaches inference needs a
  // complete network.
  Widths(int in, int out) {
    config.n_inputs = in;
    config.n_outputs = out;
  }
  nusk::NeuralNetworkConfig config;
};

// A width of 0 leaves the stream's spec unset instead of setting it to 0, which is the case the
// predictor tests with its has_ calls.
AcousticFrameConfig FrameConfig(int amplitude, int ap, int f0, bool voicing) {
  AcousticFrameConfig config;
  config.set_frame_shift(0.005f);
  if (amplitude > 0)
    config.mutable_amplitude_spec()->set_dimensionality(amplitude);
  if (ap > 0) config.mutable_aperiodicity_spec()->set_dimensionality(ap);
  if (f0 > 0) config.mutable_log_f0_spec()->set_dimensionality(f0);
  if (voicing) config.mutable_voicing_spec()->set_dimensionality(1);
  return config;
}

TEST(PortableLstmPredictDurationsTest, InitChecksStatisticsAndWidths) {
  const AcousticFrameConfig frames = FrameConfig(0, 0, 0, false);
  const ParametricSynthesisConfig synthesis;
  lstm::MeanStdDev short_std = Stats(10);
  // Leaves one deviation fewer than there are means.
  short_std.mutable_std_dev()->RemoveLast();
  lstm::MeanStdDev zero_std = Stats(10);
  // Normalizing divides by the deviation, so a single zero among ten is enough to make Init fail.
  zero_std.set_std_dev(4, 0.0f);
  struct Case {
    lstm::MeanStdDev in, out;
    int net_in, net_out;
    bool ok;
  };
  // In the fourth row the statistics and the network agree on two outputs, so only the rule of one
  // duration per target can refuse it. The last two rows have good statistics and differ from the
  // network on one side each.
  const Case cases[] = {
      {Stats(10), Stats(1), 10, 1, true},
      {short_std, Stats(1), 10, 1, false},
      {zero_std, Stats(1), 10, 1, false},
      {Stats(10), Stats(2), 10, 2, false},
      // The network's widths must be those of the statistics.
      {Stats(10), Stats(1), 9, 1, false},
      {Stats(10), Stats(1), 10, 3, false},
  };
  for (const Case& c : cases) {
    Widths net(c.net_in, c.net_out);
    PortableLstmPredictDurations predictor(&net.config, c.in, c.out, synthesis,
                                           frames, false, 3);
    EXPECT_EQ(predictor.Init(), c.ok) << c.net_in << " " << c.net_out;
  }
}

class DurationsTest : public ::testing::Test {
 protected:
  // Inputs have mean 1 and deviation 2, the output mean 0.1 and deviation 0.5. A raw output of 0
  // therefore stands for 0.1 s, and the shortest duration is the 0.005 s frame shift.
  DurationsTest()
      : net_(2, 1), in_(Stats(2, 1.0f, 2.0f)), out_(Stats(1, 0.1f, 0.5f)) {
    frames_.set_frame_shift(0.005f);
  }
  std::unique_ptr<PortableLstmPredictDurations> Make(bool apply_voicemod,
                                                     float initial = 0,
                                                     float final = 0) {
    // Silences are written into the fixture's own synthesis_ and are not taken out again, so a
    // later Make without them in the same test would still see them.
    if (initial > 0 || final > 0) {
      synthesis_.mutable_duration()->set_initial_silence_seconds(initial);
      synthesis_.mutable_duration()->set_final_silence_seconds(final);
    }
    auto p = std::make_unique<PortableLstmPredictDurations>(
        &net_.config, in_, out_, synthesis_, frames_, apply_voicemod, 3);
    EXPECT_TRUE(p->Init());
    return p;
  }
  Widths net_;
  lstm::MeanStdDev in_, out_;
  ParametricSynthesisConfig synthesis_;
  AcousticFrameConfig frames_;
};

TEST_F(DurationsTest, BatchNormalizesAdjustsAndAppends) {
  // Outputs are de-normalized: 0.1 + 0.5 * x.
  FakeRunner runner(2, {{0.0f}, {-0.196f}, {0.2f}, {0.4f}});
  // Each inner list holds the durations a target starts with. The third target already has 0.7, so
  // its prediction lands at index 1.
  Utterance utt = ChainUtterance({{}, {}, {0.7f}, {}});
  utt.mutable_linguistic()->mutable_words(1)->set_pause_length(0.25f);
  utt.mutable_linguistic()
      ->mutable_words(3)
      ->mutable_voice_mod()
      ->set_dur_scale(1.5f);
  auto predictor = Make(true);
  ASSERT_TRUE(predictor->RunBatch(&runner, &utt));
  const auto& specs = utt.parametric_synthesis_data().input().target_spec();
  EXPECT_FLOAT_EQ(specs[0].durations(0), 0.1f);
  // The network alone would give 0.1 + 0.5 * -0.196 = 0.002 s here, which shows that the pause
  // replaces the prediction before the lower limit matters.
  EXPECT_FLOAT_EQ(specs[1].durations(0), 0.25f);  // the word's pause
  ASSERT_EQ(specs[2].durations_size(), 2);        // appended
  EXPECT_FLOAT_EQ(specs[2].durations(1), 0.2f);
  // The raw 0.4 becomes 0.1 + 0.5 * 0.4 = 0.3 s, and 0.3 * 1.5 = 0.45 s.
  EXPECT_FLOAT_EQ(specs[3].durations(0), 0.45f);  // scaled by 1.5
  // The inputs were normalized: (x - 1) / 2.
  ASSERT_EQ(runner.inputs.size(), 4u);
  EXPECT_FLOAT_EQ(runner.inputs[1][0], (0.1f - 1.0f) / 2.0f);
  // The state is cleared once for the whole batch, not between targets, since the targets form one
  // sequence.
  EXPECT_EQ(runner.resets, 1);

  // Without voice modification the factor is left to the timing; a
  // prediction shorter than a frame becomes one frame shift.
  FakeRunner runner2(2, {{-0.196f}, {0.4f}});
  Utterance utt2 = ChainUtterance({{}, {}});
  utt2.mutable_linguistic()
      ->mutable_words(1)
      ->mutable_voice_mod()
      ->set_dur_scale(1.5f);
  // The first raw output gives 0.002 s and is raised to 0.005 s; the second gives 0.3 s and stays
  // there although its word has a factor of 1.5.
  ASSERT_TRUE(Make(false)->RunBatch(&runner2, &utt2));
  EXPECT_FLOAT_EQ(
      utt2.parametric_synthesis_data().input().target_spec(0).durations(0),
      0.005f);
  EXPECT_FLOAT_EQ(
      utt2.parametric_synthesis_data().input().target_spec(1).durations(0),
      0.3f);
}

TEST_F(DurationsTest, NonFiniteAndHugeDurations) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {NAN, inf}) {
    FakeRunner runner(2, {{0.0f}, {bad}});
    Utterance utt = ChainUtterance({{}, {}});
    EXPECT_FALSE(Make(false)->RunBatch(&runner, &utt));
    // The bad value belongs to the second target, yet the first has received nothing: a batch that
    // fails this way leaves no duration on the target before it.
    EXPECT_EQ(
        utt.parametric_synthesis_data().input().target_spec(0).durations_size(),
        0);
    // A pause length that is not finite fails as well.
    FakeRunner runner2(2, {{0.0f}});
    Utterance utt2 = ChainUtterance({{}});
    utt2.mutable_linguistic()->mutable_words(0)->set_pause_length(bad);
    EXPECT_FALSE(
        Make(false)->RunOneStep(&runner2, &utt2,
                                utt2.mutable_parametric_synthesis_data()
                                    ->mutable_input()
                                    ->mutable_target_spec(0)));
  }
  // This is 0.1 + 0.5 * 1e9, about 5e8 s: finite, so it is cut to the upper limit and not refused.
  FakeRunner runner(2, {{1e9f}});
  Utterance utt = ChainUtterance({{}});
  ASSERT_TRUE(Make(false)->RunBatch(&runner, &utt));
  EXPECT_FLOAT_EQ(
      utt.parametric_synthesis_data().input().target_spec(0).durations(0),
      kMaxUnitDurationSeconds);
}

TEST_F(DurationsTest, SilencesGoToTheFirstAndLastWords) {
  // The one scripted row serves all three targets, so the network's answer is 0.1 s throughout.
  FakeRunner runner(2, {{0.0f}});
  Utterance utt = ChainUtterance({{}, {}, {}});
  utt.mutable_linguistic()->mutable_words(0)->set_pause_length(0.1f);
  ASSERT_TRUE(Make(false, 0.3f, 0.4f)->RunBatch(&runner, &utt));
  const auto& specs = utt.parametric_synthesis_data().input().target_spec();
  // The word's pause and the prediction are both 0.1 s, so what this rules out is the configured
  // 0.3 s taking the place of an existing pause.
  EXPECT_FLOAT_EQ(specs[0].durations(0), 0.1f);  // its own pause stays
  EXPECT_FLOAT_EQ(specs[1].durations(0), 0.1f);
  EXPECT_FLOAT_EQ(specs[2].durations(0), 0.4f);

  // Step by step: the silences come with the first target only, and the
  // sequence is never reset.
  FakeRunner steps(2, {{0.0f}});
  Utterance utt2 = ChainUtterance({{}, {}});
  auto predictor = Make(false, 0.3f, 0.4f);
  auto* spec1 = utt2.mutable_parametric_synthesis_data()
                    ->mutable_input()
                    ->mutable_target_spec(1);
  // The last target is run before the first on purpose. The silences have not been handed to the
  // words yet, so it gets the plain prediction of 0.1 s and not 0.4 s.
  ASSERT_TRUE(predictor->RunOneStep(&steps, &utt2, spec1));
  EXPECT_FLOAT_EQ(spec1->durations(0), 0.1f);
  auto* spec0 = utt2.mutable_parametric_synthesis_data()
                    ->mutable_input()
                    ->mutable_target_spec(0);
  ASSERT_TRUE(predictor->RunOneStep(&steps, &utt2, spec0));
  EXPECT_FLOAT_EQ(spec0->durations(0), 0.3f);
  // The first target's step also gave the last word its pause, too late for the duration already
  // appended to spec1. Callers must start with the first target.
  EXPECT_FLOAT_EQ(utt2.linguistic().words(1).pause_length(), 0.4f);
  EXPECT_EQ(steps.resets, 0);
}

TEST(PortableLstmPredictDurationsRunTest, RunFailsWhenAnyStepFails) {
  nusk::NeuralNetworkConfig net;
  // Run is given no runner, so this network has to be complete enough to be evaluated.
  MakeTinyNetwork(&net, 2, 1, 5);
  const lstm::MeanStdDev in = Stats(2), out = Stats(1, 0.1f, 0.01f);
  // The frame shift is left at the message's default; the checks below count 0.005 s per frame.
  AcousticFrameConfig frames;
  PortableLstmPredictDurations predictor(
      &net, in, out, ParametricSynthesisConfig(), frames, false, 3);
  ASSERT_TRUE(predictor.Init());
  Utterance utt = ChainUtterance({{}, {}, {}});
  ASSERT_TRUE(predictor.Run(&utt));
  const auto& output = utt.parametric_synthesis_data().output(0);
  ASSERT_EQ(output.timing_size(), 3);
  // Durations, frames and timing agree.
  for (int s = 0; s < 3; ++s) {
    const Specification& spec =
        utt.parametric_synthesis_data().input().target_spec(s);
    // Both links are inclusive, hence the 1: children 5 to 6 are two frames.
    const int frames_of_spec =
        spec.links().last_child() - spec.links().first_child() + 1;
    // A target holds whole frames, so its length may differ from its timing by up to one frame of
    // 0.005 s, plus a little for float error.
    EXPECT_NEAR(
        frames_of_spec * 0.005f,
        output.timing(s).end_seconds() - output.timing(s).start_seconds(),
        0.0051f);
  }
  // The end of the utterance may be off by only half a frame, so rounding must not add up from
  // target to target.
  EXPECT_NEAR(output.timing(2).end_seconds(), output.frame_size() * 0.005f,
              0.0026f);

  // Frames already present: the frames cannot be added, and Run says so.
  Utterance again = ChainUtterance({{}, {}});
  // An output entry without a single frame is already enough to make Run fail.
  again.mutable_parametric_synthesis_data()->add_output();
  EXPECT_FALSE(predictor.Run(&again));
  Utterance empty;
  EXPECT_FALSE(predictor.Run(&empty));
}

TEST(PortableLstmPredictZovoruParamsTest, InitDerivesFrameLayout) {
  struct Case {
    AcousticFrameConfig frames;
    int outputs;
    int frames_per_step;  // 0: Init fails
  };
  // 40 + 5 + 1 and one voicing value make 47. 94 outputs are two frames, while 95 leave one value
  // over and 0 hold no frame, so Init refuses both.
  const Case cases[] = {
      {FrameConfig(40, 5, 1, true), 47, 1},
      {FrameConfig(40, 5, 1, true), 94, 2},
      {FrameConfig(40, 5, 1, true), 95, 0},
      {FrameConfig(0, 0, 0, false), 4, 0},  // no frame values
      {FrameConfig(40, 5, 1, true), 0, 0},
  };
  for (const Case& c : cases) {
    // A coding length of 3 needs 4 extra inputs, so 6 inputs leave two for features and a failure
    // must come from the output side.
    Widths net(6, c.outputs);
    const lstm::MeanStdDev in = Stats(6), out = Stats(c.outputs);
    PortableLstmPredictZovoruParams predictor(
        &net.config, in, out, ParametricSynthesisConfig(), c.frames, false, 3);
    EXPECT_EQ(predictor.Init(), c.frames_per_step > 0) << c.outputs;
    if (c.frames_per_step > 0) {
      EXPECT_EQ(predictor.frames_per_step(), c.frames_per_step);
      EXPECT_EQ(predictor.frame_size(), 47);
    }
  }
}

TEST(PortableLstmPredictZovoruParamsTest, OutputLayout) {
  const AcousticFrameConfig frames = FrameConfig(2, 1, 3, true);
  Widths net(4, 7);
  const lstm::MeanStdDev in = Stats(4), out = Stats(7);
  PortableLstmPredictZovoruParams predictor(
      &net.config, in, out, ParametricSynthesisConfig(), frames, false, 0);
  ASSERT_TRUE(predictor.Init());
  // A frame is 2 + 1 + 3 + 1 = 7 values. From offset 1 the amplitudes are 1 and 2, the
  // aperiodicity 3, the log F0 values 4, 5, 6 and the voicing value 0. From offset 2 everything
  // moves by one, so log F0 ends on 0 and voicing reads -0.0001.
  const float values[] = {9, 1, 2, 3, 4, 5, 6, 0.0f, -0.0001f};
  for (int offset : {1, 2}) {
    ParametricSynthesisOutput_AcousticFrame_VocoderParam param;
    param.add_amplitude(8);
    ASSERT_TRUE(predictor.OutputToVocoderParam(values, offset, &param));
    ASSERT_EQ(param.amplitude_size(), 3);
    EXPECT_EQ(param.amplitude(0), 8);  // earlier values stay in front
    EXPECT_EQ(param.amplitude(1), values[offset]);
    EXPECT_EQ(param.aperiodicity(0), values[offset + 2]);
    EXPECT_EQ(param.log_f0(), values[offset + 5]);  // the last of three
    EXPECT_EQ(param.voiced(), offset == 1);         // 0 voiced, < 0 not
  }
}

TEST(PortableLstmPredictZovoruParamsTest, BatchStepsOverFrameGroups) {
  // Two frames per step of (amplitude, log F0, voicing); inputs: two
  // feature values, a 2-unit position code, the duration value.
  const AcousticFrameConfig frames = FrameConfig(1, 0, 1, true);
  Widths net(5, 6);
  const lstm::MeanStdDev in = Stats(5), out = Stats(6);
  PortableLstmPredictZovoruParams predictor(
      &net.config, in, out, ParametricSynthesisConfig(), frames, false, 2);
  ASSERT_TRUE(predictor.Init());
  ASSERT_EQ(predictor.frames_per_step(), 2);
  // Durations give 2, 3 and 2 frames: 7 frames, steps at frames 1, 3, 5.
  Utterance utt = ChainUtterance({{0.01f}, {0.015f}, {0.01f}});
  // Creates output 0 with its frames and the child links, from which RunBatch takes each target's
  // length.
  ASSERT_TRUE(ParametricSynthesisUtils(0.005f).AddAcousticFrames(&utt));
  // Each row is one step of two frames with three values each: the first gives frame 0 (1, 2, 1)
  // and frame 1 (3, 4, -1).
  FakeRunner runner(
      5, {{1, 2, 1, 3, 4, -1}, {5, 6, 1, 7, 8, 1}, {9, 10, -1, 11, 12, 1}});
  ASSERT_TRUE(predictor.RunBatch(&runner, &utt));
  ASSERT_EQ(runner.inputs.size(), 3u);
  const auto& input = runner.inputs;
  // Frame 1: the last of target 0's two frames, 0.5 s (first target).
  EXPECT_FLOAT_EQ(input[0][3], 1.0f);
  // The duration goes in through a logistic curve, so 0.5 s becomes about 0.622 and 0.015 s about
  // 0.504.
  EXPECT_NEAR(input[0][4], 1.0f / (1.0f + std::exp(-0.5f)), 1e-6);
  // Frame 3: target 1's second frame of three (centre), its own duration.
  EXPECT_NEAR(input[1][2], 0.853553f, 1e-5);
  // The first position unit peaks on a target's first frame and the second on its last. Halfway
  // between them both read (1 + cos 45°) / 2 = 0.853553.
  EXPECT_NEAR(input[1][3], 0.853553f, 1e-5);
  EXPECT_NEAR(input[1][4], 1.0f / (1.0f + std::exp(-0.015f)), 1e-6);
  // Frame 5: target 2's first frame, 0.5 s (last target).
  EXPECT_FLOAT_EQ(input[2][2], 1.0f);
  EXPECT_NEAR(input[2][4], 1.0f / (1.0f + std::exp(-0.5f)), 1e-6);
  const auto& f = utt.parametric_synthesis_data().output(0).frame();
  // The second value of each scripted triple; frame 6 belongs to no complete group and repeats the
  // 12 of frame 5.
  const float expected_f0[] = {2, 4, 6, 8, 10, 12, 12};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(f[i].vocoder_param().log_f0(), expected_f0[i]) << i;
  }
  EXPECT_TRUE(f[0].vocoder_param().voiced());
  EXPECT_FALSE(f[1].vocoder_param().voiced());
  EXPECT_EQ(f[6].vocoder_param().amplitude(0), 11);  // a copy of frame 5

  // A target whose frames run past the frame list.
  Utterance bad = utt;
  // Target 2 now claims children 5 to 9. The running frame index reaches 7 in a list of 7 frames,
  // and the call fails while the input is still being built.
  bad.mutable_parametric_synthesis_data()
      ->mutable_input()
      ->mutable_target_spec(2)
      ->mutable_links()
      ->set_last_child(9);
  EXPECT_FALSE(predictor.RunBatch(&runner, &bad));
  // No frames: nothing to do.
  Utterance none = ChainUtterance({{0.01f}});
  // Run returns before making an inference object, which is why a description with only widths
  // will do here.
  none.mutable_parametric_synthesis_data()->add_output();
  EXPECT_TRUE(predictor.Run(&none));

  // One step at a time fills the group.
  std::vector<ParametricSynthesisOutput_AcousticFrame> group(2);
  FakeRunner step(5, {{1, 2, 1, 3, 4, -1}});
  ASSERT_TRUE(predictor.RunOneStep(
      utt.parametric_synthesis_data().input().target_spec(1), 1, 3, 0.015f,
      &step, &group));
  // The second frame of the group starts at value 3 of the row, so its log F0 is the 4.
  EXPECT_EQ(group[1].vocoder_param().log_f0(), 4);
  EXPECT_EQ(step.resets, 0);
  std::vector<ParametricSynthesisOutput_AcousticFrame> small(1);
  // One slot cannot take a group of two frames; the size is checked before the network is stepped.
  EXPECT_FALSE(predictor.RunOneStep(
      utt.parametric_synthesis_data().input().target_spec(1), 1, 3, 0.015f,
      &step, &small));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
