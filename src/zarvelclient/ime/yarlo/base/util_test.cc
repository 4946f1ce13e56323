/*
 * Pins down the behaviour of the general Util helpers: UTF-8 decoding and encoding, splitting and
 * joining, escaping, random bytes and ASCII or full-width case changes. Most tests feed literal
 * bytes to a helper and compare the exact result, with tables where many inputs share the same
 * checks. Malformed, empty and truncated inputs get as much room as ordinary ones, because callers
 * depend on what comes back for them. Output strings are often reused or prefilled to show whether
 * a helper appends or replaces.
 */
#include "zarvelclient/ime/yarlo/base/util.h"

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace yarlo {
namespace {

// Two decoders must agree on each row. Surrogates and the old five- and six-byte forms up to
// 0x7FFFFFFF are accepted, while overlong forms, FE, FF, stray continuation bytes and truncated
// sequences are refused.
TEST(Utf8Test, DecodesFirstCharacters) {
  struct Case {
    std::string bytes;
    bool ok;
    char32 value;
    int length;
  } cases[] = {
      {"a", true, 'a', 1},
      {"\xE3\x81\x82x", true, 0x3042, 3},
      {"\xED\xA0\x80", true, 0xD800, 3},
      {"\xF8\x88\x80\x80\x80", true, 0x200000, 5},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", true, 0x7FFFFFFF, 6},
      {"\xC0\x80", false, 0, 0},
      {"\xE0\x80\x80", false, 0, 0},
      {"\xFE", false, 0, 0},
      {"\xFF", false, 0, 0},
      {"\x80", false, 0, 0},
      {"\xE3\x81", false, 0, 0},
      {"\xE3\x41\x82", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start with junk, so a failed decode has to write 0 into the value to match the
    // table.
    char32 value = -1;
    StringPiece rest("junk");
    EXPECT_EQ(Util::DecodeFirstChar(c.bytes, &value, &rest), c.ok) << c.bytes;
    EXPECT_EQ(value, c.value);
    if (c.ok) {
      EXPECT_EQ(rest.size(), static_cast<int>(c.bytes.size()) - c.length);
    }
    size_t mblen = 99;
    EXPECT_EQ(Util::Utf8ToCodePoint(c.bytes.data(),
                                    c.bytes.data() + c.bytes.size(), &mblen),
              c.value);
    // A length of 0 marks a failure here, so a caller that advances by it would not move on bad
    // input.
    EXPECT_EQ(mblen, static_cast<size_t>(c.length));
  }
  // Both output pointers may be null when the caller just wants to know whether the text decodes.
  EXPECT_TRUE(Util::DecodeFirstChar("b", nullptr, nullptr));
  EXPECT_FALSE(Util::DecodeLastChar("\x80\x80", nullptr, nullptr));
  // A stray continuation byte after a complete character is a failure; the decoder must not skip
  // back and return the a.
  EXPECT_FALSE(Util::DecodeLastChar("a\x80", nullptr, nullptr));
  StringPiece rest;
  char32 last;
  // The argument order differs from DecodeFirstChar: here the remaining text comes before the
  // character.
  ASSERT_TRUE(Util::DecodeLastChar("a\xE3\x81\x82", &rest, &last));
  EXPECT_EQ(last, 0x3042);
  EXPECT_EQ(rest, "a");
}

TEST(Utf8Test, IteratorsStopAtTheFirstBadSequence) {
  std::vector<char32> seen;
  // The literal is split because c and d are hex digits and would otherwise be read as part of the
  // \xFF escape.
  for (Utf8CharIterator it("ab\xFF"
                           "cd");
       !it.Done(); it.Next()) {
    seen.push_back(it.Get());
  }
  // The bad byte ends the walk without an error, so the valid c and d behind it are not reported.
  EXPECT_EQ(seen, (std::vector<char32>{'a', 'b'}));
  seen.clear();
  for (Utf8ReverseCharIterator it("a\xE3\x81\x82"
                                  "b");
       !it.Done(); it.Next()) {
    seen.push_back(it.Get());
  }
  EXPECT_EQ(seen, (std::vector<char32>{'b', 0x3042, 'a'}));
  Utf8CharIterator done("");
  EXPECT_DEATH(done.Get(), "!done_");
}

TEST(Utf8Test, EncodesAndWalks) {
  // Seven bytes hold the longest encoding, six bytes, plus the terminating NUL that EXPECT_STREQ
  // relies on.
  char buffer[7];
  // Code point 0 has length 0: the buffer holds just the terminator, which is why appending it
  // further down leaves the string at three bytes.
  EXPECT_EQ(Util::EncodeCodePoint(0, buffer), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(Util::EncodeCodePoint(0x3042, buffer), 3u);
  EXPECT_STREQ(buffer, "\xE3\x81\x82");
  EXPECT_EQ(Util::EncodeCodePoint(0x7FFFFFFF, buffer), 6u);
  std::string out = "x";
  Util::CodePointToUtf8(0x20AC, &out);
  EXPECT_EQ(out, "\xE2\x82\xAC");
  Util::AppendCodePointAsUtf8(0, &out);
  EXPECT_EQ(out.size(), 3u);
  // A stray continuation byte still has length 1, so a walk that steps by this length moves
  // forward.
  EXPECT_EQ(Util::Utf8CharLength("\x80"), 1u);
  for (int b = 0xF8; b <= 0xFF; ++b) {
    const char c = static_cast<char>(b);
    // Lead bytes from F8 up are given length 4 here, while the decoder cases above read F8 as five
    // bytes and FD as six.
    EXPECT_EQ(Util::Utf8CharLength(&c), 4u);
  }
  // A character cut off by the end of the text still counts as one.
  EXPECT_EQ(Util::CountUtf8Chars("\xE3\x81", 2), 1u);
  EXPECT_EQ(Util::CountUtf8Chars("abc", 0), 0u);
  const std::string aiu = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
  EXPECT_EQ(Util::Utf8Substring(aiu, 1, 1), "\xE3\x81\x84");
  // A start beyond the last character gives an empty piece instead of failing.
  EXPECT_TRUE(Util::Utf8Substring(aiu, 5).empty());
  EXPECT_EQ(Util::Utf8Substring(aiu, 0), aiu);
  std::vector<std::string> chars;
  Util::SplitIntoUtf8Chars("a" + aiu, &chars);
  EXPECT_EQ(chars.size(), 4u);
  std::string bom = "\xEF\xBB";
  Util::StripUtf8Bom(&bom);
  // Two of the three BOM bytes are not a BOM and must stay.
  EXPECT_EQ(bom.size(), 2u);
  bom = "\xEF\xBB\xBFx";
  Util::StripUtf8Bom(&bom);
  EXPECT_EQ(bom, "x");
  EXPECT_FALSE(Util::StartsWithUtf16Bom("\xFF"));
  EXPECT_TRUE(Util::StartsWithUtf16Bom("\xFE\xFF"));
}

TEST(SplitTest, PieceSplittersAndByteCodec) {
  // Takes the splitter by value and copies its pieces into strings, so one helper serves both
  // delimiter policies and both empty-piece policies.
  auto pieces = [](auto splitter) {
    std::vector<std::string> out;
    for (; !splitter.Done(); splitter.Next())
      out.push_back(splitter.Get().ToString());
    return out;
  };
  const StringPiece text(",a,,b,");
  EXPECT_EQ(pieces(PieceSplitter<OneDelimiter, DropEmpty>(text, ",")),
            (std::vector<std::string>{"a", "b"}));
  // Four commas give five pieces when empty ones are kept: before, between and after the
  // delimiters.
  EXPECT_EQ(pieces(PieceSplitter<OneDelimiter, KeepEmpty>(text, ",")),
            (std::vector<std::string>{"", "a", "", "b", ""}));
  EXPECT_EQ(pieces(PieceSplitter<AnyDelimiter, KeepEmpty>("a \t b", " \t")),
            (std::vector<std::string>{"a", "", "", "b"}));
  EXPECT_EQ(pieces(PieceSplitter<OneDelimiter, KeepEmpty>(",", ",")),
            (std::vector<std::string>{"", ""}));
  // Empty text is the exception to that count: it gives no pieces, not one empty piece.
  EXPECT_TRUE(pieces(PieceSplitter<AnyDelimiter, KeepEmpty>("", ",")).empty());
  // A delimiter byte above 0x7F must match too, whether plain char is signed or not.
  EXPECT_EQ(pieces(PieceSplitter<AnyDelimiter, DropEmpty>("x\xFFy", "\xFF")),
            (std::vector<std::string>{"x", "y"}));

  const std::string bytes = Util::Uint64ToBigEndianBytes(0x0102030405060708ull);
  EXPECT_EQ(bytes, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  uint64 v = 7;
  EXPECT_TRUE(Util::BigEndianBytesToUint64(bytes, &v));
  EXPECT_EQ(v, 0x0102030405060708ull);
  EXPECT_FALSE(Util::BigEndianBytesToUint64(bytes.substr(1), &v));
  EXPECT_FALSE(Util::BigEndianBytesToUint64(bytes + "x", &v));
  // Seven and nine bytes were both refused, and neither attempt may have changed v.
  EXPECT_EQ(v, 0x0102030405060708ull);
}

TEST(SplitTest, SplitsJoinsAndTrims) {
  std::vector<std::string> out;
  Util::SplitOnDelimiters(",a,,b,", ",", &out);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
  out.clear();
  Util::SplitOnDelimitersKeepingEmpty(",a,,b,", ",", &out);
  EXPECT_EQ(out, (std::vector<std::string>{"", "a", "", "b", ""}));
  out.clear();
  // With no delimiters the whole text is one piece.
  Util::SplitOnDelimiters("a b", "", &out);
  EXPECT_EQ(out, (std::vector<std::string>{"a b"}));
  std::vector<StringPiece> views;
  Util::SplitOnDelimiters("x y", " ", &views);
  ASSERT_EQ(views.size(), 2u);

  // The rows fix the CSV dialect. A doubled quote inside quotes stands for one quote, and text
  // between a closing quote and the next comma is dropped. Leading spaces go while trailing ones
  // stay, and an unclosed quote runs to the end. A final comma adds an empty field after a plain
  // field but not after a quoted one.
  struct Csv {
    std::string line;
    std::vector<std::string> fields;
  } csv[] = {
      {"a,\"b,c\",\"d\"\"e\"", {"a", "b,c", "d\"e"}},
      {"a,", {"a", ""}},
      {"\"a\",", {"a"}},
      {"a,,", {"a", "", ""}},
      {" a ,b", {"a ", "b"}},
      {"\"ab\"cd,e", {"ab", "e"}},
      {"\"ab", {"ab"}},
      {"", {}},
  };
  for (const Csv& c : csv) {
    // Starts with an old entry because SplitCsvLine must replace the contents, even when the line
    // is empty.
    std::vector<std::string> fields = {"stale"};
    Util::SplitCsvLine(c.line, &fields);
    EXPECT_EQ(fields, c.fields) << c.line;
  }

  std::string joined = "x";
  // Joining an empty list must still clear the old output.
  Util::JoinWithDelimiter(std::vector<std::string>{}, ",", &joined);
  EXPECT_EQ(joined, "");
  Util::JoinWithDelimiter(std::vector<StringPiece>{"a", "b", "c"}, ", ",
                          &joined);
  EXPECT_EQ(joined, "a, b, c");
  std::string out2;
  // The delimiter is written just when the output already has text, so building "x,y" needs no
  // special first step.
  Util::AppendWithDelimiter(",", "x", &out2);
  Util::AppendWithDelimiter(",", "y", &out2);
  EXPECT_EQ(out2, "x,y");
  Util::ConcatTwo("ab", "cd", &out2);
  EXPECT_EQ(out2, "abcd");
  Util::TrimAsciiWhitespace("\tx y\n", &out2);
  EXPECT_EQ(out2, "x y");
  Util::TrimAsciiWhitespace("   ", &out2);
  EXPECT_EQ(out2, "");
  // The ideographic space U+3000 is not ASCII whitespace and must survive trimming.
  Util::TrimAsciiWhitespace("\xE3\x80\x80", &out2);
  EXPECT_EQ(out2, "\xE3\x80\x80");
  std::string line = "abc\r\n";
  // The result tells whether something was removed, so a second call on the chopped line returns
  // false.
  EXPECT_TRUE(Util::ChopLineEnds(&line));
  EXPECT_EQ(line, "abc");
  EXPECT_FALSE(Util::ChopLineEnds(&line));
  // "5-" plus 2000 letters is 2002 bytes, which shows that long results are not cut to a small
  // buffer.
  EXPECT_EQ(
      Util::FormatString("%d-%s", 5, std::string(2000, 'z').c_str()).size(),
      2002u);
}

TEST(EscapeTest, EncodingsAndReplacements) {
  std::string out;
  Util::PercentEncode("a b/\xE3\x81\x82-_.~", &out);
  // The encoder also escapes - _ . and ~, and writes a space as %20. The decoder below
  // additionally reads + as a space.
  EXPECT_EQ(out, "a%20b%2F%E3%81%82%2D%5F%2E%7E");
  Util::PercentDecode("a+b%41%4a", &out);
  EXPECT_EQ(out, "a bAJ");
  Util::PercentDecode("%4", &out);
  // An escape missing its second digit is copied through unchanged.
  EXPECT_EQ(out, "%4");
  std::string base = "q?";
  Util::AppendQueryParams({{"a", "1 2"}, {"b", "x"}}, &base);
  EXPECT_EQ(base, "q?a=1%202&b=x");
  Util::AppendQueryParams({}, &base);
  EXPECT_EQ(base, "q?a=1%202&b=x");
  EXPECT_EQ(Util::HexEscape("A\xE3"), "\\x41\\xE3");
  EXPECT_TRUE(Util::HexUnescape("\\x41\\x42", &out));
  EXPECT_EQ(out, "AB");
  EXPECT_FALSE(Util::HexUnescape("\\x4", &out));
  EXPECT_FALSE(Util::HexUnescape("\\x41z", &out));
  // The whole input must consist of \xHH groups. On failure the output keeps what was decoded
  // before the bad part, here the A.
  EXPECT_EQ(out, "A");
  EXPECT_TRUE(Util::HexUnescape("", &out));
  EXPECT_EQ(Util::PercentEncodeAllBytes("AB"), "%41%42");
  std::string res = "pre:";
  Util::HtmlEscape("<a href='x'>&", &res);
  // The kept prefix shows that the HTML helpers append, which is why res is cleared between the
  // calls that follow.
  EXPECT_EQ(res, "pre:&lt;a href=&#39;x&#39;&gt;&amp;");
  res.clear();
  Util::HtmlUnescape("&amp;lt;&quot;", &res);
  EXPECT_EQ(res, "<\"");  // the passes run in order: &amp; first
  res.clear();
  Util::EscapeLessThanSign("<b>", &res);
  EXPECT_EQ(res, "&lt;b>");
  res.clear();
  Util::ReplaceSubstring("aaa", "a", "b", false, &res);
  Util::ReplaceSubstring("aaa", "a", "b", true, &res);
  Util::ReplaceSubstring("aaa", "", "b", true, &res);
  // The three calls append "baa" (first match replaced), "bbb" (all replaced) and "aaa", since an
  // empty pattern matches nothing.
  EXPECT_EQ(res, "baabbbaaa");
}

// Random(n) gives values from 0 up to but not including n, with Random(0) defined as 0 and a
// negative bound aborting.
TEST(RandomTest, RangesAndAlphabet) {
  EXPECT_EQ(Util::Random(0), 0);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Util::Random(1), 0);
    const int r = Util::Random(255);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 255);
  }
  EXPECT_DEATH(Util::Random(-1), "should be positive or 0");
  char untouched = 'u';
  Util::GetSecureRandomBytes(&untouched, 0);
  EXPECT_EQ(untouched, 'u');
  char text[256];
  // The buffer is filled to its last byte with no terminating NUL, since the loop below would
  // reject one.
  Util::GetSecureRandomAsciiText(text, sizeof(text));
  const std::string alphabet =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
  for (char c : text) EXPECT_NE(alphabet.find(c), std::string::npos);
}

TEST(CaseTest, ConvertsLettersAndTestsWords) {
  // Rows split their literals wherever a letter after a hex escape would be taken as another hex
  // digit. The "a\xFFb" row shows that conversion stops at the first invalid byte and leaves the
  // rest, including the b, as it was.
  struct Case {
    void (*convert)(std::string*);
    std::string in, out;
  } cases[] = {
      {&Util::LowerCaseLetters,
       "\xEF\xBC\xA1\xEF\xBC\xA2"
       "C",
       "\xEF\xBD\x81\xEF\xBD\x82"
       "c"},
      {&Util::LowerCaseLetters,
       "\xE3\x81\x82"
       "A1",
       "\xE3\x81\x82"
       "a1"},
      {&Util::UpperCaseLetters,
       "a\xFF"
       "b",
       "A\xFF"
       "b"},
      {&Util::CapitalizeText, "hELLO", "Hello"},
      {&Util::CapitalizeText, "\xEF\xBD\x88\xEF\xBC\xA5\xEF\xBC\xAC",
       "\xEF\xBC\xA8\xEF\xBD\x85\xEF\xBD\x8C"},
      {&Util::CapitalizeText, "", ""},
      {&Util::CapitalizeText,
       "\xE3\x81\x82"
       "bC",
       "\xE3\x81\x82"
       "bc"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    c.convert(&s);
    EXPECT_EQ(s, c.out) << c.in;
  }
  EXPECT_TRUE(Util::IsCapitalizedAscii("Abc"));
  EXPECT_FALSE(Util::IsCapitalizedAscii("ABC"));
  EXPECT_TRUE(Util::IsUniformCaseAscii("ABC"));
  EXPECT_TRUE(Util::IsUniformCaseAscii("abc"));
  EXPECT_FALSE(Util::IsUniformCaseAscii("Abc"));
  EXPECT_TRUE(Util::IsUpperOrCapitalizedAscii("Abc"));
  EXPECT_TRUE(Util::IsUpperOrCapitalizedAscii("ABC"));
  EXPECT_FALSE(Util::IsUpperOrCapitalizedAscii("abc"));
  EXPECT_FALSE(Util::IsAllLowerAscii("abc1"));
  // Empty text counts as all upper case because it holds no character that breaks the rule.
  EXPECT_TRUE(Util::IsAllUpperAscii(""));
  EXPECT_TRUE(Util::IsAsciiWordText("rock 'n' roll!"));
  EXPECT_FALSE(Util::IsAsciiWordText("a_b"));
  EXPECT_FALSE(Util::IsAsciiWordText("a.b"));
}

}  // namespace
}  // namespace yarlo
