/*
 * Pins down the Unicode helpers on short strings written as byte escapes, so that each expected
 * offset and byte can be counted by hand. Character walks, encoding limits, reversal and character
 * classes come first, followed by tables of inputs for malformed text and letter case. Where a
 * failure is expected to log, stderr is captured and the message is checked as well.
 */
#include "zovoru/tts/engine/i18n/unicode_utils.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(Utf8CharacterWalkTest, SplitsOffsetsAndCodePoints) {
  // One, two and one bytes: the characters start at 0, 1 and 3, and the last byte begins no
  // well-formed character. Splitting keeps that byte as it is, while decoding gives U+FFFD.
  const std::string text = "a\xC3\xA9\xFF";
  EXPECT_THAT(SplitUtf8Characters(text), ElementsAre("a", "\xC3\xA9", "\xFF"));
  EXPECT_THAT(Utf8CharOffsets(text), ElementsAre(0, 1, 3));
  EXPECT_THAT(Utf8ToCodepoints(text), ElementsAre(0x61, 0xE9, 0xFFFD));
  EXPECT_THAT(SplitUtf8Characters(""), IsEmpty());
  EXPECT_THAT(Utf8CharOffsets(""), IsEmpty());
  EXPECT_THAT(Utf8ToCodepoints(""), IsEmpty());
  // A character cut off at the end is one malformed byte per byte.
  EXPECT_THAT(Utf8ToCodepoints("\xE2\x82"), ElementsAre(0xFFFD, 0xFFFD));

  const char* data =
      "\xE2\x82\xAC"
      "b";
  // The offset is read as well as written, so it must start at 0; the second call continues from
  // the 3 that the first one left.
  int offset = 0, code_point = 0;
  EXPECT_TRUE(DecodeUnicodeChar(data, &offset, &code_point));
  EXPECT_EQ(3, offset);
  EXPECT_EQ(0x20AC, code_point);
  EXPECT_TRUE(DecodeUnicodeChar(data, &offset, &code_point));
  EXPECT_EQ(4, offset);
  EXPECT_EQ('b', code_point);
}

TEST(CodepointsToUtf8Test, EncodesAndStopsAboveTheLastCodePoint) {
  std::string out = "old";
  // The three code points take 1, 3 and 4 bytes, which makes 8 in all.
  EXPECT_TRUE(CodepointsToUtf8({0x41, 0x20AC, 0x1F600}, &out));
  EXPECT_EQ("A\xE2\x82\xAC\xF0\x9F\x98\x80", out);
  EXPECT_TRUE(CodepointsToUtf8({0x41, -5}, &out));
  EXPECT_EQ("A\xEF\xBF\xBD", out);

  testing::internal::CaptureStderr();
  // The logged offset is the index in the vector, not a byte position. Encoding stops there, so
  // 0x42 is not written although it is valid.
  EXPECT_FALSE(CodepointsToUtf8({0x41, 0x110000, 0x42}, &out));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to encode unicode character at offset 1"));
  EXPECT_EQ("A", out);
}

TEST(EncodeUnicodeCharTest, Limits) {
  char buf[4];
  int n = 0;
  EXPECT_TRUE(EncodeUnicodeChar(0x10FFFF, &n, buf));
  EXPECT_EQ("\xF4\x8F\xBF\xBF", std::string(buf, n));
  // A marker value that shows the count is not written when the code point is refused.
  n = -1;
  EXPECT_FALSE(EncodeUnicodeChar(0x110000, &n, buf));
  EXPECT_EQ(-1, n);
  EXPECT_TRUE(EncodeUnicodeChar(-1, &n, buf));
  EXPECT_EQ("\xEF\xBF\xBD", std::string(buf, n));
}

TEST(ReverseUtf8Test, KeepsEachCharactersBytes) {
  EXPECT_EQ(
      "b\xE2\x82\xAC"
      "a",
      ReverseUtf8("a\xE2\x82\xAC"
                  "b"));
  EXPECT_EQ("", ReverseUtf8(""));
  // The characters change places, but the two bytes of U+00E9 stay in order; reversing plain bytes
  // would break them.
  EXPECT_EQ("\xFF\xC3\xA9", ReverseUtf8("\xC3\xA9\xFF"));
}

