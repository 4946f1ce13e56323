#include <string>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

std::string U8(char32 c) {
  std::string s;
  Util::AppendCodePointAsUtf8(c, &s);
  return s;
}

TEST(CharacterClassTest, ScriptOfCharacters) {
  const struct {
    char32 c;
    ScriptType type;
  } cases[] = {
      {'7', SCRIPT_NUMBER},       {0xFF17, SCRIPT_NUMBER},
      {0xFF41, SCRIPT_ALPHABET},  {'Z', SCRIPT_ALPHABET},
      {'@', SCRIPT_UNKNOWN},      {0x3005, SCRIPT_KANJI},
      {0x4E00, SCRIPT_KANJI},     {0x2A6DF, SCRIPT_KANJI},
      {0x2A6E0, SCRIPT_UNKNOWN},  {0x309D, SCRIPT_HIRAGANA},
      {0x1B001, SCRIPT_HIRAGANA}, {0x30FC, SCRIPT_KATAKANA},
      {0x30A0, SCRIPT_UNKNOWN},   {0xFF70, SCRIPT_KATAKANA},
      {0xFF65, SCRIPT_KATAKANA},  {0xFF64, SCRIPT_UNKNOWN},
      {0x1F600, SCRIPT_EMOJI},    {0x23F4, SCRIPT_UNKNOWN},
      {0xFEEA0, SCRIPT_EMOJI},    {0x3001, SCRIPT_UNKNOWN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::ScriptTypeOfChar(c.c), c.type) << std::hex << c.c;
  }
  size_t mblen = 9;
  const char bad[] = "\xE3\x81";
  EXPECT_EQ(Util::ScriptTypeOfFirstChar(bad, bad + 2, &mblen), SCRIPT_UNKNOWN);
  EXPECT_EQ(mblen, 0u);
  EXPECT_EQ(Util::ScriptTypeOfFirstChar("かa"), SCRIPT_HIRAGANA);
}

TEST(CharacterClassTest, ScriptOfTexts) {
  const struct {
    std::string text;
    ScriptType plain;
    ScriptType ignoring_symbols;
  } cases[] = {
      {"カタカナー", SCRIPT_KATAKANA, SCRIPT_KATAKANA},
      {"ひらがなー", SCRIPT_HIRAGANA, SCRIPT_HIRAGANA},
      {"ーカ", SCRIPT_KATAKANA, SCRIPT_KATAKANA},
      {"ー", SCRIPT_UNKNOWN, SCRIPT_UNKNOWN},
      {"1.5", SCRIPT_NUMBER, SCRIPT_NUMBER},
      {"１．５", SCRIPT_NUMBER, SCRIPT_NUMBER},
      // A leading symbol is skipped too when symbols are ignored.
      {".5", SCRIPT_UNKNOWN, SCRIPT_NUMBER},
      {"漢字かな", SCRIPT_UNKNOWN, SCRIPT_UNKNOWN},
      {"", SCRIPT_UNKNOWN, SCRIPT_UNKNOWN},
      {"ABC!", SCRIPT_UNKNOWN, SCRIPT_ALPHABET},
      {"!ABC", SCRIPT_UNKNOWN, SCRIPT_ALPHABET},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::ScriptTypeOfText(c.text), c.plain) << c.text;
    EXPECT_EQ(Util::ScriptTypeOfTextIgnoringSymbols(c.text), c.ignoring_symbols)
        << c.text;
  }
  EXPECT_TRUE(Util::IsAllOfScript("ひらがなー", SCRIPT_HIRAGANA));
  EXPECT_FALSE(Util::IsAllOfScript("カー", SCRIPT_HIRAGANA));
  EXPECT_TRUE(Util::IsAllOfScript("", SCRIPT_KANJI));
  EXPECT_TRUE(Util::ContainsScript("abc漢", SCRIPT_KANJI));
  EXPECT_FALSE(Util::ContainsScript("abc", SCRIPT_KANJI));
}

