/*
 * Checks the transducer building blocks, the context-dependent rewrites and the English number
 * readings through tables of rule, input and expected output. Each table row goes through one
 * helper, which takes the best path and turns a rejection into a marker string, so that rejected
 * inputs sit in the same tables as accepted ones. The outputs are compared byte for byte,
 * including the space before each number word.
 */
#include "voicedata/grammars/rule_fst.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "voicedata/grammars/english_numbers.h"

namespace voicedata {
namespace grammars {
namespace {

// The marker keeps a rejection apart from an accepted input with empty output, as with Star and
// Plus on "" below.
std::string Apply(const Fst& rule, const std::string& input) {
  std::string output;
  if (!Rewrite(rule, input, &output)) return "<rejected>";
  return output;
}

TEST(RuleFstTest, BuildingBlocks) {
  const Fst digit = Bytes("0123456789");
  // The keys differ in length, so "abba" under Star has to split into a, bb, a to give "xyyx"; a
  // lone b has no path.
  const Fst map = StringMap({{"a", "x"}, {"bb", "yy"}});
  const struct {
    Fst rule;
    std::string input;
    std::string output;
  } cases[] = {
      {Cross("ab", "c"), "ab", "c"},
      {Cross("ab", "c"), "abc", "<rejected>"},
      {Concat({Accep("x"), Delete("y"), Insert("z")}), "xy", "xz"},
      {Star(map), "abba", "xyyx"},
      {Star(map), "", ""},
      {Plus(map), "", "<rejected>"},
      {Repeat(digit, 2, 3), "1", "<rejected>"},
      {Repeat(digit, 2, 3), "123", "123"},
      {Repeat(digit, 2, 3), "1234", "<rejected>"},
      {Compose(Star(map), Star(Union({Cross("x", "1"), Accep("yy")}))), "abb",
       "1yy"},
      {Difference(Plus(digit), Accep("1")), "1", "<rejected>"},
      {Difference(Plus(digit), Accep("1")), "12", "12"},
      // The lighter path wins.
      {Union({Cross("a", "heavy", 2), Cross("a", "light", 1)}), "a", "light"},
      {DeleteFst(map), "bb", ""},
      {AnyByteBut("a"), "a", "<rejected>"},
      {Optimize(Union({Accep("ab"), Accep("ab"), Accep("ac")})), "ac", "ac"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the streamed input tells which row
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c.rule, c.input), c.output) << c.input;
  }
}

TEST(RuleFstTest, ContextDependentRewrite) {
  const Fst digit = Bytes("0123456789");
  const Fst vowel = Bytes("aeiou");
  // The expected strings also show what must stay untouched: "1,5" lacks three digits after the
  // comma, "a,000" lacks a digit before it, and in "sis rose" only the last s stands between two
  // vowels. In "baaa" each new b serves as left context for the next a, so the change runs to the
  // end.
  const struct {
    Fst rule;
    std::string input;
    std::string output;
  } cases[] = {
      // No context: every match.
      {CdRewrite(Cross("a", "b"), Accep(""), Accep("")), "banana", "bbnbnb"},
      // Left and right contexts.
      {CdRewrite(Delete(","), digit, Concat({digit, digit, digit})),
       "1,000,000 and 1,5 and a,000", "1000000 and 1,5 and a,000"},
      {CdRewrite(Cross("s", "z"), vowel, vowel), "sis rose", "sis roze"},
      // Left to right: the left context is seen after earlier rewrites.
      {CdRewrite(Cross("a", "b"), Accep("b"), Accep("")), "baaa", "bbbb"},
      // A longer match is preferred by nothing but is one of the readings;
      // matches do not overlap.
      {CdRewrite(Cross("aa", "x"), Accep(""), Accep("")), "aaaa", "xx"},
      // Multi-byte text is rewritten byte-exactly.
      {CdRewrite(Cross("\xE2\x80\x99", "'"), Accep(""), Accep("")),
       "don\xE2\x80\x99t", "don't"},
      // At the edges of the text.
      {CdRewrite(Cross("x", "y"), Accep(""), Accep("")), "x", "y"},
      {CdRewrite(Cross("x", "y"), Accep("a"), Accep("")), "x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(c.rule, c.input), c.output) << c.input;
  }
}

// The number readings on their own (the grammar tests run them through the
// engine).
TEST(EnglishNumbersTest, Readings) {
  // The table below points into this object, so it must outlive the rows; building it once also
  // serves all of them.
  const EnglishNumbers numbers = BuildEnglishNumbers();
  // The rows sit at the edges of the grammar: fifteen digits are the longest cardinal and sixteen
  // are rejected, as is a leading zero. 2009 and 2010 fall on either side of the change from " two
  // thousand" to " twenty", and 11 shows that excluding "1" removes only that exact string.
  const struct {
    const Fst* rule;
    std::string input;
    std::string output;
  } cases[] = {
      {&numbers.cardinal, "0", " zero"},
      {&numbers.cardinal, "20", " twenty"},
      {&numbers.cardinal, "110", " one hundred ten"},
      {&numbers.cardinal, "1000000000000", " one trillion"},
      {&numbers.cardinal, "999999999999999",
       " nine hundred ninety nine trillion nine hundred ninety nine billion "
       "nine hundred ninety nine million nine hundred ninety nine thousand "
       "nine hundred ninety nine"},
      {&numbers.cardinal, "1000000000000000", "<rejected>"},
      {&numbers.cardinal, "01", "<rejected>"},
      {&numbers.ordinal, "20", " twentieth"},
      {&numbers.ordinal, "1002", " one thousand second"},
      {&numbers.year, "2010", " twenty ten"},
      {&numbers.year, "2009", " two thousand nine"},
      {&numbers.year, "1066", " ten sixty six"},
      {&numbers.plural, "1880", " eighteen eighties"},
      {&numbers.plural, "2000", " two thousands"},
      {&numbers.minutes, "5", " oh five"},
      {&numbers.digits_oh, "105", " one oh five"},
      {&numbers.cardinal_not_one, "1", "<rejected>"},
      {&numbers.cardinal_not_one, "11", " eleven"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Apply(*c.rule, c.input), c.output) << c.input;
  }
}

}  // namespace
}  // namespace grammars
}  // namespace voicedata
