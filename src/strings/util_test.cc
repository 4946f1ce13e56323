/*
 * Pins down how the string helpers behave at their edges: empty input, exact-fit buffers, embedded
 * NULs, bytes above 0x7F and limits that cut a match short. Each test builds its own inputs and
 * shares no state with the others, so they can run in any order. Where a helper returns a pointer,
 * the test compares it with the input pointer plus an offset, which proves the position and that
 * the result points into the caller's text. Larger sets of inputs sit in local Case tables whose
 * loops stream the input into the failure message. Calls that must abort are kept in separate
 * DeathTest suites, which GoogleTest runs before the others.
 */
#include "strings/util.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

TEST(StringReplaceTest, FirstOrEveryOccurrence) {
  // An empty search string matches nowhere, so the text comes back unchanged.
  EXPECT_EQ(StringReplace("abcabc", "", "X", true), "abcabc");
  EXPECT_EQ(StringReplace("abcabc", "b", "XY", false), "aXYcabc");
  EXPECT_EQ(StringReplace("abcabc", "b", "XY", true), "aXYcaXYc");
  // Matches do not overlap and replaced text is not searched again.
  EXPECT_EQ(StringReplace("aaa", "aa", "a", true), "aa");
  EXPECT_EQ(StringReplace("ab", "b", "bb", true), "abb");
  EXPECT_EQ(StringReplace("abc", "abc", "", true), "");
  EXPECT_EQ(StringReplace("abc", "x", "y", true), "abc");

  // The Into form appends: what the output already holds must survive in front of the result.
  std::string out = "keep:";
  StringReplaceInto("a.b", ".", "--", true, &out);
  EXPECT_EQ(out, "keep:a--b");
}

TEST(StringReplaceTest, GlobalReplaceSubstringCountsAndRewrites) {
  // In memory this is a\b\c, five bytes. Doubling both backslashes gives seven, and the return
  // value counts replacements, not bytes.
  std::string s = "a\\b\\c";
  EXPECT_EQ(GlobalReplaceSubstring("\\", "\\\\", &s), 2);
  EXPECT_EQ(s, "a\\\\b\\\\c");

  s = "abc";
  EXPECT_EQ(GlobalReplaceSubstring("x", "y", &s), 0);
  EXPECT_EQ(GlobalReplaceSubstring("", "y", &s), 0);
  EXPECT_EQ(s, "abc");
  std::string empty;
  EXPECT_EQ(GlobalReplaceSubstring("a", "b", &empty), 0);
  EXPECT_EQ(empty, "");

  // The replacement may be a view of the string being rewritten.
  s = "xyx";
  // The view covers all of "xyx", so the result is x + xyx + x. Overwriting s before the
  // replacement has been read would corrupt it.
  EXPECT_EQ(GlobalReplaceSubstring("y", StringPiece(s).substr(0, 3), &s), 1);
  EXPECT_EQ(s, "xxyxx");
}

TEST(StringReplaceTest, CountRemoveAndInsert) {
  // Counting allows overlaps, unlike replacing: "aa" is found at 0 and at 1, while StringReplace
  // takes just one match in the same text.
  EXPECT_EQ(CountSubstring("aaa", "aa"), 2);
  EXPECT_EQ(CountSubstring("abcab", "ab"), 2);
  EXPECT_EQ(CountSubstring("", "a"), 0);

  // The explicit length is needed because a plain C string constructor would stop at the leading
  // NUL and leave s empty.
  std::string s("\0a\0\0b\0", 6);
  RemoveNulBytes(&s);
  EXPECT_EQ(s, "ab");

  struct Case {
    const char* in;
    int n;
    const char* sep;
    const char* want;
  };
  // Separators go between groups and never at the end: "abcdef" by 3 gets one dash, "abc" none. A
  // shorter last group is kept as it is. A zero or negative n, or an empty separator, leaves the
  // text alone.
  const Case kCases[] = {
      {"abcdefg", 3, "-", "abc-def-g"}, {"abcdef", 3, "-", "abc-def"},
      {"abc", 3, "-", "abc"},           {"abcd", 1, "::", "a::b::c::d"},
      {"abcd", 0, "-", "abcd"},         {"abcd", -2, "-", "abcd"},
      {"abcd", 2, "", "abcd"},          {"", 2, "-", ""},
  };
  for (const Case& c : kCases) {
    std::string t = c.in;
    InsertSeparatorEvery(&t, c.n, c.sep);
    EXPECT_EQ(t, c.want) << c.in << " " << c.n;
  }
}

