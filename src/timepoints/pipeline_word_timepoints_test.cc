/*
 * Exercises the pipeline timepoint scan with a kept utterance of three tokens and separate timing
 * utterances, one built from selected units and one from parametric entries. The record's last
 * position carries over from word to word and from call to call, so the expected pairs depend on
 * what was reported before. The tests cover both timing sources, repeated calls, times that are
 * unknown or zero, missing text positions, empty child ranges and links that point outside their
 * lists.
 */
#include "timepoints/pipeline_word_timepoints.h"

#include <functional>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;

// A negative argument leaves its field unset, so the has_ checks in the scan see the link as
// absent.
void SetLinks(int parent, int first, int last, Links* links) {
  if (parent >= 0) links->set_parent(parent);
  if (first >= 0) links->set_first_child(first);
  if (last >= 0) links->set_last_child(last);
}

// Tokens "Hi" (0-1), "," as a phrase break (2-2), "you" (4-6); each token
// has one word of one syllable; the words' phonemes are 0-1, 2 and 3-5, and
// phoneme p's first child (its unit) is p.
TimepointUtterance Kept() {
  // The last position stays at its initial -1, so the first scan of this record opens with the
  // pair (0.0, 0).
  TimepointUtterance record;
  LinguisticStructure* structure = record.utterance.mutable_linguistic();
  const int spans[3][2] = {{0, 1}, {2, 2}, {4, 6}};
  const int phonemes[3][2] = {{0, 1}, {2, 2}, {3, 5}};
  for (int i = 0; i < 3; ++i) {
    Token* token = structure->add_tokens();
    token->set_start_index(spans[i][0]);
    token->set_end_index(spans[i][1]);
    if (i == 1) token->set_phrase_break(true);
    // With one word and one syllable per token, i serves as the index at all three levels.
    SetLinks(i, i, i, structure->add_words()->mutable_links());
    SetLinks(i, phonemes[i][0], phonemes[i][1],
             structure->add_syllables()->mutable_links());
  }
  // Phonemes get no parent, since the scan only follows links downward from the word.
  for (int p = 0; p < 6; ++p) {
    SetLinks(-1, p, p, structure->add_phonemes()->mutable_links());
  }
  return record;
}

// Unit-selection timing: unit u ends at (u + 1) / 10 s.
Utterance UnitTiming() {
  Utterance timing;
  UnitSelectionOutput* output =
      timing.mutable_unit_selection_data()->add_output();
  for (int u = 0; u < 6; ++u) {
    output->add_selected()->mutable_timing()->set_end_seconds((u + 1) / 10.0f);
  }
  return timing;
}

TEST(PipelineWordTimepointsTest, StartAndEndOfEachWordWithUnitTimes) {
  TimepointUtterance record = Kept();
  std::vector<float> times;
  std::vector<int32> positions;
  EXPECT_TRUE(
      CollectPipelineWordTimepoints(&record, UnitTiming(), &times, &positions));
  // (0, 0) first; "Hi" starts at 0, not beyond the last position; the phrase
  // break is skipped.
  EXPECT_THAT(positions, ElementsAre(0, 1, 4, 6));
  // "Hi" ends with phoneme 1, at 0.2; "you" starts with phoneme 3, at 0.4, and ends with phoneme
  // 5, at 0.6. A start position also takes its phoneme's end time.
  EXPECT_THAT(times, ElementsAre(0.0f, 0.2f, 0.4f, 0.6f));
  EXPECT_EQ(record.last_position, 6);

  // Passing the record again reports nothing new.
  times.clear();
  // Only the output vectors are cleared. The record keeps last position 6, and no token reaches
  // beyond it, so neither (0.0, 0) nor any word is appended again.
  positions.clear();
  EXPECT_TRUE(
      CollectPipelineWordTimepoints(&record, UnitTiming(), &times, &positions));
  EXPECT_TRUE(times.empty());
}

// Parametric timing: one entry per synthesis target, target t spanning
// t / 10 to (t + 1) / 10 s.
Utterance ParametricTiming(int targets) {
  Utterance timing;
  ParametricSynthesisOutput* output =
      timing.mutable_parametric_synthesis_data()->add_output();
  for (int t = 0; t < targets; ++t) {
    TimingInfo* entry = output->add_timing();
    entry->set_start_seconds(t / 10.0f);
    entry->set_end_seconds((t + 1) / 10.0f);
  }
  return timing;
}

