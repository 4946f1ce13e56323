/*
 * Checks the number forms and the kanji number parsing of NumberUtil against fixed inputs and
 * results. The form tests go through Forms, which flattens the returned list into one string, so
 * text, style and order are compared at once. The kanji tests call NumberUtil directly, in places
 * with output strings that already hold text, so they also cover what happens to earlier contents.
 */
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zarvelclient/ime/yarlo/base/number_util.h"

namespace yarlo {
namespace {

// "text(style) text(style) ..." of the forms.
std::string Forms(bool (*format)(StringPiece, std::vector<NumberForm>*),
                  const std::string& input, bool* ok = nullptr) {
  // Styles appear as their numeric values, so renumbering them breaks the expected strings.
  std::vector<NumberForm> forms;
  const bool result = format(input, &forms);
  if (ok != nullptr) *ok = result;
  std::string out;
  for (const NumberForm& f : forms) {
    if (!out.empty()) out += " ";
    out += f.value + "(" + std::to_string(f.style) + ")";
  }
  return out;
}

// Leading zeros matter here: 010 pads to the same four digits as 10 and gets 拾, while 01000 is
// longer than four characters, so it gets the digit forms but no short 阡.
TEST(NumberFormsTest, KanjiUnits) {
  struct Case {
    const char* input;
    const char* forms;
  } cases[] = {
      {"0", "零(6)"},
      {"000", "零(6)"},
      {"7", "七(5) 七(6)"},
      {"10", "十(5) 壱拾(6) 拾(6)"},
      {"010", "十(5) 壱拾(6) 拾(6)"},
      {"20", "二十(5) 弐拾(6) 廿(6)"},
      {"21", "二十一(5) 弐拾壱(6) 廿壱(6)"},
      {"1000", "千(5) 壱阡(6) 阡(6)"},
      {"01000", "1000(3) １０００(4) 千(5) 壱阡(6)"},
      {"1100", "千百(5) 壱阡壱百(6)"},
      {"10305", "1万305(3) １万３０５(4) 一万三百五(5) 壱萬参百五(6)"},
      {"12345",
       "1万2345(3) １万２３４５(4) 一万二千三百四十五(5) "
       "壱萬弐阡参百四拾五(6)"},
      {"100000000", "1億(3) １億(4) 一億(5) 壱億(6)"},
      {"100000001", "1億1(3) １億１(4) 一億一(5) 壱億壱(6)"},
      {"00012", "12(3) １２(4) 十二(5) 壱拾弐(6)"},
      {"12a", ""},
      {"", ""},
      {"123456789012345678901", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Forms(&NumberUtil::FormatWithKanjiUnits, c.input), c.forms)
        << c.input;
  }
  // The longest accepted nonzero input, five full groups; only the first digits and the presence
  // of the top unit 京 are checked.
  const std::string twenty =
      Forms(&NumberUtil::FormatWithKanjiUnits, "12345678901234567890");
  EXPECT_EQ(twenty.substr(0, 4), "1234");
  EXPECT_NE(twenty.find("京"), std::string::npos);
}

TEST(NumberFormsTest, GroupedDigitsSymbolsAndRadixes) {
  EXPECT_EQ(Forms(&NumberUtil::FormatGrouped, "1234567.89"),
            "1,234,567.89(1) １，２３４，５６７．８９(2)");
  EXPECT_EQ(Forms(&NumberUtil::FormatGrouped, "123"), "123(1) １２３(2)");
  EXPECT_EQ(Forms(&NumberUtil::FormatGrouped, "1234."),
            "1,234.(1) １，２３４．(2)");
  // Each of these breaks a rule of FormatGrouped: a second dot, an integer part that is empty or
  // starts with 0, or a character that is no digit.
  for (const char* bad : {"1.2.3", "0.5", "0", "012", ".5", "", "1a"}) {
    bool ok = true;
    EXPECT_EQ(Forms(&NumberUtil::FormatGrouped, bad, &ok), "") << bad;
    EXPECT_FALSE(ok);
  }
  EXPECT_EQ(Forms(&NumberUtil::FormatDigitByDigit, "2015"),
            "二〇一五(10) ２０１５(0)");
  EXPECT_EQ(Forms(&NumberUtil::FormatDigitByDigit, "007"),
            "〇〇七(10) ００７(0)");
  EXPECT_EQ(Forms(&NumberUtil::FormatAsSymbols, "12"), "Ⅻ(7) ⅻ(8) ⑫(9)");
  // 21 and 36 are the first values of the second and third circled ranges and 50 is the last; 51
  // and 0 lie outside.
  EXPECT_EQ(Forms(&NumberUtil::FormatAsSymbols, "21"), "㉑(9)");
  EXPECT_EQ(Forms(&NumberUtil::FormatAsSymbols, "36"), "㊱(9)");
  EXPECT_EQ(Forms(&NumberUtil::FormatAsSymbols, "50"), "㊿(9)");
  bool ok = true;
  EXPECT_EQ(Forms(&NumberUtil::FormatAsSymbols, "51", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Forms(&NumberUtil::FormatAsSymbols, "0", &ok), "");
  EXPECT_FALSE(ok);
  // Too large for uint64, so only the text match can make this succeed.
  EXPECT_EQ(
      Forms(&NumberUtil::FormatAsSymbols, "1" + std::string(100, '0'), &ok),
      "Googol(0)");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Forms(&NumberUtil::FormatInRadixes, "255"),
            "0xff(11) 0377(12) 0b11111111(13)");
  EXPECT_EQ(Forms(&NumberUtil::FormatInRadixes, "9"), "011(12) 0b1001(13)");
  EXPECT_EQ(Forms(&NumberUtil::FormatInRadixes, "2"), "0b10(13)");
  EXPECT_EQ(Forms(&NumberUtil::FormatInRadixes, "1", &ok), "");
  EXPECT_FALSE(ok);
  // The largest uint64 gives the longest text in each radix: 16 hex digits, 22 octal digits after
  // the leading 0, and 64 bits.
  EXPECT_EQ(Forms(&NumberUtil::FormatInRadixes, "18446744073709551615"),
            "0xffffffffffffffff(11) 01777777777777777777777(12) 0b" +
                std::string(64, '1') + "(13)");
}

TEST(KanjiNumeralTest, ReplacesNumerals) {
  std::string out = "stale";
  NumberUtil::ReplaceKanjiNumerals("二十三", &out);
  EXPECT_EQ(out, "2103");
  NumberUtil::ReplaceKanjiNumerals("三百円", &out);
  EXPECT_EQ(out, "3100円");
  // None of these three characters is in the numeral table, so they pass unchanged.
  NumberUtil::ReplaceKanjiNumerals("〇萬阡", &out);
  EXPECT_EQ(out, "〇萬阡");
  NumberUtil::ReplaceKanjiNumerals("", &out);
  EXPECT_EQ(out, "");
  // The last two bytes are a cut-off UTF-8 sequence and must come through as they are.
  NumberUtil::ReplaceKanjiNumerals("１\xE3\x81", &out);
  EXPECT_EQ(out, "1\xE3\x81");
}

TEST(KanjiNumeralTest, ParsesKanjiNumbers) {
  struct Case {
    const char* input;
    bool trim;
    const char* kanji;
    const char* arabic;  // null: fails
  } cases[] = {
      {"一万二千", false, "一万二千", "12000"},
      {"1万2千", false, "一万二千", "12000"},
      {"1万2345", false, "一万二三四五", "12345"},
      {"千二百三十四", false, "千二百三十四", "1234"},
      {"二十三万", false, "二十三万", "230000"},
      {"一千", false, "一千", "1000"},
      {"廿五", false, "廿五", "25"},
      {"千12", false, "千一二", "1012"},
      {"007", false, "〇〇七", "007"},
      {"007", true, "〇〇七", "7"},
      {"000", false, "〇〇〇", "000"},
      {"1億2万3", false, "一億二万三", "100020003"},
      {"一百", false, nullptr, nullptr},
      {"一十", false, nullptr, nullptr},
      {"卅", false, nullptr, nullptr},
      {"万", false, nullptr, nullptr},
      {"十十", false, nullptr, nullptr},
      {"1万00", false, nullptr, nullptr},
      {"12345万", false, nullptr, nullptr},
      {"一万一万", false, nullptr, nullptr},
      {"99999999999999999999", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // `arabic` starts with stale text, so the failing cases also show that it is cleared.
    std::string kanji, arabic = "stale";
    const bool ok =
        NumberUtil::ParseKanjiNumber(c.input, c.trim, &kanji, &arabic);
    EXPECT_EQ(ok, c.arabic != nullptr) << c.input;
    if (c.arabic != nullptr) {
      EXPECT_EQ(kanji, c.kanji) << c.input;
      EXPECT_EQ(arabic, c.arabic) << c.input;
    } else {
      EXPECT_EQ(arabic, "") << c.input;
    }
  }
  std::string kanji, arabic, suffix = "kept";
  EXPECT_TRUE(NumberUtil::ParseKanjiNumberWithSuffix("三百円", false, &kanji,
                                                     &arabic, &suffix));
  EXPECT_EQ(arabic, "300");
  EXPECT_EQ(suffix, "円");
  // The same input fails when no suffix is allowed, yet `kanji` keeps the numerals read before 円.
  EXPECT_FALSE(NumberUtil::ParseKanjiNumber("三百円", false, &kanji, &arabic));
  EXPECT_EQ(kanji, "三百");
  // 〇 is no numeral to the parser, so the number ends at 2 and 〇 becomes the suffix.
  EXPECT_TRUE(NumberUtil::ParseKanjiNumberWithSuffix("二〇", false, &kanji,
                                                     &arabic, &suffix));
  EXPECT_EQ(arabic, "2");
  EXPECT_EQ(suffix, "〇");
  // Without a numeral the call fails, but the suffix has been assigned by then.
  EXPECT_FALSE(NumberUtil::ParseKanjiNumberWithSuffix("円", false, &kanji,
                                                      &arabic, &suffix));
  EXPECT_EQ(suffix, "円");
  // With nothing left over, the suffix keeps its earlier text.
  suffix = "kept";
  EXPECT_TRUE(NumberUtil::ParseKanjiNumberWithSuffix("五", false, &kanji,
                                                     &arabic, &suffix));
  EXPECT_EQ(suffix, "kept");
}

}  // namespace
}  // namespace yarlo
