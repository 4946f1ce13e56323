/*
 * Checks the label conversions in both directions, together with the error records they log and
 * what their outputs hold after a failure. The symbol cases share a small table built by the
 * fixture, while the Korean ones use UTF-8 byte literals and labels equal to code points minus
 * 0x10FF. Many outputs start with stale contents, to show whether a call replaces or keeps them,
 * and stderr is captured around failures that log.
 */
#include "zovoru/portable/g2p/label_util.h"

#include <fst/icu.h>

#include <climits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SymbolLabelUtilTest : public ::testing::Test {
 protected:
  SymbolLabelUtilTest() : table_("test"), util_(&table_, " ") {
    table_.AddSymbol("a", 1);
    table_.AddSymbol("b", 2);
    // 2^40 fits the table's 64-bit keys but not an int label.
    table_.AddSymbol("huge", int64{1} << 40);
  }

  // util_ points to this table, so the table is declared first and destroyed last.
  fst::SymbolTable table_;
  SymbolLabelUtil util_;
};

TEST_F(SymbolLabelUtilTest, StringToLabels) {
  std::vector<int> labels = {7};
  // The leading, doubled and trailing spaces produce empty pieces, which must yield no labels.
  EXPECT_TRUE(util_.StringToLabels(" a  b ", &labels));
  EXPECT_THAT(labels, ElementsAre(1, 2));
  EXPECT_TRUE(util_.StringToLabels("", &labels));
  EXPECT_THAT(labels, IsEmpty());

  testing::internal::CaptureStderr();
  // labels is empty here, so resizing to two pieces gives {0, 0}; "a" then sets the first entry
  // before "c" fails.
  EXPECT_FALSE(util_.StringToLabels("a c", &labels));
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      ::testing::MatchesRegex("\\[ERROR\\]native : label_util.cc:[0-9]+ "
                              "Unknown symbol: c\n"));
  EXPECT_THAT(labels, ElementsAre(1, 0));  // the resize added the 0

  testing::internal::CaptureStderr();
  EXPECT_FALSE(util_.StringToLabels("huge", &labels));
  EXPECT_THAT(
      testing::internal::GetCapturedStderr(),
      HasSubstr(" Magnitude of symbol label too large: 1099511627776\n"));
}

TEST_F(SymbolLabelUtilTest, LabelsToString) {
  std::string text = "old";
  EXPECT_TRUE(util_.LabelsToString({2, 1}, &text));
  EXPECT_EQ(text, "b a");
  EXPECT_TRUE(util_.LabelsToString({}, &text));
  EXPECT_EQ(text, "");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(util_.LabelsToString({1, 3}, &text));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr(" Unknown symbol label: 3\n"));
  EXPECT_EQ(text, "a ");
}

TEST(SymbolLabelUtilNoTableTest, FailsWithoutCrashing) {
  const SymbolLabelUtil util(nullptr, " ");
  std::vector<int> labels;
  std::string text;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(util.StringToLabels("a", &labels));
  EXPECT_FALSE(util.LabelsToString({1}, &text));
  // The capture only keeps the expected records out of the test output; their text is not
  // compared.
  testing::internal::GetCapturedStderr();
}