TEST(StringReplaceDeathTest, FatalPreconditions) {
  EXPECT_DEATH(GlobalReplaceSubstring("a", "b", nullptr),
               "Check failed: s != NULL ");
  // The pattern is a regular expression, so the parentheses in the message are escaped. An empty
  // substring is fatal here, whereas the replace functions accept one and do nothing.
  EXPECT_DEATH(CountSubstring("abc", ""),
               "Check failed: substring.length\\(\\) > 0 ");
}

TEST(CaseTest, ConversionsTouchOnlyAsciiLetters) {
  // The bytes @ [ ` { sit directly outside the ranges A-Z and a-z, so a range check that is off by
  // one would change them. The two bytes before them are one UTF-8 letter and must stay whole.
  std::string s = "aZ\xc3\xa9@[`{09";
  UpperString(&s);
  EXPECT_EQ(s, "AZ\xc3\xa9@[`{09");
  LowerString(&s);
  EXPECT_EQ(s, "az\xc3\xa9@[`{09");

  // An array, not a pointer to a literal, because the conversion writes in place.
  char c[] = "MiXeD\xC9";
  LowerCString(c);
  EXPECT_STREQ(c, "mixed\xC9");
  UpperCString(c);
  EXPECT_STREQ(c, "MIXED\xC9");
}

TEST(CaseTest, ToBufferCutsAndTerminates) {
  char buf[8];
  memset(buf, 'x', sizeof(buf));
  // The size counts the terminating NUL. Size 0 writes nothing, size 1 just the NUL, and size 3
  // two letters and the NUL. The 'x' filler shows which bytes were left alone.
  LowerStringToBuffer("ABCDE", buf, 0);
  EXPECT_EQ(buf[0], 'x');
  LowerStringToBuffer("ABCDE", buf, 1);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');
  LowerStringToBuffer("ABCDE", buf, 3);
  EXPECT_STREQ(buf, "ab");
  memset(buf, 'x', sizeof(buf));
  UpperStringToBuffer("ab", buf, 8);
  EXPECT_STREQ(buf, "AB");
  EXPECT_EQ(buf[3], 'x');              // stops right after the NUL
  UpperStringToBuffer("abc", buf, 4);  // exactly fits
  EXPECT_STREQ(buf, "ABC");
}

TEST(CaseTest, CapitalizeWords) {
  std::string s = "hello big-world  x";
  CapitalizeWords(&s, " -");
  EXPECT_EQ(s, "Hello Big-World  X");
  s = "";
  CapitalizeWords(&s, " ");
  EXPECT_EQ(s, "");
}

TEST(CaseTest, ClassifyCapitalization) {
  struct Case {
    const char* text;
    Capitalization want;
  };
  // Only ASCII letters count; digits, spaces and punctuation are skipped. A lone capital is all
  // upper case, not first upper case. In the last entry the accented letters are non-ASCII bytes,
  // so the single 't' decides.
  const Case kCases[] = {
      {"", kNoLetters},         {"123 ,.", kNoLetters},
      {"A", kAllUpperCase},     {"1a", kAllLowerCase},
      {"aB", kMixedCase},       {"Abc def", kFirstUpperCase},
      {"ABC-D", kAllUpperCase}, {"abc d", kAllLowerCase},
      {"ABc", kMixedCase},      {"AbC", kMixedCase},
      {"abC", kMixedCase},      {"\xC3\x89t\xC3\xA9", kAllLowerCase},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ClassifyCapitalization(c.text), c.want) << c.text;
  }
}

TEST(CaseTest, CaseCompare) {
  EXPECT_EQ(CaseCompare("HeLLo", "hello"), 0);
  // When one text is a prefix of the other, the shorter sorts first.
  EXPECT_LT(CaseCompare("ab", "abc"), 0);
  EXPECT_GT(CaseCompare("abc", "AB"), 0);
  EXPECT_LT(CaseCompare("abc", "ABD"), 0);
  EXPECT_EQ(CaseCompare("", ""), 0);
  // Bytes compare unsigned: 0xE9 sorts after every ASCII byte.
  EXPECT_GT(CaseCompare("\xE9", "z"), 0);
}

