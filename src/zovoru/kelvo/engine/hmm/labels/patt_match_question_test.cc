#include "zovoru/kelvo/engine/hmm/labels/patt_match_question.h"

#include <string>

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
  question.mutable_patterns()->push_back("*-a+*");
  EXPECT_FALSE(question.Answer(predictee));
  question.mutable_patterns()->push_back("*-e+*");
  EXPECT_TRUE(question.Answer(predictee));
  EXPECT_TRUE(static_cast<const QuestionBase&>(question).Answer(predictee));
  EXPECT_EQ("C-Vowel", question.Name());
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
