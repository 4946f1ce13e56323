/*
 * Checks pause, mute and fade commands on a synthetic unit and the distribution of word commands
 * on a small utterance. The pause tests build the same unit with MakeUnit, apply a command parsed
 * from text and compare samples, marks and derived fields with values worked out at 22050 Hz,
 * where the mark step is 220 samples. The failure cases keep copies of the samples and marks to
 * show that a refused pause leaves them as they were.
 */
#include "zovoru/kelvo/engine/unit_selection/dsp/voicemod_command.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

// A unit at 22050 Hz of 2000 samples of value 100, mid at 1000, marks every
// 200 samples from 200, all voiced.
void MakeUnit(UnitAudio* unit) {
  unit->sampling_rate = 22050;
  unit->samples.assign(2000, 100);
  unit->pitchmarks.clear();
  for (int mark = 200; mark < 2000; mark += 200)
    unit->pitchmarks.push_back(mark);
  unit->voicing = BitVector(unit->pitchmarks.size(), true);
  unit->mid_frame_centre = 1000;
  unit->first_frame_centre = 200;
  unit->last_frame_centre = 1800;
  unit->last_frame_end = 1999;
  unit->unit_duration = 1800;
}

// The caller owns the returned map; the tests wrap it in a unique_ptr.
TreeMap* Command(const std::string& text) { return new TreeMap(text); }

TEST(PauseCommandTest, LengthensTheLeftPartWithSilence) {
  UnitAudio unit;
  MakeUnit(&unit);
  std::unique_ptr<TreeMap> command(Command("pause_duration.left 0.2 ;"));
  ASSERT_TRUE(ApplyVoicemodCommand(*command, &unit));
  // 4410 - 1000 = 3410 zeros in front; the first 500 samples faded in.
  ASSERT_EQ(5410u, unit.samples.size());
  // 3409 is the last inserted zero and 3410 the first old sample, which the fade-in multiplies by
  // 0. 500 samples later the gain has reached 1 and the value is 100 again.
  EXPECT_EQ(0, unit.samples[3409]);
  EXPECT_EQ(0, unit.samples[3410]);
  EXPECT_EQ(100, unit.samples[3410 + 500]);
  EXPECT_EQ(4410, unit.mid_frame_centre);
  // New unvoiced marks every 220 samples in the silence, then the old ones.
  EXPECT_EQ(219, unit.pitchmarks[0]);
  EXPECT_EQ(439, unit.pitchmarks[1]);
  // Repeats the count used by the code: the first old mark moved from 200 to 3610, so (3610 - 220)
  // / 220 = 15 new marks precede it.
  const int added = (3610 - 220) / 220;
  EXPECT_EQ(3610, unit.pitchmarks[added]);
  EXPECT_FALSE(unit.voicing[0]);
  EXPECT_TRUE(unit.voicing[added]);
  EXPECT_EQ(unit.pitchmarks.size(), unit.voicing.size());
  EXPECT_EQ(219, unit.first_frame_centre);
  EXPECT_EQ(5409, unit.last_frame_end);
  // The duration counts from the first mark, which is now the added one at 219.
  EXPECT_EQ(5410 - 219, unit.unit_duration);
}

TEST(PauseCommandTest, ShortensAndLengthensTheRightPart) {
  UnitAudio unit;
  MakeUnit(&unit);
  std::unique_ptr<TreeMap> shorter(Command("pause_duration.right 0.02 ;"));
  ASSERT_TRUE(ApplyPauseCommand(*shorter, &unit));
  // 441 samples after the mid; marks above 1441 - 220 dropped.
  EXPECT_EQ(1441u, unit.samples.size());
  // The cut keeps 1000 + 441 samples. 1400 lies above 1221 and goes, while 1200 stays.
  EXPECT_EQ((std::vector<int32>{200, 400, 600, 800, 1000, 1200}),
            unit.pitchmarks);
  EXPECT_EQ(1200, unit.last_frame_centre);
  // The unit was shortened above, so it is rebuilt before the lengthening case.
  MakeUnit(&unit);
  std::unique_ptr<TreeMap> longer(Command("pause_duration.right 0.1 ;"));
  ASSERT_TRUE(ApplyPauseCommand(*longer, &unit));
  EXPECT_EQ(1000u + 2205u, unit.samples.size());
  // The last old sample is the end of the fade-out and therefore 0.
  EXPECT_EQ(0, unit.samples[1999]);
  EXPECT_EQ(0, unit.samples.back());
  // The nine old marks fill indices 0 to 8, so index 9 holds the first added one.
  EXPECT_EQ(1800 + 219, unit.pitchmarks[9]);
  EXPECT_FALSE(unit.voicing[9]);
}

