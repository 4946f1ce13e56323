/*
 * Pins the UTF-8 functions down at the edges of the format: the first and last value of each
 * sequence length, overlong forms, surrogates, cut-off text and stray continuation bytes. Most
 * tests walk a table of byte strings and expected results, and the decoder table runs each entry
 * through both the unlimited and the limited decoder to show where they differ. Death tests cover
 * the preconditions that end the process.
 */
#include "i18n/utf8/utf8.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The accepted rows hold the lowest and highest sequences around each change of the second-byte
// bounds, and the rejected rows lie just outside them, as E0 A0 80 against E0 9F BF.
TEST(IsStructurallyValidTest, AcceptsExactlyWellFormedSequences) {
  struct Case {
    // A std::string carries its own length, so the row with an embedded NUL is checked in full.
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"\x7F", true},
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},
      {"\xEF\xBF\xBD", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF3\xBF\xBF\xBF", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"a\xC3\xA9\xE2\x82\xAC", true},
      {"\xC0\x80", false},          // overlong NUL
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x9F\xBF", false},      // overlong
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},  // stray continuation
      {"a\xBF", false},
      {"\xC3", false},  // cut off at the end
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xE2\x82\x41", false},  // missing continuation
      {"\xC3\xA9\xC3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.valid, IsStructurallyValid(c.bytes))
        << testing::PrintToString(c.bytes);
    // The pointer overload must agree with the string overload, which forwards to it.
    EXPECT_EQ(c.valid, IsStructurallyValid(c.bytes.data(),
                                           static_cast<int>(c.bytes.size())));
  }
  // The length bounds the check: the cut-off character lies past it.
  EXPECT_TRUE(IsStructurallyValid("ab\xC3", 2));
  EXPECT_FALSE(IsStructurallyValid("ab", -1));
}

