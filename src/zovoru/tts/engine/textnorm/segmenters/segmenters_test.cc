// The maximum-matching and word-unigram segmenters over small Chinese and
// Thai lexicons.
#include <climits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/segmenters/maximum_matching_segmenter.h"
#include "zovoru/tts/engine/textnorm/segmenters/word_unigram_segmenter.h"
#include "zovoru/tts/engine/textnorm/utils/spelling_lexicon_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using textnorm_testing::FromText;
using textnorm_testing::SpellingLexicon;

// Chinese: A B C D; Thai: K1 K2.
#define A "\xE4\xB8\xAD"      // U+4E2D
#define B "\xE5\x9B\xBD"      // U+56FD
#define C "\xE4\xBA\xBA"      // U+4EBA
#define D "\xE6\xB0\x91"      // U+6C11
#define K1 "\xE0\xB8\x81"     // U+0E01
#define K2 "\xE0\xB8\x82"     // U+0E02
#define CLOSE "\xE3\x80\x91"  // U+3011, a closing bracket

// Segments each text as one say element of one utterance.
template <typename Segmenter>
std::vector<std::string> Segment(const Segmenter& segmenter,
                                 const std::vector<std::string>& texts,
                                 bool* result = nullptr) {
  Utterance utterance;
  for (const std::string& text : texts) {
    utterance.mutable_sentence()->add_say()->set_text(text);
  }
  const bool ok = segmenter.Apply(&utterance);
  if (result != nullptr) *result = ok;
  std::vector<std::string> out;
  // Reads back every say element, rewritten or not, so the result has one entry per input text.
  for (const Say& say : utterance.sentence().say()) out.push_back(say.text());
  return out;
}

TEST(MaximumMatchingSegmenterTest, LongestMatchInEitherDirection) {
  // Adjacent macros join into one string literal, so these are three spellings of two characters
  // each.
  SpellingLexicon lexicon({A B, B C, K1 K2});
  MaximumMatchingSegmenter left, right;
  ASSERT_TRUE(left.Init(SegmenterParams(), &lexicon));
  ASSERT_TRUE(right.Init(
      FromText<SegmenterParams>("maximum_matching_right_to_left: true"),
      &lexicon));
  // Both A B and B C fit this text. Matching from the start takes A B and leaves C; matching from
  // the end takes B C and leaves A.
  EXPECT_THAT(Segment(left, {A B C}), ElementsAre(A B " " C));
  EXPECT_THAT(Segment(right, {A B C}), ElementsAre(A " " B C));
  // The pieces around the macros are separate literals because a hex escape would otherwise take
  // in following digits: "\x82" before "12" must end at its own literal.
  const struct {
    std::string text;
    std::string segmented;
  } cases[] = {
      // Latin letters and digits glued back; script words between blanks.
      {"abc" K1 K2 "12", "abc " K1 K2 " 12"},
      {" ab \t\n cd  ", "ab cd"},
      {CLOSE, CLOSE},
      {"a" CLOSE "b", "a " CLOSE " b"},
      // The matcher gives unknown characters one by one.
      {"a!!b", "a ! ! b"},
      // A bar is no script character.
      {"a|b", "a|b"},
      {"a,b.c?", "a,b.c?"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(Segment(left, {c.text}), ElementsAre(c.segmented)) << c.text;
  }

  Utterance utterance;
  // Of these four say elements the first two have no text to segment and add no output. The third
  // holds no chunk and adds an empty string, the fourth adds its two words, hence two outputs in
  // all.
  Sentence* sentence = utterance.mutable_sentence();
  sentence->add_say()->set_pause(1);
  sentence->add_say()->set_text("");
  sentence->add_say()->set_text(" \t");
  sentence->add_say()->set_text(A B C);
  EXPECT_TRUE(left.Apply(&utterance));
  EXPECT_THAT(utterance.segmenter_output(), ElementsAre("", A B " " C));
  EXPECT_FALSE(utterance.sentence().say(0).has_text());
  EXPECT_EQ(utterance.sentence().say(2).text(), "");

  Utterance nothing;
  EXPECT_TRUE(left.Apply(&nothing));
  // The walk asks for a mutable sentence, which brings it into being in an empty utterance.
  EXPECT_TRUE(nothing.has_sentence());
  EXPECT_EQ(nothing.segmenter_output_size(), 0);
}

// Records the spellings asked for.
class RecordingLexicon : public SpellingLexicon {
 public:
  using SpellingLexicon::SpellingLexicon;
  bool HasSpelling(const std::string& spelling) const override {
    asked.push_back(spelling);
    return SpellingLexicon::HasSpelling(spelling);
  }
  // Mutable because the lookup that fills it is const, as the segmenter holds its lexicon by const
  // pointer.
  mutable std::vector<std::string> asked;
};

TEST(MaximumMatchingSegmenterTest, CandidateLengthAndHugeLongestSpelling) {
  RecordingLexicon lexicon(std::vector<std::string>{A B C D});
  MaximumMatchingSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(SegmenterParams(), &lexicon));
  // Six characters against a longest spelling of four: the first candidate is bounded by the
  // lexicon, not by the end of the text.
  Segment(segmenter, {A B C D A B});
  ASSERT_FALSE(lexicon.asked.empty());
  EXPECT_EQ(lexicon.asked[0], A B C D A);  // at most longest + 1 characters

  // A lexicon that reports the largest int as its longest spelling.
  lexicon.set_longest(INT_MAX);
  // One more than this longest spelling does not fit in an int, so the candidate length has to be
  // bounded by the text without computing that sum in int.
  MaximumMatchingSegmenter huge;
  ASSERT_TRUE(huge.Init(SegmenterParams(), &lexicon));
  EXPECT_THAT(Segment(huge, {A B C D A B}), ElementsAre(A B C D " " A " " B));
}

