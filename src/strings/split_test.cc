#include "strings/split.h"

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
typedef std::vector<std::string> Strings;

TEST(SplitTest, DelimitersAndPredicates) {
  struct Case {
    const char* name;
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

TEST(SplitTest, EmptyTexts) {
  // An empty text with data yields one empty piece; one without data none.
  EXPECT_THAT(Strings(strings::Split(std::string(), ",")), ElementsAre(""));
  EXPECT_THAT(Strings(strings::Split(std::string(), ",", SkipEmpty())),
              IsEmpty());
  EXPECT_THAT(Strings(strings::Split(StringPiece(), ",")), IsEmpty());
  EXPECT_THAT(Strings(strings::Split(StringPiece(), ",", SkipEmpty())),
              IsEmpty());
}

TEST(SplitTest, PiecesPointIntoText) {
  const std::string text = "ab,cd";
  std::vector<StringPiece> pieces = strings::Split(text, ",");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].data(), text.data());
  EXPECT_EQ(pieces[1].data(), text.data() + 3);
}

TEST(SplitTest, OwnsTemporaryText) {
  // Short strings live inside the string object, so moving the range must
  // re-point its pieces at the moved copy.
  auto splitter = strings::Split(std::string("x,y"), ",");
  auto moved = std::move(splitter);
  auto copied = moved;
  EXPECT_EQ(Strings(moved), (Strings{"x", "y"}));
  EXPECT_EQ(Strings(copied), (Strings{"x", "y"}));

  std::string long_text(100, 'a');
  long_text += ",b";
  Strings got;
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
  EXPECT_EQ(Strings(splitter), (Strings{"a", "b=c"}));

  auto it = splitter.begin();
  EXPECT_TRUE(it == splitter.begin());
  EXPECT_EQ(*it, "a");
  ++it;
  EXPECT_TRUE(it != splitter.begin());
  EXPECT_EQ(*it, "b=c");
  ++it;
  EXPECT_TRUE(it == splitter.end());
  ++it;  // stays at end
  EXPECT_TRUE(it == splitter.end());
}

TEST(SplitTest, Pair) {
  const LimitImpl<Literal> first_eq(Literal("="), 1);
  std::pair<std::string, std::string> p = strings::Split("k=v=w", first_eq);
  EXPECT_EQ(p, std::make_pair(std::string("k"), std::string("v=w")));
  p = strings::Split("k", first_eq);
  EXPECT_EQ(p, std::make_pair(std::string("k"), std::string()));
  p = strings::Split(StringPiece(), first_eq);
  EXPECT_EQ(p, std::make_pair(std::string(), std::string()));
}

TEST(SplitDeathTest, FixedLengthZero) {
  EXPECT_DEATH(FixedLength(0), "Check failed: length > 0 ");
}

TEST(SplitStringTest, VectorFillers) {
  Strings v;
  SplitStringUsing(" a  b ", " ", &v);
  EXPECT_THAT(v, ElementsAre("a", "b"));
  SplitStringUsing("c,d", ",", &v);  // appends, keeps what was there
  EXPECT_THAT(v, ElementsAre("a", "b", "c", "d"));

  v.clear();
  SplitStringUsing("ab", nullptr, &v);
  EXPECT_THAT(v, ElementsAre("a", "b"));
  v.clear();
  SplitStringUsing("ab", "", &v);
  EXPECT_THAT(v, ElementsAre("a", "b"));

  v = {"x"};
  SplitStringKeepEmpty(",a,", ",", &v);
  EXPECT_THAT(v, ElementsAre("x", "", "a", ""));

  struct Limited {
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
    const char* kv_delims;
    const char* value_delims;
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
  EXPECT_FALSE(SplitKeyValuePairs("a=1;b;c=3", "=", ";", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"", ""}, {"c", "3"}}));

  EXPECT_TRUE(SplitKeyValuePairs("a=1;;b=x=y", "=", ";", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"a", "1"}, {"b", "x=y"}}));

  EXPECT_TRUE(SplitKeyValuePairs("", "=", ";", &pairs));
  EXPECT_THAT(pairs, IsEmpty());
  EXPECT_FALSE(SplitKeyValuePairs("", "=", "", &pairs));
  EXPECT_EQ(pairs, (Pairs{{"", ""}}));
}

}  // namespace
