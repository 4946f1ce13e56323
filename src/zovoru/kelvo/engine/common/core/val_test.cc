/*
 * Checks how Val reads text, writes it back, copies itself and looks up features. Texts go in
 * through the Parse helper, and results are read through the type tag, the typed accessors or
 * Val::ToString. Tests that care about logging create a LogCapture before the calls they observe,
 * so silence or an exact message is part of the expected result. The copy tests destroy, clear or
 * change one object and then read the other, which shows whether storage is shared.
 */
#include "zovoru/kelvo/engine/common/core/val.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {
namespace {

using testutil::LogCapture;

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;

// Takes ownership of the raw pointer that Val::Parse returns. A failed parse is also an object,
// with type PARSE_ERROR, so the tests dereference the result without a null check.
std::unique_ptr<Val> Parse(const std::string& text) {
  return std::unique_ptr<Val>(Val::Parse(text));
}

TEST(ValTest, ParsesScalars) {
  struct Case {
    std::string text;
    int type;
  };
  // The near misses mark the edges of the grammar: " 42" is an INT but "42 " fails, "()" is a
  // feature set but "( )" fails, and "TRUE" and "False" are accepted while "tRuE" is not.
  const Case cases[] = {
      {"", Val::UNSET},
      {"42", Val::INT},
      {"+42", Val::INT},
      {" 42", Val::INT},
      {"0", Val::INT},
      {"2147483646", Val::INT},
      {"-2147483647", Val::INT},
      // The 32-bit clamp values and anything beyond are floats.
      {"2147483647", Val::FLOAT},
      {"-2147483648", Val::FLOAT},
      {"99999999999", Val::FLOAT},
      {"4e2", Val::FLOAT},
      {"0x10", Val::FLOAT},
      {"-1.5", Val::FLOAT},
      {"inf", Val::FLOAT},
      {"\"text\"", Val::STRING},
      {"TRUE", Val::BOOL},
      {"False", Val::BOOL},
      {"()", Val::FEATS},
      {"42 ", Val::PARSE_ERROR},
      {"4e", Val::PARSE_ERROR},
      {"tRuE", Val::PARSE_ERROR},
      {"( )", Val::PARSE_ERROR},
      {"word", Val::PARSE_ERROR},
      {"{ 1 2", Val::PARSE_ERROR},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE("text: '" + c.text + "'");
    EXPECT_EQ(Parse(c.text)->type, c.type);
  }
  // The failing texts above are silent too. Only a text with both braces and a bad inside logs an
  // error, as ReportsMalformedLists shows; "{ 1 2" has no closing brace.
  EXPECT_THAT(log.messages(), IsEmpty());

  EXPECT_EQ(Parse("+42")->AsInt(), 42);
  EXPECT_EQ(Parse("-2147483647")->AsInt(), -2147483647);
  // A float has 24 significant bits, so 2147483647 rounds to 2^31 and the comparison is exact.
  EXPECT_EQ(Parse("2147483647")->AsFloat(), 2147483648.0f);
  EXPECT_EQ(Parse("4e2")->AsFloat(), 400.0f);
  EXPECT_TRUE(Parse("TRUE")->AsBool());
  EXPECT_FALSE(Parse("False")->AsBool());
  EXPECT_EQ(Parse("()")->AsFeats()->size(), 0);
  EXPECT_FALSE(Parse("42")->owned);
  EXPECT_TRUE(Parse("\"x\"")->owned);
}

TEST(ValTest, QuotedTextsKeepEscapesAtTopLevelButNotInLists) {
  // "a\"b" at top level keeps the backslash; inside a list it is unescaped.
  EXPECT_EQ(Parse("\"a\\\"b\"")->AsString(), "a\\\"b");
  EXPECT_THAT(Parse("{ \"a\\\"b\" }")->AsStringList(), ElementsAre("a\"b"));
  // The writer escapes both the backslash and the quote, so the four characters a\"b gain two
  // backslashes. Since a top-level parse keeps its backslashes, such a string would grow when read
  // and written again; within a list it comes back unchanged.
  EXPECT_EQ(Val::ToString(Val::MakeString("a\\\"b")), "\"a\\\\\\\"b\"");
  EXPECT_EQ(Val::ToString(Val::MakeString("a\"b")), "\"a\\\"b\"");
}

TEST(ValTest, ParsesListsIntoTheNarrowestKind) {
  LogCapture log;
  // With no element to decide the kind, an empty list becomes a string list.
  EXPECT_EQ(Parse("{ }")->type, Val::STRING_LIST);
  EXPECT_THAT(Parse("{}")->AsStringList(), IsEmpty());
  EXPECT_THAT(Parse("{ 1 2 }")->AsIntList(), ElementsAre(1, 2));
  EXPECT_THAT(Parse("{\t1.5  -2e1 }")->AsFloatList(),
              ElementsAre(FloatEq(1.5f), FloatEq(-20.0f)));
  EXPECT_THAT(Parse("{ \"a\" \"b\" }")->AsStringList(), ElementsAre("a", "b"));
  // An out-of-range integer is a float, so the list is a float list.
  EXPECT_EQ(Parse("{ 2147483647 }")->type, Val::FLOAT_LIST);

  // Integers are not promoted to fit their neighbours: one float and one int give a VAL_LIST in
  // which 2 is still an INT.
  std::unique_ptr<Val> mixed = Parse("{ 1.5 2 }");
  ASSERT_EQ(mixed->type, Val::VAL_LIST);
  ASSERT_EQ(mixed->AsValList().size(), 2u);
  EXPECT_EQ(mixed->AsValList()[0].AsFloat(), 1.5f);
  EXPECT_EQ(mixed->AsValList()[1].AsInt(), 2);

  // A closing quote ends its token, so no blank is needed before the 1. A number does need one
  // after it, which is why "{ 1 2}" is rejected in the next test.
  std::unique_ptr<Val> text_then_int = Parse("{ \"a\"1 }");
  ASSERT_EQ(text_then_int->type, Val::VAL_LIST);
  EXPECT_EQ(text_then_int->AsValList()[0].AsString(), "a");
  EXPECT_EQ(text_then_int->AsValList()[1].AsInt(), 1);
  EXPECT_THAT(log.messages(), IsEmpty());
}

TEST(ValTest, ReportsMalformedLists) {
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"{ true }", "unknown token type in list"},
      {"{ {1} }", "unknown token type in list"},
      {"{ 1 2}", "failed to find end of a token"},
      {"{ \"a }", "failed to find closing quote"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh capture for each case makes the count of one message apply to that case alone.
    LogCapture log;
    EXPECT_EQ(Parse(c.text)->type, Val::PARSE_ERROR);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].first, LOGGER_ERROR);
    EXPECT_EQ(log.Texts()[0],
              "Failed to parse a val \"" + c.text + "\", " + c.reason);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Texts() returns the same message without that source position.
    EXPECT_EQ(log.messages()[0].second.rfind("[val.cc:", 0), 0u);
  }
}