TEST(DecodeRuneTest, DecodesAndReportsMalformedSequences) {
  struct Case {
    std::string bytes;
    int rune;
    // The count from DecodeRune, which sees the terminating NUL as a byte that is not a
    // continuation and so reports 1 for cut-off text.
    int length;
    // What DecodeRuneWithLimit returns given exactly the bytes: a cut-off
    // character asks for more (0) instead of being malformed.
    int limited_length;
  };
  const Case cases[] = {
      {"A", 'A', 1, 1},
      {"\xC3\xA9", 0xE9, 2, 2},
      {"\xE2\x82\xAC", 0x20AC, 3, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      {"\xC0\x80", kRuneError, 1, 1},          // overlong NUL
      {"\xE0\x80\x80", kRuneError, 1, 1},      // overlong
      {"\xED\xA0\x80", 0xD800, 3, 3},          // surrogates pass
      {"\xF4\x90\x80\x80", kRuneError, 1, 1},  // above U+10FFFF
      {"\xF8\x88\x80\x80", kRuneError, 1, 1},
      {"\x80", kRuneError, 1, 0},
      {"\xC3", kRuneError, 1, 0},  // stops at the string's NUL
      {"\xE2\x82", kRuneError, 1, 0},
      {"\xF0\x9F\x98", kRuneError, 1, 0},
      {"\xEF\xBF\xBD", 0xFFFD, 3, 3},
  };
  for (const Case& c : cases) {
    // -1 is never a decoded value, so a decoder that failed to write the rune would be noticed.
    int rune = -1;
    EXPECT_EQ(c.length, DecodeRune(&rune, c.bytes.c_str()))
        << testing::PrintToString(c.bytes);
    EXPECT_EQ(c.rune, rune) << testing::PrintToString(c.bytes);
    // The limited decoder, given exactly the bytes.
    rune = -1;
    EXPECT_EQ(c.limited_length,
              DecodeRuneWithLimit(&rune, c.bytes.data(),
                                  static_cast<int>(c.bytes.size())));
    EXPECT_EQ(c.rune, rune);
  }
}

// Shortens valid characters by a byte or more; the decoder must return 0 so that a caller can
// supply the rest and try again.
TEST(DecodeRuneTest, LimitedDecoderAsksForMoreBytes) {
  int rune = 0;
  EXPECT_EQ(0, DecodeRuneWithLimit(&rune, "a", 0));
  EXPECT_EQ(kRuneError, rune);
  // 82 is a good second byte, so the decoder gets as far as the missing third one.
  EXPECT_EQ(0, DecodeRuneWithLimit(&rune, "\xE2\x82\xAC", 2));
  EXPECT_EQ(kRuneError, rune);
  EXPECT_EQ(0, DecodeRuneWithLimit(&rune, "\xF0\x9F\x98\x80", 3));
  EXPECT_EQ(0, DecodeRuneWithLimit(&rune, "\xC3\xA9", 1));
  // A bad second byte is malformed even when more bytes are missing.
  EXPECT_EQ(1, DecodeRuneWithLimit(&rune, "\xE2\x41", 2));
  EXPECT_EQ(kRuneError, rune);
  EXPECT_EQ(1, DecodeRuneWithLimit(&rune, "A", 1));
  EXPECT_EQ('A', rune);
}

// The same rune value, 0xFFFD, is valid in the first call and an error in the later ones; only the
// byte count tells them apart.
TEST(DecodeRuneStrictTest, ValidityAnswer) {
  int rune = 0, consumed = -1;
  EXPECT_TRUE(DecodeRuneStrict("\xEF\xBF\xBD", 3, &rune, &consumed));
  EXPECT_EQ(0xFFFD, rune);
  EXPECT_EQ(3, consumed);
  // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
  // escape. With a second byte present FF is malformed (1), while alone it counts as incomplete
  // (0) in the next call.
  EXPECT_FALSE(DecodeRuneStrict("\xFF" "a", 2, &rune, &consumed));
  EXPECT_EQ(1, consumed);
  EXPECT_FALSE(DecodeRuneStrict("\xFF", 1, &rune, &consumed));
  EXPECT_EQ(0, consumed);
  EXPECT_FALSE(DecodeRuneStrict("\xE2\x82", 2, &rune, &consumed));
  EXPECT_EQ(0, consumed);
  EXPECT_TRUE(DecodeRuneStrict("\xC3\xA9", 2, &rune, &consumed));
  EXPECT_EQ(0xE9, rune);
  EXPECT_EQ(2, consumed);
}

// Also holds RuneLength to the number of bytes really written, including the replaced runes
// 0x110000 and -1, which take the three bytes of U+FFFD.
TEST(EncodeRuneTest, EncodesAndReplacesOutOfRange) {
  struct Case {
    int rune;
    std::string bytes;
  };
  const Case cases[] = {
      {0, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
      {-1, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    char out[4];
    const int n = EncodeRune(out, &c.rune);
    EXPECT_EQ(c.bytes, std::string(out, n)) << c.rune;
    EXPECT_EQ(n, RuneLength(c.rune)) << c.rune;
  }
}

TEST(RuneLengthTest, Thresholds) {
  const int runes[] = {0x7F,    0x80,     0x7FF,    0x800, 0xFFFF,
                       0x10000, 0x10FFFF, 0x110000, -5};
  const int lengths[] = {1, 2, 2, 3, 3, 4, 4, 3, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lengths[i], RuneLength(runes[i]));
  // 1 + 2 + 2 + 3 + 3 + 4 + 4 + 3 + 3 = 25. Nine runes pass through two steps of four and one
  // leftover; the count of 3 below uses the leftover loop alone.
  EXPECT_EQ(25, EncodedLength(runes, 9));
  EXPECT_EQ(0, EncodedLength(runes, 0));
  EXPECT_EQ(1 + 2 + 2, EncodedLength(runes, 3));
}

// Gives each lead byte one byte too few and then just enough, without decoding anything.
TEST(IsCompleteRuneTest, JudgesByLeadByteAndCount) {
  EXPECT_FALSE(IsCompleteRune("a", 0));
  EXPECT_TRUE(IsCompleteRune("a", 1));
  EXPECT_FALSE(IsCompleteRune("\xC3\xA9", 1));
  EXPECT_TRUE(IsCompleteRune("\xC3\xA9", 2));
  EXPECT_FALSE(IsCompleteRune("\xE2\x82\xAC", 2));
  EXPECT_FALSE(IsCompleteRune("\xF0\x9F\x98\x80", 3));
  EXPECT_TRUE(IsCompleteRune("\xF0\x9F\x98\x80", 4));
  // Continuation bytes are not examined.
  EXPECT_TRUE(IsCompleteRune("\xE2zz", 3));
}

TEST(SplitUtf8StringTest, OneStringPerCharacter) {
  // The old element must be gone after the first call, which shows that the output is replaced and
  // not appended to.
  std::vector<std::string> chars = {"stale"};
  SplitUtf8String("a\xC3\xA9\xE2\x82\xAC", &chars);
  EXPECT_THAT(chars, ElementsAre("a", "\xC3\xA9", "\xE2\x82\xAC"));
  SplitUtf8String("", &chars);
  EXPECT_TRUE(chars.empty());
  // The explicit length of 5 keeps the leading NUL, which must become a character of its own.
  SplitUtf8String(std::string("\0\xF0\x9F\x98\x80", 5), &chars);
  EXPECT_THAT(chars, ElementsAre(std::string(1, '\0'), "\xF0\x9F\x98\x80"));
}

TEST(SplitUtf8StringDeathTest, MalformedIsFatal) {
  std::vector<std::string> chars;
  // The pattern is a regular expression, so the parentheses of the failed condition are escaped.
  EXPECT_DEATH(SplitUtf8String("\xC3", &chars),
               "Check failed: IsStructurallyValid\\(str\\) ");
}

TEST(Utf8IsAsciiTest, HighBitDecides) {
  EXPECT_TRUE(Utf8IsAscii(nullptr, 0));
  EXPECT_TRUE(Utf8IsAscii("abc", 3));
  EXPECT_FALSE(Utf8IsAscii("ab\xC3\xA9", 4));
  // The length ends the scan just before C3, so the later bytes do not matter.
  EXPECT_TRUE(Utf8IsAscii("ab\xC3\xA9", 2));
}

// The length is checked before the pointer, and a null text is fatal only when there are bytes to
// read.
TEST(Utf8IsAsciiDeathTest, BadArgumentsAreFatal) {
  EXPECT_DEATH(Utf8IsAscii("abc", -1), "Check failed: text_len >= 0 ");
  EXPECT_DEATH(Utf8IsAscii(nullptr, 1), "Check failed: text != NULL ");
}

TEST(Utf8BackUpToCharStartTest, FindsTheCharacterStart) {
  const char text[] = "a\xE2\x82\xAC";
  EXPECT_EQ(text, Utf8BackUpToCharStart(text, text));
  // text + 4 is the end of the string; the walk passes AC and 82 and stops on E2 at text + 1.
  EXPECT_EQ(text + 1, Utf8BackUpToCharStart(text, text + 4));
  EXPECT_EQ(text, Utf8BackUpToCharStart(text, text + 1));
  // A run of stray continuation bytes stops at start.
  const char stray[] = "\x80\x80\x80";
  EXPECT_EQ(stray, Utf8BackUpToCharStart(stray, stray + 3));
  // Bytes before start are never looked at.
  EXPECT_EQ(text + 2, Utf8BackUpToCharStart(text + 2, text + 4));
}

// Tests both edges of the range. Where char is signed, '\x80' is negative, so the function has to
// compare unsigned values.
TEST(IsUtf8TrailByteTest, ContinuationRange) {
  EXPECT_FALSE(IsUtf8TrailByte('\x7F'));
  EXPECT_TRUE(IsUtf8TrailByte('\x80'));
  EXPECT_TRUE(IsUtf8TrailByte('\xBF'));
  EXPECT_FALSE(IsUtf8TrailByte('\xC0'));
}

}  // namespace
