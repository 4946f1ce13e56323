/*
 * Checks the conversion from Hangeul text to jamo labels and back, first with jamo written as
 * plain UTF-8 and no symbol table, then through a small table with one name per jamo. The fixture
 * shares that table and one converter between its two tests. Expected log records are captured
 * from stderr.
 */
#include "zovoru/tts/engine/i18n/hangeul_graphemes.h"

#include <fst/symbol-table.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

TEST(HangeulGraphemesTest, JamoWithoutSymbolLabels) {
  const HangeulGraphemes graphemes(false, nullptr, " ");
  // Starts non-empty to show that a conversion replaces the output instead of appending to it.
  std::string out = "old";
  // U+D55C is U+1112 U+1161 U+11AB; Latin letters pass.
  EXPECT_TRUE(HangeulToLabels(graphemes,
                              "a\xED\x95\x9C"
                              "b",
                              &out));
  EXPECT_EQ(
      "a\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"
      "b",
      out);
  // Malformed UTF-8: what was decoded before it is converted.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(HangeulToLabels(graphemes,
                              "\xEA\xB0\x80\xFF"
                              "c",
                              &out));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ("\xE1\x84\x80\xE1\x85\xA1", out);  // U+AC00 = U+1100 U+1161

  out = "kept";
  // A failed conversion leaves the output as it was.
  EXPECT_FALSE(LabelsToHangeul(graphemes, "x y", &out));
  EXPECT_EQ("kept", out);
}

class HangeulSymbolLabelsTest : public ::testing::Test {
 protected:
  // The converter receives the table's address while the table is still empty; the symbols are
  // added afterwards. The labels come to 19, 98 and 172.
  HangeulSymbolLabelsTest()
      : symbols_("jamo"), graphemes_(true, &symbols_, " ") {
    // Labels are code points minus 0x10FF.
    symbols_.AddSymbol("h", 0x1112 - 0x10FF);
    symbols_.AddSymbol("a", 0x1161 - 0x10FF);
    symbols_.AddSymbol("n", 0x11AB - 0x10FF);
  }

  // Declared before graphemes_, so it is constructed first and destroyed last; graphemes_ is built
  // with its address.
  fst::SymbolTable symbols_;
  HangeulGraphemes graphemes_;
};

TEST_F(HangeulSymbolLabelsTest, RoundTrip) {
  std::string symbols;
  EXPECT_TRUE(HangeulToLabels(graphemes_, "\xED\x95\x9C", &symbols));
  EXPECT_EQ("h a n", symbols);
  std::string hangeul;
  EXPECT_TRUE(LabelsToHangeul(graphemes_, symbols, &hangeul));
  EXPECT_EQ("\xED\x95\x9C", hangeul);
}

TEST_F(HangeulSymbolLabelsTest, Failures) {
  std::string out;
  testing::internal::CaptureStderr();
  // With the table, Latin letters do not pass through, though "a" is also the name of a symbol.
  EXPECT_FALSE(HangeulToLabels(graphemes_, "abc", &out));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Failed to convert Hangeul to labels!"));
  testing::internal::CaptureStderr();
  // "h" is in the table but "q" is not.
  EXPECT_FALSE(LabelsToHangeul(graphemes_, "h q", &out));
  // A vowel alone composes to no syllable.
  EXPECT_FALSE(LabelsToHangeul(graphemes_, "a", &out));
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
