/*
 * Checks the text helpers by comparing their results with literal expected values, one group of
 * related helpers to a test. The tests share no fixture or state, so they can run in any order.
 * In-place editors work on a local string that is compared afterwards, and in some tests one
 * call's result is the next call's input. Two checks go beyond fixed examples: integer parsing is
 * compared with a small model over seeded random texts, and quoting is undone by unescaping to get
 * the starting text back.
 */
#include "zovoru/kelvo/engine/common/core/string_utils.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Takes the text by value, so a literal can be passed to an in-place editor and the edited copy
// compared in one expression. Only editors whose sole parameter is the string fit the function
// pointer; StripSingleQuote and StripMatchingQuotes need a local variable.
std::string Stripped(std::string text, void (*strip)(std::string*)) {
  strip(&text);
  return text;
}

TEST(StringUtilsTest, Inspection) {
  EXPECT_TRUE(Contains("abc", 'b'));
  EXPECT_FALSE(Contains("abc", 'd'));
  EXPECT_TRUE(ContainsSubstring("abc", ""));
  EXPECT_TRUE(ContainsSubstring("abc", "bc"));
  EXPECT_FALSE(ContainsSubstring("ab", "abc"));
  EXPECT_EQ(FirstChar(""), '\0');
  EXPECT_EQ(LastChar(""), '\0');
  EXPECT_EQ(FirstChar("xy"), 'x');
  EXPECT_EQ(LastChar("xy"), 'y');
  EXPECT_TRUE(IsNewline('\n'));
  EXPECT_TRUE(IsNewline('\r'));
  EXPECT_FALSE(IsNewline(' '));
  EXPECT_TRUE(IsBlank('\t'));
  // LF is not a blank, which is why StripWhitespace below keeps a leading LF although it drops a
  // trailing one.
  EXPECT_FALSE(IsBlank('\n'));
}

TEST(StringUtilsTest, IsUnescapedQuote) {
  const std::string one = "a\\\"b";    // a \ " b
  const std::string two = "a\\\\\"b";  // a \ \ " b
  // One backslash before the quote is an odd count, so the quote is escaped; in `two` the pair
  // escapes itself and leaves the quote free.
  EXPECT_FALSE(IsUnescapedQuote(one, 2));
  EXPECT_TRUE(IsUnescapedQuote(two, 3));
  EXPECT_TRUE(IsUnescapedQuote("\"x", 0));
  EXPECT_TRUE(IsUnescapedQuote("\\\\\"", 2));  // backslashes reach the start
  EXPECT_FALSE(IsUnescapedQuote(one, 0));      // not a quote
  EXPECT_FALSE(IsUnescapedQuote(one, -1));
  // Position 4 equals the size, the first position past the text.
  EXPECT_FALSE(IsUnescapedQuote(one, 4));
}

TEST(StringUtilsTest, StripWhitespaceAndQuotes) {
  // The literal holds a blank, a tab and then "ab": the escape ends after the t.
  EXPECT_EQ(Stripped(" \tab \r\n", StripWhitespace), "ab");
  EXPECT_EQ(Stripped("\nab", StripWhitespace), "\nab");
  EXPECT_EQ(Stripped(" \t", StripWhitespace), "");
  EXPECT_EQ(Stripped("a b", StripWhitespace), "a b");

  EXPECT_EQ(Stripped("\"ab\"", StripQuotes), "ab");
  EXPECT_EQ(Stripped("\"ab", StripQuotes), "ab");
  EXPECT_EQ(Stripped("ab\"", StripQuotes), "ab");
  // A single quote character is both the leading and the trailing one; once it is removed, the
  // second step meets an empty text.
  EXPECT_EQ(Stripped("\"", StripQuotes), "");
  EXPECT_EQ(Stripped("", StripQuotes), "");

  std::string text = "'a'";
  StripSingleQuote(&text, true);
  EXPECT_EQ(text, "a'");
  StripSingleQuote(&text, true);
  EXPECT_EQ(text, "a'");
  StripSingleQuote(&text, false);
  EXPECT_EQ(text, "a");

  struct {
    const char* text;
    const char* expected;
  } cases[] = {{"'ab'", "ab"}, {"|x|", "x"}, {"'ab\"", "'ab\""},
               {"'", "'"},     {"''", ""},   {"aba", "aba"}};
  // The unchanged cases each miss one condition: "'ab\"" has two listed but different ends, "'" is
  // too short, and the ends of "aba" are equal but not listed.
  for (const auto& c : cases) {
    std::string t = c.text;
    StripMatchingQuotes(&t, "'\"|");
    EXPECT_EQ(t, c.expected) << c.text;
  }
}

