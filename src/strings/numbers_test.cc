/*
 * Tests the number readers and writers through their public functions, mostly with tables of texts
 * and expected values. Outputs often start from a value that the call should not produce, which
 * tells a written result from an untouched one, also on failure. Where tables can't cover enough,
 * loops with fixed random seeds compare results with 128-bit arithmetic, with std::to_string, or
 * with the number read back from the printed text. Death tests cover the fatal checks, and
 * captured stderr covers the error record. The tests share no state, so they can run in any order.
 */
#include "strings/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gtest/gtest.h"

namespace {

// ---------------------------------------------------------------------------
// Strict integer parsers.

struct Int32Case {
  const char* text;
  int base;
  bool ok;
  // Compared on failure too, since the parser's leftover value is part of its contract: 12 for
  // "12x", the limit after an overflow.
  int32 value;
};

// With base 0, "08" picks octal from its leading '0' and then stops at '8', leaving 0. "0x" fails
// because no digit follows the prefix. "102" in base 2 reads "10", which is 2, before the bad
// digit. Bases 1 and 37 lie just outside the range of 2 to 36 and fail before a digit is read.
TEST(SafeStrto32Test, Cases) {
  const Int32Case cases[] = {
      {" -42 ", 10, true, -42},
      {"+7", 10, true, 7},
      {"2147483647", 10, true, 2147483647},
      {"2147483648", 10, false, 2147483647},
      {"99999999999999", 10, false, 2147483647},
      {"-2147483648", 10, true, std::numeric_limits<int32>::min()},
      {"-2147483649", 10, false, std::numeric_limits<int32>::min()},
      {"12x", 10, false, 12},
      {"-12x", 10, false, -12},
      {"1 2", 10, false, 1},
      {"", 10, false, 0},
      {"   ", 10, false, 0},
      {"+", 10, false, 0},
      {"-", 10, false, 0},
      {"- 1", 10, false, 0},
      {"5", 37, false, 0},
      {"5", 1, false, 0},
      {"0x1A", 0, true, 26},
      {"0X1a", 0, true, 26},
      {"-0x10", 0, true, -16},
      {"010", 0, true, 8},
      {"0", 0, true, 0},
      {"-0", 0, true, 0},
      {"08", 0, false, 0},
      {"0x", 0, false, 0},
      {"0x", 16, false, 0},
      {"0x ", 16, false, 0},
      {"ff", 16, true, 255},
      {"0xFF", 16, true, 255},
      {"zz", 36, true, 35 * 36 + 35},
      {"101", 2, true, 5},
      {"102", 2, false, 2},
      {"7fffffff", 16, true, 2147483647},
      {"80000000", 16, false, 2147483647},
  };
  for (const Int32Case& c : cases) {
    // No row expects 12345, so a parser that returns without storing a value is caught.
    int32 value = 12345;
    EXPECT_EQ(safe_strto32_base(c.text, &value, c.base), c.ok)
        << "'" << c.text << "' base " << c.base;
    EXPECT_EQ(value, c.value) << "'" << c.text << "' base " << c.base;
  }
  int32 value = 5;
  // A piece with no text at all must fail like "" and still overwrite the 5 with 0.
  EXPECT_FALSE(safe_strto32_base(StringPiece(), &value, 10));
  EXPECT_EQ(value, 0);
  // A NUL byte is an invalid digit, not the end of the text.
  EXPECT_FALSE(safe_strto32_base(StringPiece("12\0"
                                             "3",
                                             4),
                                 &value, 10));
  EXPECT_EQ(value, 12);
}

TEST(SafeStrto64Test, LimitsAndOverflow) {
  int64 v;
  EXPECT_TRUE(safe_strto64_base("9223372036854775807", &v, 10));
  EXPECT_EQ(v, std::numeric_limits<int64>::max());
  EXPECT_FALSE(safe_strto64_base("9223372036854775808", &v, 10));
  EXPECT_EQ(v, std::numeric_limits<int64>::max());
  // The negative side reaches one further than the positive: a magnitude of 2^63 overflows without
  // a sign but fits with one, in hexadecimal as well.
  EXPECT_TRUE(safe_strto64_base("-9223372036854775808", &v, 10));
  EXPECT_EQ(v, std::numeric_limits<int64>::min());
  EXPECT_FALSE(safe_strto64_base("-9223372036854775809", &v, 10));
  EXPECT_EQ(v, std::numeric_limits<int64>::min());
  EXPECT_TRUE(safe_strto64_base("-0x8000000000000000", &v, 0));
  EXPECT_EQ(v, std::numeric_limits<int64>::min());
}

TEST(SafeStrtoUnsignedTest, Cases) {
  uint64 v64 = 7;
  EXPECT_FALSE(safe_strtou64_base("-0", &v64, 10));
  EXPECT_EQ(v64, 0u);
  // Set back to 7 because the call before left 0, which would hide a missing write here.
  v64 = 7;
  EXPECT_FALSE(safe_strtou64_base("-1", &v64, 10));
  EXPECT_EQ(v64, 0u);
  EXPECT_TRUE(safe_strtou64_base("18446744073709551615", &v64, 10));
  EXPECT_EQ(v64, ~uint64{0});
  // The call before left all bits set, the very value expected after the overflow, so it is
  // cleared first.
  v64 = 0;
  EXPECT_FALSE(safe_strtou64_base("18446744073709551616", &v64, 10));
  EXPECT_EQ(v64, ~uint64{0});
  EXPECT_TRUE(safe_strtou64_base("0xffffffffffffffff", &v64, 0));
  EXPECT_EQ(v64, ~uint64{0});

  uint32 v32 = 7;
  EXPECT_TRUE(safe_strtou32_base("4294967295", &v32, 10));
  EXPECT_EQ(v32, 4294967295u);
  EXPECT_FALSE(safe_strtou32_base("4294967296", &v32, 10));
  EXPECT_EQ(v32, 4294967295u);
  EXPECT_FALSE(safe_strtou32_base("-5", &v32, 10));
  EXPECT_EQ(v32, 0u);
}

// Cross-check the digit loops against 128-bit arithmetic on random texts.
TEST(SafeStrtoTest, MatchesWideArithmetic) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int iter = 0; iter < 20000; ++iter) {
    // The remainder is 0 to 34, which gives bases 2 to 36.
    const int base = 2 + static_cast<int>(rng() % 35);
    // Up to 70 digits, so that even base 2 can pass 64 bits.
    const int length = 1 + static_cast<int>(rng() % 70);
    const bool negative = rng() % 2 == 0;
    std::string text = negative ? "-" : "";
    __int128 wide = 0;
    // Once the value passes 2^70 it stops growing, while digits are still added to the text. It
    // then stays below 2^76, far inside 128 bits, and the flag marks it as too large for the types
    // under test.
    bool big = false;
    for (int i = 0; i < length; ++i) {
      const int d = static_cast<int>(rng() % base);
      text += kDigits[d];
      if (!big) wide = wide * base + d;
      if (wide > (static_cast<__int128>(1) << 70)) big = true;
    }
    // The sign is applied after the digits; 128 bits hold the magnitude of either sign, so the
    // int64 minimum needs no special case.
    if (negative) wide = -wide;
    const __int128 lo = std::numeric_limits<int64>::min();
    const __int128 hi = std::numeric_limits<int64>::max();
    int64 v64;
    const bool fits64 = !big && wide >= lo && wide <= hi;
    ASSERT_EQ(safe_strto64_base(text, &v64, base), fits64) << text;
    if (fits64) {
      ASSERT_EQ(v64, static_cast<int64>(wide)) << text;
    } else {
      // An overflow must saturate towards the sign of the text.
      ASSERT_EQ(v64, negative ? std::numeric_limits<int64>::min()
                              : std::numeric_limits<int64>::max())
          << text;
    }
    int32 v32;
    const bool fits32 = !big && wide >= std::numeric_limits<int32>::min() &&
                        wide <= std::numeric_limits<int32>::max();
    ASSERT_EQ(safe_strto32_base(text, &v32, base), fits32) << text;
    if (fits32) {
      ASSERT_EQ(v32, static_cast<int32>(wide)) << text;
    }
    // Negative texts are left out because the unsigned parsers refuse the sign itself, whatever
    // the digits.
    if (!negative) {
      uint64 u64;
      const bool fitsu64 = !big && wide <= static_cast<__int128>(~uint64{0});
      ASSERT_EQ(safe_strtou64_base(text, &u64, base), fitsu64) << text;
      ASSERT_EQ(u64, fitsu64 ? static_cast<uint64>(wide) : ~uint64{0});
    }
  }
}