TEST(MaximumMatchingSegmenterTest, InitFailuresAndInvalidText) {
  MaximumMatchingSegmenter segmenter;
  SpellingLexicon empty(std::vector<std::string>{});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(segmenter.Init(SegmenterParams(), nullptr));
  EXPECT_FALSE(segmenter.Init(SegmenterParams(), &empty));
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Can not do maximum matching without a lexicon"));
  EXPECT_THAT(log, HasSubstr("No longest spelling found!"));

  SpellingLexicon lexicon({A B});
  // The same object can be initialized after failed attempts.
  ASSERT_TRUE(segmenter.Init(SegmenterParams(), &lexicon));
  ::testing::internal::CaptureStderr();
  // The byte 0xFF never occurs in UTF-8, so the first text comes back unchanged. The second is a
  // single lexicon word and reads the same after segmenting.
  EXPECT_THAT(Segment(segmenter, {"a\xFF" A, A B}),
              ElementsAre("a\xFF" A, A B));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("is not valid utf8."));
}

TEST(WordUnigramSegmenterTest, FewestWordsWin) {
  // In the first case A B C and D would cost 1 + 1000, since D alone is unknown, while A B and C D
  // cost 1 + 1. The longer first word therefore loses, unlike in greedy matching.
  const struct {
    std::vector<std::string> lexicon;
    std::string text;
    std::string segmented;
  } cases[] = {
      {{A B, A B C, C D}, A B C D, A B " " C D},
      // Equal costs: the longest last word at every position.
      {{A B, B C}, A B C, A " " B C},
      {{K1 K2}, K1 K2 K1, K1 K2 " " K1},
      {{A B}, "xy" A B "z", "xy " A B " z"},
  };
  for (const auto& c : cases) {
    SpellingLexicon lexicon(c.lexicon);
    WordUnigramSegmenter segmenter;
    ASSERT_TRUE(segmenter.Init(SegmenterParams(), &lexicon));
    // Starts as false, so that a true result can only come from Apply.
    bool ok = false;
    EXPECT_THAT(Segment(segmenter, {c.text}, &ok), ElementsAre(c.segmented));
    EXPECT_TRUE(ok);
  }
}

TEST(WordUnigramSegmenterTest, LongUnknownChunkIsSegmented) {
  // Ten thousand characters unknown to the lexicon still divide.
  SpellingLexicon lexicon({A B});
  WordUnigramSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(SegmenterParams(), &lexicon));
  // At 1000 for each unknown character the best path costs 10,000,000, and it must still count as
  // a path.
  std::string text;
  for (int i = 0; i < 10000; ++i) text += C;
  bool ok = false;
  const std::vector<std::string> out = Segment(segmenter, {A B, text}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(out[0], A B);
  // Each character takes 3 bytes, and 9,999 blanks stand between them: 30,000 + 9,999 = 39,999.
  EXPECT_EQ(out[1].size(), 10000u * 4 - 1);  // every character a word
}

