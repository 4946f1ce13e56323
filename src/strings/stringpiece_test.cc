/*
 * Checks StringPiece and the free functions declared with it at their boundaries: null and empty
 * pieces, positions at and past the end, embedded NUL bytes and decimal overflow. Searches run
 * from one table of computed and expected results, while operations that change a piece are
 * checked step by step, so later expectations depend on earlier calls. Comparing data() with the
 * source pointer proves that a result views the original bytes. The death tests cover
 * preconditions that end the process.
 */
#include "strings/stringpiece.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace {

// EXPECT_EQ binds its arguments by reference, which needs an object with storage; this copy has
// its own, whatever the class member has.
const stringpiece_ssize_type npos = StringPiece::npos;

TEST(StringPieceTest, Construction) {
  EXPECT_EQ(StringPiece().data(), nullptr);
  EXPECT_EQ(StringPiece(static_cast<const char*>(nullptr)).size(), 0);
  // The explicit length keeps the embedded NUL; strlen would stop after "ab".
  std::string s("ab\0c", 4);
  StringPiece p(s);
  EXPECT_EQ(p.size(), 4);
  EXPECT_EQ(p.ToString(), s);
  EXPECT_EQ(StringPiece(p, 1).ToString(), std::string("b\0c", 3));
  EXPECT_EQ(StringPiece(p, 1, 100).size(), 3);
  // A position equal to the size is still valid and gives an empty piece.
  EXPECT_EQ(StringPiece(p, 4).size(), 0);
}