TEST(ValTest, WritesTextForms) {
  LogCapture log;
  EXPECT_EQ(Val::ToString(Val::MakeInt(-5)), "-5");
  // 2^40 does not fit in 32 bits, yet it is written in full. Read back, a number of this size
  // would be a FLOAT, so it is not among the round-trip texts below.
  EXPECT_EQ(Val::ToString(Val::MakeInt(int64{1} << 40)), "1099511627776");
  EXPECT_EQ(Val::ToString(Val::MakeFloat(0.1f)), "0.100000");
  EXPECT_EQ(Val::ToString(Val::MakeBool(true)), "true");
  EXPECT_EQ(Val::ToString(Val::MakeBool(false)), "false");
  EXPECT_EQ(Val::ToString(Val::MakeIntList({1, 2})), "{ 1 2 }");
  EXPECT_EQ(Val::ToString(Val::MakeIntList({})), "{ }");
  EXPECT_EQ(Val::ToString(Val::MakeFloatList({1.5f})), "{ 1.500000 }");
  EXPECT_EQ(Val::ToString(Val::MakeStringList({"a", "b c"})),
            "{ \"a\" \"b c\" }");
  EXPECT_EQ(Val::ToString(
                Val::MakeValList({Val::MakeFloat(1.5f), Val::MakeString("x")})),
            "{ 1.500000 \"x\" }");
  EXPECT_THAT(log.messages(), IsEmpty());

  // Texts read back to the same text.
  for (const char* text : {"-5", "0.100000", "true", "{ 1 2 }",
                           "{ 1.500000 \"x\" }", "{ \"a\\\"b\" }", "\"a b\""}) {
    // The temporary returned by Parse lives until the end of the full expression, long enough for
    // ToString to read it.
    EXPECT_EQ(Val::ToString(*Parse(text)), text);
  }
}