TEST(WordUnigramSegmenterTest, GroupsUnits) {
  SpellingLexicon lexicon({"ax"});
  WordUnigramSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(FromText<SegmenterParams>(R"(
      no_start_chars_regex: "x" no_end_chars_regex: "y")"),
                             &lexicon));
  // "x" may not start a unit and joins "a"; "y" may not end one and takes "c" along.
  EXPECT_THAT(segmenter.GroupUnits({"a", "x", "b", "y", "c"}),
              ElementsAre("ax", "b", "yc"));
  // At the edges the rules give way: a leading "x" has no unit to join, and a trailing "y" has
  // nothing to take.
  EXPECT_THAT(segmenter.GroupUnits({"x", "a", "y"}),
              ElementsAre("x", "a", "y"));
  // A character taken along is tested in its turn, so the second "y" pulls in "a" as well.
  EXPECT_THAT(segmenter.GroupUnits({"y", "y", "a"}), ElementsAre("yya"));
  // Patterns that are empty or do not compile match nothing.
  WordUnigramSegmenter broken;
  ::testing::internal::CaptureStderr();
  // An unclosed group does not compile, yet Init succeeds; only the rule is dropped, and "("
  // becomes a unit like any other.
  ASSERT_TRUE(broken.Init(
      FromText<SegmenterParams>(R"(no_start_chars_regex: "(")"), &lexicon));
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(broken.GroupUnits({"(", "a"}), ElementsAre("(", "a"));
}

TEST(WordUnigramSegmenterTest, SpaceToComma) {
  const char kActive[] = R"(space_to_comma {
      is_active: true min_phrase_length: 3 emit_for_pause: ","
      no_comma_after: "[q]" no_comma_before: "[r]" one_char_words: "[o]"
      max_abbreviation_length: 3 })";
  // In the first case the blank at index 2 follows a phrase of 2, below the minimum of 3, and
  // stays; the one at index 7 becomes the comma. In the second, only the last of three blanks
  // changes. In the last case is_active is not set, so the text is left as it is.
  const struct {
    std::string params;
    std::string text;
    std::string result;
  } cases[] = {
      {kActive, "aa bbbb cc", "aa bbbb,cc"},
      {kActive, "aaaa   bb", "aaaa  ,bb"},
      {kActive, "aaaq bb", "aaaq bb"},        // no comma after q
      {kActive, "aaaa rb", "aaaa rb"},        // no comma before r
      {kActive, "aaa o bb", "aaa o bb"},      // one-character words
      {kActive, "aaaa b.c", "aaaa b.c"},      // an abbreviation follows
      {kActive, "aaaa bcd.e", "aaaa,bcd.e"},  // the dot is too far
      {"space_to_comma { min_phrase_length: 0 emit_for_pause: \",\" }",
       "aa bbbb cc", "aa bbbb cc"},
  };
  // Needed only by the segmenter at the end; the step itself consults no lexicon.
  SpellingLexicon lexicon({"z"});
  for (const auto& c : cases) {
    SpaceToComma step;
    step.Init(FromText<SegmenterParams>(c.params));
    std::string text = c.text;
    step.Apply(&text);
    EXPECT_EQ(text, c.result) << c.text;
  }
  // Applied before segmenting; the comma is glued to the Latin words.
  WordUnigramSegmenter segmenter;
  ASSERT_TRUE(segmenter.Init(FromText<SegmenterParams>(kActive), &lexicon));
  // The step leaves the chunks "aa" and "bbbb,cc". A comma belongs to neither character class, so
  // JoinWords puts no blanks around it.
  EXPECT_THAT(Segment(segmenter, {"aa bbbb cc"}), ElementsAre("aa bbbb,cc"));
}

TEST(WordUnigramSegmenterTest, Failures) {
  WordUnigramSegmenter segmenter;
  SpellingLexicon empty(std::vector<std::string>{});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(segmenter.Init(SegmenterParams(), &empty));
  EXPECT_FALSE(segmenter.Init(SegmenterParams(), nullptr));
  // Starts as true, so that the false must come from Apply, which refuses to run because the
  // failed Init left no lexicon.
  bool ok = true;
  Segment(segmenter, {A}, &ok);
  EXPECT_FALSE(ok);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("No longest spelling found!"));
  EXPECT_THAT(log, HasSubstr("No lexicon for WordUnigramSegmenter"));

  // The largest int as the longest spelling.
  SpellingLexicon lexicon({A B});
  // No candidate can be longer than this, so the search tries every end up to that of the chunk.
  lexicon.set_longest(INT_MAX);
  ASSERT_TRUE(segmenter.Init(SegmenterParams(), &lexicon));
  EXPECT_THAT(Segment(segmenter, {A B C}), ElementsAre(A B " " C));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