TEST(SearchTest, BoundedFind) {
  const char* h = "abcabd";
  // An empty needle matches at the start even when no bytes may be read.
  EXPECT_EQ(BoundedFind(h, "", 0), h);
  EXPECT_EQ(BoundedFind(h, "a", 0), nullptr);
  // The whole match must lie within the first n bytes: "abd" takes up offsets 3 to 5, so n has to
  // be at least 6.
  EXPECT_EQ(BoundedFind(h, "abd", 6), h + 3);
  EXPECT_EQ(BoundedFind(h, "abd", 5), nullptr);  // would end past n
  EXPECT_EQ(BoundedFind(h, "bc", 3), h + 1);
  EXPECT_EQ(BoundedFind(h, "x", 6), nullptr);
  // The scan stops at the NUL even when n is larger.
  const char with_nul[] = "ab\0cd";
  EXPECT_EQ(BoundedFind(with_nul, "cd", 5), nullptr);

  EXPECT_EQ(BoundedFindCaseInsensitive(h, "", 0), h);
  EXPECT_EQ(BoundedFindCaseInsensitive(h, "ABD", 6), h + 3);
  EXPECT_EQ(BoundedFindCaseInsensitive(h, "ABD", 5), nullptr);
  EXPECT_EQ(BoundedFindCaseInsensitive(h, "aBc", 3), h);
  EXPECT_EQ(BoundedFindCaseInsensitive(with_nul, "CD", 5), nullptr);
}

TEST(SearchTest, FindCaseInsensitiveAndAlnum) {
  const char* h = "Hello World";
  EXPECT_EQ(FindCaseInsensitive(h, ""), h);
  EXPECT_EQ(FindCaseInsensitive(h, "WORLD"), h + 6);
  EXPECT_EQ(FindCaseInsensitive(h, "worlds"), nullptr);

  const char* t = "--The U.S. army";
  // A needle without letters or digits counts as empty and matches at the very start, punctuation
  // included.
  EXPECT_EQ(FindAlnumCaseInsensitive(t, "!!"), t);
  // Other characters are skipped on both sides: 'U' at 6 and 'S' at 8 match "us" across the dot.
  // The result points at the first matched letter.
  EXPECT_EQ(FindAlnumCaseInsensitive(t, "us"), t + 6);
  EXPECT_EQ(FindAlnumCaseInsensitive(t, " u-s-a "), t + 6);
  EXPECT_EQ(FindAlnumCaseInsensitive(t, "the"), t + 2);
  EXPECT_EQ(FindAlnumCaseInsensitive(t, "armyx"), nullptr);
  EXPECT_EQ(FindAlnumCaseInsensitive("...", "a"), nullptr);
  // A mismatch restarts at the next letter, not past the partial match.
  const char* r = "aab";
  EXPECT_EQ(FindAlnumCaseInsensitive(r, "ab"), r + 1);
}

TEST(SearchTest, FindCharWithContext) {
  // The arguments are the text before the character, the character, the text after it and the
  // window size. The first "Key" starts at 5, its '=' is at 8, and the last "key" starts at 12.
  const char h[] = "x=1; Key=2; key=3";
  const size_t n = sizeof(h) - 1;
  EXPECT_EQ(FindCharWithContext(h, "KEY", '=', "3", n), h + 12);
  // A null context places no demand on that side. With a null left side the result is the '='
  // itself, otherwise the start of the left text.
  EXPECT_EQ(FindCharWithContext(h, "key", '=', nullptr, n), h + 5);
  EXPECT_EQ(FindCharWithContext(h, nullptr, '=', "2", n), h + 8);
  // The context must fit in the window too: the '3' is at offset 16, the last of 17 bytes, so n -
  // 1 cuts it off.
  EXPECT_EQ(FindCharWithContext(h, "key", '=', "3", n - 1), nullptr);
  EXPECT_EQ(FindCharWithContext(h, "x", '=', nullptr, 1), nullptr);
  EXPECT_EQ(FindCharWithContext(h, "x", '=', nullptr, 2), h);
  // Bytes after a NUL inside the window are searched.
  const char z[] = "a\0b=c";
  EXPECT_EQ(FindCharWithContext(z, "b", '=', "C", 5), z + 2);
}

