/*
 * Checks concatenation and appending through their public functions and the two internal list
 * functions, comparing whole results. Argument counts are varied on purpose, since the number of
 * arguments selects a different overload. The death tests match the text of the fatal message, so
 * they depend on the wording of the overlap macro and on the parameter names in the functions that
 * use it.
 */
#include "strings/strcat.h"

#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

TEST(StrCatTest, ArgumentKinds) {
  const std::string str = "str";
  const char* c_str = "cstr";
  EXPECT_EQ(StrCat(StringPiece(), StringPiece()), "");
  EXPECT_EQ(StrCat("x", -17), "x-17");
  EXPECT_EQ(StrCat(str, c_str, StringPiece("piece")), "strcstrpiece");
  // The longest 32-bit and 64-bit texts: 11 characters with the sign, and 20 digits.
  EXPECT_EQ(StrCat(std::numeric_limits<int32>::min(), "/",
                   std::numeric_limits<uint64>::max()),
            "-2147483648/18446744073709551615");
  // Both values lie outside the int32 range, so a wrong constructor choice would change the
  // digits.
  EXPECT_EQ(StrCat(int64{-9000000000}, " ", uint32{4000000000u}),
            "-9000000000 4000000000");
  EXPECT_EQ(StrCat(0.1f, " ", 1.0 / 3), "0.1 0.33333333333333331");
  EXPECT_EQ(StrCat(size_t{7}, 'a'), "797");  // a char is its code
  // The length 3 keeps the embedded NUL in the piece. The expected string needs its own length for
  // the same reason.
  EXPECT_EQ(StrCat(StringPiece("a\0b", 3), "c"), std::string("a\0bc", 4));
  EXPECT_EQ(StrCat("one"), "one");
}

TEST(StrCatTest, ManyArguments) {
  EXPECT_EQ(StrCat(1, 2, 3, 4), "1234");
  EXPECT_EQ(StrCat(1, "-", 2, "-", 3), "1-2-3");
  // Nine arguments: the last four travel through the template's parameter pack.
  EXPECT_EQ(
      StrCat("a", 1, "b", 2, "c", 3, HexValue(255), 4.5f, std::string("z")),
      "a1b2c3ff4.5z");
  EXPECT_EQ(strings::internal::CatPieces({}), "");
  EXPECT_EQ(strings::internal::CatPieces({"ab", "", "cd"}), "abcd");
}

TEST(StrCatTest, HexValue) {
  // Width is a minimum, so rows with more digits than the width expect all of them.
  struct Case {
    uint64 value;
    int width;
    const char* want;
  } const cases[] = {
      {0, 16, "0000000000000000"},
      {255, 1, "ff"},
      {0, 1, "0"},
      {255, 4, "00ff"},
      {0x12345, 2, "12345"},
      {~uint64{0}, 16, "ffffffffffffffff"},
      {~uint64{0}, 1, "ffffffffffffffff"},
      {0x8000000000000000ULL, 3, "8000000000000000"},
  };
  for (const Case& c : cases) {
    // The empty second argument routes the call through the two-argument overload.
    EXPECT_EQ(StrCat(HexValue(c.value, c.width), ""), c.want)
        << c.value << " width " << c.width;
  }
}

TEST(StrAppendTest, AppendsInOrder) {
  std::string s = "start";
  StrAppend(&s, ":");
  StrAppend(&s, 1, 2);
  StrAppend(&s, 3, 4, 5);
  StrAppend(&s, "a", "b", "c", HexValue(10, 2));
  StrAppend(&s, "|", 1, "|", 2, "|", 3);
  EXPECT_EQ(s, "start:12345abc0a|1|2|3");

  // Pieces of another string are fine, whatever its size.
  std::string other(100, 'o');
  // The target grows from 1 to 203 bytes while the pieces view a different string.
  std::string t = "t";
  StrAppend(&t, other, StringPiece(other).substr(98), other);
  EXPECT_EQ(t, "t" + other + "oo" + other);

  std::string empty;
  StrAppend(&empty, "", "");
  EXPECT_EQ(empty, "");
  strings::internal::AppendPieces(&empty, {"x", "y"});
  EXPECT_EQ(empty, "xy");
}

TEST(StrAppendDeathTest, ArgumentViewsTarget) {
  std::string s = "abcdef";
  // The view starts at offset 2 of 6 bytes, inside the refused range.
  EXPECT_DEATH(StrAppend(&s, StringPiece(s).substr(2)),
               "Check failed: uintptr_t\\(\\(a\\)\\.data\\(\\) - "
               "\\(\\*result\\)\\.data\\(\\)\\) > "
               "uintptr_t\\(\\(\\*result\\)\\.size\\(\\)\\)");
  // An empty piece at the end of the target's bytes is refused too.
  EXPECT_DEATH(StrAppend(&s, "x", StringPiece(s.data() + s.size(), 0)),
               "\\(b\\)\\.data\\(\\)");
  EXPECT_DEATH(StrAppend(&s, "x", "y", "z", s), "\\(d\\)\\.data\\(\\)");
  // Five arguments go to AppendPieces, whose loop variable gives the message the name "piece".
  EXPECT_DEATH(StrAppend(&s, "1", "2", "3", "4", s),
               "\\(piece\\)\\.data\\(\\)");
  // EXPECT_DEATH runs its statement in a child process, so the string here is untouched.
  EXPECT_EQ(s, "abcdef");
}

}  // namespace
