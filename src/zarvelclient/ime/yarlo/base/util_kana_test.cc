/*
 * Checks kana, width and romaji conversions by example: a table pairs a Util conversion with an
 * input and the text it must give, and one loop runs the whole table. Further tests send whole
 * character ranges through a conversion and back, and drive the double-array converter with a tiny
 * rule set built on the spot. The tests share no state, so their order does not matter.
 */
#include <string>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/double_array.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

typedef void (*Conversion)(StringPiece, std::string*);

struct ConversionCase {
  const char* name;
  Conversion convert;
  std::string input;
  std::string expected;
};

TEST(KanaConversionTest, Table) {
  // Several rows pin down edge cases. In "kka" the doubled k gives っ, yet one k is still there to
  // form か with the a. A final っ has no consonant to double and is written "xtu", and the
  // apostrophe in "n'a" keeps んあ apart from な. The "uncovered" rows hold characters the table does
  // not map, which must come out unchanged.
  const ConversionCase cases[] = {
      {"h2k", &Util::HiraganaToKatakana, "がっこう", "ガッコウ"},
      {"h2k foreign", &Util::HiraganaToKatakana, "abc漢字ゝゕ", "abc漢字ゝゕ"},
      {"h2k voiced u", &Util::HiraganaToKatakana, "う\xE3\x82\x9B", "ヴ"},
      {"h2k ends", &Util::HiraganaToKatakana, "ぁゔ", "ァヴ"},
      {"k2h", &Util::KatakanaToHiragana, "ヴァイオリン", "ゔぁいおりん"},
      {"k2h uncovered", &Util::KatakanaToHiragana, "ヵヶーヷヽ", "ヵヶーヷヽ"},
      {"h2hwk", &Util::HiraganaToHalfWidthKatakana, "がっぱ", "ｶﾞｯﾊﾟ"},
      {"fwk2hw", &Util::FullWidthKatakanaToHalfWidth, "ガ", "ｶﾞ"},
      {"fwk2hw none", &Util::FullWidthKatakanaToHalfWidth, "ヮヰヱヵヶ",
       "ヮヰヱヵヶ"},
      {"fwk2hw wa", &Util::FullWidthKatakanaToHalfWidth, "ワ゛ヴ。", "ﾜﾞｳﾞ｡"},
      {"hwk2fw", &Util::HalfWidthKatakanaToFullWidth, "ｶﾞ", "ガ"},
      {"hwk2fw space", &Util::HalfWidthKatakanaToFullWidth, "ｶ ", "カ "},
      {"hwk2fw wa", &Util::HalfWidthKatakanaToFullWidth, "ﾜﾞﾎﾟﾞﾟ",
       "ワ゛ポ゛゜"},
      {"a2fw", &Util::AsciiToFullWidth, " \\\"'-~aZ!}",
       "\xE3\x80\x80￥”’−〜ａＺ！｝"},
      {"fw2a", &Util::FullWidthToAscii, "\xE3\x80\x80￥”’−〜ａＺ！｝",
       " \\\"'-~aZ!}"},
      {"fw2a uncovered", &Util::FullWidthToAscii, "～＂＇－＼", "～＂＇－＼"},
      {"to half", &Util::ConvertToHalfWidth, "ａＢガ１", "aBｶﾞ1"},
      {"to full", &Util::ConvertToFullWidth, "aBｶﾞ1", "ａＢガ１"},
      {"voiced u", &Util::NormalizeVoicedU, "う\xE3\x82\x9Bう", "ゔう"},
      {"r2h kka", &Util::RomajiToHiragana, "kka", "っか"},
      {"r2h nn", &Util::RomajiToHiragana, "nn", "ん"},
      {"r2h n", &Util::RomajiToHiragana, "n", "ん"},
      {"r2h xtu", &Util::RomajiToHiragana, "xtu", "っ"},
      {"r2h wwwa", &Util::RomajiToHiragana, "wwwa", "wっわ"},
      {"r2h mixed", &Util::RomajiToHiragana, "shinbun,Q", "しんぶん、Q"},
      {"h2r kyakkya", &Util::HiraganaToRomaji, "きゃっきゃ", "kyakkya"},
      {"h2r n'a", &Util::HiraganaToRomaji, "んあ", "n'a"},
      {"h2r xtu", &Util::HiraganaToRomaji, "あっ", "axtu"},
      {"h2r vu", &Util::HiraganaToRomaji, "っう\xE3\x82\x9Bぁ", "vva"},
      {"h2fwr", &Util::HiraganaToFullWidthRomaji, "かー", "ｋａ−"},
      {"empty", &Util::HiraganaToKatakana, "", ""},
  };
  for (const ConversionCase& c : cases) {
    // The old content must be gone afterwards, even for the empty input, so a conversion that
    // appended or returned early would fail here.
    std::string out = "stale";
    c.convert(c.input, &out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(KanaConversionTest, RoundTripsOfInverseTables) {
  std::string ascii, wide, back;
  // The loop ends because 0x7E + 1 still fits in a signed char.
  for (char c = 0x20; c <= 0x7E; ++c) ascii.push_back(c);
  Util::AsciiToFullWidth(ascii, &wide);
  // 0x20 to 0x7E is 95 characters, and each has to widen to a single character.
  EXPECT_EQ(Util::CountUtf8Chars(wide.data(), wide.size()), 95u);
  Util::FullWidthToAscii(wide, &back);
  EXPECT_EQ(back, ascii);

  std::string half, full;
  // The two sound marks, U+FF9E and U+FF9F, come last, right after ﾝ, so no kana in this string is
  // followed by a mark it could combine with.
  for (char32 c = 0xFF61; c <= 0xFF9F; ++c)
    Util::AppendCodePointAsUtf8(c, &half);
  Util::HalfWidthKatakanaToFullWidth(half, &full);
  Util::FullWidthKatakanaToHalfWidth(full, &back);
  EXPECT_EQ(back, half);
}

TEST(DoubleArrayTest, LongestMatchGiveBackAndRawBytes) {
  // The third field is the number of matched bytes handed back to the input after the rule has
  // written its output.
  const ConversionRule rules[] = {
      {"a", "1", 0}, {"ab", "2", 0}, {"abc", "3", 2}, {"bc", "4", 0}};
  const ConversionTable table(rules, 4);
  std::string out;
  // abc matches and gives back bc, which is then read as its own key.
  Util::ConvertUsingDoubleArray(table.units(), table.outputs(), "abcab", &out);
  // The longest key wins over "a" and "ab": "abc" writes 3 and returns two bytes, "bc" writes 4,
  // and the remaining "ab" writes 2.
  EXPECT_EQ(out, "342");
  // Truncated and invalid UTF-8 are copied through without overrun.
  Util::ConvertUsingDoubleArray(table.units(), table.outputs(),
                                StringPiece("a\xFF\xE3\x81", 4), &out);
  // E3 announces a three-byte character but two bytes are left, so copying by the announced length
  // would read past the end.
  EXPECT_EQ(out, "1\xFF\xE3\x81");
}

}  // namespace
}  // namespace yarlo