TEST(PipelineWordTimepointsTest, ParametricTimingTakesEachPhonemesOwnEntry) {
  TimepointUtterance record = Kept();
  std::vector<float> times;
  std::vector<int32> positions;
  EXPECT_TRUE(CollectPipelineWordTimepoints(&record, ParametricTiming(6),
                                            &times, &positions));
  EXPECT_THAT(positions, ElementsAre(0, 1, 4, 6));
  EXPECT_THAT(times, ElementsAre(0.0f, 0.2f, 0.4f, 0.6f));

  // Two words of one phoneme each, timed 0-0.1 and 0.1-0.2 s: each word ends
  // at its own time, not at the end of the utterance.
  TimepointUtterance two;
  LinguisticStructure* structure = two.utterance.mutable_linguistic();
  // The tokens span 1-2 and 4-5. Unlike "Hi", the first one starts beyond position 0, so its start
  // gets a pair of its own.
  for (int i = 0; i < 2; ++i) {
    Token* token = structure->add_tokens();
    token->set_start_index(3 * i + 1);
    token->set_end_index(3 * i + 2);
    SetLinks(i, i, i, structure->add_words()->mutable_links());
    SetLinks(i, i, i, structure->add_syllables()->mutable_links());
    SetLinks(i, i, i, structure->add_phonemes()->mutable_links());
  }
  times.clear();
  positions.clear();
  EXPECT_TRUE(CollectPipelineWordTimepoints(&two, ParametricTiming(2), &times,
                                            &positions));
  EXPECT_THAT(positions, ElementsAre(0, 1, 2, 4, 5));
  // The first and last phoneme of each word are the same, so its start and end share one time: 0.1
  // for the first word and 0.2 for the second.
  EXPECT_THAT(times, ElementsAre(0.0f, 0.1f, 0.1f, 0.2f, 0.2f));

  // No timing entries, no target for the phoneme, or no timing data at all:
  // no time is known.
  Phoneme phoneme;
  phoneme.mutable_links()->set_first_child(0);
  // The output itself exists but its timing list is empty, which counts as an unknown time and not
  // as a bad link.
  Utterance empty = ParametricTiming(0);
  EXPECT_EQ(PhonemeTimepointSeconds(empty, phoneme), -1.0f);
  EXPECT_EQ(PhonemeTimepointSeconds(Utterance(), phoneme), -1.0f);
  EXPECT_EQ(PhonemeTimepointSeconds(ParametricTiming(2), Phoneme()), -1.0f);
  EXPECT_EQ(PhonemeTimepointSeconds(ParametricTiming(2), phoneme), 0.1f);
}

TEST(PipelineWordTimepointsTest, UnknownOrZeroTimesRecordNothing) {
  TimepointUtterance record = Kept();
  Utterance timing = UnitTiming();
  UnitSelectionOutput* output =
      timing.mutable_unit_selection_data()->mutable_output(0);
  // Unit 3 times the start of "you". A time of exactly 0 fails the test for being above 0, so
  // position 4 is not recorded.
  output->mutable_selected(3)->mutable_timing()->set_end_seconds(0.0f);
  // Unit 5 times the end of "you". Without an end time it yields -1.0, which the same test
  // rejects.
  output->mutable_selected(5)->mutable_timing()->clear_end_seconds();
  std::vector<float> times;
  std::vector<int32> positions;
  EXPECT_TRUE(
      CollectPipelineWordTimepoints(&record, timing, &times, &positions));
  EXPECT_THAT(positions, ElementsAre(0, 1));
  // Skipped pairs do not move the last position, so 4 and 6 still count as new for a later scan of
  // this record.
  EXPECT_EQ(record.last_position, 1);
}

