#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

TEST(WildcardMatchTest, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"^x-a+b=", "*-a+*", true},
      {"-a+", "*-a+*", true},
      {"^x-b+a=", "*-a+*", false},
      {"", "*-a+*", false},
      {"a", "a*", true},
      {"abc", "a*", true},
      {"ba", "a*", false},
      {"ba", "*a", true},
      {"ab", "*a", false},
      {"x", "?", true},
      {"", "?", false},
      {"xy", "?", false},
      {"", "", true},
      {"a", "", false},
      {"", "*", true},
      {"abc", "*", true},
      {"", "**", true},
      {"abc", "**", true},
      {"ab", "abc", false},
      {"ab", "a?c*", false},
      {"abcbd", "a*b?", true},
      {"abcbd", "a*c*d", true},
      {"/sS:1:/wW:2:", "*/sS:1:*", true},
      {"/sS:10:", "*/sS:1:*", false},
      {"aXbYc", "a?b*c", true},
      {"aXbYc", "a?b?", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, WildcardMatch(c.text, c.pattern))
        << c.text << " ~ " << c.pattern;
  }
  // Many stars against a long text that almost matches: a search that
  // retries every star would not finish.
  const std::string text(5000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  EXPECT_FALSE(WildcardMatch(text.c_str(), (pattern + "*b").c_str()));
  EXPECT_TRUE(WildcardMatch((text + "b").c_str(), (pattern + "*b").c_str()));
  EXPECT_TRUE(WildcardMatch(text.c_str(), (pattern + "*").c_str()));
}

TEST(PattMatchQuestionTest, AnswersWhenAnyPatternMatches) {
  PattMatchQuestion question;
  question.set_name("C-Vowel");
  const std::string label = "^h-e+l=";
  PattMatchPredictee predictee(&label);
  EXPECT_FALSE(question.Answer(predictee));  // no patterns
  question.add_pattern("*-a+*");
  EXPECT_FALSE(question.Answer(predictee));
  question.add_pattern("*-e+*");
  EXPECT_TRUE(question.Answer(predictee));
  EXPECT_TRUE(static_cast<const QuestionBase&>(question).Answer(predictee));
  EXPECT_EQ("C-Vowel", question.Name());
}

// A question works out each pattern's shape once, when the pattern is
// added, and the label's length once per predictee; its answers are those
// of WildcardMatch on every pattern, whichever shape the pattern has.
TEST(PattMatchQuestionTest, AnswersAsWildcardMatchOnEveryPattern) {
  const std::vector<std::string> labels = {
      "", "a", "^h-e+l=", "x^sil-h+e=l@1_2/A:0_0_0", "*-e+*", "aaab",
      "^h-?+l=", "sil", "aba", "abba", "aaa", "aaaa", "abc", "axbxc", "ab",
      "x^h-h+e=l@1_2",
      // Pieces that recur, whose rarest byte recurs, and bytes after a NUL.
      "a-b+c-b+d", "xyzxyzx", std::string("ab\0cd", 5),
      "/sS:1:/sV:ah:/wT:of:/sS:0:/sV:aa:/pS:sil:"};
  const std::vector<std::string> patterns = {"*-e+*",
                                             "*-e+",
                                             "^h-*",
                                             "*",
                                             "**",
                                             "*?*",
                                             "?",
                                             "*a*b*",
                                             "*aab*",
                                             "*-?+*",
                                             "sil",
                                             "*sil*",
                                             "*l=",
                                             "*=l@*",
                                             "aaab",
                                             "a*",
                                             "*-\?+*",
                                             "***",
                                             "*b",
                                             "*a*a*b",
                                             "a*b*c",
                                             "*ab*ba*",
                                             "*aa*aa*",
                                             "ab*ba",
                                             "x^*-h*=l*",
                                             "*h*e*l*",
                                             "^*+*=",
                                             "*e*e*",
                                             "a**b",
                                             "*2_*",
                                             "*+c*-b+*",
                                             "*-b+*-b+*",
                                             "*-b+*-b+*-b+*",
                                             "a-*-b+d",
                                             "*yz*xy*",
                                             "*zx*",
                                             "*cd*",
                                             "ab*",
                                             "*sV:aa:*/pS:sil:*",
                                             "*/sV:a?:*",
                                             "*/sS:0:*/sV:ah:*",
                                             "*/sV:*/sV:*/sV:*",
                                             "/sS:*:"};
  for (const std::string& pattern : patterns) {
    PattMatchQuestion question;
    question.add_pattern(pattern);
    // The same pattern packed behind others that match none of the labels.
    PattMatchQuestion behind;
    behind.set_patterns({"zz*qq*ww", "*?zzz?*", "*zq*", pattern});
    for (const std::string& label : labels) {
      const PattMatchPredictee predictee(&label);
      const bool expected = WildcardMatch(label.c_str(), pattern.c_str());
      EXPECT_EQ(question.Answer(predictee), expected)
          << "\"" << pattern << "\" on \"" << label << "\"";
      EXPECT_EQ(question.Answer(label), expected);
      EXPECT_EQ(behind.Answer(predictee), expected)
          << "\"" << pattern << "\" behind others on \"" << label << "\"";
    }
  }
  // Patterns set as a list replace the earlier ones.
  PattMatchQuestion question;
  question.add_pattern("*-e+*");
  question.set_patterns({"*-a+*", "*-o+*"});
  const std::string label = "^h-e+l=";
  EXPECT_FALSE(question.Answer(PattMatchPredictee(&label)));
  EXPECT_EQ(question.patterns(), (std::vector<std::string>{"*-a+*", "*-o+*"}));
}

