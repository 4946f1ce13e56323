/*
 * Compares the text utilities and the kana unit splitter with fixed expectations, mostly through
 * tables of input and result whose loops print the input of a failing row. The cases centre on the
 * borders of the rules: text that must stay unchanged, null views, broken UTF-8, numbers too large
 * for an int and positions just out of range. Parser checks reuse their output variables, so the
 * order of the statements matters where a value is preset or cleared before a call.
 */
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/japanese/base/chunk_splitter.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(JapaneseTextUtilTest, NormalizeInputText) {
  // The rows show where a rule stops. Ideographic blanks (U+3000) at the ends survive, since
  // trimming covers ASCII white space alone. In "1ー2ー3" the two dashes share the digit 2 and just
  // the first is rewritten. A dash between a letter and a digit vanishes instead of becoming a
  // blank, and so does a combining mark left after a kana.
  const struct {
    std::string input, expected;
  } cases[] = {
      {"  東京 都  ", "東京都"},
      {"\u3000東京 都\u3000", "\u3000東京都\u3000"},
      {"1ー2ー3", "1-2ー3"},
      {"A-1", "A1"},
      {"A\u2212"
       "1",
       "A1"},
      {"3・4", "3-4"},
      {"ジョン=スミス", "ジョン スミス"},
      {"ジョン・スミス", "ジョン スミス"},
      {"か\u309A", "か"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, NormalizeInputText(c.input)) << c.input;
  }
  EXPECT_EQ("", NormalizeInputText(StringPiece()));
}

TEST(JapaneseTextUtilTest, ConversionsAndKanaTables) {
  EXPECT_EQ("とうきょう", KatakanaToHiragana("トウキョウ"));
  EXPECT_EQ("トウキョウ", HiraganaToKatakana("とうきょう"));
  EXPECT_EQ("", KatakanaToHiragana(StringPiece()));
  // イ repeats the vowel of ヒ and becomes ー. In the next case ウ lengthens the o of ト and of キョ, so
  // an u after an o counts as well.
  EXPECT_EQ("コーヒー", ToLongVowelMarks("コーヒイ"));
  EXPECT_EQ("トーキョー", ToLongVowelMarks("トウキョウ"));
  EXPECT_EQ("ずじおオ", ReplaceArchaicKana("づぢをヲ"));
}

TEST(JapaneseTextUtilTest, MoraeAndAccents) {
  // A small kana joins the mora before it, but っ cannot take one, so "っゃ" gives two morae. In
  // "きAゃ" the dropped A does not separate き from ゃ. Unconverted katakana yields nothing except its
  // ー.
  const struct {
    std::string text;
    std::vector<std::string> morae;
  } cases[] = {
      {"きゃっきゃ", {"きゃ", "っ", "きゃ"}},
      {"っゃ", {"っ", "ゃ"}},
      {"ゃき", {"ゃ", "き"}},
      {"きAゃ", {"きゃ"}},
      {"ティー", {"ー"}},
      // Bytes that are not UTF-8 are stepped over one at a time.
      {"か\xFF\xE3\x81き", {"か", "き"}},
      {"\xE3\x81", {}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SplitIntoMorae(c.text), ElementsAreArray(c.morae)) << c.text;
  }
  EXPECT_THAT(SplitIntoMorae(StringPiece()), IsEmpty());
  // Counted as こ, ん, ぴゅ, ー, た, ー.
  EXPECT_EQ(6, CountMorae("コンピューター"));
  EXPECT_TRUE(IsValidAccentPosition("はし", 2));
  EXPECT_FALSE(IsValidAccentPosition("はし", 3));
  EXPECT_FALSE(IsValidAccentPosition("はし", -1));
  // The text is not converted first, so "ハシ" has 0 morae and position 1 is already too large.
  EXPECT_FALSE(IsValidAccentPosition("ハシ", 1));

  EXPECT_EQ(1, EstimateLoanwordAccent("ペン"));
  EXPECT_EQ(0, EstimateLoanwordAccent("ランニング"));
  EXPECT_EQ(3, EstimateLoanwordAccent("コンピューター"));

  std::string reading;
  // Starts at a value that none of the joins below returns, so a call that left the accent alone
  // would show.
  int accent = 7;
  EXPECT_TRUE(
      JoinReadingsWithAccent({{"あか", 0}, {"いろ", 1}}, &reading, &accent));
  EXPECT_EQ("あかいろ", reading);
  EXPECT_EQ(3, accent);
  EXPECT_TRUE(
      JoinReadingsWithAccent({{"あか", 2}, {"いろ", 0}}, &reading, &accent));
  EXPECT_EQ(4, accent);
  EXPECT_FALSE(
      JoinReadingsWithAccent({{"あか", 1}, {"いろ", 1}}, &reading, &accent));
  EXPECT_EQ(-1, accent);
  // With no parts nothing is accented, which counts as success with a flat accent, unlike the two
  // accented parts above.
  EXPECT_TRUE(JoinReadingsWithAccent({}, &reading, &accent));
  EXPECT_EQ(0, accent);
  EXPECT_FALSE(JoinReadingsWithAccent({}, nullptr, &accent));
}

