/*
 * Tests the joint reading of a number and the counter after it at two levels: the verbalizer on
 * plain strings, then the modifier on the tokens and words of an utterance. One small rule set in
 * text format feeds both; it is parsed into the rules message, compiled by Init and exercised
 * through tables of inputs and expected readings. The expected values therefore depend on the
 * order of the entries in that rule set as well as on their patterns.
 */
#include <google/protobuf/text_format.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/number_suffix_word_modifier.h"
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/suffix_word_verbalizer.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

// The category "missing" names a list that has no rules, the first "stop" rule lacks both outputs
// and so ends its list, and "literal" gives a counter reading instead of a directive. The
// text-format parser undoes the doubled backslash, so RE2 gets \1.
const char kRules[] = R"(
  category { rule: "本" re: "^本$" reading_re: "^ほん" }
  category { rule: "missing" re: "^個$" reading_re: "" }
  category { rule: "stop" re: "^回$" reading_re: "" }
  category { rule: "literal" re: "^日$" reading_re: "^ひ$" }
  rule { name: "本" re: "^(.*)いち$" number_output: "\\1いっ" suffix_output: "UNVOICED" }
  rule { name: "本" re: "^(.*)さん$" number_output: "\\1さん" suffix_output: "VOICED" }
  rule { name: "ホ混合" re: "^ろく$" number_output: "ろっ" suffix_output: "UNVOICED" }
  rule { name: "stop" re: "^x$" }
  rule { name: "stop" re: "" number_output: "y" suffix_output: "*" }
  rule { name: "literal" re: "^(.*)$" number_output: "\\1" suffix_output: "か" }
  exception_rule { re: "^何本$" number_output: "なん" suffix_output: "ぼん" }
  exception_rule { re: "^1日$" number_output: "*" suffix_output: "*" }
  exception_rule { re: "^本$" number_output: "*" suffix_output: "*" })";

// A parse error is recorded as a test failure, but the message is still returned and the caller
// goes on.
SuffixWordVerbalizerRules Rules(const std::string& text) {
  SuffixWordVerbalizerRules rules;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &rules));
  return rules;
}