// Patterns handed over as one text, each followed by a NUL, are the same
// patterns with the same answers as those set one by one: seeded random
// patterns of stars, question marks and a few letters (empty ones, and
// some with 255 stars or more, among them) on random labels.
TEST(PattMatchQuestionTest, PackedPatternsAnswerAsPatternsSetOneByOne) {
  std::mt19937 random(1231);
  const char kBytes[] = "ab-*?";
  auto text_of = [&random, &kBytes](size_t most, bool wild) {
    std::string text(random() % (most + 1), 'a');
    for (char& c : text) c = kBytes[random() % (wild ? 5 : 3)];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> patterns(random() % 12);
    std::string packed;
    for (std::string& pattern : patterns) {
      pattern = text_of(12, true);
      if (random() % 40 == 0) pattern = std::string(255 + random() % 3, '*');
      packed += pattern + '\0';
    }
    PattMatchQuestion one_by_one;
    one_by_one.set_patterns(patterns);
    PattMatchQuestion from_text;
    from_text.add_pattern("*");  // replaced
    from_text.set_packed_patterns(packed);
    ASSERT_EQ(from_text.pattern_count(), patterns.size());
    EXPECT_EQ(from_text.patterns(), patterns);
    for (int i = 0; i < 20; ++i) {
      const std::string label = text_of(16, false);
      bool expected = false;
      for (const std::string& pattern : patterns) {
        expected = expected || WildcardMatch(label.c_str(), pattern.c_str());
      }
      const PattMatchPredictee predictee(&label);
      EXPECT_EQ(one_by_one.Answer(predictee), expected) << label;
      EXPECT_EQ(from_text.Answer(predictee), expected) << label;
      EXPECT_EQ(from_text.Answer(label), expected) << label;
    }
  }
  // A text whose last pattern lacks its NUL still gives it; an empty text
  // gives none.
  PattMatchQuestion question;
  question.set_packed_patterns(std::string("*-a+*\0b*", 8));
  EXPECT_EQ(question.patterns(), (std::vector<std::string>{"*-a+*", "b*"}));
  question.set_packed_patterns("");
  EXPECT_EQ(question.pattern_count(), 0u);
}

