/*
 * Checks number readings from text to markup, the lookup of styles by name and the splitting of
 * text around its digits. The main table runs the whole path, from NumberParts through
 * FactorizeNumber, and compares all readings of a case as one joined string, so their order is
 * checked along with their content. The other two tests look at the name lookup and the parts on
 * their own.
 */
#include "zovoru/tts/engine/textnorm/utils/number_factorization.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "strings/join.h"

namespace zovoru {
namespace tts {
namespace {

TEST(NumberFactorizationTest, Readings) {
  const struct {
    // Style bits may be combined: 0x203 asks for WShort, WLong and MLong, and the readings come in
    // that order.
    uint32 flags;
    std::string text;
    // An empty string also means that FactorizeNumber must return false, for refused text as well
    // as for no style flags.
    std::string readings;  // joined with ", "
  } cases[] = {
      {0x1, "0", "WShort:0"},
      {0x1, "10", "WShort:1[E1]"},
      {0x5, "21", "WShort:2[E1]1, WShortGermanic:12[E1]"},
      {0x81, "105", "WShort:1[E2]5, Chinese:1[E2][ZERO]5"},
      {0x105, "1984",
       "WShort:1[E3]9[E2]8[E1]4, WShortGermanic:1[E3]9[E2]48[E1], "
       "WShortGermanicHundreds:91[E1][E2]48[E1], "
       "ArabicOrdinals:48[E1][AFTER]1[E3]9[E2], "
       "ArabicOrdinalsHundreds:91[E1][E2]48[E1]"},
      {0x90, "10000000", "EAsia:1[E3][E4], Chinese:1[E3][E4]"},
      {0x80, "100010000", "Chinese:1[E8][ZERO]1[E4]"},
      {0x80, "1000", "Chinese:1[E3]"},
      {0x203, "1000000000", "WShort:1[E9], WLong:1[E3][E6], MLong:1[E9]"},
      {0x60, "123456",
       "SAsia:1[E5]2[E1]3[E3]4[E2]5[E1]6, SEAsia:1[E5]2[E4]3[E3]4[E2]5[E1]6"},
      {0x100, "105", "ArabicOrdinals:5[AFTER]1[E2]"},
      {0x100, "34", "ArabicOrdinals:43[E1]"},
      {0x100, "100", "ArabicOrdinals:1[E2]"},
      {0x1, "1200000", "WShort:1[E6]2[E2][E3]"},
      {0x4, "2005", "WShortGermanic:2[E3]5"},
      {0x4, "1905",
       "WShortGermanic:1[E3]9[E2]5, WShortGermanicHundreds:91[E1][E2]5"},
      {0x1, "007", "00WShort:7"},
      {0x1, "$25km", "$WShort:2[E1]5km"},
      {0x1, "1000000000000000000000000000000",  // 31 digits
       "WShort:1[E30]"},
      {0x1, "1,000", ""},
      {0x1, "12a3", ""},  // a second run of digits is no number
      {0x1, "abc", ""},
      {0x1, "10000000000000000000000000000000", ""},  // 32 digits
      {0x0, "12", ""},
  };
  for (const auto& c : cases) {
    // A new vector per case matters, because the result depends on whether the vector holds
    // anything, including readings left from earlier calls.
    std::vector<std::string> readings;
    const bool ok = FactorizeNumber(NumberParts(c.text), &readings, c.flags);
    EXPECT_EQ(ok, !c.readings.empty()) << c.text;
    EXPECT_EQ(JoinWithSeparator(readings.begin(), readings.end(), ", "),
              c.readings)
        << c.text;
  }
}

TEST(NumberFactorizationTest, StyleNamesMatchExactly) {
  EXPECT_EQ(NumberStyleFromString("WShort"), 0x1u);
  EXPECT_EQ(NumberStyleFromString("MLong"), 0x200u);
  EXPECT_EQ(NumberStyleFromString("ArabicOrdinals"), 0x100u);
  // Case matters, and 0 marks an unknown name. Used as flags, 0 selects no style.
  EXPECT_EQ(NumberStyleFromString("wshort"), 0u);
  EXPECT_EQ(NumberStyleFromString(""), 0u);
}

TEST(NumberFactorizationTest, PartsAroundTheDigits) {
  NumberParts parts("ab007cd");
  EXPECT_FALSE(parts.invalid);
  EXPECT_EQ(parts.prefix, "ab00");
  EXPECT_EQ(parts.digits, "7");
  EXPECT_EQ(parts.suffix, "cd");
  EXPECT_TRUE(NumberParts("12a3").invalid);
  EXPECT_TRUE(NumberParts("").invalid);
  // The last zero is kept as the number itself; the two before it go to the prefix.
  EXPECT_EQ(NumberParts("000").digits, "0");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
