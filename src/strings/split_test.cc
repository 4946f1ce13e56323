/*
 * Checks the splitting functions by running short inputs through them and comparing the pieces,
 * the cursor positions and the returned pointers with expected values. Larger tests loop over a
 * table and stream the row's text or name into the assertion, so a failure says which row broke.
 * Appending functions are often handed a vector that already holds an element, to show that it
 * survives, while clearing functions get stale values that must vanish. Functions that write NULs
 * get a char array or a fresh string copy for each call. Death tests match the text of the fatal
 * message.
 */
#include "strings/split.h"

#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using strings::SkipEmpty;
using strings::delimiter::AnyOf;
using strings::delimiter::FixedLength;
using strings::delimiter::LimitImpl;
using strings::delimiter::Literal;
using strings::delimiter::SingleChar;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
// Building this from a Split range runs the range's conversion operator, which copies the bytes,
// so the result stays usable after the text and the range are gone.
typedef std::vector<std::string> Strings;

TEST(SplitTest, DelimitersAndPredicates) {
  // Two rows worth tracing: ",a," ends with an empty piece because after "a" position_ is 3 while
  // the piece ends at offset 2, so one more step runs and finds the end piece. "aaa" cut at "aa"
  // matches at 0, moves position_ to 2 and leaves "a", as matches do not overlap.
  struct Case {
    const char* name;
    // Filled while the table is built, so the splitting has finished for all rows before the loop
    // compares the first one. The row with twenty pieces goes past the 16-entry block in
    // Splitter::AppendPieces: 16 are inserted when the block fills and the other 4 after the loop.
    Strings got;
    Strings want;
  } cases[] = {
      {"literal", strings::Split("a,b,,c", ","), {"a", "b", "", "c"}},
      {"literal skip",
       strings::Split("a,b,,c", ",", SkipEmpty()),
       {"a", "b", "c"}},
      {"ends", strings::Split(",a,", ","), {"", "a", ""}},
      {"ends skip", strings::Split(",a,", ",", SkipEmpty()), {"a"}},
      {"only delimiters", strings::Split(",,", ","), {"", "", ""}},
      {"only delimiters skip", strings::Split(",,", ",", SkipEmpty()), {}},
      {"empty literal", strings::Split("abc", ""), {"a", "b", "c"}},
      {"empty literal, empty text", strings::Split("", ""), {""}},
      {"empty set", strings::Split("abc", AnyOf("")), {"a", "b", "c"}},
      {"empty set, empty text", strings::Split("", AnyOf("")), {""}},
      {"null literal",
       strings::Split("ab", Literal(StringPiece())),
       {"a", "b"}},
      {"long literal", strings::Split("xabyab", "ab"), {"x", "y", ""}},
      {"no overlap", strings::Split("aaa", "aa"), {"", "a"}},
      {"no match", strings::Split("abc", "bd"), {"abc"}},
      {"any of", strings::Split("a, b", AnyOf(", ")), {"a", "", "b"}},
      {"any of skip",
       strings::Split(" a\tb  ", AnyOf(" \t"), SkipEmpty()),
       {"a", "b"}},
      {"single char",
       strings::Split("a//b/", SingleChar('/'), SkipEmpty()),
       {"a", "b"}},
      {"limit 1",
       strings::Split("k=v=w", LimitImpl<Literal>(Literal("="), 1)),
       {"k", "v=w"}},
      {"limit 0",
       strings::Split("k=v=w", LimitImpl<Literal>(Literal("="), 0)),
       {"k=v=w"}},
      {"limit past matches",
       strings::Split("a b", LimitImpl<AnyOf>(AnyOf(" "), 5)),
       {"a", "b"}},
      {"fixed", strings::Split("abcdefg", FixedLength(3)), {"abc", "def", "g"}},
      {"fixed exact", strings::Split("abcdef", FixedLength(3)), {"abc", "def"}},
      {"many pieces",
       strings::Split("0123456789abcdefghij", ""),
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
        "a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

// The difference comes from the address check in SplitIterator::operator++. Before the first step
// current_ has null data, which equals the end of a null text at once. An empty std::string has a
// non-null address, so one Find runs and yields an empty piece before the check succeeds.
TEST(SplitTest, EmptyTexts) {
  // An empty text with data yields one empty piece; one without data none.
  EXPECT_THAT(Strings(strings::Split(std::string(), ",")), ElementsAre(""));
  // The predicate rejects that single empty piece, the loop goes round again, and the address
  // check then ends the walk with nothing accepted.
  EXPECT_THAT(Strings(strings::Split(std::string(), ",", SkipEmpty())),
              IsEmpty());
  EXPECT_THAT(Strings(strings::Split(StringPiece(), ",")), IsEmpty());
  EXPECT_THAT(Strings(strings::Split(StringPiece(), ",", SkipEmpty())),
              IsEmpty());
}

TEST(SplitTest, PiecesPointIntoText) {
  const std::string text = "ab,cd";
  // The range is a temporary that dies at the end of this statement. The views stay valid because
  // text is an lvalue, which the range refers to instead of keeping.
  std::vector<StringPiece> pieces = strings::Split(text, ",");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].data(), text.data());
  // "ab," takes offsets 0 to 2, so the second piece starts at 3.
  EXPECT_EQ(pieces[1].data(), text.data() + 3);
}

TEST(SplitTest, OwnsTemporaryText) {
  // Short strings live inside the string object, so moving the range must
  // re-point its pieces at the moved copy.
  auto splitter = strings::Split(std::string("x,y"), ",");
  // The range already holds its first piece, since the Splitter constructor advances begin_.
  // Moving must therefore shift both the text view and that current piece; Rebase does it by
  // keeping the offsets and swapping the base address.
  auto moved = std::move(splitter);
  auto copied = moved;
  EXPECT_EQ(Strings(moved), (Strings{"x", "y"}));
  EXPECT_EQ(Strings(copied), (Strings{"x", "y"}));

  // Too long for the storage inside a string object, so this covers the other branch of the move:
  // the heap buffer changes hands, its address stays the same, and the existing view already
  // points at the right bytes.
  std::string long_text(100, 'a');
  long_text += ",b";
  Strings got;
  // std::move selects the overload that keeps the string in the range, and the range lives until
  // the loop ends. The pieces are copied out because they would dangle afterwards.
  for (StringPiece p : strings::Split(std::move(long_text), ",")) {
    got.push_back(p.ToString());
  }
  EXPECT_EQ(got, (Strings{std::string(100, 'a'), "b"}));
}

TEST(SplitTest, RangeRepeatsAndIterators) {
  const auto splitter =
      strings::Split("a=b=c", LimitImpl<Literal>(Literal("="), 1));
  // Each walk gets its own copy of the limit counter.
  EXPECT_EQ(Strings(splitter), (Strings{"a", "b=c"}));
  // If walks shared one delimiter, its count_ would stand at 2 after the first walk. That no
  // longer equals the limit of 1, so the second walk would cut again and give "a", "b", "c".
  EXPECT_EQ(Strings(splitter), (Strings{"a", "b=c"}));

  auto it = splitter.begin();
  EXPECT_TRUE(it == splitter.begin());
  EXPECT_EQ(*it, "a");
  ++it;
  // Iterators compare by text, position and current piece. Here position_ has gone from 2, just
  // after "a=", to 5, the end of the text.
  EXPECT_TRUE(it != splitter.begin());
  EXPECT_EQ(*it, "b=c");
  ++it;
  // The end iterator carries no text, so equality with it rests on the at_end_ flags alone.
  EXPECT_TRUE(it == splitter.end());
  ++it;  // stays at end
  EXPECT_TRUE(it == splitter.end());
}

TEST(SplitTest, Pair) {
  // Split takes the delimiter by value, so the counter in this object stays at 0 and it can serve
  // all three calls. Without the limit the pair for "k=v=w" would be "k" and "v", with "w"
  // dropped.
  const LimitImpl<Literal> first_eq(Literal("="), 1);
  std::pair<std::string, std::string> p = strings::Split("k=v=w", first_eq);
  EXPECT_EQ(p, std::make_pair(std::string("k"), std::string("v=w")));
  p = strings::Split("k", first_eq);
  EXPECT_EQ(p, std::make_pair(std::string("k"), std::string()));
  // A text without data has no pieces, so the conversion leaves both strings empty.
  p = strings::Split(StringPiece(), first_eq);
  EXPECT_EQ(p, std::make_pair(std::string(), std::string()));
}

TEST(SplitDeathTest, FixedLengthZero) {
  // Constructing the delimiter is enough to fail; no text is needed. A chunk length of 0 would not
  // move position_ forward, so a walk over a non-empty text could not finish.
  EXPECT_DEATH(FixedLength(0), "Check failed: length > 0 ");
}

TEST(SplitStringTest, VectorFillers) {
  Strings v;
  // The cuts give "", "a", "", "b", "", and the three empty pieces are dropped.
  SplitStringUsing(" a  b ", " ", &v);
  EXPECT_THAT(v, ElementsAre("a", "b"));
  SplitStringUsing("c,d", ",", &v);  // appends, keeps what was there
  EXPECT_THAT(v, ElementsAre("a", "b", "c", "d"));

  v.clear();
  // A null pointer counts as the empty set, which cuts the text into single bytes instead of
  // leaving it whole.
  SplitStringUsing("ab", nullptr, &v);
  EXPECT_THAT(v, ElementsAre("a", "b"));
  v.clear();
  SplitStringUsing("ab", "", &v);
  EXPECT_THAT(v, ElementsAre("a", "b"));

  v = {"x"};
  SplitStringKeepEmpty(",a,", ",", &v);
  EXPECT_THAT(v, ElementsAre("x", "", "a", ""));

  struct Limited {
    // Counts resulting pieces, not cuts: 2 allows one cut and leaves "b c" whole, and 9 is more
    // than the text can fill. Note that 0 lifts the limit while -1 behaves like 1.
    int pieces;
    Strings want;
  } limited[] = {
      {2, {"a", "b c"}}, {0, {"a", "b", "c"}}, {-1, {"a b c"}},
      {1, {"a b c"}},    {9, {"a", "b", "c"}},
  };
  for (const Limited& c : limited) {
    Strings got;
    SplitStringLimitedKeepEmpty("a b c", " ", c.pieces, &got);
    EXPECT_EQ(got, c.want) << c.pieces;
  }

  // These views outlive the calls because they point into string literals.
  std::vector<StringPiece> pieces = {"z"};
  SplitStringToPieces("a,,b", ",", &pieces, true);
  EXPECT_THAT(pieces, ElementsAre("z", "a", "b"));
  pieces.clear();
  SplitStringToPieces("a,,b", ",", &pieces, false);
  EXPECT_THAT(pieces, ElementsAre("a", "", "b"));
}

TEST(SplitStringTest, KeyAndValues) {
  struct Case {
    const char* text;
    // A set of bytes, not a sequence. With " =" the text "key = value" ends its key at the first
    // space, then the whole run " = " is skipped before the value.
    const char* kv_delims;
    const char* value_delims;
    // False does not mean that nothing was stored: "key=" and "k=,," both fail for lack of a value
    // yet leave the key set. In "k=,," the value text exists but splits into empty pieces only.
    bool ok;
    const char* key;
    Strings values;
  } cases[] = {
      {"key = value", " =", "", true, "key", {"value"}},
      {"=v", " =", "", true, "", {"v"}},
      {"key=", " =", "", false, "key", {}},
      {"key", " =", "", false, "", {}},
      {"", "=", "", false, "", {}},
      {"k=v", "", "", false, "", {}},
      {"k=a,,b", "=", ",", true, "k", {"a", "b"}},
      {"k=,,", "=", ",", false, "k", {}},
  };
  for (const Case& c : cases) {
    // Stale contents show that both outputs are cleared even when parsing fails.
    std::string key = "old";
    Strings values = {"old"};
    EXPECT_EQ(
        SplitKeyAndValues(c.text, c.kv_delims, c.value_delims, &key, &values),
        c.ok)
        << c.text;
    EXPECT_EQ(key, c.key) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
  }
}

TEST(SplitStringTest, KeyValuePairs) {
  typedef std::vector<std::pair<std::string, std::string>> Pairs;
  Pairs pairs = {{"old", "old"}};
  // "b" has no '=', so it makes the result false, but it still adds an empty pair and parsing goes
  // on to "c=3". Positions in the list therefore keep matching the pair texts.
  EXPECT_FALSE(SplitKeyValuePairs("a=1;b;c=3", "=", ";", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"", ""}, {"c", "3"}}));

  // The empty stretch between the two ';' adds no pair. In "b=x=y" only the first '=' separates,
  // so the value keeps the second one.
  EXPECT_TRUE(SplitKeyValuePairs("a=1;;b=x=y", "=", ";", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"b", "x=y"}}));

  EXPECT_TRUE(SplitKeyValuePairs("", "=", ";", &pairs));
  EXPECT_THAT(pairs, IsEmpty());
  // With no pair delimiters the whole line counts as one pair text, even when empty, and that pair
  // fails to parse. With ";" the same line held no pair text at all, which is a success.
  EXPECT_FALSE(SplitKeyValuePairs("", "=", "", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"", ""}}));
}

