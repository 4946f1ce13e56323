/*
 * Checks the strip, trim, replace and collapse functions on std::string, StringPiece,
 * pointer-and-length pairs and raw char buffers. Tables of cases drive several tests, and their
 * loops stream a name or the input into the failure message so that a failing row can be told
 * apart. The first table computes its results while it is being built; the others run row by row
 * on a fresh string. The tests written out step by step reuse one variable, so the order of their
 * steps matters.
 */
#include "strings/strip.h"

#include <string>

#include "gtest/gtest.h"

namespace {

// Runs an in-place operation on a copy of text and returns the copy.
template <typename Op>
std::string Apply(std::string text, Op op) {
  // op receives the address of the by-value parameter, so the edit touches only this copy.
  op(&text);
  return text;
}

TEST(StripTest, InPlaceOperations) {
  // got is filled in while the array is initialised, so all the operations run before the first
  // comparison. A crash inside one of them therefore shows no case name.
  struct Case {
    const char* name;
    std::string got;
    std::string want;
  } cases[] = {
      {"white", Apply(" \t a b \n", [](std::string* s) { StripWhiteSpace(s); }),
       "a b"},
      {"white all", Apply("   ", [](std::string* s) { StripWhiteSpace(s); }),
       ""},
      {"white empty", Apply("", [](std::string* s) { StripWhiteSpace(s); }),
       ""},
      {"white keeps 0xA0",
       Apply("\xA0 x \xA0", [](std::string* s) { StripWhiteSpace(s); }),
       "\xA0 x \xA0"},
      {"leading",
       Apply(" \ta ", [](std::string* s) { StripLeadingWhiteSpace(s); }), "a "},
      {"leading keeps bytes after NUL",
       Apply(std::string(" a\0b", 4),
             [](std::string* s) { StripLeadingWhiteSpace(s); }),
       std::string("a\0b", 3)},
      {"leading all",
       Apply("  ", [](std::string* s) { StripLeadingWhiteSpace(s); }), ""},
      {"trailing",
       Apply(" a \r\n", [](std::string* s) { StripTrailingWhiteSpace(s); }),
       " a"},
      {"trailing all",
       Apply(" \n", [](std::string* s) { StripTrailingWhiteSpace(s); }), ""},
      {"extra",
       Apply("  a  b  ", [](std::string* s) { RemoveExtraWhitespace(s); }),
       "a b"},
      {"extra keeps last of run",
       Apply("a \tb", [](std::string* s) { RemoveExtraWhitespace(s); }),
       "a\tb"},
      {"extra all",
       Apply("   ", [](std::string* s) { RemoveExtraWhitespace(s); }), ""},
      {"bracketed",
       Apply("a{b}c{d", [](std::string* s) { StripCurlyBraces(s); }), "ac{d"},
      {"bracketed no nesting",
       Apply("a{b{c}d}e", [](std::string* s) { StripCurlyBraces(s); }), "ad}e"},
      {"bracketed adjacent",
       Apply("(x)(y)z", [](std::string* s) { StripBracketed('(', ')', s); }),
       "z"},
      {"markup", Apply("a<b>c", [](std::string* s) { StripMarkupTags(s); }),
       "ac"},
      {"markup open", Apply("a<b", [](std::string* s) { StripMarkupTags(s); }),
       "a"},
      {"markup lone close",
       Apply("a>b", [](std::string* s) { StripMarkupTags(s); }), "a>b"},
      {"markup several",
       Apply("<p>x<i>y</i>>", [](std::string* s) { StripMarkupTags(s); }),
       "xy>"},
      {"replace set",
       Apply("a-b_c", [](std::string* s) { ReplaceCharsInSet(s, "-_", ' '); }),
       "a b c"},
      {"collapse set",
       Apply("  a \t b  ",
             [](std::string* s) { CollapseCharsInSet(s, " \t"); }),
       "a b"},
      {"collapse set first byte",
       Apply("a\t\tb", [](std::string* s) { CollapseCharsInSet(s, " \t"); }),
       "a b"},
      {"collapse set only members",
       Apply(" \t ", [](std::string* s) { CollapseCharsInSet(s, " \t"); }), ""},
      {"collapse set empty set",
       Apply("ab", [](std::string* s) { CollapseCharsInSet(s, ""); }), "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  const std::string tagged = "markup <x>";
  EXPECT_EQ(StripMarkupTags(tagged), "markup ");
  // The overload that takes a const string returns a new one and must leave its argument alone.
  EXPECT_EQ(tagged, "markup <x>");
}

TEST(StripTest, PointerAndLength) {
  const char* text = " \tab \n";
  int len = 6;
  StripWhiteSpace(&text, &len);
  // The pointer has moved past two bytes and len has dropped from 6 to 2; the text itself is not
  // written.
  EXPECT_EQ(std::string(text, len), "ab");

  const char* white = "   ";
  text = white;
  len = 3;
  StripWhiteSpace(&text, &len);
  EXPECT_EQ(len, 0);
  // Both sides are const char*, so this compares addresses: for all-white input the pointer must
  // not move.
  EXPECT_EQ(text, white);

  // A negative length must come back unchanged.
  len = -1;
  StripWhiteSpace(&text, &len);
  EXPECT_EQ(len, -1);
}

// At most one line end goes: "x\n\n" keeps its first newline, "\r\n" counts as one, and a lone
// "\r" is not a line end here.
TEST(StripTest, TrailingNewline) {
  struct Case {
    const char* text;
    bool stripped;
    const char* want;
  } cases[] = {
      {"x\r\n", true, "x"}, {"x\n\n", true, "x\n"}, {"x\r", false, "x\r"},
      {"", false, ""},      {"\n", true, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(StripTrailingNewline(&s), c.stripped) << c.text;
    EXPECT_EQ(s, c.want) << c.text;
  }
}

TEST(StripTest, PrefixAndSuffix) {
  EXPECT_EQ(StripSuffix("voice.pb", ".pb"), "voice");
  EXPECT_EQ(StripSuffix("voice.pb", "x"), "voice.pb");
  EXPECT_EQ(StripSuffix("pb", "voice.pb"), "pb");
  EXPECT_EQ(StripPrefix("voice.pb", "voice"), ".pb");
  EXPECT_EQ(StripPrefix("voice.pb", ""), "voice.pb");
  EXPECT_EQ(StripPrefix(StringPiece(), ""), "");

  // The old value shows that a failed try still writes result: it receives the whole input.
  std::string result = "old";
  EXPECT_FALSE(TryStripSuffix("voice.pb", "x", &result));
  EXPECT_EQ(result, "voice.pb");
  EXPECT_TRUE(TryStripSuffix("voice.pb", ".pb", &result));
  EXPECT_EQ(result, "voice");
  EXPECT_TRUE(TryStripPrefix("voice.pb", "voice.", &result));
  EXPECT_EQ(result, "pb");
  EXPECT_FALSE(TryStripPrefix("v", "voice", &result));
  EXPECT_EQ(result, "v");
}

// The calls on s build on each other: "xxyaxy" loses three leading bytes, then two trailing ones,
// then the "a" that is left.
TEST(StripTest, CharsInSet) {
  std::string s = "xxyaxy";
  EXPECT_EQ(StripLeadingCharsInSet(&s, "xy"), 3);
  EXPECT_EQ(s, "axy");
  EXPECT_EQ(StripTrailingCharsInSet(&s, "xy"), 2);
  EXPECT_EQ(s, "a");
  EXPECT_EQ(StripTrailingCharsInSet(&s, "a"), 1);
  EXPECT_EQ(s, "");

  s = std::string("a\0b", 3);
  // The return value is the new length, 2, not the number of bytes removed, which is 1. The
  // explicit lengths are needed because a plain literal would end at its NUL.
  EXPECT_EQ(RemoveCharsInSet(&s, StringPiece("\0", 1)), 2);
  EXPECT_EQ(s, "ab");
  EXPECT_EQ(RemoveCharsInSet(&s, ""), 2);

  char buf[] = "banana";
  EXPECT_EQ(RemoveCharInPlace(buf, 'a'), 3);
  EXPECT_STREQ(buf, "bnn");

  // Only the first 4 bytes are processed. The kept "xy" moves to the front, and bytes 2 and 3
  // still hold the old 'a' and 'y'.
  char block[] = {'a', 'x', 'a', 'y', '!'};
  EXPECT_EQ(RemoveCharInPlace(block, 4, 'a'), 2);
  EXPECT_EQ(std::string(block, 5), "xyay!");  // no NUL is written

  char text[] = "a-b_c";
  EXPECT_EQ(RemoveCharsInSetInPlace(text, "-_"), 3);
  EXPECT_STREQ(text, "abc");

  char replace[] = {'a', '-', 'b', '-'};
  // The length of 3 leaves the '-' at index 3 outside the range, so it survives.
  ReplaceCharsInSet(replace, 3, "-", '+');
  EXPECT_EQ(std::string(replace, 4), "a+b-");
}

TEST(StripTest, CollapseCharRuns) {
  struct Case {
    const char* text;
    // Index where collapsing begins. In "a//b//" with 3 the run at 1 is skipped and only the last
    // one shrinks; -5 acts like 0, and 9 lies past the end and changes nothing.
    int start;
    const char* want;
    // Count of bytes dropped, unlike the new length that RemoveCharsInSet returns.
    int removed;
  } cases[] = {
      {"a//b///c", 0, "a/b/c", 3},
      {"//a//", -5, "/a/", 2},
      {"a//b//", 3, "a//b/", 1},
      {"a//", 9, "a//", 0},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(CollapseCharRuns(&s, '/', c.start), c.removed) << c.text;
    EXPECT_EQ(s, c.want) << c.text;
  }
}

// One zero must survive when the text is all zeros, while "0a" shows that the byte after the zeros
// need not be a digit.
TEST(StripTest, LeadingZeros) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"000", "0"}, {"0012", "12"}, {"0a", "a"}, {"0", "0"},
      {"", ""},     {"100", "100"}, {"01", "1"},
  };
  for (const Case& c : cases) {
    std::string s = c.text;
    StripLeadingZeros(&s);
    EXPECT_EQ(s, c.want) << c.text;
  }
}

// EXPECT_DEATH runs the call in a child process and matches its error output against the pattern.
TEST(StripDeathTest, RemoveExtraWhitespaceNull) {
  EXPECT_DEATH(RemoveExtraWhitespace(nullptr), "s != NULL");
}

}  // namespace
