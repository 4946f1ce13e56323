#include "zovoru/tts/engine/utterance/token_util.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(TokenUtilTest, TokenClassNameFollowsClassOrder) {
  Token token;
  EXPECT_STREQ(TokenClassName(token), "word");  // Unset type reads WORD.
  const struct {
    std::function<void(Token*)> set;
    const char* name;
  } classes[] = {
      // Added from the last name to the first: each step must win.
      {[](Token* t) { t->set_type(Token::PUNCT); }, "unknown"},
      {[](Token* t) { t->set_type(Token::HOMOGRAPH); }, "homograph"},
      {[](Token* t) { t->set_type(Token::EXL); }, "exl"},
      {[](Token* t) { t->mutable_connector(); }, "connector"},
      {[](Token* t) { t->set_concept(""); }, "concept"},
      {[](Token* t) { t->mutable_electronic(); }, "electronic"},
      {[](Token* t) { t->mutable_money(); }, "money"},
      {[](Token* t) { t->mutable_telephone(); }, "telephone"},
      {[](Token* t) { t->set_letters("abc"); }, "lseq"},
      {[](Token* t) { t->set_verbatim("x"); }, "verbatim"},
      {[](Token* t) { t->mutable_measure(); }, "measure"},
      {[](Token* t) { t->mutable_decimal(); }, "decimal"},
      {[](Token* t) { t->set_digit("12"); }, "digit"},
      {[](Token* t) { t->mutable_fraction(); }, "fraction"},
      {[](Token* t) { t->mutable_date(); }, "date"},
      {[](Token* t) { t->mutable_time(); }, "time"},
      {[](Token* t) { t->mutable_ordinal(); }, "ordinal"},
      {[](Token* t) { t->mutable_cardinal(); }, "cardinal"},
  };
  for (const auto& c : classes) {
    c.set(&token);
    EXPECT_STREQ(TokenClassName(token), c.name);
  }

  // Classes outside the list leave the name to the type.
  Token other;
  other.mutable_percent();
  other.mutable_address();
  other.mutable_abbreviation();
  other.mutable_duplicator();
  other.set_type(Token::SEMIOTIC_CLASS);
  EXPECT_STREQ(TokenClassName(other), "unknown");
}

TEST(TokenUtilTest, TextPositionsCountUtf16Units) {
  const struct {
    std::string text;
    int begin, end;
    uint32 start_index, end_index;
  } cases[] = {
      // Two letters, two spaces, two letters; spaces belong to no token.
      {"ab  cd", 0, 2, 0, 1},
      {"ab  cd", 0, 3, 0, 1},
      {"ab  cd", 2, 6, 4, 5},
      // A two-byte letter and an ASCII character.
      {"\xC3\xA9"
       "a",
       0, 3, 0, 1},
      // A three-byte character is one position.
      {"\xE4\xB8\xAD", 0, 3, 0, 0},
      {"\xE4\xB8\xAD\xE6\x96\x87 ok", 7, 9, 3, 4},
      // A character above U+FFFF takes two positions.
      {"\xF0\x9F\x98\x80"
       "a",
       0, 4, 0, 1},
      {"\xF0\x9F\x98\x80"
       "a",
       4, 5, 2, 2},
      // A stray byte counts one.
      {"\xFF"
       "a",
       1, 2, 1, 1},
      // Tokens that cover no character end one position before their start
      // (modulo 2^32).
      {"ab cd", 0, 0, 0, 4294967295u},
      {"ab cd", 3, 3, 3, 2},
      {"ab cd", 2, 3, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " [" + std::to_string(c.begin) + ", " +
                 std::to_string(c.end) + ")");
    Token token;
    ASSERT_TRUE(SetTextPositions(c.text, c.begin, c.end, &token));
    EXPECT_EQ(token.start_index(), c.start_index);
    EXPECT_EQ(token.end_index(), c.end_index);
  }
}

TEST(TokenUtilTest, RangeOutsideTextIsRefused) {
  const struct { int begin, end; } cases[] = {{-1, 2}, {3, 2}, {0, 6}};
  for (const auto& c : cases) {
    Token token;
    token.set_start_index(7);
    EXPECT_FALSE(SetTextPositions("ab cd", c.begin, c.end, &token));
    EXPECT_EQ(token.start_index(), 7u);
    EXPECT_FALSE(token.has_end_index());
  }
}

TEST(TokenUtilTest, SplitTextPositions) {
  // "AB" + "\xE6\x96\x87" "C": positions 0..3; the second part is two
  // positions long but four bytes.
  Token whole;
  whole.set_start_index(0);
  whole.set_end_index(3);
  Token first, second;
  SplitTextPositions(whole,
                     "\xE6\x96\x87"
                     "C",
                     &first, &second);
  EXPECT_EQ(first.start_index(), 0u);
  EXPECT_EQ(first.end_index(), 1u);
  EXPECT_EQ(second.start_index(), 2u);
  EXPECT_EQ(second.end_index(), 3u);

  Token no_positions, a, b;
  SplitTextPositions(no_positions, "x", &a, &b);
  EXPECT_FALSE(a.has_start_index() || a.has_end_index());
  EXPECT_FALSE(b.has_start_index() || b.has_end_index());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