TEST(SearchTest, PrefixesAndSuffixes) {
  const char* s = "Hello.txt";
  // The result points just past the prefix. A prefix longer than the text cannot match, as in the
  // call with length 3.
  EXPECT_EQ(SkipPrefix(s, 9, "Hell", 4), s + 4);
  EXPECT_EQ(SkipPrefix(s, 9, "hell", 4), nullptr);
  EXPECT_EQ(SkipPrefix(s, 3, "Hello", 5), nullptr);
  EXPECT_EQ(SkipPrefixCaseInsensitive(s, 9, "hELL", 4), s + 4);
  EXPECT_EQ(SkipPrefixCaseInsensitive(s, 9, "help", 4), nullptr);
  // A NUL at the same place in both ends the comparison as equal.
  const char a[] = "ab\0x";
  EXPECT_EQ(SkipPrefix(a, 4, "ab\0y", 4), a + 4);

  // The result is where the suffix begins, 9 - 4 = 5. An empty suffix is therefore found at the
  // terminating NUL.
  EXPECT_EQ(FindSuffix(s, 9, ".txt", 4), s + 5);
  EXPECT_EQ(FindSuffix(s, 9, ".TXT", 4), nullptr);
  EXPECT_EQ(FindSuffix(s, 2, "Hel", 3), nullptr);
  EXPECT_EQ(FindSuffixCaseInsensitive(s, 9, ".TXT", 4), s + 5);
  EXPECT_EQ(FindCStringSuffix(s, "txt"), s + 6);
  EXPECT_EQ(FindCStringSuffix(s, ""), s + 9);
  EXPECT_EQ(FindCStringSuffix("xt", "txt"), nullptr);
}

TEST(SearchTest, NthChar) {
  const char* s = "a,b,c";
  // Counting starts at 1, and 0 yields the start of the string. FindNthCharOrLast instead gives
  // the last match for 0, and also when there are fewer than n matches.
  EXPECT_EQ(FindNthChar(s, ',', 0), s);
  EXPECT_EQ(FindNthChar(s, ',', 2), s + 3);
  EXPECT_EQ(FindNthChar(s, ',', 3), nullptr);
  EXPECT_EQ(FindNthCharOrLast(s, ',', 1), s + 1);
  EXPECT_EQ(FindNthCharOrLast(s, ',', 5), s + 3);
  EXPECT_EQ(FindNthCharOrLast(s, ',', 0), s + 3);
  EXPECT_EQ(FindNthCharOrLast(s, ';', 1), nullptr);

  // These two return an index, with -1 for no such occurrence. Here 0 and negative counts give -1.
  EXPECT_EQ(FindNthOccurrence("a,b,c", ',', 0), -1);
  EXPECT_EQ(FindNthOccurrence("a,b,c", ',', 2), 3);
  EXPECT_EQ(FindNthOccurrence("a,b,c", ',', 3), -1);
  EXPECT_EQ(FindNthOccurrenceFromEnd("a,b,c", ',', 1), 3);
  EXPECT_EQ(FindNthOccurrenceFromEnd("a,b,c", ',', 2), 1);
  EXPECT_EQ(FindNthOccurrenceFromEnd("a,b,c", ',', 3), -1);
  EXPECT_EQ(FindNthOccurrenceFromEnd("a,b,c", ',', -1), -1);
}

