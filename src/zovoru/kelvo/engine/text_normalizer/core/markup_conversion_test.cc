/*
 * Checks the markup conversion mainly by comparing printed messages. The table test parses a say
 * element from text format, wraps it in a sentence, converts it and compares the printed result,
 * so a missing, extra or empty field shows up as a difference. The other tests cover style and
 * entries on an output that already has content, and the limits of the two helper functions.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/markup_conversion.h"

#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

// Single-line mode puts a space after each field, which is why the expected texts below end in
// one.
std::string Text(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  std::string text;
  printer.PrintToString(message, &text);
  return text;
}

// Several rows pin down what gets dropped: a percent beside a measure, the style of a percent or a
// fraction, and the text of a date.
TEST(MarkupConversionTest, SayElements) {
  const struct {
    const char* kelvo;
    // The printer orders fields by field number, not by input order, so "cardinal" comes before
    // "digit" here.
    const char* expected;
  } cases[] = {
      {"text: \"hi\" digit: \"12\" words: \"a b\" letters: \"ab\" "
       "verbatim: \"v\" cardinal: 3 ordinal: -4 pause: 0.5",
       "text: \"hi\" cardinal { integer: \"3\" } ordinal { integer: \"-4\" } "
       "digit: \"12\" words: \"a b\" letters: \"ab\" verbatim: \"v\" "
       "pause: 0.5 "},
      {"measure { number: 3 units: \"m\" units_prefix: \"k\" style: \"s2\" } "
       "percent { number: 9 }",
       "measure { decimal { integer_part: \"3\" } units: \"km\" style: 2 } "},
      {"measure { number: 3 units: \"m\" fraction: \"5\" }",
       "measure { decimal { integer_part: \"3\" fractional_part: \"5\" } "
       "units: \"m\" } "},
      {"percent { number: 12 fraction: \"5\" negative: true style: \"s4\" }",
       "measure { decimal { negative: true integer_part: \"12\" "
       "fractional_part: \"5\" } units: \"percent\" } "},
      {"money { major: 3 currency: \"EUR\" style: \"s3\" }",
       "money { amount { integer_part: \"3\" fractional_part: \"0\" } "
       "currency: \"eur\" style: 3 } "},
      {"money { minor { number: 5 zeros: 1 } }",
       "money { amount { fractional_part: \"05\" } currency: \"\" } "},
      {"money { minor { number: 0 zeros: 2 } }",
       "money { amount { fractional_part: \"00\" } currency: \"\" } "},
      {"telephone { country_code: 44 part { number: 20 } "
       "part { number: 7946 } style: \"x7\" }",
       "telephone { country_code: \"44\" number_part: \"20\" number_part: "
       "\"7946\" style: 7 } "},
      {"date { day: 1 month: MONTH12 year: 1999 style: \"d1\" text: \"t\" }",
       "date { day: \"1\" month: \"12\" year: \"1999\" style: 1 } "},
      {"time { hours: 1 minutes: 2 zone: \"z\" style: \"t\" }",
       "time { hours: 1 minutes: 2 style: 1 zone: \"z\" } "},
      {"fraction { numerator: 1 denominator: 2 style: \"s5\" }",
       "fraction { numerator: \"1\" denominator: \"2\" } "},
      {"decimal { number: 7 fraction: \"25\" style: \"s2\" }",
       "decimal { integer_part: \"7\" fractional_part: \"25\" style: 2 } "},
      {"wordsequence { word { id: \"a\" } word { id: \"b\" variant: \"v\" } }",
       "word_sequence { id: \"a\" variant: \"\" } word_sequence { id: \"b\" "
       "variant: \"v\" } "},
      {"alternative { key: 1 } foreign_language: \"fr\"", ""},
  };
  for (const auto& c : cases) {
    markup::Say say;
    google::protobuf::TextFormat::Parser parser;
    // Accepts rows that lack required fields, so the conversion also runs on incomplete records.
    parser.AllowPartialMessage(true);
    ASSERT_TRUE(parser.ParseFromString(c.kelvo, &say)) << c.kelvo;
    markup::Sentence sentence;
    *sentence.add_say() = say;
    tts::Sentence out;
    // Catches the warning caused by the one-character style "t" in the time row; the messages are
    // not checked in this test.
    testutil::LogCapture log;
    ConvertMarkup(sentence, &out);
    // Holds for the last row too, where nothing converts, and guards the index below.
    ASSERT_EQ(1, out.say_size());
    EXPECT_EQ(c.expected, Text(out.say(0))) << c.kelvo;
  }
}

TEST(MarkupConversionTest, SentenceStyleEntriesAndAppending) {
  markup::Sentence sentence;
  sentence.mutable_style()->set_money("s2");
  // One character is too short for a style, so this reads as 1 rather than 7 and causes the single
  // warning checked below.
  sentence.mutable_style()->set_date("7");
  sentence.add_entry()->set_id("w");
  tts::Sentence out;
  // Present before the conversion. The input has no say element, so a count of 1 afterwards shows
  // that nothing was cleared or added.
  out.add_say()->set_text("kept");
  testutil::LogCapture log;
  ConvertMarkup(sentence, &out);
  EXPECT_EQ(1, out.say_size());
  EXPECT_EQ(2, out.style().money());
  EXPECT_EQ(1, out.style().date());
  ASSERT_EQ(1, out.entry_size());
  EXPECT_EQ("w", out.entry(0).id());
  ASSERT_EQ(1u, log.Texts().size());
  EXPECT_EQ("Failed to convert style [7]", log.Texts()[0]);
}

TEST(MarkupConversionTest, HelpersBoundTheirOutput) {
  markup::LeadingZeroInt value;
  value.set_number(0);
  EXPECT_EQ("0", LeadingZeroIntToString(value));
  value.set_number(42);
  value.set_zeros(4000000000u);  // from a caller's markup: capped
  // The cap applies to the zeros alone: 64 of them and then the whole number, 66 characters in
  // all.
  EXPECT_EQ(std::string(64, '0') + "42", LeadingZeroIntToString(value));
  EXPECT_EQ(0, StyleToInt("sx"));
  // Reading stops at the first character that is not a digit, here "b".
  EXPECT_EQ(12, StyleToInt("s12b"));
  // This run of nines is too long for 64 bits, so the result depends on capping during the loop.
  EXPECT_EQ(2147483647, StyleToInt("s99999999999999999999"));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