// ---------------------------------------------------------------------------
// Token readers.

TEST(SplitOneStringTokenTest, WalksTheText) {
  const char* cursor = "a,b";
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "a");
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "b");
  // The last token ended at the NUL, so the cursor becomes null. Callers can loop on that, and a
  // further read just gives an empty string.
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(SplitOneStringToken(&cursor, ","), "");
  EXPECT_EQ(cursor, nullptr);

  cursor = "a;b,c";
  EXPECT_EQ(SplitOneStringToken(&cursor, ",;"), "a");
  EXPECT_EQ(SplitOneStringToken(&cursor, ",;"), "b");
  EXPECT_EQ(SplitOneStringToken(&cursor, ",;"), "c");

  cursor = "a,b";
  // With no delimiter bytes nothing can end the token early, so the comma is ordinary text.
  EXPECT_EQ(SplitOneStringToken(&cursor, ""), "a,b");
  EXPECT_EQ(cursor, nullptr);
}

TEST(SplitOneIntTokenTest, WalksNumbers) {
  // The reader detects the base of each token: "0x1f" is 1 * 16 + 15 = 31. The final "-3" ends at
  // the NUL, which sets the cursor to null, and reading from a null cursor then fails.
  const char* cursor = "12,0x1f,-3";
  int value = 0;
  ASSERT_TRUE(SplitOneIntToken(&cursor, ",", &value));
  EXPECT_EQ(value, 12);
  ASSERT_TRUE(SplitOneIntToken(&cursor, ",", &value));
  EXPECT_EQ(value, 31);
  ASSERT_TRUE(SplitOneIntToken(&cursor, ",", &value));
  EXPECT_EQ(value, -3);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_FALSE(SplitOneIntToken(&cursor, ",", &value));
}