TEST(SearchTest, ListTokensAndIdentifiers) {
  // A token must fill a whole item: "gr" begins "green" at 6 but is accepted only at 13. The end
  // of the string closes the last item as a comma would.
  const char* list = ",,red,green,,gr,blue";
  EXPECT_EQ(FindListToken(list, "gr", ','), list + 13);
  EXPECT_EQ(FindListToken(list, "blue", ','), list + 16);
  EXPECT_EQ(FindListToken(list, "red", ','), list + 2);
  EXPECT_EQ(FindListToken(list, "re", ','), nullptr);
  EXPECT_EQ(FindListToken(list, "blu", ','), nullptr);
  EXPECT_EQ(FindListToken(list, "", ','), list);
  EXPECT_EQ(FindListToken(nullptr, "a", ','), nullptr);
  EXPECT_EQ(FindListToken(list, nullptr, ','), nullptr);

  const char* id = "_a1b+c";
  EXPECT_EQ(SkipIdentifier(id), id + 4);
  EXPECT_EQ(SkipIdentifier("1abc"), nullptr);
  EXPECT_TRUE(IsIdentifier("_x9"));
  EXPECT_TRUE(IsIdentifier("x"));
  EXPECT_FALSE(IsIdentifier("x y"));
  EXPECT_FALSE(IsIdentifier("9x"));
  EXPECT_FALSE(IsIdentifier(""));
}

TEST(TokenTest, FindLineEnd) {
  struct Case {
    const char* text;
    int pos;
    int length;
  };
  // "\r\n" is one terminator of length 2, but "\n\r" ends at the '\n' with length 1. Without a
  // terminator, the position is the end of the text and the length 0.
  const Case kCases[] = {
      {"ab\r\ncd", 2, 2}, {"ab\ncd", 2, 1}, {"ab\rcd", 2, 1}, {"ab\r", 2, 1},
      {"ab\n\r", 2, 1},   {"abc", 3, 0},    {"", 0, 0},
  };
  for (const Case& c : kCases) {
    StringPiece s(c.text);
    LineEnd end = FindLineEnd(s);
    EXPECT_EQ(end.terminator - s.data(), c.pos) << c.text;
    EXPECT_EQ(end.length, c.length) << c.text;
  }
  // The piece's length bounds the scan.
  LineEnd end = FindLineEnd(StringPiece("ab\r\n", 3));
  EXPECT_EQ(end.length, 1);
}

TEST(TokenTest, ByteClasses) {
  // Empty text has no whitespace and yet is all whitespace, so a caller who cares must check for
  // empty separately.
  EXPECT_FALSE(ContainsWhitespace(""));
  EXPECT_TRUE(IsAllWhitespace(""));
  EXPECT_TRUE(ContainsWhitespace("a\vb"));
  // The literal is split because "\xA0b" would be read as a single, longer hex escape.
  EXPECT_FALSE(
      ContainsWhitespace("a\xA0"
                         "b"));
  EXPECT_TRUE(IsAllWhitespace(" \t\n\v\f\r"));
  EXPECT_FALSE(IsAllWhitespace(" x "));
  EXPECT_TRUE(IsAsciiBytes("a\0\x7F", 3));
  EXPECT_FALSE(IsAsciiBytes("a\x80", 2));
  EXPECT_TRUE(IsPrintableAscii(" ~azAZ09"));
  EXPECT_FALSE(IsPrintableAscii("a\tb"));
  EXPECT_FALSE(IsPrintableAscii("\x7F"));
  EXPECT_FALSE(IsPrintableAscii("\xC3\xA9"));
}

TEST(TokenTest, WhitespaceTokens) {
  StringPiece s("  ab cd");
  StringPiece t = FirstWhitespaceToken(s);
  EXPECT_EQ(t, "ab");
  EXPECT_EQ(t.data(), s.data() + 2);
  StringPiece blank(" \t ");
  t = FirstWhitespaceToken(blank);
  EXPECT_TRUE(t.empty());
  // An empty token still points into the input, at its end, so pointer arithmetic against the
  // source stays valid.
  EXPECT_EQ(t.data(), blank.data() + 3);

  const char* text = " \tfoo bar";
  const char* end = nullptr;
  EXPECT_EQ(NextWhitespaceToken(text, &end), text + 2);
  EXPECT_EQ(end, text + 5);
  // Passing the previous end as the new start walks through the tokens; the same variable can be
  // both input and output.
  EXPECT_EQ(NextWhitespaceToken(end, &end), text + 6);
  EXPECT_EQ(end, text + 9);
  // When there is no token, the end pointer must keep its old value.
  const char* untouched = text;
  end = untouched;
  EXPECT_EQ(NextWhitespaceToken(" \n ", &end), nullptr);
  EXPECT_EQ(NextWhitespaceToken(nullptr, &end), nullptr);
  EXPECT_EQ(end, untouched);
}