TEST(HangeulJamoLabelUtilTest, StringToLabels) {
  const HangeulJamoLabelUtil util;
  // U+D7A3 is the last syllable and so takes the last jamo of each kind: U+1112, U+1175 and
  // U+11C2, which less 0x10FF are 19, 118 and 195.
  struct Case {
    const char* text;
    bool ok;
    std::vector<int> labels;
  } cases[] = {
      {"\xED\x95\x9C", true, {19, 98, 172}},         // U+D55C
      {"\xEA\xB0\x80", true, {1, 98}},               // U+AC00
      {"\xED\x9E\xA3", true, {19, 118, 195}},        // U+D7A3
      {"\xE1\x84\x80\xE1\x87\x82", true, {1, 195}},  // jamo U+1100 U+11C2
      {"", true, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> labels = {5};
    EXPECT_EQ(util.StringToLabels(c.text, &labels), c.ok) << c.text;
    EXPECT_EQ(labels, c.labels) << c.text;
  }

  // Anything but syllables and conjoining jamo fails.
  for (const char* text :
       {"\xEA\xB0\x80"
        "a",
        "\xEA\xB0\x80 \xEA\xB0\x80", "\xE3\x84\xB1" /* U+3131 */}) {
    // Each text holds one code point outside U+1100..U+11C2 that is no syllable either: the letter
    // a, a space, or U+3131, which is a compatibility letter and not a conjoining jamo.
    std::vector<int> labels;
    EXPECT_FALSE(util.StringToLabels(text, &labels)) << text;
  }

  // Malformed UTF-8 leaves the labels alone.
  std::vector<int> labels = {5};
  testing::internal::CaptureStderr();
  // These are two bytes of a three-byte sequence, so decoding fails before the labels are cleared.
  EXPECT_FALSE(util.StringToLabels("\xEA\xB0", &labels));
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(labels, ElementsAre(5));
}

// Values far outside the syllables (the decoder may hand back any int) pass
// through unchanged; the range check comes before any arithmetic, which
// once overflowed near INT_MIN.
TEST(HangeulJamoLabelUtilTest, DecomposesOnlySyllables) {
  // 0xABFF and 0xD7A4 are the direct neighbours of the first and last syllables, so an off-by-one
  // in either bound shows up here.
  for (int code_point : {INT_MIN, INT_MIN + 1, -1, 0, 0xABFF, 0xD7A4, INT_MAX}) {
    std::vector<int> out;
    DecomposeHangeulSyllable(code_point, &out);
    EXPECT_THAT(out, ElementsAre(code_point));
  }
  std::vector<int> out;
  DecomposeHangeulSyllable(0xAC00, &out);
  EXPECT_THAT(out, ElementsAre(0x1100, 0x1161));
}

TEST(HangeulJamoLabelUtilTest, LabelsToString) {
  const HangeulJamoLabelUtil util;
  // A lone leading consonant composes as if the first vowel followed, since that vowel adds 0. So
  // {1} and {1, 98} both give U+AC00, and {1} would not survive a round trip through text.
  struct Case {
    std::vector<int> labels;
    const char* text;
  } cases[] = {
      {{19, 98, 172}, "\xED\x95\x9C"},
      {{1}, "\xEA\xB0\x80"},
      {{1, 98, 1, 98}, "\xEA\xB0\x80\xEA\xB0\x80"},
      {{1, 98, 169, 169}, "\xEA\xB0\x82"},  // both trailing offsets add up
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::string text = "old";
    EXPECT_TRUE(util.LabelsToString(c.labels, &text));
    EXPECT_EQ(text, c.text);
  }

  // In {98, 1} the vowel's sum is 0 when the leading consonant arrives, so it is caught only
  // because a pending syllable is tracked apart from its value. Labels 0 and 20 lie just outside
  // the leading consonants, and 2147483647 plus the offset exceeds an int, which needs the 64-bit
  // sum.
  struct Bad {
    std::vector<int> labels;
    const char* record;
  } bad[] = {
      {{98}, " Invalid jamo sequence\n"},
      {{98, 1}, " Invalid jamo sequence\n"},  // vowel before any lead
      {{0}, " Cannot compose jamo: 10ff\n"},
      {{20}, " Cannot compose jamo: 1113\n"},
      {{1, 98, 2147483647}, " Cannot compose jamo: 800010fe\n"},
  };
  for (const Bad& c : bad) {
    std::string text = "old";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(util.LabelsToString(c.labels, &text));
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.record));
    EXPECT_EQ(text, "old");
  }
}

TEST(HangeulJamoLabelUtilTest, RoundTripsEverySyllable) {
  const HangeulJamoLabelUtil util;
  std::vector<int> syllables;
  // All syllables go into one text, so the boundaries between neighbours are tested too, both with
  // and without a trailing consonant before the next lead.
  for (int c = 0xAC00; c <= 0xD7A3; ++c) syllables.push_back(c);
  std::string text;
  ASSERT_TRUE(fst::LabelsToUTF8String(syllables, &text));
  std::vector<int> labels;
  ASSERT_TRUE(util.StringToLabels(text, &labels));
  std::string back;
  ASSERT_TRUE(util.LabelsToString(labels, &back));
  EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace zovoru
