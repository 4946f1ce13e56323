/*
 * Exercises a writable and a read-only view over the same utterance, then the fatal checks of the
 * constructors. The first test appends through one view and reads through the other, which works
 * because both point into the same message.
 */
#include "zovoru/tts/engine/utterance/acoustic_frame_helper.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(AcousticFrameHelperTest, AppendsAndReadsFrames) {
  Utterance utterance;
  ParametricSynthesisOutput* output =
      utterance.mutable_parametric_synthesis_data()->add_output();
  // These frames bypass the helper, so the first one it adds must take its index from the list,
  // not from a count of its own.
  output->add_frame();
  output->add_frame();
  output->add_frame();
  AcousticFrameHelper frames(&utterance, 0);
  EXPECT_EQ(frames.num_frames(), 3);
  AcousticFrameHelper::Frame* added = frames.AddFrame(7);
  EXPECT_EQ(added->links().own_index(), 3);
  EXPECT_EQ(added->links().parent(), 7);
  EXPECT_FALSE(frames.AddFrame()->links().has_parent());
  // Neither call adds a frame, so the count stays at 3 + 2 = 5; the two added next take positions
  // 5 and 6.
  frames.AddFrames(0);
  frames.AddFrames(-2);
  EXPECT_EQ(frames.num_frames(), 5);
  frames.AddFrames(2);
  EXPECT_EQ(frames.frame(6).links().own_index(), 6);

  // A frame without vocoder parameters reads the defaults; the writable
  // accessor creates them.
  const AcousticFrameHelper reader(static_cast<const Utterance&>(utterance), 0);
  EXPECT_FALSE(reader.vocoder_param(1).voiced());
  EXPECT_EQ(reader.vocoder_param(1).log_f0(), 0.0f);
  EXPECT_EQ(reader.vocoder_param(1).amplitude_size(), 0);
  EXPECT_FALSE(reader.frame(1).has_vocoder_param());
  frames.mutable_vocoder_param(1)->set_log_f0(5.0f);
  EXPECT_TRUE(reader.frame(1).has_vocoder_param());
  EXPECT_EQ(reader.vocoder_param(1).log_f0(), 5.0f);
  EXPECT_FALSE(reader.Empty());
}

TEST(AcousticFrameHelperDeathTest, RefusesOutputsThatDoNotExist) {
  Utterance utterance;
  // The cast selects the read-only constructor; a plain pointer selects the writable one, which
  // must refuse the same index.
  EXPECT_DEATH(AcousticFrameHelper(static_cast<const Utterance&>(utterance), 0),
               "output_index 0 out of range.");
  EXPECT_DEATH(AcousticFrameHelper(&utterance, 0),
               "output_index 0 out of range.");
  EXPECT_FALSE(utterance.has_parametric_synthesis_data());
  // EXPECT_DEATH runs its statement in a child process, so this utterance is still empty here.
  // With one output, index 1 is the first one past the end.
  utterance.mutable_parametric_synthesis_data()->add_output();
  EXPECT_DEATH(AcousticFrameHelper(&utterance, 1),
               "output_index 1 out of range.");
  // A negative index is refused by the same check.
  EXPECT_DEATH(AcousticFrameHelper(&utterance, -1),
               "output_index -1 out of range.");
  // The null check comes before the index check, so the message names the utterance.
  EXPECT_DEATH(AcousticFrameHelper(nullptr, 0), "utterance is NULL.");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