// In the second case the left target is valid and is carried out on the copies before the right
// one is refused, so it shows that a half-finished command does not reach the unit.
TEST(PauseCommandTest, AFailedPauseLeavesTheUnitUnchanged) {
  struct {
    const char* name;
    const char* command;
  } cases[] = {
      {"left below the minimum", "pause_duration.left 0.004 ;"},
      {"right below the minimum",
       "pause_duration.left 0.1 ; pause_duration.right 0.004 ;"},
      {"left cut beyond the unit", "pause_duration.left 0.01 ; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnitAudio unit;
    MakeUnit(&unit);
    if (std::string(c.name) == "left cut beyond the unit") {
      // The target is 220 samples, so 1999 - 220 = 1779 would have to be removed from only 1500,
      // which PopFront refuses.
      unit.mid_frame_centre = 1999;  // 221 kept would need more samples
      unit.samples.resize(1500);
      unit.pitchmarks = {200, 400};
      unit.voicing = BitVector(2, true);
    }
    const std::vector<int16> samples = unit.samples;
    const std::vector<int32> marks = unit.pitchmarks;
    std::unique_ptr<TreeMap> command(Command(c.command));
    EXPECT_FALSE(ApplyVoicemodCommand(*command, &unit));
    EXPECT_EQ(samples, unit.samples);
    EXPECT_EQ(marks, unit.pitchmarks);
  }
  // A unit without a sample rate is refused.
  UnitAudio unit;
  MakeUnit(&unit);
  // The rate is checked before any target is converted to samples.
  unit.sampling_rate = 0;
  std::unique_ptr<TreeMap> command(Command("pause_duration.left 0.2 ;"));
  EXPECT_FALSE(ApplyPauseCommand(*command, &unit));
  EXPECT_EQ(2000u, unit.samples.size());
}

TEST(PauseCommandTest, MuteAndFades) {
  UnitAudio unit;
  MakeUnit(&unit);
  // The audioclip key has no branch in the dispatcher and must not make the command fail.
  std::unique_ptr<TreeMap> command(Command("mute 1 ; audioclip \"x\" ;"));
  ASSERT_TRUE(ApplyVoicemodCommand(*command, &unit));
  EXPECT_EQ(std::vector<int16>(2000, 0), unit.samples);
  // Muting changes only sample values; the marks stay.
  EXPECT_EQ(9u, unit.pitchmarks.size());
  std::vector<int16> s(5, 100);
  ASSERT_TRUE(sigmod::ApplyFadeIn(0, 4, &s));
  EXPECT_EQ((std::vector<int16>{0, 25, 50, 75, 100}), s);
  s.assign(5, 100);
  ASSERT_TRUE(sigmod::ApplyFadeOut(0, 4, &s));
  EXPECT_EQ((std::vector<int16>{100, 75, 50, 25, 0}), s);
  // An empty range, an end equal to the size and a negative start are the three refusals of the
  // range check.
  EXPECT_FALSE(sigmod::ApplyFadeIn(0, 0, &s));
  EXPECT_FALSE(sigmod::ApplyFadeIn(0, 5, &s));
  EXPECT_FALSE(sigmod::ApplyFadeOut(-1, 3, &s));
  std::vector<int32> v = {1, 2, 3};
  EXPECT_TRUE(PushFront(0, 2, &v));
  EXPECT_EQ((std::vector<int32>{0, 0, 1, 2, 3}), v);
  EXPECT_TRUE(PopFront(0, &v));
  EXPECT_TRUE(PopFront(2, &v));
  // Removing all three elements is refused, and neither failing call may change the vector, as the
  // last comparison shows.
  EXPECT_FALSE(PopFront(3, &v));
  EXPECT_FALSE(PushFront(0, -1, &v));
  EXPECT_EQ((std::vector<int32>{1, 2, 3}), v);
}

TEST(DistributeWordCommandsTest, PartsReachTheItemsTheyName) {
  LinguisticUtterance utterance;
  testutil::BuildUtterance("sil | h e . l ou1 . w er | sil", &utterance);
  // Item 0 is the opening "sil", so item 1 is the three-syllable word.
  LinguisticItem* word = utterance.Word()->GetItem(1);
  word->Set("voicemod_command", new Val(Val::MakeFeats()));
  TreeMap* command = word->Get("voicemod_command")->AsFeats();
  command->SetPath("syllable.1.mute", new Val(Val::MakeInt(1)));
  // Phonemes count from 0 over the whole word: h, e, l, ou1. Index 3 therefore lies in the second
  // syllable.
  command->SetPath("phoneme.3.pause_duration.left",
                   new Val(Val::MakeFloat(0.1f)));
  command->SetPath("phrase.rate", new Val(Val::MakeFloat(2.0f)));
  command->SetPath("word.pitch", new Val(Val::MakeFloat(1.5f)));
  DistributeWordCommands("voicemod_command", &utterance);
  // Only the second syllable, the fourth phoneme and the phrase get theirs.
  LinguisticItem* syllable = word->first_daughter();
  EXPECT_FALSE(syllable->Contains("voicemod_command"));
  EXPECT_TRUE(syllable->next()->ContainsPath("voicemod_command.mute"));
  EXPECT_FALSE(syllable->next()->next()->Contains("voicemod_command"));
  LinguisticItem* phoneme = syllable->first_daughter();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(phoneme->Contains("voicemod_command"));
    phoneme = phoneme->next();
  }
  EXPECT_TRUE(phoneme->ContainsPath("voicemod_command.pause_duration.left"));
  EXPECT_TRUE(word->parent()->parent()->ContainsPath("voicemod_command.rate"));
  // The word keeps only its own setting.
  EXPECT_TRUE(word->ContainsPath("voicemod_command.pitch"));
  // Size 1 shows that the "phrase", "word", "syllable" and "phoneme" parts were all removed after
  // delivery, leaving only pitch.
  EXPECT_EQ(1, word->Get("voicemod_command")->AsFeats()->size());
  // A word whose set is used up loses it.
  LinguisticItem* pause = utterance.Word()->head();
  pause->Set("voicemod_command", new Val(Val::MakeFeats()));
  pause->Get("voicemod_command")
      ->AsFeats()
      ->SetPath("syllable.0.mute", new Val(Val::MakeInt(1)));
  // The second run meets the first word's set again; it has no parts left to distribute, so only
  // the "sil" word changes.
  DistributeWordCommands("voicemod_command", &utterance);
  EXPECT_FALSE(pause->Contains("voicemod_command"));
  EXPECT_TRUE(pause->first_daughter()->Contains("voicemod_command"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
