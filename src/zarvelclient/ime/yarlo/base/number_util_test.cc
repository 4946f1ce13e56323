#include "zarvelclient/ime/yarlo/base/number_util.h"

#include <string>

#include "gtest/gtest.h"

namespace yarlo {
namespace {

TEST(NumberUtilTest, DecimalStringsAndDigitTests) {
  EXPECT_EQ(NumberUtil::ToDecimalString(int32{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(NumberUtil::ToDecimalString(uint64{18446744073709551615ull}),
            "18446744073709551615");
  EXPECT_EQ(NumberUtil::ToDecimalString(uint32{7}), "7");
  EXPECT_EQ(NumberUtil::ToDecimalString(int64{-5}), "-5");
  EXPECT_EQ(NumberUtil::ParseInt32(""), 0);
  EXPECT_EQ(NumberUtil::ParseInt32("abc"), 0);
  EXPECT_EQ(NumberUtil::ParseInt32(" -12ab"), -12);
  EXPECT_EQ(NumberUtil::ParseInt32("99999999999"), 2147483647);

  const std::string fw1 = "\xEF\xBC\x91";  // U+FF11
  struct Case {
    std::string text;
    bool digits;
  } cases[] = {
      {"123", true},
      {"1" + fw1 + "2", true},
      {"", false},
      {"\xE4\xB8\x80", false},  // a kanji numeral
      {"1.5", false},
      // Bytes that do not decode are not digits, wherever they stand.
      {"\xFF", false},
      {"12\xFF", false},
      {"12\xE3\x81", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberUtil::IsDigitString(c.text), c.digits) << c.text;
  }
  EXPECT_TRUE(NumberUtil::IsAsciiDigitString("0123"));
  EXPECT_FALSE(NumberUtil::IsAsciiDigitString(fw1));
  EXPECT_FALSE(NumberUtil::IsAsciiDigitString(""));
}

TEST(NumberUtilTest, SixteenBitParsers) {
  struct Case {
    std::string text;
    bool ok;
    int value;
  } unsigned_cases[] = {
      {"65535", true, 65535},
      {"65536", false, 0},
      {" 7\t", true, 7},
      {"+5", true, 5},
      {"-0", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {std::string(64, '0'), true, 0},
      {std::string(65, '0'), false, 0},
      {"1" + std::string(64, ' '), false, 0},
  };
  for (const Case& c : unsigned_cases) {
    uint16 v = 4242;
    EXPECT_EQ(NumberUtil::SafeStrToUInt16(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 4242) << c.text;
  }
  Case signed_cases[] = {
      {"-32768", true, -32768}, {"32767", true, 32767}, {"-32769", false, 0},
      {"32768", false, 0},      {"- 5", true, -5},      {"-+5", true, -5},
      {"--5", false, 0},        {"-", false, 0},        {"-0", true, 0},
      {" -7", true, -7},
  };
  for (const Case& c : signed_cases) {
    int16 v = 4242;
    EXPECT_EQ(NumberUtil::SafeStrToInt16(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 4242) << c.text;
  }
}

TEST(NumberUtilTest, WideParsers) {
  int64 i64 = 0;
  EXPECT_TRUE(NumberUtil::SafeStrToInt64("-9223372036854775808", &i64));
  EXPECT_EQ(i64, -9223372036854775807ll - 1);
  EXPECT_FALSE(NumberUtil::SafeStrToInt64("9223372036854775808", &i64));
  EXPECT_FALSE(NumberUtil::SafeStrToInt64("-9223372036854775809", &i64));
  uint64 u64 = 0;
  EXPECT_FALSE(NumberUtil::SafeStrToUInt64("18446744073709551616", &u64));
  EXPECT_EQ(u64, 18446744073709551615ull);
  EXPECT_FALSE(NumberUtil::SafeStrToUInt64("12ab", &u64));
  EXPECT_EQ(u64, 12u);
  uint32 u32 = 0;
  EXPECT_TRUE(NumberUtil::SafeStrToUInt32Hex("0xFF", &u32));
  EXPECT_EQ(u32, 255u);
  EXPECT_TRUE(NumberUtil::SafeStrToUInt32Hex("ff", &u32));
  EXPECT_FALSE(NumberUtil::SafeStrToUInt32Hex("0x", &u32));
  EXPECT_TRUE(NumberUtil::SafeStrToUInt32Octal("17", &u32));
  EXPECT_EQ(u32, 15u);
  EXPECT_FALSE(NumberUtil::SafeStrToUInt32Octal("8", &u32));
  EXPECT_FALSE(NumberUtil::SafeStrToUInt32("4294967296", &u32));
  int32 i32 = 0;
  EXPECT_TRUE(NumberUtil::SafeStrToInt32("-2147483648", &i32));
  EXPECT_FALSE(NumberUtil::SafeStrToInt32("2147483648", &i32));
  double d = 0;
  EXPECT_TRUE(NumberUtil::SafeStrToDouble(" 1.5 ", &d));
  EXPECT_EQ(d, 1.5);
  for (const char* bad : {"1e400", "nan", "inf", "-inf", "", "1x"}) {
    EXPECT_FALSE(NumberUtil::SafeStrToDouble(bad, &d)) << bad;
  }
  EXPECT_DEATH(NumberUtil::SafeStrToUInt64("1", nullptr),
               "Check failed: value");
}

}  // namespace
}  // namespace yarlo