TEST(SuffixWordVerbalizerTest, ExceptionsCategoriesAndRewrites) {
  SuffixWordVerbalizer verbalizer;
  // The count that follows is four written-form patterns, three reading patterns (two categories
  // share the empty one), four rewrite patterns and two more from the exceptions. The first "stop"
  // rule is not compiled, as it has no outputs.
  ASSERT_TRUE(verbalizer.Init(Rules(kRules)));
  // "^本$" of a category and of an exception is compiled once.
  EXPECT_EQ(13u, verbalizer.NumCompiledPatterns());
  // Fifteen fields, with "*" in field 14, so the reading passed in stays the base and only the
  // label in field 7 matters.
  const std::string mixed = "名詞,接尾,助数詞,*,*,*,*,ホ混合,*,*,*,ホン,*,*,*";
  // For 1本, いち matches the first rule and becomes いっ, and UNVOICED turns ほ into ぽ. For 3本, さん is
  // replaced by itself, which still counts as a match, so ほ becomes ぼ. For 5本 neither rule matches
  // and both readings stay. For 1日 the exception keeps いち and copies its counter output as
  // written.
  const struct {
    std::string number, suffix, number_reading, suffix_reading, features;
    std::string new_number, new_suffix;
  } cases[] = {
      {"何", "本", "なん", "ほん", "", "なん", "ぼん"},
      {"1", "日", "いち", "にち", "", "いち", "*"},
      {"1", "本", "いち", "ほん", "", "いっ", "ぽん"},
      {"3", "本", "さん", "ほん", "", "さん", "ぼん"},
      {"5", "本", "ご", "ほん", "", "ご", "ほん"},
      // A built-in label in the features wins over the categories.
      {"6", "本", "ろく", "ほん", mixed, "ろっ", "ぽん"},
      // No rule list of that name: the readings stay.
      {"6", "個", "ろく", "こ", "", "ろく", "こ"},
      // A list that starts with its end.
      {"6", "回", "ろく", "かい", "", "ろく", "かい"},
      {"6", "日", "ろく", "ひ", "", "ろく", "か"},
      // No counter text or no reading: no rule.
      {"3", "", "さん", "ほん", "", "さん", "ほん"},
      {"3", "本", "さん", "", "", "さん", ""},
  };
  for (const auto& c : cases) {
    // The old values show that each call writes both outputs, even when no rule applies.
    std::string number = "old", suffix = "old";
    verbalizer.Verbalize(c.number, c.suffix, c.number_reading, c.suffix_reading,
                         c.features, &number, &suffix);
    EXPECT_EQ(c.new_number, number) << c.number << c.suffix;
    EXPECT_EQ(c.new_suffix, suffix) << c.number << c.suffix;
  }
  std::string number, suffix;
  // Default pieces carry a null pointer and must read as empty strings.
  verbalizer.Verbalize(StringPiece(), StringPiece(), StringPiece(),
                       StringPiece(), StringPiece(), &number, &suffix);
  EXPECT_EQ("", number);

  SuffixWordVerbalizer broken;
  // A lone parenthesis is not a valid pattern, so Init refuses it, while an empty rule set is
  // accepted.
  EXPECT_FALSE(broken.Init(Rules(R"(category { re: "(" })")));
  EXPECT_TRUE(broken.Init(Rules("")));
}

TEST(SuffixWordVerbalizerTest, BaseReadingsAndInitialSounds) {
  // Builds exactly fifteen fields, the fewest GetBaseReading will look at, with the two arguments
  // landing at indexes 11 and 14.
  auto features = [](const std::string& f11, const std::string& f14) {
    return "a,b,c,d,e,f,g,h,i,j,k," + f11 + ",m,n," + f14;
  };
  EXPECT_EQ("ほん", SuffixWordVerbalizer::GetBaseReading("ほん", "a,b"));
  EXPECT_EQ("ほん", SuffixWordVerbalizer::GetBaseReading(
                        "ほん", features("カイ", "基本形")));
  EXPECT_EQ("ほん", SuffixWordVerbalizer::GetBaseReading(
                        "ほん", features("カイ", "*")));
  EXPECT_EQ("かい", SuffixWordVerbalizer::GetBaseReading(
                        "ほん", features("カイ", "連用形")));
  // ャイ cannot be a reading because it starts with a small ゃ, so the given reading is kept; a
  // leading ッ is accepted in the next check.
  EXPECT_EQ("ほん", SuffixWordVerbalizer::GetBaseReading(
                        "ほん", features("ャイ", "連用形")));
  EXPECT_EQ("っかい", SuffixWordVerbalizer::GetBaseReading(
                          "ほん", features("ッカイ", "連用形")));

  // Covers both sides of each kana range: か has no semi-voiced form and stays, ち and つ lie on
  // either side of the small っ where the code points change parity, and わ moves to the は row.
  const struct {
    std::string base, directive, expected;
  } cases[] = {
      {"あい", "VOICED", "あい"},
      {"かい", "UNVOICED", "かい"},
      {"わ", "VOICED", "ば"},
      {"わ", "UNVOICED", "ぱ"},
      {"ほん", "UNVOICED", "ぽん"},
      {"ほん", "VOICED", "ぼん"},
      {"ちょう", "VOICED", "ぢょう"},
      {"つ", "VOICED", "づ"},
      {"ほん", "*", "ほん"},
      {"ほん", "ぼん", "ぼん"},
      {"", "VOICED", ""},
      // A first byte that starts no character leaves the reading alone.
      {"\xFFかい", "VOICED", "\xFFかい"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected,
              SuffixWordVerbalizer::ChangeInitialSound(c.base, c.directive))
        << c.base << " " << c.directive;
  }
}

TEST(NumberSuffixWordModifierTest, RewritesNumberAndCounterWords) {
  // Allocated with new because the modifier takes ownership in Init; the test must not delete it.
  auto* verbalizer = new SuffixWordVerbalizer;
  ASSERT_TRUE(verbalizer->Init(Rules(kRules)));
  NumberSuffixWordModifier modifier;
  Utterance untouched;
  EXPECT_TRUE(modifier.Modify(&untouched));  // no verbalizer yet
  ASSERT_TRUE(modifier.Init(verbalizer));

  Utterance utterance;
  // The tokens form number and counter pairs, except for a second 本 directly after the first,
  // which has no number before it. The later pairs break one link each: child 99 is past the
  // eleven words, child -4 is negative, child 10 is the silence word, and the last pair has no
  // links.
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"(linguistic {
        tokens { name: "3" user_features: "名詞,数" links { first_child: 0 last_child: 0 } }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" links { first_child: 1 last_child: 1 } }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" links { first_child: 2 last_child: 2 } }
        tokens { name: "数" user_features: "名詞,数" links { first_child: 3 last_child: 3 } }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" links { first_child: 4 last_child: 4 } }
        tokens { name: "1" user_features: "名詞,数" links { first_child: 5 last_child: 5 } }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" links { first_child: 6 last_child: 6 } }
        tokens { name: "3" user_features: "名詞,数" links { first_child: 7 last_child: 99 } }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" links { first_child: -4 last_child: 8 } }
        tokens { name: "3" user_features: "名詞,数" links { last_child: 9 } }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" links { first_child: 10 } }
        tokens { name: "3" user_features: "名詞,数" }
        tokens { name: "本" user_features: "名詞,接尾,助数詞" }
        words { id: "さん_0" } words { id: "ほん_1" } words { id: "ほん_1" }
        words { id: "すう_0" } words { id: "ほん_1" }
        words { id: "いち_2" } words { id: "ほん" }
        words { id: "さん_0" } words { id: "ほん_1" }
        words { id: "さん_0" } words { id: "sil" }
      })",
      &utterance));
  ASSERT_TRUE(modifier.Modify(&utterance));
  // Only word 1 gets a new sound. Word 6 had the id ほん without an accent, which does not parse, so
  // its reading is empty and its accent 0, giving _0; its number keeps accent 2.
  const std::vector<std::string> expected = {
      "さん_0", "ぼん_1", "ほん_1", "すう_0", "ほん_1", "いち_2",
      "_0",     "さん_0", "ほん_1", "さん_0", "sil"};
  ASSERT_EQ(static_cast<int>(expected.size()),
            utterance.linguistic().words_size());
  for (size_t w = 0; w < expected.size(); ++w) {
    EXPECT_EQ(expected[w], utterance.linguistic().words(w).id()) << w;
  }
}

}  // namespace
}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