TEST(StringUtilsTest, RemoveAndReplace) {
  std::string text = "a,b,,c";
  RemoveAll(&text, ',');
  EXPECT_EQ(text, "abc");

  text = "aaa";
  // Each of the three letters becomes two, giving six. If inserted text were searched again, every
  // replacement would supply a new match and the loop would not end.
  ReplaceAll(&text, "a", "aa");
  EXPECT_EQ(text, "aaaaaa");
  ReplaceAll(&text, "", "x");
  EXPECT_EQ(text, "aaaaaa");
  text = "one two one";
  ReplaceAll(&text, "one", "");
  EXPECT_EQ(text, " two ");
}

TEST(StringUtilsTest, Substrings) {
  EXPECT_EQ(SubstringAfter("a=b=c", '='), "b=c");
  EXPECT_EQ(SubstringAfter("a=b", '#'), "");
  EXPECT_EQ(SubstringAfter("a::b", std::string("::")), "b");
  EXPECT_EQ(SubstringAfter("ab", std::string("")), "ab");
  EXPECT_EQ(SubstringAfter("ab", std::string("abc")), "");

  EXPECT_EQ(SubstringBefore("a=b=c", '='), "a");
  EXPECT_EQ(SubstringBefore("a=b", '#'), "a=b");
  EXPECT_EQ(SubstringBefore("a::b", std::string("::")), "a");
  EXPECT_EQ(SubstringBefore("ab", std::string("")), "");
  EXPECT_EQ(SubstringBefore("ab", std::string("abc")), "ab");

  EXPECT_EQ(SubstringBeforeLast("a.b.c", '.'), "a.b");
  EXPECT_EQ(SubstringBeforeLast("abc", '.'), "abc");
  EXPECT_EQ(SubstringBeforeLast("a::b::c", std::string("::")), "a::b");
  // An empty separator counts as found at the end here, so the whole text precedes it;
  // SubstringBefore finds it at the start and gives nothing.
  EXPECT_EQ(SubstringBeforeLast("ab", std::string("")), "ab");
  EXPECT_EQ(SubstringBeforeLast("ab", std::string("x")), "ab");
}