// ---------------------------------------------------------------------------
// Strict float and boolean parsers.

TEST(SafeStrtodTest, Cases) {
  double d = 9;
  EXPECT_TRUE(safe_strtod(" 1.5 ", &d));
  EXPECT_EQ(d, 1.5);
  EXPECT_FALSE(safe_strtod("1.5x", &d));
  // The number before the bad 'x' is stored although the call fails.
  EXPECT_EQ(d, 1.5);
  EXPECT_TRUE(safe_strtod("1e999", &d));
  EXPECT_TRUE(std::isinf(d));
  EXPECT_TRUE(safe_strtod("-2.5e-3", &d));
  EXPECT_EQ(d, -2.5e-3);
  // The 9 proves that an empty text makes the parser store 0 and not just return false.
  d = 9;
  EXPECT_FALSE(safe_strtod("", &d));
  EXPECT_EQ(d, 0);
  d = 9;
  EXPECT_FALSE(safe_strtod(StringPiece(), &d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(safe_strtod("   ", &d));

  // Longer than the stack copy: goes through the heap with the same result.
  const std::string long_text = "   1.2500000000000000000000000000000000";
  // The three leading spaces count towards the length. The check keeps an edit of the literal from
  // silently moving this case back to the short path.
  ASSERT_GE(long_text.size(), 32u);
  EXPECT_TRUE(safe_strtod(long_text, &d));
  EXPECT_EQ(d, 1.25);
  EXPECT_FALSE(safe_strtod(long_text + "z", &d));
  EXPECT_EQ(d, 1.25);
}

// Text after an embedded NUL byte is still part of the text and must be
// valid; the conversion alone stopping at the NUL is not enough.
TEST(SafeStrtodTest, EmbeddedNulIsNotTheEnd) {
  double d;
  // The length is given by hand because a piece built from the bare literal would end at the NUL.
  // Eight bytes are "1.5", the NUL and "junk".
  EXPECT_FALSE(safe_strtod(StringPiece("1.5\0junk", 8), &d));
  // Here the NUL is the last byte: with length 3 the text would be a valid "1.5".
  EXPECT_FALSE(safe_strtod(StringPiece("1.5\0", 4), &d));
  EXPECT_FALSE(safe_strtod(StringPiece("\0", 1), &d));
  float f;
  // The literal is in two parts because "\05" written together would be one octal escape, not a
  // NUL followed by '5'.
  EXPECT_FALSE(safe_strtof(StringPiece("2\0"
                                       "5",
                                       3),
                           &f));
  EXPECT_EQ(f, 2.0f);
}

TEST(SafeStrtofTest, Cases) {
  float f;
  EXPECT_TRUE(safe_strtof("0.1", &f));
  // Must equal the float nearest to 0.1, which differs from the double 0.1, hence the f suffix.
  EXPECT_EQ(f, 0.1f);
  EXPECT_TRUE(safe_strtof("1e999", &f));
  EXPECT_TRUE(std::isinf(f));
  EXPECT_FALSE(safe_strtof("0.1 f", &f));
}

TEST(SafeStrtobTest, Words) {
  const char* const kTrue[] = {"TRUE", "Yes", "t", "T", "y", "1", "true"};
  const char* const kFalse[] = {"false", "No", "f", "N", "0", "FALSE"};
  // Near misses: white space on either side, a cut word, a word with an extra letter, and a digit
  // other than 0 and 1.
  const char* const kBad[] = {" true", "yes ", "", "2", "tru", "yess", "nO0"};
  for (const char* text : kTrue) {
    // Starts as the opposite of the expected result in this loop and the next, so success without
    // a write fails.
    bool value = false;
    EXPECT_TRUE(safe_strtob(text, &value)) << text;
    EXPECT_TRUE(value) << text;
  }
  for (const char* text : kFalse) {
    bool value = true;
    EXPECT_TRUE(safe_strtob(text, &value)) << text;
    EXPECT_FALSE(value) << text;
  }
  for (const char* text : kBad) {
    // Must still be true afterwards; a parser that clears its output on failure would be caught.
    bool value = true;
    EXPECT_FALSE(safe_strtob(text, &value)) << text;
    EXPECT_TRUE(value) << text;
  }
}

TEST(SafeStrtobDeathTest, NullOutput) {
  EXPECT_DEATH(safe_strtob("true", nullptr),
               "Check failed: value != NULL NULL output boolean given.");
}

// ---------------------------------------------------------------------------
// Leading-value readers.

TEST(ParseLeadingTest, Int32AsOn32BitLong) {
  // The default of 7 is not the value of any number in these texts, so a result of 7 means that
  // nothing was read.
  EXPECT_EQ(ParseLeadingDecimalInt32("abc", 7), 7);
  EXPECT_EQ(ParseLeadingDecimalInt32("12abc", 7), 12);
  EXPECT_EQ(ParseLeadingDecimalInt32("  -3", 7), -3);
  EXPECT_EQ(ParseLeadingDecimalInt32("99999999999", 7), 2147483647);
  EXPECT_EQ(ParseLeadingDecimalInt32("-99999999999", 7), -2147483647 - 1);
  // The decimal reader takes the leading zero as a plain digit; the reader below takes it as the
  // octal prefix and gets 8.
  EXPECT_EQ(ParseLeadingDecimalInt32("010", 7), 10);
  EXPECT_EQ(ParseLeadingInt32("010", 7), 8);
  EXPECT_EQ(ParseLeadingInt32("0x10", 7), 16);
  EXPECT_EQ(ParseLeadingInt32("", 7), 7);
  // The digits make 2^33 - 1; merely dropping the high bits would give -1 instead of the limit.
  EXPECT_EQ(ParseLeadingInt32("0x1ffffffff", 7), 2147483647);
}

TEST(ParseLeadingTest, UInt32AsOn32BitLong) {
  EXPECT_EQ(ParseLeadingDecimalUInt32("4294967295", 7), 4294967295u);
  EXPECT_EQ(ParseLeadingDecimalUInt32("4294967296", 7), 4294967295u);
  EXPECT_EQ(ParseLeadingDecimalUInt32("99999999999999999999999", 7),
            4294967295u);
  // A '-' wraps around modulo 2^32; a magnitude beyond 32 bits saturates.
  EXPECT_EQ(ParseLeadingDecimalUInt32("-1", 7), 4294967295u);
  // 4294967296 - 5 = 4294967291; the 'x' ends the number.
  EXPECT_EQ(ParseLeadingDecimalUInt32(" -5x", 7), 4294967291u);
  EXPECT_EQ(ParseLeadingDecimalUInt32("-4294967295", 7), 1u);
  // The magnitude 2^32 is one too large, so it saturates and the sign has no further effect.
  EXPECT_EQ(ParseLeadingDecimalUInt32("-4294967296", 7), 4294967295u);
  // This magnitude, 2^64 - 1, still fits in 64 bits, and negating it there would give 1. The range
  // check must therefore look at the magnitude before the sign is applied.
  EXPECT_EQ(ParseLeadingDecimalUInt32("-18446744073709551615", 7), 4294967295u);
  EXPECT_EQ(ParseLeadingDecimalUInt32("-0", 7), 0u);
  EXPECT_EQ(ParseLeadingUInt32("0xff", 7), 255u);
  EXPECT_EQ(ParseLeadingUInt32("x", 7), 7u);
}

TEST(ParseLeadingTest, SixtyFourBitAndDouble) {
  EXPECT_EQ(ParseLeadingInt64("-0x10", 1), -16);
  EXPECT_EQ(ParseLeadingDecimalInt64("-9223372036854775808!", 1),
            std::numeric_limits<int64>::min());
  EXPECT_EQ(ParseLeadingUInt64("18446744073709551615", 1), ~uint64{0});
  // Read as decimal, "077" is 77; as octal it would be 63.
  EXPECT_EQ(ParseLeadingDecimalUInt64("077", 1), 77u);
  EXPECT_EQ(ParseLeadingHex64("ffg", 1), 255u);
  EXPECT_EQ(ParseLeadingHex64("g", 1), 1u);
  EXPECT_EQ(ParseLeadingDouble("2.5kg", 1.0), 2.5);
  // An out-of-range number gives the default here, whereas safe_strtod accepts the same text as
  // infinity.
  EXPECT_EQ(ParseLeadingDouble("1e999", 1.0), 1.0);
  EXPECT_EQ(ParseLeadingDouble("kg", 1.0), 1.0);
}

TEST(ParseLeadingTest, Pieces) {
  int used = -1;
  EXPECT_EQ(ParseLeadingInt32Piece("  42abc", &used, 10), 42);
  // Two spaces and two digits: skipped white space counts as consumed.
  EXPECT_EQ(used, 4);
  EXPECT_EQ(ParseLeadingInt32Piece("abc", &used, 10), 0);
  // The count tells this 0 from a real "0", which would consume one byte.
  EXPECT_EQ(used, 0);
  EXPECT_EQ(ParseLeadingInt32Piece("ff", nullptr, 16), 255);
  EXPECT_EQ(ParseLeadingInt32Piece("99999999999", &used, 10), 2147483647);
  // Digits beyond the point of saturation are still consumed, so a caller can go on after the
  // whole number.
  EXPECT_EQ(used, 11);
  // Only the piece's bytes count, not what follows them in memory.
  EXPECT_EQ(ParseLeadingInt64Piece(StringPiece("12345", 3), &used, 10), 123);
  EXPECT_EQ(used, 3);
  // The value lies outside 32 bits and must come through the 64-bit form unchanged.
  EXPECT_EQ(ParseLeadingInt64Piece("-99999999999", &used, 10), -99999999999LL);
}

TEST(ParseLeadingBoolTest, Words) {
  struct Case {
    const char* text;
    bool def;
    bool want;
  } const cases[] = {
      {"  y", false, true},  {"Yes, please", false, true},
      {"TRUE", false, true}, {"1", false, true},
      {"n", true, false},    {"0 more", true, false},
      {"No", true, false},   {"\tfalse.", true, false},
      {"Nope", true, true},  {"Nope", false, false},
      {"", true, true},      {"true1", false, false},
      {"T", false, false},   {"T", true, true},
      {"yes!", false, true},
  };
  // Rows that expect a recognised word pass the opposite default, so falling back can't look like
  // success. "Nope" and "T" appear with both defaults to show that the default decides; "T" is no
  // word here, although safe_strtob takes it. "true1" fails because the digit belongs to the word.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLeadingBool(c.text, c.def), c.want) << "'" << c.text << "'";
  }
}

// ---------------------------------------------------------------------------
// Special formats.

TEST(HexStringTest, UInt64) {
  uint64 v = 7;
  EXPECT_TRUE(HexStringToUInt64("00000000000000ff", &v));
  EXPECT_EQ(v, 255u);
  EXPECT_TRUE(HexStringToUInt64("FFFFFFFFFFFFFFFF", &v));
  EXPECT_EQ(v, ~uint64{0});
  v = 7;
  EXPECT_FALSE(HexStringToUInt64("ff", &v));
  // This text and the next have the right length of 16, so it is the 'x' and the space that must
  // be refused.
  EXPECT_FALSE(HexStringToUInt64("0x00000000000000", &v));
  EXPECT_FALSE(HexStringToUInt64(" 000000000000000", &v));
  EXPECT_EQ(v, 7u);
}

TEST(HexStringTest, UInt128) {
  // Both halves start nonzero, so the zero expected in one of them must have been written.
  uint128 v = {5, 5};
  // Of 17 digits the last 16 fill the low half, which leaves the 1 for the high half.
  EXPECT_TRUE(HexStringToUInt128("10000000000000000", &v));
  EXPECT_EQ(v.hi, 1u);
  EXPECT_EQ(v.lo, 0u);
  EXPECT_TRUE(HexStringToUInt128("aB", &v));
  EXPECT_EQ(v.hi, 0u);
  EXPECT_EQ(v.lo, 0xabu);
  EXPECT_TRUE(HexStringToUInt128("0123456789abcdeffedcba9876543210", &v));
  EXPECT_EQ(v.hi, 0x0123456789abcdefULL);
  EXPECT_EQ(v.lo, 0xfedcba9876543210ULL);
  const char* const kBad[] = {"", "0123456789abcdeffedcba98765432101", "12g4",
                              "0x12"};
  for (const char* text : kBad) {
    // Set again for each text because a failing call zeroes both halves, which would hide a
    // missing write in the next round.
    v = {5, 5};
    EXPECT_FALSE(HexStringToUInt128(text, &v)) << text;
    EXPECT_EQ(v.hi, 0u);
    EXPECT_EQ(v.lo, 0u);
  }
  EXPECT_TRUE(IsAllHexDigits("09afAF", 6));
  EXPECT_FALSE(IsAllHexDigits("09afAG", 6));
  EXPECT_TRUE(IsAllHexDigits("zz", 0));
  // A negative length counts as an empty run, so the 'z' bytes don't matter.
  EXPECT_TRUE(IsAllHexDigits("zz", -1));
}

TEST(ParseMnemonicNumberTest, Suffixes) {
  const struct {
    const char* text;
    uint64 want;
  } kCases[] = {
      {"4k", 4096u},           {"3", 3u},
      {"10KB", 10240u},        {"2M", uint64{2} << 20},
      {"3g", uint64{3} << 30}, {"5T", uint64{5} << 40},
  };
  // Runs both overloads on each text, since one reports through a flag and the other only through
  // its value. For "10KB" that is 10 * 1024 = 10240, with the 'B' ignored.
  for (const auto& c : kCases) {
    EXPECT_EQ(ParseMnemonicNumber(c.text), c.want) << c.text;
    uint64 value = 1;
    EXPECT_TRUE(ParseMnemonicNumber(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.want) << c.text;
  }
}

TEST(ParseMnemonicNumberTest, BadSuffixFails) {
  uint64 value = 1;
  EXPECT_FALSE(ParseMnemonicNumber("2x", &value));
  EXPECT_EQ(value, 0u);
  // Capturing must start before the call that logs and end with GetCapturedStderr, as gtest allows
  // one stderr capture at a time.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParseMnemonicNumber("2x"), 0u);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[ERROR]native : numbers.cc:"), std::string::npos) << log;
  // The record names the suffix in upper case, although the text holds a small 'x'.
  EXPECT_NE(log.find("Invalid mnemonic: `X'; should be one of `K', `M', `G', "
                     "and `T'."),
            std::string::npos)
      << log;
}

TEST(ParseMnemonicNumberTest, NoNumberFails) {
  // The cast gives the null entry the same type as the literals; without it the compiler can't
  // deduce one element type for the braced list.
  for (const char* text :
       {"", "K", " ", "x2", static_cast<const char*>(nullptr)}) {
    uint64 value = 1;
    EXPECT_FALSE(ParseMnemonicNumber(text, &value)) << (text ? text : "null");
    EXPECT_EQ(value, 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ParseMnemonicNumber(text), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid mnemonic"),
              std::string::npos);
  }
}

TEST(NaturalOrderCompareTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
    bool zeros_matter;
    int want;
  } const cases[] = {
      {"a2", "a10", false, -1},
      {"a10", "a2", false, 1},
      {"a02", "a2", false, 0},
      {"a02", "a2", true, -1},
      {"a2", "a02", true, 1},
      {"abc", "abd", false, -1},
      {"", "", false, 0},
      {"", "a", false, -1},
      {"a", "", false, 1},
      {"x9y", "x9", false, 1},
      {"a00", "a0", true, -1},
      {"a00", "a0", false, 0},
      {"a123b", "a123c", false, -1},
      {"file1.txt", "file1.txt", true, 0},
      {"\xe4", "a", false, 1},
  };
  // Both overloads must agree. For "a2" and "a10" the runs compare as 2 < 10, though bytewise '2'
  // is above '1'. "a02" equals "a2" until zeros matter, and then the longer run of zeros sorts
  // first. Byte 0xe4 must count as 228, above 'a' at 97; as a signed char it would be negative and
  // sort below.
  for (const Case& c : cases) {
    EXPECT_EQ(
        NaturalOrderCompare(StringPiece(c.a), StringPiece(c.b), c.zeros_matter),
        c.want)
        << c.a << " vs " << c.b;
    EXPECT_EQ(NaturalOrderCompare(c.a, c.b, c.zeros_matter), c.want)
        << c.a << " vs " << c.b;
  }
  // The piece form reads only the piece's bytes.
  EXPECT_EQ(
      NaturalOrderCompare(StringPiece("a12", 2), StringPiece("a1"), false), 0);
}

// ---------------------------------------------------------------------------
// Integer formatting.

TEST(FastToBufferTest, ThirtyTwoBit) {
  // The smallest and largest number of each digit count stand here, where a choice by size goes
  // wrong by one.
  const uint32 kValues[] = {
      0,          9,           10,        99,         100,        999,
      1000,       9999,        10000,     99999,      100000,     999999,
      1000000,    9999999,     10000000,  99999999,   100000000,  999999999,
      1000000000, 4294967295u, 123456789, 1234567890, 2000000001, 3000000000u};
  for (uint32 v : kValues) {
    // Exactly the documented minimum: ten digits for 4294967295 and the NUL.
    char buffer[11];
    // With the buffer full of 'x', the NUL found at the end must come from the call.
    memset(buffer, 'x', sizeof(buffer));
    char* end = FastUInt32ToBufferLeft(v, buffer);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(std::string(buffer), std::to_string(v));
    EXPECT_EQ(end - buffer, static_cast<long>(std::to_string(v).size()));
  }
  char buffer[12];
  EXPECT_EQ(FastUInt32ToBufferLeft(0, buffer), buffer + 1);
  // The magnitude 2147483648 doesn't fit in int32, so the value can't be negated in its own type.
  // Its text fills all 12 bytes.
  FastInt32ToBufferLeft(std::numeric_limits<int32>::min(), buffer);
  EXPECT_STREQ(buffer, "-2147483648");
  EXPECT_EQ(FastInt32ToBufferLeft(-7, buffer), buffer + 2);
  EXPECT_STREQ(buffer, "-7");
}

TEST(FastToBufferTest, SixtyFourBit) {
  // 4294967296000000000 is 2^32 * 10^9, so this value and the one below it lie on either side of
  // the point where the quotient by 10^9 outgrows 32 bits.
  const uint64 kValues[] = {0,
                            4294967295ULL,
                            4294967296ULL,
                            10000000000ULL,
                            1000000000000000000ULL,
                            4294967296000000000ULL,
                            4294967295999999999ULL,
                            9999999999999999999ULL,
                            10000000000000000000ULL,
                            18446744073709551615ULL};
  for (uint64 v : kValues) {
    char buffer[21];
    char* end = FastUInt64ToBufferLeft(v, buffer);
    EXPECT_EQ(std::string(buffer, end), std::to_string(v));
    EXPECT_EQ(*end, '\0');
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 10000; ++i) {
    // The random shift spreads the values over all lengths; without it about 95 in 100 would have
    // 19 or 20 digits.
    const uint64 v = rng() >> (rng() % 64);
    char buffer[22];
    // The string is built up to the returned pointer, so a wrong end fails as surely as a wrong
    // digit.
    ASSERT_EQ(std::string(buffer, FastUInt64ToBufferLeft(v, buffer)),
              std::to_string(v));
    const int64 s = static_cast<int64>(v) * ((i & 1) ? -1 : 1);
    ASSERT_EQ(std::string(buffer, FastInt64ToBufferLeft(s, buffer)),
              std::to_string(s));
    // Keeps the low 32 bits, which gives the 32-bit writer random input too.
    const uint32 u32 = static_cast<uint32>(v);
    ASSERT_EQ(std::string(buffer, FastUInt32ToBufferLeft(u32, buffer)),
              std::to_string(u32));
  }
  char buffer[22];
  FastInt64ToBufferLeft(std::numeric_limits<int64>::min(), buffer);
  EXPECT_STREQ(buffer, "-9223372036854775808");
  // The braces fix the argument's type, so each of the four overloads is called by name of its
  // type.
  EXPECT_EQ(SimpleItoa(int64{-5}), "-5");
  EXPECT_EQ(SimpleItoa(uint64{18446744073709551615ULL}),
            "18446744073709551615");
  EXPECT_EQ(SimpleItoa(int32{-2147483647 - 1}), "-2147483648");
  EXPECT_EQ(SimpleItoa(uint32{4294967295u}), "4294967295");
}

TEST(Base36Test, Cases) {
  char buffer[16];
  EXPECT_EQ(UInt64ToBase36Buffer(35, 2, buffer), 1u);
  EXPECT_STREQ(buffer, "z");
  // 36 is "10" in base 36, so two digits and the NUL need three bytes and two are too few.
  EXPECT_EQ(UInt64ToBase36Buffer(36, 2, buffer), 0u);
  EXPECT_EQ(UInt64ToBase36Buffer(36, 3, buffer), 2u);
  EXPECT_STREQ(buffer, "10");
  EXPECT_EQ(UInt64ToBase36Buffer(0, 2, buffer), 1u);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(UInt64ToBase36Buffer(0, 1, buffer), 0u);
  // 2^64 - 1 lies between 36^12 and 36^13, so it has 13 digits and needs 14 bytes with the NUL.
  EXPECT_EQ(UInt64ToBase36Buffer(~uint64{0}, 14, buffer), 13u);
  EXPECT_STREQ(buffer, "3w5e11264sgsf");
}

TEST(Base36DeathTest, Preconditions) {
  char buffer[4];
  // A size of zero is fatal, unlike a size that is merely too small, which returns 0.
  EXPECT_DEATH(UInt64ToBase36Buffer(1, 0, buffer),
               "Check failed: buf_size > 0");
  EXPECT_DEATH(UInt64ToBase36Buffer(1, 4, nullptr), "Check failed: buffer");
}

TEST(HexToStringTest, Cases) {
  EXPECT_EQ(UInt64ToHexString(0), "0000000000000000");
  EXPECT_EQ(UInt64ToHexString(0xABCDEF), "0000000000abcdef");
  EXPECT_EQ(UInt64ToHexString(~uint64{0}), "ffffffffffffffff");
  // The low half comes first in the braces but last in the text.
  uint128 v = {0xfedcba9876543210ULL, 0x1ULL};
  EXPECT_EQ(UInt128ToHexString(v), "0000000000000001fedcba9876543210");
  // Round trip with the parser.
  uint128 back;
  ASSERT_TRUE(HexStringToUInt128(UInt128ToHexString(v), &back));
  EXPECT_EQ(back.lo, v.lo);
  EXPECT_EQ(back.hi, v.hi);
}

// ---------------------------------------------------------------------------
// Floating-point formatting.

TEST(DoubleToBufferTest, Cases) {
  struct Case {
    double value;
    const char* want;
  } const cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.33333333333333331"},
      {1e300, "1e+300"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  // 0.1 survives 15 digits, but 1/3 does not and gets 17. The largest double needs 17 as well:
  // rounded to 15 digits it becomes 1.79769313486232e+308, which reads back as infinity.
  for (const Case& c : cases) {
    char buffer[kFastToBufferSize];
    EXPECT_EQ(DoubleToBuffer(c.value, buffer), buffer);
    EXPECT_STREQ(buffer, c.want);
    EXPECT_EQ(DoubleToString(c.value), c.want);
  }
  // Compared as text because NaN is not equal to itself; the loop below skips NaN for the same
  // reason.
  EXPECT_EQ(DoubleToString(std::nan("")), "nan");
  // Every output reads back exactly.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 10000; ++i) {
    // Random bits rather than random values, so that exponents from the whole range occur, with
    // both signs.
    const uint64 bits = rng();
    double d;
    memcpy(&d, &bits, sizeof(d));
    if (std::isnan(d)) continue;
    char buffer[kFastToBufferSize];
    ASSERT_EQ(strtod(DoubleToBuffer(d, buffer), nullptr), d) << buffer;
  }
}

TEST(FloatToBufferTest, Cases) {
  char buffer[kFastToBufferSize];
  EXPECT_STREQ(FloatToBuffer(0.1f, buffer), "0.1");
  // 2^24 + 1 has no float of its own, so the literal is already 16777216. Six digits would give
  // 1.67772e+07, another float, hence the eight.
  EXPECT_STREQ(FloatToBuffer(16777217.0f, buffer), "16777216");
  EXPECT_STREQ(FloatToBuffer(1.0f / 3, buffer), "0.33333334");
  EXPECT_STREQ(FloatToBuffer(std::numeric_limits<float>::infinity(), buffer),
               "inf");
  EXPECT_EQ(FloatToString(std::nanf("")), "nan");
  EXPECT_EQ(FloatToString(-1.5e-7f), "-1.5e-07");
  // At most eight digits, also where they read back as a neighbouring
  // float.
  const uint32 kNeedsNine = 0x322bcc7b;
  float needs_nine;
  memcpy(&needs_nine, &kNeedsNine, sizeof(needs_nine));
  EXPECT_STREQ(FloatToBuffer(needs_nine, buffer), "1.0000003e-08");
  std::mt19937 rng(5);
  for (int i = 0; i < 10000; ++i) {
    const uint32 bits = rng();
    float f;
    memcpy(&f, &bits, sizeof(f));
    // Infinity minus itself is NaN, which would fail the comparison below.
    if (!std::isfinite(f)) continue;
    const float back = strtof(FloatToBuffer(f, buffer), nullptr);
    // Equality would be too strict, since eight digits may read back as a neighbour. The bound
    // scales with the value, so a zero must come back as exactly zero.
    ASSERT_LE(std::fabs(back - f), std::fabs(f) * 1e-7f) << buffer;
  }
}

TEST(BoolToStringTest, Words) {
  EXPECT_EQ(BoolToString(true), "true");
  EXPECT_EQ(BoolToString(false), "false");
}

TEST(Int64ToMnemonicStringTest, Cases) {
  struct Case {
    int64 value;
    const char* want;
  } const cases[] = {
      {0, "0"},
      {2047, "2047"},
      {2048, "2K"},
      {5000, "4K"},
      {-5000, "-4K"},
      {int64{3} << 30, "3G"},
      {int64{3} << 29, "1536M"},
      {int64{2} << 40, "2T"},
      {std::numeric_limits<int64>::min(), "-8388607T"},
      {std::numeric_limits<int64>::max(), "8388607T"},
  };
  // 2047 stays below two K and is printed in full. 5000 / 1024 is 4.88, cut to 4, and -5000 is cut
  // towards zero as well. 3 << 29 is only 1.5 G, so it falls to the next unit as 1536M.
  for (const Case& c : cases) {
    EXPECT_EQ(Int64ToMnemonicString(c.value), c.want) << c.value;
  }
}

}  // namespace
