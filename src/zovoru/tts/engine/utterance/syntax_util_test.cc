/*
 * Checks the text form of a morphological analysis in both directions and the word tests that read
 * syntax data. In the text, "~~" separates the pieces, and the base form, when there is one,
 * stands first without a key. The later tests fill one record step by step, starting from a null
 * pointer or an empty record, so each expectation depends on the fields set before it.
 */
#include "zovoru/tts/engine/utterance/syntax_util.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The expected entries are in key order, as the map iterates, except that BASE_FORM is taken out
// and put in front. A lone base form keeps its separator ("go~~"), because a bare "go" would parse
// as an attribute without a value.
TEST(SyntaxUtilTest, FormatMorphologicalAnalysis) {
  const struct {
    std::map<std::string, std::string> attributes;
    std::string entry;
  } cases[] = {
      {{{"BASE_FORM", "go"}, {"tense", "past"}, {"Case", "x"}},
       "go~~Case=x~~tense=past"},
      {{{"BASE_FORM", "go"}}, "go~~"},
      // An empty base form is left out altogether.
      {{{"BASE_FORM", ""}, {"num", "sg"}}, "num=sg"},
      {{{"b", "2"}, {"a", "1"}}, "a=1~~b=2"},
      // Byte order: upper case before lower case, bytes above 0x7F last.
      {{{"\xC3\xA9", "1"}, {"z", "2"}, {"Z", "3"}}, "Z=3~~z=2~~\xC3\xA9=1"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatMorphologicalAnalysis(c.attributes), c.entry);
  }
}

TEST(SyntaxUtilTest, ParseMorphologicalAnalysis) {
  // Both outputs are reused by all four calls, so the expectations also show that old content is
  // cleared: the second call must drop two attributes, the third the base "go".
  std::string base;
  Attributes attributes;

  ParseMorphologicalAnalysis("go~~Case=x~~tense=past", &base, &attributes);
  EXPECT_EQ(base, "go");
  EXPECT_THAT(attributes,
              ElementsAre(Pair("Case", "x"), Pair("tense", "past")));

  ParseMorphologicalAnalysis("go~~", &base, &attributes);
  EXPECT_EQ(base, "go");
  EXPECT_THAT(attributes, IsEmpty());

  // The first piece holds "=", so there is no base form. A piece is cut at its first "=" only,
  // which leaves "a=b" whole as the value of "def", and attributes keep the order of the text.
  ParseMorphologicalAnalysis("num=sg~~def=a=b~~flag", &base, &attributes);
  EXPECT_EQ(base, "");
  EXPECT_THAT(attributes, ElementsAre(Pair("num", "sg"), Pair("def", "a=b"),
                                      Pair("flag", "")));

  // A base form that is itself an equals sign.
  ParseMorphologicalAnalysis("=~~pos=sym", &base, &attributes);
  EXPECT_EQ(base, "=");
  EXPECT_THAT(attributes, ElementsAre(Pair("pos", "sym")));
}

TEST(SyntaxUtilTest, FirstMorphologicalAnalysis) {
  Syntax syntax;
  EXPECT_EQ(FirstMorphologicalAnalysis(syntax), nullptr);
  syntax.add_vokam_analyzer_features("v1");
  syntax.add_vokam_analyzer_features("v2");
  // Stops the test on null, since the next line dereferences the result.
  ASSERT_NE(FirstMorphologicalAnalysis(syntax), nullptr);
  EXPECT_EQ(*FirstMorphologicalAnalysis(syntax), "v1");
  // This analysis is added last and still wins, so the choice depends on which list holds it and
  // not on the order of adding.
  syntax.add_pendrell_analyzer_features("p1");
  EXPECT_EQ(*FirstMorphologicalAnalysis(syntax), "p1");
}

TEST(SyntaxUtilTest, IsCategoryContentWord) {
  EXPECT_FALSE(IsCategoryContentWord(nullptr));
  Word word;
  EXPECT_FALSE(IsCategoryContentWord(&word));
  word.mutable_syntax();
  EXPECT_FALSE(IsCategoryContentWord(&word));
  // The match is exact: lower case, mixed case or a trailing blank makes a category fail, while
  // "X" counts as content.
  const struct {
    const char* category;
    bool content;
  } cases[] = {{"ADJ", true}, {"ADV", true},   {"NOUN", true},  {"VERB", true},
               {"X", true},   {"noun", false}, {"Verb", false}, {"DET", false},
               {"", false},   {"NOUN ", false}};
  for (const auto& c : cases) {
    word.mutable_syntax()->set_category(c.category);
    EXPECT_EQ(IsCategoryContentWord(&word), c.content) << c.category;
  }
}

// A gap at any level (word, syntax, dependency data, strength) gives "high". An explicit strength
// of 0 gives "low", so an unset strength must not be treated as 0.
TEST(SyntaxUtilTest, SyntacticLinkage) {
  EXPECT_STREQ(SyntacticLinkage(nullptr), "high");
  Word word;
  EXPECT_STREQ(SyntacticLinkage(&word), "high");
  word.mutable_syntax();
  EXPECT_STREQ(SyntacticLinkage(&word), "high");
  word.mutable_syntax()->mutable_dependency_data();
  EXPECT_STREQ(SyntacticLinkage(&word), "high");
  // Each threshold belongs to the upper class: 0.5999 is still "low" and 0.6 "medium", 1.0999
  // still "medium" and 1.1 "high".
  const struct {
    float strength;
    const char* linkage;
  } cases[] = {{-1.0f, "low"},   {0.0f, "low"},       {0.5999f, "low"},
               {0.6f, "medium"}, {1.0999f, "medium"}, {1.1f, "high"},
               {7.0f, "high"}};
  for (const auto& c : cases) {
    word.mutable_syntax()
        ->mutable_dependency_data()
        ->set_boundary_strength_to_right(c.strength);
    EXPECT_STREQ(SyntacticLinkage(&word), c.linkage) << c.strength;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
