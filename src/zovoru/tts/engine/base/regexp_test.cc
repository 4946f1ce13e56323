/*
 * Exercises RegExp through its whole life: empty and failed holders, capture counts, full and
 * partial matches, FindAll's offsets and its steps past empty matches, and use under a memory
 * bound. FindAllTexts compiles a pattern, searches once and hands back the matched texts and their
 * starts. Offsets are in bytes, so characters such as é and € move them by more than one. The
 * matching tables pin the options that Compile passes to RE2, while the static PartialMatch runs
 * with RE2's defaults.
 */
#include "zovoru/tts/engine/base/regexp.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/portable/compat/base/load_memory_meter_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(RegExpTest, FailedCompileLeavesHolderEmpty) {
  RegExp re;
  EXPECT_EQ(re.NumberOfCaptures(), -1);
  EXPECT_FALSE(re.IsValid());
  // An empty holder is not an empty pattern, which would match this text.
  EXPECT_FALSE(re.FullMatch(""));

  ASSERT_TRUE(re.Compile("a+"));
  EXPECT_TRUE(re.FullMatch("aaa"));

  // The capture spans just the failing compile; reading it back also ends it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(re.Compile("(a"));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("[ERROR]native : regexp.cc:"));
  EXPECT_THAT(log,
              HasSubstr(" Error in compiling regexp \"(a\": missing ): (a\n"));
  // The earlier pattern is gone too.
  EXPECT_FALSE(re.IsValid());
  EXPECT_EQ(re.NumberOfCaptures(), -1);
  EXPECT_FALSE(re.FullMatch("aaa"));
  EXPECT_FALSE(re.PartialMatch("aaa"));
  // The one element is a marker: FindAll must return before it clears the vector when no pattern
  // is held.
  std::vector<RegExpMatch> matches(1);
  EXPECT_EQ(re.FindAll("aaa", &matches), 0);
  EXPECT_EQ(matches.size(), 1u);  // untouched

  ASSERT_TRUE(re.Compile("b"));
  re.Clear();
  EXPECT_FALSE(re.IsValid());
  EXPECT_FALSE(re.PartialMatch("b"));
}

// Only capturing parentheses count, whether or not a match can use them all: "((a)|b)" has 2,
// though matching "b" leaves the inner group out.
TEST(RegExpTest, NumberOfCaptures) {
  const struct {
    const char* pattern;
    int captures;
  } kCases[] = {{"(a)(b)", 2}, {"(?:a)(?:b)", 0}, {"abc", 0}, {"((a)|b)", 2}};
  for (const auto& c : kCases) {
    RegExp re;
    ASSERT_TRUE(re.Compile(c.pattern)) << c.pattern;
    EXPECT_EQ(re.NumberOfCaptures(), c.captures) << c.pattern;
  }
}

// The \d row passes although CompileOptions turns perl_classes off, because RE2 consults that
// option only in POSIX syntax. The row with a line feed depends on dot_nl being off.
TEST(RegExpTest, FullAndPartialMatch) {
  const struct {
    const char* pattern;
    const char* text;
    bool full;
    bool partial;
  } kCases[] = {
      {"[a-z]+", "word", true, true},
      {"[a-z]+", "two words", false, true},
      {"[a-z]+", "123", false, false},
      {"a|ab", "ab", true, true},    // longest match lets a|ab cover ab
      {"\\d+", "x12", false, true},  // Perl syntax includes \d
      {"é+", "éé", true, true},      // UTF-8
      {"A", "a", false, false},      // case-sensitive
      {"a.b", "a\nb", false, false},
  };
  for (const auto& c : kCases) {
    RegExp re;
    ASSERT_TRUE(re.Compile(c.pattern)) << c.pattern;
    EXPECT_EQ(re.FullMatch(c.text), c.full) << c.pattern << " " << c.text;
    EXPECT_EQ(re.PartialMatch(c.text), c.partial) << c.pattern << " " << c.text;
  }
}

TEST(RegExpTest, StaticPartialMatch) {
  EXPECT_TRUE(RegExp::PartialMatch("say 42", "\\d+"));
  EXPECT_FALSE(RegExp::PartialMatch("say", "\\d+"));
  // This overload compiles with RE2's default options, which log errors, so RE2 itself writes to
  // stderr here. The captured text is dropped.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RegExp::PartialMatch("((", "(("));
  testing::internal::GetCapturedStderr();
}

TEST(RegExpTest, FindAllCollectsMatchesWithGroups) {
  RegExp re;
  ASSERT_TRUE(re.Compile("([a-z])([0-9])?"));
  std::vector<RegExpMatch> matches(2);  // emptied first
  // The spaces match nothing, so the matches cover bytes 0 to 2, 3 to 4 and 5 to 7.
  ASSERT_EQ(re.FindAll("a1 b c2", &matches), 3);
  ASSERT_EQ(matches.size(), 3u);

  EXPECT_EQ(matches[0].begin, 0);
  EXPECT_EQ(matches[0].end, 2);
  EXPECT_EQ(matches[0].length, 2);
  EXPECT_EQ(matches[0].text, "a1");
  EXPECT_EQ(matches[0].num_groups, 2);
  EXPECT_THAT(matches[0].groups, ElementsAre("a", "1"));
  EXPECT_THAT(matches[0].group_begins, ElementsAre(0, 1));
  EXPECT_THAT(matches[0].group_ends, ElementsAre(1, 2));

  // The optional group took no part: empty text, offsets -1.
  EXPECT_EQ(matches[1].text, "b");
  EXPECT_EQ(matches[1].begin, 3);
  EXPECT_THAT(matches[1].groups, ElementsAre("b", ""));
  // The -1 tells a group that took no part from one that matched empty text, which would have a
  // real offset.
  EXPECT_THAT(matches[1].group_begins, ElementsAre(3, -1));
  EXPECT_THAT(matches[1].group_ends, ElementsAre(4, -1));

  EXPECT_EQ(matches[2].text, "c2");
  EXPECT_EQ(matches[2].begin, 5);
  EXPECT_THAT(matches[2].groups, ElementsAre("c", "2"));

  // With a valid pattern the vector is emptied even if nothing matches, unlike with an empty
  // holder.
  EXPECT_EQ(re.FindAll("123", &matches), 0);
  EXPECT_TRUE(matches.empty());
}