TEST(CharClassTest, WrapsRuneClasses) {
  EXPECT_TRUE(IsAlphaChar(0xE9));
  EXPECT_FALSE(IsAlphaChar('1'));
  EXPECT_TRUE(IsDigitChar(0x0663));
  EXPECT_TRUE(IsSpaceChar(0x3000));
  EXPECT_TRUE(IsUpperChar(0xC9));
  EXPECT_TRUE(IsLowerChar(0xE9));
  // U+01C5 is the titlecase form of a digraph and U+01C4 its uppercase form, so the two classes
  // are told apart.
  EXPECT_TRUE(IsTitleChar(0x1C5));
  EXPECT_FALSE(IsTitleChar(0x1C4));
  int punct = 0;
  // Sums the true results: ASCII has 94 printable characters besides space, and taking away 62
  // letters and digits leaves 32.
  for (int c = 0; c < 0x80; ++c) punct += IsPunctChar(c);
  EXPECT_EQ(32, punct);
  EXPECT_TRUE(IsPunctChar('!'));
  EXPECT_TRUE(IsPunctChar('~'));
  EXPECT_FALSE(IsPunctChar('a'));
  EXPECT_FALSE(IsPunctChar(' '));

  std::string out;
  // The byte \xFF survives, since these two functions copy without checking validity.
  EXPECT_TRUE(ToUtf8String("x\xFF", &out));
  EXPECT_EQ("x\xFF", out);
  EXPECT_TRUE(FromUtf8String("y", &out));
  EXPECT_EQ("y", out);
}

// Each malformed piece becomes one U+FFFD, so that the text is well-formed
// and has as many UTF-16 positions as before; well-formed text, a literal
// U+FFFD among it, is kept.
TEST(ReplaceMalformedUtf8Test, EachMalformedPieceBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    // A std::string and not a char pointer, so that the last case can hold a NUL; it is built with
    // an explicit length for the same reason.
    std::string text;
    std::string expected;
    int replaced;
  } cases[] = {
      {"", "", 0},
      {"Caf\xC3\xA9 \xF0\x9F\x98\x80 " + r, "Caf\xC3\xA9 \xF0\x9F\x98\x80 " + r,
       0},
      {"Caf\xE9 na\xEFve", "Caf" + r + " na" + r + "ve", 2},  // Latin-1
      {"\x80\xBFx", r + r + "x", 2},                          // stray bytes
      {"\xC0\xAF", r + r, 2},                                 // overlong '/'
      {"a\xED\xA0\x80z", "a" + r + "z", 1},                   // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r, 4},                 // above U+10FFFF
      {"ab\xE2\x82", "ab" + r + r, 2},                        // cut off
      {std::string("a\0\xFF", 3), std::string("a\0", 2) + r, 1},
  };
  for (const auto& c : cases) {
    // Old content must be gone afterwards, also in the case where the text is empty.
    std::string out = "old";
    EXPECT_EQ(ReplaceMalformedUtf8(c.text, &out), c.replaced)
        << testing::PrintToString(c.text);
    EXPECT_EQ(out, c.expected) << testing::PrintToString(c.text);
    // Each replacement stands for exactly one decoded character, so the count stays the same even
    // where the byte length changes.
    EXPECT_EQ(Utf8ToCodepoints(out).size(), Utf8ToCodepoints(c.text).size())
        << testing::PrintToString(c.text);
  }
}

TEST(GetCaseTypeTest, Classifies) {
  struct Case {
    std::string text;
    int type;
  };
  // The first two cased characters choose the candidate type and later ones can only turn it into
  // mixed. Digits, spaces and uncased letters are skipped, so "1-a" is judged by its "a" alone.
  const Case cases[] = {
      {"", kCaseNone},
      {"123 !", kCaseNone},
      {"abc", kCaseAllLower},
      {"ABC", kCaseAllUpper},
      {"Abc", kCaseCapitalized},
      {"aBc", kCaseMixed},
      {"ABc", kCaseMixed},
      {"AbC", kCaseMixed},
      {"a", kCaseAllLower},
      {"A", kCaseAllUpper},
      {"1-a", kCaseAllLower},
      {"\xC7\x85"
       "a",
       kCaseCapitalized},                    // U+01C5 then a
      {"a\xC7\x85", kCaseMixed},             // titlecase as second is upper
      {"AB\xC7\x85", kCaseAllUpper},         // later, titlecase is ignored
      {"\xC3\x89T\xC3\x89", kCaseAllUpper},  // ÉTÉ
      {"\xC3\xA9t\xC3\xA9", kCaseAllLower},  // été
      {"\xE2\x85\xA0\xE2\x85\xA1", kCaseAllUpper},  // Roman numerals
      {"\xE4\xB8\x80", kCaseNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.type, GetCaseType(c.text)) << testing::PrintToString(c.text);
  }
  // The length bounds the text.
  EXPECT_EQ(kCaseAllUpper, GetCaseType("ABc", 2));

  testing::internal::CaptureStderr();
  // The lead byte \xC3 has no continuation byte. The whole text is validated before any letter is
  // looked at, so the leading "ab" does not make this all lower.
  EXPECT_EQ(kCaseInvalid, GetCaseType("ab\xC3"));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("UTF8 string invalid!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