TEST(StringPieceTest, FindFamily) {
  StringPiece abc("abc");
  StringPiece empty;
  struct Case {
    stringpiece_ssize_type got, want;
  } cases[] = {
      {empty.find("", 0), 0},
      {empty.find("", 1), npos},
      {abc.find("", 3), 3},
      {abc.find("", 4), npos},
      {abc.find("bc", 0), 1},
      {abc.find("bc", 2), npos},
      {StringPiece("banana").find("ana", 2), 3},
      {abc.find('c', 0), 2},
      {abc.find('c', 3), npos},
      {abc.find('a', npos), npos},
      {abc.rfind("", npos), 3},
      {abc.rfind("abcd", npos), npos},
      {StringPiece("banana").rfind("ana", npos), 3},
      {StringPiece("banana").rfind("ana", 2), 1},
      {abc.rfind('a', npos), 0},
      {empty.rfind('a', npos), npos},
      {abc.find_first_not_of("", 1), 1},
      {abc.find_first_not_of("", 3), npos},
      {abc.find_last_not_of("", npos), 2},
      {abc.find_first_of("", 0), npos},
      {abc.find_last_of("", npos), npos},
      {abc.find_first_of("cb", 0), 1},
      {abc.find_first_of("x", 0), npos},
      {abc.find_first_not_of("ab", 0), 2},
      {abc.find_first_not_of('a', 0), 1},
      {abc.find_last_of("ab", npos), 1},
      {abc.find_last_of("ab", 0), 0},
      {abc.find_last_not_of("bc", npos), 0},
      {abc.find_last_not_of('c', npos), 1},
      {StringPiece("aaa").find_last_not_of("a", npos), npos},
      {empty.find_first_not_of("", 0), npos},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    // Rows have no names, so the message gives the row's index, counted from 0.
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

TEST(StringPieceTest, SubstrCopyAndConsume) {
  const char* text = "abc";
  StringPiece abc(text);
  StringPiece tail = abc.substr(10, 5);
  EXPECT_TRUE(tail.empty());
  // Position 10 is clamped to the end, so the empty result still points into the text instead of
  // being null.
  EXPECT_EQ(tail.data(), text + 3);
  EXPECT_EQ(abc.substr(1, npos), "bc");

  char buf[4] = {};
  EXPECT_EQ(abc.copy(buf, 10, 3), 0);
  EXPECT_EQ(abc.copy(buf, 2, 1), 2);
  EXPECT_EQ(std::string(buf, 2), "bc");

  StringPiece p("abc");
  EXPECT_TRUE(p.consume_prefix(""));
  EXPECT_EQ(p, "abc");
  EXPECT_FALSE(p.consume_suffix("abcd"));
  EXPECT_TRUE(p.consume_prefix("ab"));
  EXPECT_EQ(p, "c");

  std::string target = "old";
  StringPiece("new").CopyToString(&target);
  EXPECT_EQ(target, "new");
  StringPiece().AppendToString(&target);
  StringPiece("!").AppendToString(&target);
  EXPECT_EQ(target, "new!");
}

TEST(StringPieceTest, StreamIgnoresWidth) {
  std::ostringstream out;
  out.width(10);
  out.fill('*');
  out << StringPiece("ab");
  EXPECT_EQ(out.str(), "ab");
}

TEST(StringPieceTest, FreeFunctions) {
  // Four bytes go at the front and three at the back; the inner space stays.
  StringPiece s(" \t\r\nx y\x0b\x0c ");
  EXPECT_EQ(StripWhiteSpace(&s), 7);
  EXPECT_EQ(s, "x y");

  StringPiece colon("a:b:c");
  StripThroughChar(&colon, ':');
  EXPECT_EQ(colon, "b:c");
  StringPiece none("abc");
  StripThroughChar(&none, ':');
  EXPECT_TRUE(none.empty());

  uint64 v = 7;
  StringPiece max("18446744073709551615x");
  EXPECT_TRUE(ConsumeLeadingDecimal(&max, &v));
  EXPECT_EQ(v, 18446744073709551615ull);
  EXPECT_EQ(max, "x");
  StringPiece over("18446744073709551616");
  // Resetting v to 7 lets the check below show that a failed parse leaves it alone.
  v = 7;
  EXPECT_FALSE(ConsumeLeadingDecimal(&over, &v));
  EXPECT_EQ(over.size(), 20);
  EXPECT_EQ(v, 7u);
  StringPiece letter("x1");
  EXPECT_FALSE(ConsumeLeadingDecimal(&letter, &v));

  EXPECT_TRUE(CaseEqual("HeLLo", "hello"));
  // These bytes differ by 0x20, just like 'A' and 'a', yet must not fold because they lie outside
  // 'A'..'Z'.
  EXPECT_FALSE(CaseEqual("\xC4", "\xE4"));
  EXPECT_TRUE(CaseHasPrefix("Hello", "hE"));
  EXPECT_TRUE(CaseHasSuffix("Hello", "LLO"));
  EXPECT_FALSE(CaseHasSuffix("lo", "LLO"));
  EXPECT_EQ(CaseFind("xxABc", "abC"), 2);
  EXPECT_EQ(CaseFind("ab", ""), 0);
  EXPECT_EQ(CaseFind("ab", "abc"), npos);

  const char* abc = "abc";
  StringPiece common = CommonPrefix(abc, "abd");
  EXPECT_EQ(common, "ab");
  EXPECT_EQ(common.data(), abc);
  EXPECT_EQ(CommonPrefix("", "a").data(), nullptr);
}

TEST(StringPieceDeathTest, FatalChecksAndAssertions) {
  StringPiece abc("abc");
  EXPECT_DEATH(StringPiece(abc, 4), "Check failed: pos <= x.length_ ");
  EXPECT_DEATH(StringPiece(abc, -1), "Check failed: 0 <= pos ");
  EXPECT_DEATH(StringPiece(abc, 0, -1), "Check failed: len >= 0 ");
  char buf[4];
  EXPECT_DEATH(abc.copy(buf, 1, 4),
               "Check failed: .*requires 'pos' in \\[0,size\\)\\.");
  // This and the next expectation rely on assert, so they need a build without NDEBUG.
  EXPECT_DEATH(abc[3], "i < length_");
  EXPECT_DEATH(StringPiece("a", -1), "len >= 0");
  // 2147483648 is one more than a signed 32-bit length can hold; the direct call avoids building
  // such a string.
  EXPECT_DEATH(
      StringPiece::LogFatalSizeTooBig(2147483648u, "size_t to int conversion"),
      "size too big: 2147483648 details: size_t to int conversion");
}

}  // namespace