TEST(ValTest, WritesMarkersWithWarningsAndRefusesUnknownTypes) {
  LogCapture log;
  int object = 0;
  EXPECT_EQ(Val::ToString(Val()), "[UNSET] ");
  EXPECT_EQ(Val::ToString(Val(Val::VOID, &object)), "[VOID] ");
  EXPECT_EQ(Val::ToString(Val::MakeFeats()), "[FEATS] ");
  Val unknown;
  // Gives the value a type number that ToString does not handle. The result is then an empty text
  // and an error, not a bracketed marker with a warning.
  unknown.type = 11;
  EXPECT_EQ(Val::ToString(unknown), "");
  // The indexes below follow the order of the four ToString calls, so the count is asserted before
  // they are used.
  ASSERT_EQ(log.messages().size(), 4u);
  EXPECT_EQ(log.messages()[0].first, LOGGER_WARN);
  EXPECT_EQ(log.messages()[0].second,
            "Val wrote an UNSET, this can result in data loss");
  EXPECT_EQ(log.messages()[1].second,
            "Val wrote a VOID, this can result in data loss");
  EXPECT_EQ(log.messages()[2].second,
            "Val wrote a FEATS, this can result in data loss");
  EXPECT_EQ(log.messages()[3].first, LOGGER_ERROR);
  EXPECT_EQ(log.Texts()[3], "Invalid Val type in ToString");
}

TEST(ValTest, CopiesOwnTheirPayload) {
  std::unique_ptr<Val> source(new Val(Val::MakeString("text")));
  Val copy(*source);
  // The source is destroyed before the copy is read, so a copy that merely shared the string would
  // be left with a dangling pointer.
  source.reset();
  EXPECT_TRUE(copy.owned);
  EXPECT_EQ(copy.AsString(), "text");

  Val list = Val::MakeValList({Val::MakeString("a"), Val::MakeInt(3)});
  Val assigned;
  assigned = list;
  list.Clear();
  EXPECT_EQ(list.type, Val::UNSET);
  EXPECT_EQ(assigned.AsValList()[0].AsString(), "a");
  // Both sides of the assignment are the same object. An operator that released its old payload
  // before copying would lose the list here.
  const Val& same = assigned;
  assigned = same;  // self-assignment keeps the value
  EXPECT_EQ(assigned.AsValList()[1].AsInt(), 3);

  // A VOID copy points at the same object and owns nothing.
  int object = 7;
  Val original(Val::VOID, &object);
  Val void_copy(original);
  EXPECT_EQ(void_copy.payload.pointer, &object);
  EXPECT_FALSE(void_copy.owned);
}

TEST(ValTest, FeatureSetCopiesAreIndependentTrees) {
  // Copying or assigning a feature set copies the nested tree: the copy
  // survives the source and changes to it do not reach the source.
  std::unique_ptr<Val> source(new Val(Val::MakeFeats()));
  // SetPath creates the missing level "x" as a nested feature set, which the lookups through
  // GetFeature("x") below rely on.
  source->AsFeats()->SetPath("x.y", new Val(Val::MakeInt(1)));

  Val copy(*source);
  Val assigned;
  assigned = *source;
  ASSERT_EQ(copy.type, Val::FEATS);
  ASSERT_NE(copy.AsFeats(), nullptr);
  EXPECT_NE(copy.AsFeats(), source->AsFeats());
  EXPECT_NE(assigned.AsFeats(), source->AsFeats());
  EXPECT_TRUE(copy.owned);
  EXPECT_TRUE(assigned.owned);

  // The change is made while the source still exists, so the source can be checked for the old
  // value 1 before it is destroyed.
  copy.AsFeats()->SetPath("x.y", new Val(Val::MakeInt(2)));
  EXPECT_EQ(source->AsFeats()->GetPath("x.y")->AsInt(), 1);
  source.reset();
  EXPECT_EQ(copy.GetFeature("x")->AsFeats()->Get("y")->AsInt(), 2);
  EXPECT_EQ(assigned.GetFeature("x")->AsFeats()->Get("y")->AsInt(), 1);
}

TEST(ValDeathTest, GetFeatureOfAMissingNameIsFatal) {
  Val feats = Val::MakeFeats();
  feats.AsFeats()->Set("a", new Val(Val::MakeInt(1)));
  EXPECT_EQ(feats.GetFeature("a")->AsInt(), 1);
  // EXPECT_DEATH runs the statement in a child process, so the fatal error does not end the test
  // program.
  EXPECT_DEATH(feats.GetFeature("b"), "Feature 'b' not defined!");
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