// Starts are appended to *begins without clearing it, so a caller that reuses the vector clears it
// between calls.
std::vector<std::string> FindAllTexts(const std::string& pattern,
                                      const std::string& text,
                                      std::vector<int>* begins) {
  RegExp re;
  // ASSERT_TRUE cannot be used here, as it needs a function returning void. After a failed compile
  // FindAll finds nothing and the result is empty.
  EXPECT_TRUE(re.Compile(pattern));
  std::vector<RegExpMatch> matches;
  const int count = re.FindAll(text, &matches);
  EXPECT_EQ(count, static_cast<int>(matches.size()));
  std::vector<std::string> texts;
  for (const RegExpMatch& m : matches) {
    texts.push_back(m.text);
    begins->push_back(m.begin);
  }
  return texts;
}

TEST(RegExpTest, FindAllSemantics) {
  std::vector<int> begins;
  // Leftmost-longest: one match of length 2.
  EXPECT_THAT(FindAllTexts("a|ab", "ab", &begins), ElementsAre("ab"));
  EXPECT_THAT(begins, ElementsAre(0));

  // Text before the search start is context: ^ matches only at 0.
  begins.clear();
  // FindAll passes RE2 the whole text and a start offset, so at offset 1 the "a" before it is seen
  // and ^ fails. Searching a cut-off remainder would match three times.
  EXPECT_THAT(FindAllTexts("^a", "aaa", &begins), ElementsAre("a"));
}

TEST(RegExpTest, FindAllAdvancesPastEmptyMatches) {
  std::vector<int> begins;
  // At 0 the "b" allows just an empty match, so the search moves to 1 and takes "aa". At 3 there
  // is an empty match right after it, and the one at 4, the end of the text, stops the loop.
  EXPECT_THAT(FindAllTexts("a*", "baab", &begins),
              ElementsAre("", "aa", "", ""));
  EXPECT_THAT(begins, ElementsAre(0, 1, 3, 4));

  begins.clear();
  // Offset 0 equals the size of an empty text, and the loop still searches there once.
  EXPECT_THAT(FindAllTexts("x*", "", &begins), ElementsAre(""));
  EXPECT_THAT(begins, ElementsAre(0));

  // An empty match never splits a UTF-8 character.
  begins.clear();
  // The characters take 2 and 3 bytes, hence the starts 0, 2 and 5. Steps of one byte would also
  // report offsets inside them.
  EXPECT_THAT(FindAllTexts("", "é€", &begins), ElementsAre("", "", ""));
  EXPECT_THAT(begins, ElementsAre(0, 2, 5));

  // A malformed lead byte does not swallow the byte after it.
  begins.clear();
  // The literal is split because the "a" would otherwise be read as another hex digit. The lead
  // byte announces two bytes, but "a" is no continuation byte, so the step is one byte.
  EXPECT_THAT(FindAllTexts("a*",
                           "\xC3"
                           "a",
                           &begins),
              ElementsAre("", "a", ""));
  EXPECT_THAT(begins, ElementsAre(0, 1, 2));
}

// A compile and matches inside a load refused at any bound leave nothing
// behind (RE2 does not survive an allocation that throws): the count of a
// scope around them comes back to where it began, and a compile within the
// bound matches as ever.
TEST(RegExpTest, ALoadRefusedAtAnyBoundLosesNothing) {
  // RE2 expands the counted repetition into up to 40 copies, which gives the compile a good deal
  // to allocate.
  const std::string pattern = "(ab|cd)+[x-z]{2,40}(q|r)*";
  const auto load = [&](RegExp* re, bool* matched) {
    if (!re->Compile(pattern)) return;
    // The first text matches whole as "ab", "cd", "xx", "q"; the second holds "abxy" between
    // dashes. FindAll then finds "abxy" and "cdzz".
    const bool whole = re->FullMatch("abcdxxq") && re->PartialMatch("--abxy--");
    std::vector<RegExpMatch> matches;
    *matched = whole && re->FindAll("abxy cdzz", &matches) == 2;
  };
  const int refused = load_testing::SweepLoadBounds([&](int64_t bound) {
    RegExp re;
    bool matched = false;
    std::string refusal;
    const bool within = RunWithinLoadBound(
        LoadBound::Fixed("the pattern", bound), [&] { load(&re, &matched); },
        &refusal);
    // The swap frees the string's buffer at once, where clear() would keep its capacity.
    std::string().swap(refusal);
    // Checked in both directions: a load within its bound must have matched, and a refused one
    // must not report a match.
    EXPECT_EQ(within, matched) << bound;
    return within;
  });
  // With no refused bound, the sweep would have tried only loads that fit.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