TEST(JapaneseTextUtilTest, PredicatesAndParsers) {
  EXPECT_FALSE(IsValidReading("ー"));
  EXPECT_FALSE(IsValidReading("ゃ"));
  EXPECT_FALSE(IsValidReading("あア"));
  EXPECT_FALSE(IsValidReading(""));
  EXPECT_TRUE(IsValidReading("っと"));
  EXPECT_TRUE(IsValidReading("ゆき"));

  std::string reading;
  // Preset to a value the parser is not expected to give, so the 1 below must come from the word
  // id.
  int accent = -5;
  // The last underscore divides reading and accent, so a reading may itself contain underscores.
  // Both a missing number and an empty reading are refused.
  EXPECT_TRUE(ParseWordId("a_b_1", &reading, &accent));
  EXPECT_EQ("a_b", reading);
  EXPECT_EQ(1, accent);
  EXPECT_FALSE(ParseWordId("かい_", &reading, &accent));
  EXPECT_FALSE(ParseWordId("_12", &reading, &accent));
  // Cleared so that the reading found afterwards must come from the failing call: it is stored
  // before the number turns out to exceed 2147483647.
  reading.clear();
  EXPECT_FALSE(ParseWordId("はし_99999999999", &reading, &accent));
  EXPECT_EQ("はし", reading);

  EXPECT_TRUE(MatchesCounterClass("ヶ月", 0));
  EXPECT_FALSE(MatchesCounterClass("ヶ月目", 0));
  EXPECT_TRUE(MatchesCounterClass("本", 1));
  EXPECT_FALSE(MatchesCounterClass("本", 13));
  EXPECT_FALSE(MatchesCounterClass("本", -1));

  // The match may start after other characters, hence the leading x, but 記号 has to be followed by
  // a fitting subtype.
  EXPECT_TRUE(IsSymbolPos("x記号,括弧"));
  EXPECT_FALSE(IsSymbolPos("x記号,一般"));
  EXPECT_TRUE(IsNumeralPos("名詞,数,*"));
  EXPECT_TRUE(IsCounterSuffixPos("名詞,接尾,助数詞"));
  EXPECT_TRUE(IsUppercaseLetter("A"));
  EXPECT_FALSE(IsUppercaseLetter("AB"));
  EXPECT_TRUE(IsCapitalizedRomaji("Tom"));
  EXPECT_FALSE(IsCapitalizedRomaji("TOM"));
  EXPECT_TRUE(IsSmallKanaOrLongVowelMark("ゃ"));
  EXPECT_FALSE(IsSmallKanaOrLongVowelMark("ゃゃ"));

  std::string tag;
  int number = 0;
  EXPECT_TRUE(ParseAccentLabel("B-2", &tag, &number));
  EXPECT_EQ("B", tag);
  EXPECT_EQ(2, number);
  EXPECT_FALSE(ParseAccentLabel("X-1", &tag, &number));
  int kind = 0;
  EXPECT_TRUE(ParseAccentModification("M4@1", &kind, &number));
  EXPECT_EQ(4, kind);
  EXPECT_FALSE(ParseAccentModification("M3@1", &kind, &number));
  std::string feature;
  // Extraction ends at the comma, leaving the noun's entry out of the result.
  EXPECT_TRUE(ExtractVerbAccentFeature("動詞%F2@0,名詞%F1", &feature));
  EXPECT_EQ("動詞%F2@0", feature);
  EXPECT_EQ(12, ParseLeadingNumber("  12abc"));
  EXPECT_EQ(-1, ParseLeadingNumber("abc"));
}

TEST(ChunkSplitterTest, LongestMatchesAndSingleCharacters) {
  // Whether a small kana is joined depends on the splitter's own units, not on the mora rules:
  // "きょー" stays whole while "びょ" is divided. Broken UTF-8 comes back byte by byte instead of being
  // dropped as in SplitIntoMorae.
  const struct {
    std::string text;
    std::vector<std::string> chunks;
  } cases[] = {
      {"きゅうしゅう", {"きゅ", "う", "しゅ", "う"}},
      {"きょー", {"きょー"}},
      {"がっこう", {"が", "っ", "こ", "う"}},
      {"びょういん", {"び", "ょ", "う", "い", "ん"}},
      {"カタカナ", {"カ", "タ", "カ", "ナ"}},
      {"あAい", {"あ", "A", "い"}},
      {"あ\xFF\xE3\x81", {"あ", "\xFF", "\xE3", "\x81"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(SplitIntoKanaUnits(c.text), ElementsAreArray(c.chunks))
        << c.text;
  }
  EXPECT_THAT(SplitIntoKanaUnits(""), IsEmpty());
  EXPECT_THAT(SplitIntoKanaUnits(StringPiece()), IsEmpty());

  // At か three units fit and the longest wins; い and ん fit none and are returned singly. The empty
  // unit must not count as a match, because it would consume no text.
  ChunkSplitter splitter({"か", "かい", "かいしゃ", ""});
  EXPECT_THAT(splitter.Split("かいしゃいん"),
              ElementsAre("かいしゃ", "い", "ん"));
  ChunkSplitter empty_set({""});
  EXPECT_THAT(empty_set.Split("かい"), ElementsAre("か", "い"));
}

}  // namespace
}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