TEST(CharacterClassTest, FormsAndCharacterSets) {
  EXPECT_EQ(Util::FormTypeOfText("abc"), FORM_HALF_WIDTH);
  EXPECT_EQ(Util::FormTypeOfText("ａｂｃ"), FORM_FULL_WIDTH);
  EXPECT_EQ(Util::FormTypeOfText("aｂ"), FORM_UNKNOWN);
  EXPECT_EQ(Util::FormTypeOfText(""), FORM_TYPE_COUNT);
  EXPECT_EQ(Util::FormTypeOfChar(0x1F), FORM_FULL_WIDTH);
  EXPECT_EQ(Util::FormTypeOfChar(0xFFEE), FORM_HALF_WIDTH);

  const struct {
    std::string text;
    CharacterSet set;
  } texts[] = {
      {"", CHARSET_ASCII},          {"abc", CHARSET_ASCII},
      {"abcｱ", CHARSET_JIS_X_0201}, {"亜", CHARSET_JIS_X_0208},
      {"丂", CHARSET_JIS_X_0212},   {"俱", CHARSET_JIS_X_0213},
      {"∑", CHARSET_CP932},         {U8(0x1F600), CHARSET_UNICODE_ONLY},
      {"亜丂", CHARSET_JIS_X_0212},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(Util::CharacterSetOfText(c.text), c.set) << c.text;
  }
  const struct {
    char32 c;
    CharacterSet set;
  } chars[] = {
      {0x2015, CHARSET_JIS_X_0208},     {0x2014, CHARSET_JIS_X_0213},
      {0x301C, CHARSET_JIS_X_0208},     {0xFF5E, CHARSET_JIS_X_0208},
      {0x00A5, CHARSET_JIS_X_0208},     {0x00A6, CHARSET_JIS_X_0212},
      {0x2116, CHARSET_JIS_X_0212},     {0x2121, CHARSET_JIS_X_0213},
      {0x2160, CHARSET_JIS_X_0213},     {0x2460, CHARSET_JIS_X_0213},
      {0x3094, CHARSET_JIS_X_0213},     {0xFA11, CHARSET_JIS_X_0213},
      {0x2012, CHARSET_UNICODE_ONLY},   {0xFF02, CHARSET_CP932},
      {0xFFE4, CHARSET_CP932},          {0x2000B, CHARSET_JIS_X_0213},
      {0x2A6B2, CHARSET_JIS_X_0213},    {0x2000C, CHARSET_UNICODE_ONLY},
      {0x110000, CHARSET_UNICODE_ONLY}, {'~', CHARSET_ASCII},
  };
  for (const auto& c : chars) {
    EXPECT_EQ(Util::CharacterSetOfChar(c.c), c.set) << std::hex << c.c;
  }
}

TEST(CharacterClassTest, KanaSymbolsBracketsAndPictographs) {
  EXPECT_TRUE(Util::IsAllFullWidthKanaSymbols("、。「」・ー"));
  EXPECT_FALSE(Util::IsAllFullWidthKanaSymbols("、a"));
  EXPECT_TRUE(Util::IsAllHalfWidthKanaSymbols("｡｢｣､･ｰﾞﾟ"));
  EXPECT_FALSE(Util::IsAllHalfWidthKanaSymbols("ｱ"));
  EXPECT_TRUE(Util::IsAllHalfWidthKanaSymbols(""));
  EXPECT_TRUE(Util::ContainsKanaSymbol("abc｡"));
  EXPECT_FALSE(Util::ContainsKanaSymbol("abc"));

  std::string partner = "untouched";
  EXPECT_TRUE(Util::FindClosingBracket("「", &partner));
  EXPECT_EQ(partner, "」");
  EXPECT_TRUE(Util::FindClosingBracket("(", &partner));
  EXPECT_EQ(partner, ")");
  partner = "untouched";
  EXPECT_FALSE(Util::FindClosingBracket("」", &partner));
  EXPECT_FALSE(Util::FindClosingBracket("「x", &partner));
  EXPECT_FALSE(Util::FindClosingBracket("", &partner));
  EXPECT_EQ(partner, "untouched");
  EXPECT_TRUE(Util::FindOpeningBracket("｝", &partner));
  EXPECT_EQ(partner, "｛");
  EXPECT_TRUE(Util::FindOpeningBracket("｣", &partner));
  EXPECT_EQ(partner, "｢");

  EXPECT_TRUE(Util::IsPrivateUsePictograph(StringPiece("\xF3\xBE\x80\x80", 4)));
  EXPECT_TRUE(Util::IsPrivateUsePictograph(U8(0xFEEA0)));
  EXPECT_FALSE(Util::IsPrivateUsePictograph(U8(0xFEEA1)));
  EXPECT_FALSE(Util::IsPrivateUsePictograph(U8(0xFDFFF)));
  EXPECT_FALSE(
      Util::IsPrivateUsePictograph(StringPiece("\xF3\xBE\x80\x80\x41", 5)));
}

}  // namespace
}  // namespace yarlo