TEST(TokenTest, SplitOffToken) {
  // The text must be writable: each token is returned as a C string inside it, which takes a NUL
  // where the delimiter was. The pointer turns null after the last token, and that ends the loop.
  char text[] = "a,,b;c";
  char* s = text;
  std::vector<std::string> tokens;
  while (s != nullptr) tokens.push_back(SplitOffToken(&s, ",;"));
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(SplitOffToken(&s, ","), nullptr);

  // A trailing delimiter yields one more, empty token before the pointer turns null.
  char trailing[] = "a,";
  s = trailing;
  EXPECT_STREQ(SplitOffToken(&s, ","), "a");
  EXPECT_STREQ(SplitOffToken(&s, ","), "");
  EXPECT_EQ(s, nullptr);
}

TEST(TokenDeathTest, NextWhitespaceTokenNeedsEndPointer) {
  EXPECT_DEATH(NextWhitespaceToken("a", nullptr),
               "Check failed: end_ptr != NULL : precondition violated");
}

TEST(OtherTest, Copies) {
  EXPECT_EQ(NewCopyOfCString(nullptr), nullptr);
  EXPECT_EQ(NewCopyOfBytes(nullptr, 3), nullptr);
  // unique_ptr<char[]> frees with delete[], so the copy has to come from new[].
  std::unique_ptr<char[]> c(NewCopyOfCString("abc"));
  EXPECT_STREQ(c.get(), "abc");
  std::unique_ptr<char[]> b(NewCopyOfBytes("a\0bcd", 3));
  // Reading four bytes from a three-byte copy checks both that the inner NUL was copied and that a
  // terminating one was added.
  EXPECT_EQ(std::string(b.get(), 4), std::string("a\0b\0", 4));
}

TEST(OtherTest, KeyRangeStrings) {
  EXPECT_EQ(PrefixUpperBound("abc"), "abd");
  // 0xFF cannot be raised, so it is dropped and the byte before it is raised: 'a' becomes 'b'. If
  // no byte is left to raise, the result is empty.
  EXPECT_EQ(PrefixUpperBound("a\xFF"), "b");
  EXPECT_EQ(PrefixUpperBound("\xFF\xFF"), "");
  EXPECT_EQ(PrefixUpperBound(""), "");
  EXPECT_EQ(NextStringAfter("ab"), std::string("ab\0", 3));

  struct Case {
    const char* a;
    const char* b;
    const char* want;
  };
  // The first differing byte is raised and the rest dropped, if the result stays below b: "abcx"
  // gives "abd" against "abe", but against "abd" it would equal the limit and is kept. "abc" stays
  // too, as "abd" would be no shorter.
  const Case kCases[] = {
      {"abcx", "abe", "abd"},
      {"abcx", "abd", "abcx"},
      {"abc", "abe", "abc"},
      {"abc", "abcd", "abc"},
      {"abcd", "abc", "abcd"},
      {"", "b", ""},
      // 0xFF cannot be raised: no shorter string is found.
      {"\xFF"
       "ab",
       "\x01",
       "\xFF"
       "ab"},
  };
  for (const Case& c : kCases) {
    std::string out = "junk";
    ShortSeparatorBetween(c.a, c.b, &out);
    EXPECT_EQ(out, c.want) << c.a << " " << c.b;
  }
}

