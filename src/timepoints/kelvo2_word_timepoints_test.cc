/*
 * Exercises the timepoint collection on one small hand-linked utterance, which each test changes
 * to reach a different path: the plain walk, skipped or clipped items, and links that make the
 * call fail. The expected pairs follow from the fixture's numbering, so a change to its links or
 * end times shifts the expectations of the tests that use it.
 */
#include "timepoints/kelvo2_word_timepoints.h"

#include <functional>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Two tokens ending at 4 and 10; word 0 has syllables 0-1 (phonemes 0-1 and
// 2), word 1 syllable 2 (phonemes 3-4). Phoneme p's first synthesis target is
// p, ending at (p + 1) / 10 s.
kelvo::UtteranceP TwoWords() {
  kelvo::UtteranceP utterance;
  utterance.add_tokens()->set_end_index(4);
  utterance.add_tokens()->set_end_index(10);
  kelvo::Word* word = utterance.add_words();
  word->set_parent(0);
  word->set_first_daughter(0);
  word->set_last_daughter(1);
  word = utterance.add_words();
  word->set_parent(1);
  word->set_first_daughter(2);
  word->set_last_daughter(2);
  // Both ends of a range are included, so {2, 2} is a syllable of one phoneme.
  const int ranges[3][2] = {{0, 1}, {2, 2}, {3, 4}};
  for (const auto& range : ranges) {
    kelvo::Syllable* syllable = utterance.add_syllables();
    syllable->set_first_daughter(range[0]);
    syllable->set_last_daughter(range[1]);
  }
  // Dividing by 10.0f rounds to the same floats as the literals 0.1f to 0.5f, which lets the tests
  // compare times exactly.
  for (int p = 0; p < 5; ++p) {
    utterance.add_phonemes()->set_first_daughter(p);
    utterance.add_specifications()->set_end((p + 1) / 10.0f);
  }
  return utterance;
}

TEST(Kelvo2WordTimepointsTest, OnePairPerTimedPhonemeAtTheTokenEnd) {
  // The vectors start with one entry each to show that the call appends and does not clear.
  std::vector<float> times = {9.0f};
  std::vector<int32> positions = {99};
  EXPECT_TRUE(CollectWordTimepoints(TwoWords(), &times, &positions));
  EXPECT_THAT(positions, ElementsAre(99, 4, 4, 4, 10, 10));
  EXPECT_THAT(times, ElementsAre(9.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
}

TEST(Kelvo2WordTimepointsTest, UntimedAndOutOfRangeItemsAreSkipped) {
  kelvo::UtteranceP utterance = TwoWords();
  // Phoneme 0 now has no target and phoneme 1's target no end time, so word 0 keeps only phoneme
  // 2, at 0.3.
  utterance.mutable_phonemes(0)->clear_first_daughter();
  utterance.mutable_specifications(1)->clear_end();
  // The second word's syllable reaches past the last phoneme, and its range
  // past the last syllable.
  utterance.mutable_syllables(2)->set_last_daughter(40);
  // Syllables 2 to 7 are cut to syllable 2, and its phonemes 3 to 40 to phonemes 3 and 4.
  utterance.mutable_words(1)->set_last_daughter(7);
  std::vector<float> times;
  std::vector<int32> positions;
  EXPECT_TRUE(CollectWordTimepoints(utterance, &times, &positions));
  EXPECT_THAT(positions, ElementsAre(4, 10, 10));
  EXPECT_THAT(times, ElementsAre(0.3f, 0.4f, 0.5f));

  // A first syllable that is negative as a signed value: nothing.
  utterance.mutable_words(0)->set_first_daughter(0xFFFFFFFFu);
  // As int32 this is the lowest value and the one above is -1, so the syllable loop ends before
  // its first step for both words.
  utterance.mutable_words(1)->set_first_daughter(0x80000000u);
  times.clear();
  positions.clear();
  EXPECT_TRUE(CollectWordTimepoints(utterance, &times, &positions));
  EXPECT_THAT(positions, IsEmpty());

  EXPECT_TRUE(CollectWordTimepoints(kelvo::UtteranceP(), &times, &positions));
  EXPECT_THAT(times, IsEmpty());
}

TEST(Kelvo2WordTimepointsTest, LinksOutsideTheirLevelsFail) {
  struct Case {
    const char* error;
    std::function<void(kelvo::UtteranceP*)> damage;
    std::vector<int32> positions;  // appended before the failure
  } cases[] = {
      {"word's token index 2",
       [](kelvo::UtteranceP* u) { u->mutable_words(1)->set_parent(2); },
       {4, 4, 4}},
      {"word's token index -1",
       [](kelvo::UtteranceP* u) { u->mutable_words(0)->clear_parent(); },
       {}},
      {"specification index 5",
       [](kelvo::UtteranceP* u) {
         // Five specifications make 4 the last valid index. Phoneme 3 is visited first, which is
         // why one pair at position 10 precedes the failure.
         u->mutable_phonemes(4)->set_first_daughter(5);
       },
       {4, 4, 4, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    kelvo::UtteranceP utterance = TwoWords();
    // Each case damages a fresh utterance, so the faults do not add up.
    c.damage(&utterance);
    std::vector<float> times;
    std::vector<int32> positions;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(CollectWordTimepoints(utterance, &times, &positions));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr(c.error));
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(times.size(), positions.size());
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