TEST(PipelineWordTimepointsTest, MissingPositionStopsTheScan) {
  TimepointUtterance record = Kept();
  // The end index is checked only after the start pair of the same word has been handled, so (0.4,
  // 4) is already appended when the scan fails.
  record.utterance.mutable_linguistic()->mutable_tokens(2)->clear_end_index();
  std::vector<float> times;
  std::vector<int32> positions;
  EXPECT_FALSE(
      CollectPipelineWordTimepoints(&record, UnitTiming(), &times, &positions));
  // The start pair of the failing word stays.
  EXPECT_THAT(positions, ElementsAre(0, 1, 4));
  EXPECT_EQ(record.last_position, 4);

  record = Kept();
  record.utterance.mutable_linguistic()->mutable_tokens(0)->clear_start_index();
  times.clear();
  positions.clear();
  EXPECT_FALSE(
      CollectPipelineWordTimepoints(&record, UnitTiming(), &times, &positions));
  // The opening pair is appended before the loop over the words, so it is there even when the
  // first token fails.
  EXPECT_THAT(positions, ElementsAre(0));
}

TEST(PipelineWordTimepointsTest, WordsWithoutSyllablesAreSkipped) {
  TimepointUtterance record = Kept();
  record.utterance.mutable_linguistic()
      ->mutable_words(0)
      ->mutable_links()
      ->clear_last_child();
  // An empty range (first = last + 1) past the end of the syllables.
  Links* links =
      record.utterance.mutable_linguistic()->mutable_words(2)->mutable_links();
  // First 3 is past last 2, so the range counts as empty and index 3 is never looked up among the
  // three syllables. Looking it up would fail the scan.
  links->set_first_child(3);
  links->set_last_child(2);
  std::vector<float> times;
  std::vector<int32> positions;
  EXPECT_TRUE(
      CollectPipelineWordTimepoints(&record, UnitTiming(), &times, &positions));
  EXPECT_THAT(positions, ElementsAre(0));
}

TEST(PipelineWordTimepointsTest, LinksOutsideTheirListsFailTheScan) {
  struct Case {
    const char* error;
    std::function<void(TimepointUtterance*, Utterance*)> damage;
    std::vector<int32> positions;  // recorded before the failure
  } cases[] = {
      {"selected unit index 5",
       [](TimepointUtterance*, Utterance* timing) {
         // Units 0 to 4 remain. The start of "you" still finds unit 3, and the scan fails at its
         // end, which needs unit 5.
         timing->mutable_unit_selection_data()
             ->mutable_output(0)
             ->mutable_selected()
             ->RemoveLast();
       },
       {0, 1, 4}},
      {"token index -1",
       [](TimepointUtterance* record, Utterance*) {
         // A missing parent is passed on as -1, which fails the same bounds check as an index that
         // is too large.
         record->utterance.mutable_linguistic()
             ->mutable_words(0)
             ->mutable_links()
             ->clear_parent();
       },
       {0}},
      {"token index 7",
       [](TimepointUtterance* record, Utterance*) {
         record->utterance.mutable_linguistic()
             ->mutable_words(2)
             ->mutable_links()
             ->set_parent(7);
       },
       {0, 1}},
      {"syllable index 9",
       [](TimepointUtterance* record, Utterance*) {
         Links* links = record->utterance.mutable_linguistic()
                            ->mutable_words(2)
                            ->mutable_links();
         // Both ends are set to 9 so that the range counts as non-empty and the syllable lookup is
         // reached.
         links->set_first_child(9);
         links->set_last_child(9);
       },
       {0, 1}},
      {"phoneme index 6",
       [](TimepointUtterance* record, Utterance*) {
         // The start of "Hi" is not beyond position 0, so its first phoneme is not looked up; the
         // bad index shows only at the end position. In the last case below, three entries cover
         // unit 1 for the end of "Hi" but not unit 3 for the start of "you".
         record->utterance.mutable_linguistic()
             ->mutable_syllables(0)
             ->mutable_links()
             ->set_last_child(6);
       },
       {0}},
      {"timing entry index 3",
       [](TimepointUtterance*, Utterance* timing) {
         *timing = ParametricTiming(3);
       },
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    TimepointUtterance record = Kept();
    Utterance timing = UnitTiming();
    // Both objects are rebuilt for each case, because the scan also changes the record's last
    // position.
    c.damage(&record, &timing);
    std::vector<float> times;
    std::vector<int32> positions;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(
        CollectPipelineWordTimepoints(&record, timing, &times, &positions));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr(c.error));
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(times.size(), positions.size());
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