TEST(StringUtilsTest, SplitDropsEmptyPieces) {
  EXPECT_THAT(Split("", ','), IsEmpty());
  EXPECT_THAT(Split("abc", ','), ElementsAre("abc"));
  EXPECT_THAT(Split("a,,b,", ','), ElementsAre("a", "b"));
  EXPECT_THAT(Split(",a", ','), ElementsAre("a"));
  EXPECT_THAT(Split(",", ','), IsEmpty());
  // The string is a set of single separators, not a sequence: a blank or a tab alone splits, and
  // the double blank leaves no empty piece.
  EXPECT_THAT(Split("a b\tc  d", std::string(" \t")),
              ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(Split("abc", std::string("")), ElementsAre("abc"));
  EXPECT_THAT(Split("", std::string("")), IsEmpty());
  // Without its braces the text is " a b ", whose outer blanks yield only empty pieces, which are
  // dropped.
  EXPECT_THAT(SplitBraced("{ a b }", ' '), ElementsAre("a", "b"));
}

TEST(StringUtilsTest, JoinAndExtract) {
  EXPECT_EQ(Join({}, ", "), "");
  // Join keeps empty parts, so splitting a joined text need not give the same list back.
  EXPECT_EQ(Join({"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(JoinWithSpaces({"a", "b"}), "a b");
  EXPECT_EQ(JoinWithSpaces({}), "");

  EXPECT_THAT(ExtractQuoted("x\"a\"y\"b\""), ElementsAre("a", "b"));
  EXPECT_THAT(ExtractQuoted("\"a\" \"b c"), ElementsAre("a", "b c"));
  // An empty quoted text is a piece of its own, unlike an empty piece in Split.
  EXPECT_THAT(ExtractQuoted("\"\""), ElementsAre(""));
  EXPECT_THAT(ExtractQuoted("none"), IsEmpty());
}

TEST(StringUtilsTest, NumberLists) {
  EXPECT_THAT(ParseFloatList(" 1.5 2 "), ElementsAre(1.5f, 2.0f));
  // The second blank encloses an empty piece, which becomes 0; callers that line values up by
  // index see it as an element.
  EXPECT_THAT(ParseFloatList("1.5  2"), ElementsAre(1.5f, 0.0f, 2.0f));
  EXPECT_THAT(ParseFloatList("1,2"), ElementsAre(1.0f));
  // A tab does not separate, so "1\t2" is one piece and conversion stops after the 1.
  EXPECT_THAT(ParseFloatList("1\t2"), ElementsAre(1.0f));
  EXPECT_THAT(ParseFloatList(" \t"), IsEmpty());

  EXPECT_THAT(ParseIntList("1;;3", ';'), ElementsAre(1, 0, 3));
  EXPECT_THAT(ParseIntList("-4;99999999999", ';'), ElementsAre(-4, 2147483647));
  EXPECT_THAT(ParseIntList("", ';'), IsEmpty());

  // The explicit length keeps the zero byte and what follows; building from the literal alone
  // would stop at "a".
  EXPECT_THAT(ToCharVector(std::string("a\0b", 3)),
              ElementsAre('a', '\0', 'b'));

  std::unordered_map<std::string, bool> flags = {{"a", false}};
  SetAll({"a", "b"}, &flags, true);
  EXPECT_EQ(flags.size(), 2u);
  EXPECT_TRUE(flags["a"]);
  EXPECT_TRUE(flags["b"]);
}

TEST(StringUtilsTest, CaseMappingIsAsciiOnly) {
  // In Latin-1 the bytes C4 and E4 are the two cases of one letter, so a mapping that followed
  // such a locale would change one of them.
  const std::string mixed = "aZ1\xC4\xe4-";
  EXPECT_EQ(ToLower(mixed), "az1\xC4\xe4-");
  EXPECT_EQ(ToUpper(mixed), "AZ1\xC4\xe4-");
}

TEST(StringUtilsTest, NumberFormatting) {
  EXPECT_EQ(ToString(2.5f, 2), "2.50");
  EXPECT_EQ(ToString(2.125, 1), "2.1");
  EXPECT_EQ(ToString(0.1f), "0.100000");
  EXPECT_EQ(ToString(-3.0), "-3.000000");
  EXPECT_EQ(ToString(-7), "-7");
  // The 8-bit integer types print as numbers, while plain char, a distinct type, selects the
  // overload that gives the character itself.
  EXPECT_EQ(ToString(static_cast<int8>(-8)), "-8");
  EXPECT_EQ(ToString(static_cast<int16>(-300)), "-300");
  EXPECT_EQ(ToString(static_cast<uint8>(200)), "200");
  EXPECT_EQ(ToString(static_cast<uint16>(65535)), "65535");
  EXPECT_EQ(ToString(4294967295u), "4294967295");
  // The magnitude of this value does not fit in int64, so a formatter that simply negated it first
  // would overflow.
  EXPECT_EQ(ToString(std::numeric_limits<int64>::min()),
            "-9223372036854775808");
  EXPECT_EQ(ToString(std::numeric_limits<long long>::max()),  // NOLINT
            "9223372036854775807");
  EXPECT_EQ(ToString(std::numeric_limits<uint64>::max()),
            "18446744073709551615");
  EXPECT_EQ(ToString('x'), "x");
  EXPECT_EQ(ToString(std::string("abc")), "abc");
  EXPECT_EQ(ToScientificString(1500.0f), "1.500000e+03");
  // Long outputs are not cut.
  EXPECT_EQ(ToString(1.0, 1200).size(), 1202u);
}

// The integers read as strtoll reads them, held to the 32-bit limits:
// seeded random texts of digits, signs, blanks and letters, and the
// lengths around nine and ten digits.
TEST(StringUtilsTest, IntegersAsClampedStrtoll) {
  // The reference result: strtoll clamps to 64 bits, and the value is then clamped to 32, so
  // 99999999999 becomes 2147483647.
  auto model = [](const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);  // NOLINT
    if (value > std::numeric_limits<int32>::max()) {
      return std::numeric_limits<int32>::max();
    }
    if (value < std::numeric_limits<int32>::min()) {
      return std::numeric_limits<int32>::min();
    }
    return static_cast<int32>(value);
  };
  // Any nine-digit number fits in 32 bits, but a ten-digit one may not, so the texts sit on both
  // sides of that length and of the two limits.
  std::vector<std::string> texts = {
      "0",           "-0",         "7",           "-",
      "--1",         "-+1",        "+-1",         "999999999",
      "-999999999",  "1000000000", "-1000000000", "0000000001",
      "2147483647",  "2147483648", "-2147483648", "-2147483649",
      "12_3",        "mcp_s2_1",   "123456789x",  "1234567890x",
      "00000000012", " \t-5",      "5 ",          ""};
  // The fixed seed makes a failure repeatable. Lengths run from 0 to 13, enough to pass ten
  // digits.
  std::mt19937 random(31);
  const char kBytes[] = "0123456789-+ xa";
  for (int i = 0; i < 5000; ++i) {
    std::string text(random() % 14, '0');
    for (char& c : text) {
      // About half the draws use only the ten digits and the rest all 15 characters, so about five
      // in six are digits and long numbers are common. Index 15, the terminating zero, is never
      // drawn.
      c = kBytes[random() % (random() % 2 == 0 ? 10 : 15)];
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(StringToInt(text), model(text)) << "\"" << text << "\"";
    EXPECT_EQ(CStringToInt(text.c_str()), model(text)) << "\"" << text << "\"";
  }
}

TEST(StringUtilsTest, NumberParsing) {
  // Value and is_int are separate results: "12 " still parses to 12 but is no integer. The limits
  // themselves fail IsInt although they parse exactly, since a clamped number gives the same
  // value. The minimum is written as a subtraction because 2147483648 does not fit in an int.
  struct {
    const char* text;
    int32 value;
    bool is_int;
  } ints[] = {
      {"12", 12, true},
      {" 12", 12, true},
      {"12 ", 12, false},
      {"", 0, true},
      {"-", 0, false},
      {"+5", 5, true},
      {"12abc", 12, false},
      {"abc", 0, false},
      {"2147483646", 2147483646, true},
      {"2147483647", 2147483647, false},
      {"-2147483648", -2147483647 - 1, false},
      {"99999999999", 2147483647, false},
      {"-99999999999", -2147483647 - 1, false},
  };
  for (const auto& c : ints) {
    EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
    EXPECT_EQ(IsInt(c.text), c.is_int) << c.text;
  }
  EXPECT_EQ(StringToInt64("99999999999"), 99999999999);
  // Twenty digits exceed even 64 bits, so this one clamps, while the eleven digits above come back
  // exact.
  EXPECT_EQ(StringToInt64("-99999999999999999999"),
            std::numeric_limits<int64>::min());

  EXPECT_DOUBLE_EQ(StringToDouble("2.5e1x"), 25.0);
  EXPECT_EQ(StringToDouble("x"), 0.0);
  EXPECT_FLOAT_EQ(StringToFloat(" 0.1"), 0.1f);
  EXPECT_TRUE(IsFloat("1e5"));
  EXPECT_TRUE(IsFloat(""));
  EXPECT_FALSE(IsFloat("1.5x"));
  EXPECT_FALSE(IsFloat("1.5 "));

  for (const char* yes : {"TRUE", "T", "true", "tRuE"}) {
    EXPECT_TRUE(StringToBool(yes)) << yes;
  }
  // The whole text must match, so "truex" is false, and so is "1", which is not read as a number.
  for (const char* no : {"yes", "1", "", "truex"}) {
    EXPECT_FALSE(StringToBool(no)) << no;
  }
}

TEST(StringUtilsTest, QuoteAndUnescape) {
  EXPECT_EQ(QuoteString(""), "\"\"");
  EXPECT_EQ(QuoteString("\\"), "\"\\\\\"");
  EXPECT_EQ(QuoteString("say \"hi\""), "\"say \\\"hi\\\"\"");
  // A zero byte is quoted like any other byte; nothing after it is lost.
  EXPECT_EQ(QuoteString(std::string("a\0b", 3)), std::string("\"a\0b\"", 5));

  EXPECT_EQ(UnescapeString("\\\""), "\"");
  // The text is a backslash and the letter n, not a line feed; no control characters are produced.
  EXPECT_EQ(UnescapeString("\\n"), "\\n");
  EXPECT_EQ(UnescapeString("ab\\"), "ab");
  EXPECT_EQ(UnescapeString("\\\\"), "\\");

  for (const std::string text :
       {"", "plain", "a\\b", "\"q\"", "\\\\\\\"", "end\\", "\\n\\t"}) {
    // Quoted text has at least its two outer quotes, so size() - 2 cannot wrap. A text ending in
    // one backslash is quoted with two, which unescape to one; the rule that drops a lone final
    // backslash does not apply.
    const std::string quoted = QuoteString(text);
    EXPECT_EQ(UnescapeString(quoted.substr(1, quoted.size() - 2)), text)
        << text;
  }

  EXPECT_EQ(EscapeChars("a.b", "."), "a\\.b");
  EXPECT_EQ(EscapeChars("a.b", ""), "a.b");
  // Only the listed characters gain a backslash, and the inserted ones are not escaped in turn.
  EXPECT_EQ(EscapeChars("a.b;c", ".;"), "a\\.b\\;c");
  EXPECT_EQ(EscapeChars("", "."), "");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