TEST(SplitOneIntTokenTest, BadTokensKeepTheCursor) {
  const char* const text = "12abc";
  const char* cursor = text;
  int value = -1;
  EXPECT_FALSE(SplitOneIntToken(&cursor, ",", &value));
  EXPECT_EQ(value, 12);  // stored before the token is checked
  EXPECT_EQ(cursor, text);

  const char* const letters = "abc";
  cursor = letters;
  EXPECT_FALSE(SplitOneIntToken(&cursor, ",", &value));
  // Nothing converts from "abc", so the 12 left by the previous call is replaced by 0. A caller
  // must not expect its old value to survive a failure.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(cursor, letters);
}

// One token of each reader, read up to the NUL.
TEST(SplitOneNumberTokenTest, ConversionsAndLimits) {
  // The READER lambdas give readers of different value types one signature by passing the result
  // on as a double, which holds the numbers in this table exactly. Among the unsigned rows,
  // "-4294967295" is negated modulo 2^32 and gives 1, while the magnitude of "-4294967296" no
  // longer fits in 32 bits, so it saturates at 4294967295.
  const struct {
    const char* text;
    std::function<bool(const char**, double*)> read;
    bool ok;
    double want;
  } kCases[] = {
#define READER(F, T)               \
  [](const char** c, double* v) {  \
    T t;                           \
    const bool ok = F(c, ",", &t); \
    *v = static_cast<double>(t);   \
    return ok;                     \
  }
      {"010", READER(SplitOneIntToken, int), true, 8},
      {"010", READER(SplitOneDecimalIntToken, int), true, 10},
      {"3000000000", READER(SplitOneIntToken, int), true, 2147483647.0},
      {"-3000000000", READER(SplitOneInt32Token, int32), true, -2147483648.0},
      {"99999999999999999999", READER(SplitOneDecimalInt32Token, int32), true,
       2147483647.0},
      {"4294967296", READER(SplitOneUint32Token, uint32), true, 4294967295.0},
      {"4294967295", READER(SplitOneDecimalUint32Token, uint32), true,
       4294967295.0},
      {"-1", READER(SplitOneUint32Token, uint32), true, 4294967295.0},
      {"-4294967295", READER(SplitOneUint32Token, uint32), true, 1},
      {"-4294967296", READER(SplitOneDecimalUint32Token, uint32), true,
       4294967295.0},
      {"ff", READER(SplitOneHexUint32Token, uint32), true, 255},
      {"0x100000000", READER(SplitOneHexUint32Token, uint32), true,
       4294967295.0},
      {"0x100000000", READER(SplitOneHexUint64Token, uint64), true,
       4294967296.0},
      {"3000000000", READER(SplitOneInt64Token, int64), true, 3e9},
      {"-3000000000", READER(SplitOneDecimalInt64Token, int64), true, -3e9},
      {"0x10", READER(SplitOneUint64Token, uint64), true, 16},
      {"10", READER(SplitOneDecimalUint64Token, uint64), true, 10},
      {" 2.5", READER(SplitOneDoubleToken, double), true, 2.5},
      {"0.25", READER(SplitOneFloatToken, float), true, 0.25},
      {"1.5x", READER(SplitOneDoubleToken, double), false, 1.5},
      {"x", READER(SplitOneDecimalUint64Token, uint64), false, 0},
#undef READER
  };
  for (const auto& c : kCases) {
    const char* cursor = c.text;
    double value = -7;
    EXPECT_EQ(c.read(&cursor, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.want) << c.text;
    // A good token here runs up to the NUL, so the cursor becomes null; a rejected one must leave
    // it at the start of the text.
    EXPECT_EQ(cursor, c.ok ? nullptr : c.text) << c.text;
  }
}

TEST(SplitOneIntTokenDeathTest, NullArguments) {
  // A valid cursor, so that only the null argument can cause the failure. Each death statement
  // runs in a child process, which leaves this variable unchanged for the next one.
  const char* cursor = "1";
  int value;
  EXPECT_DEATH(SplitOneIntToken(nullptr, ",", &value), "source");
  EXPECT_DEATH(SplitOneIntToken(&cursor, nullptr, &value), "delim");
  EXPECT_DEATH(SplitOneIntToken(&cursor, ",", nullptr), "value");
  EXPECT_DEATH(SplitOneStringToken(&cursor, nullptr), "delim");
}

// ---------------------------------------------------------------------------
// In-place and escaped splitting, number lists.

TEST(SplitInPlaceTest, Pieces) {
  char text[] = "a,,b,";
  std::vector<char*> pieces;
  SplitInPlace(text, ",", &pieces, false);
  EXPECT_THAT(Strings(pieces.begin(), pieces.end()),
              ElementsAre("a", "", "b", ""));
  // The bytes are a, comma, comma, b, comma, so the pieces start at offsets 0, 2, 3 and 5. The
  // pointers go into the caller's array, not into a copy.
  EXPECT_EQ(pieces[2], text + 3);

  // A new array is needed because the first call replaced the commas in text with NULs; read again
  // as a C string it would be just "a".
  char again[] = "a,,b,";
  std::vector<const char*> kept = {"x"};
  SplitInPlace(again, ",", &kept, true);
  EXPECT_THAT(Strings(kept.begin(), kept.end()), ElementsAre("x", "a", "b"));

  char empty[] = "";
  pieces.clear();
  SplitInPlace(empty, ",", &pieces, false);
  EXPECT_THAT(Strings(pieces.begin(), pieces.end()), ElementsAre(""));
  pieces.clear();
  SplitInPlace(nullptr, ",", &pieces, false);
  EXPECT_THAT(pieces, IsEmpty());
}

TEST(SplitEscapedStringTest, Escapes) {
  const ByteSet comma(",");
  // In these C++ literals two backslashes stand for one byte. The first row is a\,b,c in memory:
  // the escaped comma stays in "a,b" without its backslash, and the second comma cuts.
  const struct {
    const char* text;
    Strings want;
    Strings want_keep_empty;
  } kCases[] = {
      {"a\\,b,c", {"a,b", "c"}, {"a,b", "c"}}, {"a\\\\b", {"a\\b"}, {"a\\b"}},
      {"a\\xb", {"a\\xb"}, {"a\\xb"}},         {"ab\\", {"ab\\"}, {"ab\\"}},
      {",a,,", {"a"}, {"", "a", "", ""}},      {"", {}, {""}},
  };
  for (const auto& c : kCases) {
    Strings got = {"old"};
    SplitEscapedString(c.text, comma, &got);
    Strings want = {"old"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(got, want) << c.text;
    got.clear();
    SplitEscapedStringKeepEmpty(c.text, comma, &got);
    EXPECT_EQ(got, c.want_keep_empty) << c.text;
  }
  std::set<std::string> set;
  // The pieces are "b", "a", "b", an empty one and "a;". The set drops the repeated "b", the empty
  // piece is skipped, and the escaped ';' does not cut.
  SplitEscapedStringToSet("b;a,b,,a\\;", ByteSet(",;"), &set);
  EXPECT_THAT(set, ElementsAre("a", "a;", "b"));
}

TEST(SplitEscapedStringDeathTest, BackslashDelimiter) {
  Strings got;
  // The text contains no backslash, so the check depends on the delimiter set alone. The pattern
  // is escaped twice, for C++ and for the regular expression: it expects two backslashes in the
  // quoted condition and one in the message after it.
  EXPECT_DEATH(SplitEscapedString("a", ByteSet(",\\"), &got),
               "Check failed: !delimiters.Test\\('\\\\\\\\'\\) \\\\ is not "
               "allowed as a delimiter\\.");
}

TEST(SplitIntRangeTest, Ranges) {
  // No row parses to this number, so finding it afterwards proves that the output was not written.
  // "5-7x" relies on that: 5 is readable, yet neither output may change.
  const int kUnset = -99;
  const struct {
    const char* text;
    bool ok;
    // A leading '-' marks an open lower end, not a sign: "-7" leaves this unset and stores 7 as
    // the upper end.
    int from;
    int to;
  } kCases[] = {
      {"5", true, 5, kUnset},
      {"5-", true, 5, kUnset},
      {"-7", true, kUnset, 7},
      {"5-7", true, 5, 7},
      {"5-7 x", true, 5, 7},
      {"5x", false, kUnset, kUnset},
      {"5-7x", false, kUnset, kUnset},
      {"-x", false, kUnset, kUnset},
      {"-", true, kUnset, kUnset},
      {"", true, kUnset, kUnset},
      {" 5", true, kUnset, kUnset},
      {nullptr, true, kUnset, kUnset},
      {"9999999999", true, 2147483647, kUnset},
  };
  for (const auto& c : kCases) {
    const char* name = c.text ? c.text : "(null)";
    int from = kUnset;
    int to = kUnset;
    EXPECT_EQ(SplitIntRange(c.text, &from, &to), c.ok) << name;
    EXPECT_EQ(from, c.from) << name;
    EXPECT_EQ(to, c.to) << name;
  }
}

TEST(SplitToIntVectorTest, StopsAtFirstUnreadByte) {
  std::vector<int> ints = {0};
  const char* text = "1 2 3";
  EXPECT_EQ(SplitToIntVector(text, &ints), text + 5);
  EXPECT_THAT(ints, ElementsAre(0, 1, 2, 3));

  ints.clear();
  text = "1,2";
  EXPECT_EQ(SplitToIntVector(text, &ints), text + 1);
  EXPECT_THAT(ints, ElementsAre(1));

  ints.clear();
  text = "1 2 ";
  // The result is the offset of the trailing space, not of the NUL, so a caller that wants to
  // accept the whole text must skip white space itself.
  EXPECT_EQ(SplitToIntVector(text, &ints), text + 3);
  EXPECT_THAT(ints, ElementsAre(1, 2));

  ints.clear();
  text = "4 x";
  // The pointer stays on the space before "x", since a failed conversion does not consume the
  // white space in front of it.
  EXPECT_EQ(SplitToIntVector(text, &ints), text + 1);

  ints.clear();
  text = "-5000000000 5000000000";
  EXPECT_EQ(SplitToIntVector(text, &ints), text + strlen(text));
  // The lower limit is written as a subtraction because 2147483648 does not fit in an int, so
  // negating it directly would give a wider type.
  EXPECT_THAT(ints, ElementsAre(-2147483647 - 1, 2147483647));
  std::vector<int64> longs;
  EXPECT_EQ(SplitToInt64Vector(text, &longs), text + strlen(text));
  EXPECT_THAT(longs, ElementsAre(-5000000000, 5000000000));
  EXPECT_EQ(SplitToIntVector(nullptr, &ints), nullptr);
}

// ---------------------------------------------------------------------------
// Lines.

Strings SplitCSV(const char* line, char delimiter) {
  // The splitter writes NULs into its line, so it needs a writable copy of the literal.
  std::string buffer = line;
  std::vector<char*> cols;
  SplitCSVLineWithDelimiter(&buffer[0], delimiter, &cols);
  // The columns point into buffer and must be copied before it goes out of scope.
  return Strings(cols.begin(), cols.end());
}

TEST(SplitCSVLineTest, Columns) {
  const struct {
    const char* line;
    char delimiter;
    // In the fourth row from the top that is quoted text in memory, doubled quotes become single
    // ones and the comma inside does not cut. An empty line gives no column, but a line of blanks
    // gives one empty column. With a tab as delimiter quotes are ordinary bytes, and tabs cut
    // instead of being trimmed.
    Strings want;
  } kCases[] = {
      {" a , b ", ',', {"a", "b"}},
      {"a,", ',', {"a", ""}},
      {",", ',', {"", ""}},
      {"a,   ", ',', {"a", ""}},
      {"\"x, \"\"y\"\"\",z", ',', {"x, \"y\"", "z"}},
      {"\"ab\" junk,c", ',', {"ab", "c"}},
      {"\"ab", ',', {"ab"}},
      {"\"ab\",", ',', {"ab", ""}},
      {"", ',', {}},
      {"   ", ',', {""}},
      {"\"a\"", '\t', {"\"a\""}},
      {" a \t b\t", '\t', {"a", "b", ""}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SplitCSV(c.line, c.delimiter), c.want) << c.line;
    Strings got = {"old"};
    SplitCSVLineToStrings(c.line, c.delimiter, &got);
    Strings want = {"old"};
    want.insert(want.end(), c.want.begin(), c.want.end());
    EXPECT_EQ(got, want) << c.line;
  }
  char line[] = "p,q";
  std::vector<char*> cols;
  SplitCSVLine(line, &cols);
  // Compares addresses, not texts: the columns must be the places in line itself, 'p' at 0 and 'q'
  // at 2.
  EXPECT_THAT(cols, ElementsAre(line, line + 2));
}

TEST(SplitBracketedLineTest, BothForms) {
  const struct {
    const char* line;
    const char* pairs;
    bool escapes;
    Strings want;
    // For an unclosed bracket this is the offset of the NUL, 5 in "a(b,c". For a stray closer it
    // is the closer's own offset, 3 in "x,a)b,c"; splitting stops there, so the later comma stays
    // in the last column.
    int error_at;  // offset of the returned pointer, -1 for null
  } kCases[] = {
      {"a(b,c),d", "()", false, {"a(b,c)", "d"}, -1},
      {"a(b,c", "()", false, {"a(b,c"}, 5},
      {"x,a)b,c", "()", false, {"x", "a)b,c"}, 3},
      {"", "()", false, {""}, -1},
      {"a,", "()", false, {"a", ""}, -1},
      {"[a,(b,c)],d", "()[]", false, {"[a,(b,c)]", "d"}, -1},
      {"(a],b", "()[]", false, {"(a],b"}, 2},
      {"'a,b',c", "''", false, {"'a,b'", "c"}, -1},
      {"|a,b|,c", "|", false, {"|a,b|", "c"}, -1},
      {"a\\,b,c", "()", true, {"a\\,b", "c"}, -1},
      {"a\\(b,c", "()", true, {"a\\(b", "c"}, -1},
      {"a\\(b,c", "()", false, {"a\\(b,c"}, 6},
  };
  for (const auto& c : kCases) {
    std::string buffer = c.line;
    std::vector<char*> cols;
    char* error =
        c.escapes
            ? SplitBracketedLineWithEscapes(&buffer[0], ',', c.pairs, &cols)
            : SplitBracketedLine(&buffer[0], ',', c.pairs, &cols);
    EXPECT_EQ(error == nullptr ? -1 : error - &buffer[0], c.error_at) << c.line;
    // Columns found before an error stay, the last one running on.
    EXPECT_EQ(Strings(cols.begin(), cols.end()), c.want) << c.line;

    // The view form does not write to the line, so it can read the literal directly. It must find
    // the same columns but reports an error only as false, without a position.
    std::vector<StringPiece> pieces;
    const bool ok = c.escapes ? SplitBracketedLineWithEscapes(
                                    StringPiece(c.line), ',', c.pairs, &pieces)
                              : SplitBracketedLine(StringPiece(c.line), ',',
                                                   c.pairs, &pieces);
    EXPECT_EQ(ok, c.error_at < 0) << c.line;
    Strings got;
    for (StringPiece piece : pieces) got.push_back(piece.ToString());
    EXPECT_EQ(got, c.want) << c.line;
  }
}

TEST(SplitBracketedLineDeathTest, NullColumns) {
  char line[] = "a";
  // The char array selects the C-string form and the explicit StringPiece below selects the other
  // one. Each form has its own message for null columns.
  EXPECT_DEATH(SplitBracketedLine(line, ',', "()", nullptr),
               "Check failed: cols ");
  EXPECT_DEATH(SplitBracketedLine(StringPiece("a"), ',', "()", nullptr),
               "'cols' Must be non NULL");
}

TEST(TruncateAtWhitespaceTest, Cases) {
  const struct {
    const char* text;
    // The dots count towards the limit. With 15, 12 bytes remain for text, "hello wonder", and the
    // cut falls back to the space at offset 5. With 3 there is no room for dots, so the text is
    // simply cut. In the row starting "a b" the space is too near the front to be used.
    int max_len;
    const char* want;
  } kCases[] = {
      {"hello wonderful world", 15, "hello..."},
      {"hello wonderful world", 3, "hel"},
      {"hello wonderful world", 4, "h..."},
      {"hello wonderful world", 0, ""},
      {"hello wonderful world", -5, ""},
      {"hello wonderful world", 21, "hello wonderful world"},
      // No white space above the floor: cut at the limit.
      {"abcdefghijklmnopqrstuvwxyz", 20, "abcdefghijklmnopq..."},
      {"a bcdefghijklmnopqrstuvwxyz", 20, "a bcdefghijklmnop..."},
      {"abcdefghijklmnop qrstuvwxyz", 20, "abcdefghijklmnop..."},
  };
  for (const auto& c : kCases) {
    std::string s = c.text;
    TruncateAtWhitespace(&s, c.max_len);
    EXPECT_EQ(s, c.want) << c.text << " " << c.max_len;
  }
}

TEST(WrapToLinesTest, Cases) {
  const struct {
    const char* text;
    int max_len;
    // Dots appear only when text is left over after the last permitted line. With width 6, one
    // line gives "aaa...", although "aaaa" alone would fit, while three lines hold the whole text
    // and need none. Width 3 has no room for dots, so "abcdefg" in two lines just loses its "g".
    int max_lines;
    Strings want;
  } kCases[] = {
      {"aaaa bbbb cccc", 6, 0, {"aaaa", " bbbb", " cccc"}},
      {"aaaa bbbb cccc", 6, 1, {"aaa..."}},
      {"aaaa bbbb cccc", 6, 2, {"aaaa", " bb..."}},
      {"aaaa bbbb cccc", 6, 3, {"aaaa", " bbbb", " cccc"}},
      {"aaaa bbbb cccc", 14, 1, {"aaaa bbbb cccc"}},
      {"abcdefg", 3, 0, {"abc", "def", "g"}},
      {"abcdefg", 3, 2, {"abc", "def"}},
      {"abcdefg", 0, 0, {}},
      {"", 5, 0, {""}},
  };
  for (const auto& c : kCases) {
    Strings got;
    WrapToLines(c.text, c.max_len, c.max_lines, &got);
    EXPECT_EQ(got, c.want) << c.text << " " << c.max_len << " " << c.max_lines;
  }
}

}  // namespace