// Patterns longer than 65535 bytes or with 255 stars or more, beyond the
// packed offsets and counts, still answer as WildcardMatch.
TEST(PattMatchQuestionTest, AnswersOnPatternsBeyondThePackedFields) {
  std::string many_stars;
  for (int i = 0; i < 300; ++i) many_stars += "*a";
  const std::string long_literal(70000, 'b');
  const std::vector<std::string> patterns = {
      many_stars + "*", many_stars, "*" + long_literal + "*",
      long_literal + "*", "*" + long_literal};
  // Labels that these patterns accept or refuse in a linear number of steps.
  const std::vector<std::string> labels = {"",
                                           std::string(299, 'a'),
                                           std::string(300, 'a'),
                                           std::string(301, 'a') + "x",
                                           long_literal,
                                           "x" + long_literal,
                                           long_literal.substr(1)};
  for (const std::string& pattern : patterns) {
    PattMatchQuestion question;
    question.set_patterns({"*zq*", pattern, "zz"});
    EXPECT_EQ(question.pattern_count(), 3u);
    EXPECT_EQ(std::string(question.pattern(1)), pattern);
    for (const std::string& label : labels) {
      const bool expected = WildcardMatch(label.c_str(), pattern.c_str());
      EXPECT_EQ(question.Answer(PattMatchPredictee(&label)), expected)
          << pattern.size() << "-byte pattern on a " << label.size()
          << "-byte label";
      EXPECT_EQ(question.Answer(label), expected);
    }
  }
}

// A piece is found at its first place in the range asked, whichever of
// its bytes the search starts from.
TEST(PattMatchPredicteeTest, FindsTheFirstPlaceOfAPieceInARange) {
  const std::string label = "/pS:1:/sS:1:/sV:aa:/sS:10:";
  const PattMatchPredictee predictee(&label);
  const size_t none = PattMatchPredictee::kNotFound;
  const struct {
    const char* piece;
    size_t from;
    size_t to;
    size_t found;
  } cases[] = {
      {"/sS:1", 0, 26, 6},     {"/sS:1", 7, 26, 19},
      {"/sS:1:", 7, 26, none}, {"/sS:1", 7, 23, none},
      {"/sS:1", 7, 24, 19},    {"S:1", 0, 26, 2},
      {"", 5, 26, 5},          {"", 26, 26, 26},
      {"", 27, 26, none},      {"q", 0, 26, none},
      {":", 20, 26, 22},       {":", 26, 26, none},
      {"/", 0, 0, none},       {"/sS:10:/", 0, 26, none},
      {"0:", 0, 27, none},  // beyond the label
  };
  for (const auto& c : cases) {
    EXPECT_EQ(predictee.FindPiece(c.piece, std::strlen(c.piece), c.from, c.to),
              c.found)
        << "\"" << c.piece << "\" in [" << c.from << ", " << c.to << ")";
  }
}

TEST(NamedQuestionListTest, IndexesByNameAndOwnsOnRequest) {
  NamedQuestionList list;
  auto* a = new PattMatchQuestion;
  a->set_name("a");
  auto* b = new PattMatchQuestion;
  b->set_name("b");
  PattMatchQuestion again;
  again.set_name("a");
  EXPECT_TRUE(list.Add(a));
  EXPECT_TRUE(list.Add(b));
  EXPECT_FALSE(list.Add(&again));
  EXPECT_EQ(2, list.size());
  EXPECT_EQ(a, list.Get(0));
  EXPECT_EQ(b, list.GetFromBack(0));
  EXPECT_EQ(a, list.GetFromBack(1));

  NamedQuestionList view;
  view.set_owns_questions(false);
  EXPECT_TRUE(view.Add(a));
  view.Clear();  // deletes nothing: a is still used below
  EXPECT_EQ(0, view.size());
  EXPECT_EQ("a", list.Get(0)->Name());
  list.Clear();  // deletes a and b (the sanitizer build sees a leak else)
  EXPECT_EQ(0, list.size());
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