TEST(OtherTest, FormatRfc1123Time) {
  // 29 characters and the NUL. The longest "Invalid:" text below takes 28 and the NUL, so it fits
  // as well.
  char buf[30];
  EXPECT_STREQ(FormatRfc1123Time(1, buf), "Thu, 01 Jan 1970 00:00:01 GMT");
  EXPECT_EQ(FormatRfc1123Time(1, buf), buf);
  EXPECT_STREQ(FormatRfc1123Time(1234567890, buf),
               "Fri, 13 Feb 2009 23:31:30 GMT");
  EXPECT_STREQ(FormatRfc1123Time(-1, buf), "Wed, 31 Dec 1969 23:59:59 GMT");
  EXPECT_STREQ(FormatRfc1123Time(253402300799, buf),
               "Fri, 31 Dec 9999 23:59:59 GMT");
  EXPECT_STREQ(FormatRfc1123Time(253402300800, buf), "Invalid:253402300800");
  // Written as a subtraction because 9223372036854775808 does not fit in a signed 64-bit integer.
  EXPECT_STREQ(FormatRfc1123Time(-9223372036854775807 - 1, buf),
               "Invalid:-9223372036854775808");
  // 0 means now: some valid date.
  FormatRfc1123Time(0, buf);
  EXPECT_EQ(strlen(buf), 29u);
  EXPECT_STREQ(buf + 25, " GMT");

  char two[3] = "xx";
  PutTwoDigits(7, two);
  EXPECT_STREQ(two, "07");
  PutTwoDigits(99, two);
  EXPECT_STREQ(two, "99");
}

TEST(OtherDeathTest, PutTwoDigitsRange) {
  char two[2];
  EXPECT_DEATH(PutTwoDigits(-1, two), "Check failed: i >= 0 ");
  EXPECT_DEATH(PutTwoDigits(100, two), "Check failed: i < 100 ");
}

TEST(OtherTest, FormatToBuffer) {
  char buf[8];
  // The result is the length written, or 0 if the text did not fit. Seven characters and the NUL
  // just fill the eight bytes.
  EXPECT_EQ(FormatToBuffer(buf, sizeof(buf), "%d-%s", 42, "ab"), 5);
  EXPECT_STREQ(buf, "42-ab");
  EXPECT_EQ(FormatToBuffer(buf, 8, "%s", "1234567"), 7);
  EXPECT_EQ(FormatToBuffer(buf, 8, "%s", "12345678"), 0);  // cut
  EXPECT_EQ(FormatToBuffer(buf, 0, "%s", "x"), 0);
  memset(buf, 'x', sizeof(buf));
  // A negative capacity writes nothing.
  EXPECT_EQ(FormatToBuffer(buf, -1, "%s", "abcdefghijklmnop"), 0);
  EXPECT_EQ(buf[0], 'x');
}

TEST(OtherTest, ReadUntilDelimiter) {
  struct Case {
    std::string bytes;
    std::vector<std::pair<bool, std::string>> reads;
  };
  const Case kCases[] = {
      // The unterminated last line is returned as a line.
      {"ab", {{true, "ab"}, {false, ""}}},
      {"a;b", {{true, "a"}, {true, "b"}, {false, ""}}},
      {"a;", {{true, "a"}, {false, ""}}},
      {";;", {{true, ""}, {true, ""}, {false, ""}}},
      {"", {{false, ""}}},
      {"x\xFFy", {{true, "x"}, {true, "y"}, {false, ""}}},
  };
  for (const Case& c : kCases) {
    // Where char is signed, '\xFF' equals -1, the usual value of EOF. This case checks that such a
    // delimiter is not taken for the end of the file.
    const char delim = c.bytes.find('\xFF') != std::string::npos ? '\xFF' : ';';
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    // C requires repositioning between writing and reading the same stream; it also puts the reads
    // at the first byte.
    rewind(f);
    // Stale content must be replaced, even by the final read that returns false and leaves the
    // line empty.
    std::string line = "junk";
    for (const auto& want : c.reads) {
      EXPECT_EQ(ReadUntilDelimiter(f, &line, delim), want.first) << c.bytes;
      EXPECT_EQ(line, want.second) << c.bytes;
    }
    fclose(f);
  }
}

TEST(OtherTest, CharacterSet) {
  CharacterSet none;
  CharacterSet from_c("az\xFF");
  CharacterSet from_piece(StringPiece("\0\x80?", 3));
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int c = 0; c < 256; ++c) {
    const unsigned char b = static_cast<unsigned char>(c);
    EXPECT_FALSE(none.Contains(b));
    EXPECT_EQ(from_c.Contains(b), c == 'a' || c == 'z' || c == 0xFF) << c;
    EXPECT_EQ(from_piece.Contains(b), c == 0 || c == 0x80 || c == '?') << c;
  }
  none.Add(64);
  EXPECT_TRUE(none.Contains(64));
  EXPECT_FALSE(none.Contains(0));
}

}  // namespace
