/*
 * Checks ParseDoubleRange from the outside, with tables of texts and the success flag, bounds and
 * end offset they must give. The dash options serve as a base that tests copy and alter, and a
 * shared checker parses a row up to its NUL and, on success, once more by length. Currency has its
 * own loop because the checker passes null for that output. The last test breaks the preconditions
 * and expects the process to die with a message that holds the failed condition.
 */
#include "strings/numbers.h"

#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

DoubleRangeOptions Dash() {
  DoubleRangeOptions opts;
  opts.separators = "-";
  opts.end_of_text_ok = true;
  return opts;
}

struct Case {
  const char* text;
  bool ok;
  // Compared only when ok is true, so the zeros in failing rows carry no meaning.
  double from, to;
  int end;  // offset of *end on success
};

void Check(const DoubleRangeOptions& opts, const Case& c) {
  // The 7 shows whether an output was written: an open bound must become an infinity, or stay 7
  // when unbounded values are kept.
  double from = 7, to = 7;
  const char* end = nullptr;
  EXPECT_EQ(ParseDoubleRange(c.text, -1, &end, &from, &to, nullptr, opts), c.ok)
      << c.text;
  if (!c.ok) return;
  EXPECT_EQ(from, c.from) << c.text;
  EXPECT_EQ(to, c.to) << c.text;
  EXPECT_EQ(end - c.text, c.end) << c.text;

  // The same text given by length, with bytes after it that must not count.
  std::string padded = std::string(c.text) + "9";
  // For "5-10" the buffer holds "5-109" with length 4, so reading past the length would give 109.
  // Going back to 7 keeps the first call's results from passing for the second's.
  from = to = 7;
  EXPECT_TRUE(ParseDoubleRange(padded.data(), strlen(c.text), &end, &from, &to,
                               nullptr, opts))
      << c.text;
  EXPECT_EQ(from, c.from) << c.text;
  EXPECT_EQ(to, c.to) << c.text;
}

TEST(ParseDoubleRangeTest, DashSeparator) {
  const Case cases[] = {
      {"5-10", true, 5, 10, 4},    {"-5", true, -kInf, 5, 2},
      {"-5-10", true, -5, 10, 5},  {"5", true, 5, kInf, 1},
      {"5-", true, 5, kInf, 2},    {"", true, -kInf, kInf, 0},
      {"-", true, -kInf, kInf, 1}, {"2.5e1-3", true, 25, 3, 7},
      {"5-10x", false, 0, 0, 0},   {"x", false, 0, 0, 0},
  };
  // In "-5-10" the first '-' is a sign because a second bound follows; in "-5" it opens the range
  // downwards. "2.5e1-3" gives 25 to 3, so the bounds need not ascend.
  for (const Case& c : cases) Check(Dash(), c);

  DoubleRangeOptions opts = Dash();
  opts.num_required_bounds = 2;
  Check(opts, {"5", false, 0, 0, 0});
  Check(opts, {"-5", false, 0, 0, 0});
  Check(opts, {"-5-10", true, -5, 10, 5});

  opts = Dash();
  opts.num_required_bounds = 1;
  Check(opts, {"-", false, 0, 0, 0});
  opts = Dash();
  opts.separator_required = true;
  Check(opts, {"5", false, 0, 0, 0});
}

TEST(ParseDoubleRangeTest, Comparators) {
  DoubleRangeOptions opts = Dash();
  opts.comparators_allowed = true;
  const Case cases[] = {
      {"<=3", true, -kInf, 3, 3}, {"<3", true, -kInf, 3, 2},
      {">2", true, 2, kInf, 2},   {">=2", true, 2, kInf, 3},
      {"<", false, 0, 0, 0},      {"<x", false, 0, 0, 0},
  };
  for (const Case& c : cases) Check(opts, c);
}

TEST(ParseDoubleRangeTest, DotSeparator) {
  DoubleRangeOptions opts;
  opts.separators = ".";
  opts.end_of_text_ok = true;
  const Case cases[] = {
      {"1..5", true, 1, 5, 4},
      {"1...5", true, 1, 5, 5},
      {"1.5", true, 1.5, kInf, 3},
      {"1.", true, 1, kInf, 2},
  };
  // In "1.5" the dot is a decimal point, so the whole text is one bound; in "1..5" the first
  // number must end at 1.
  for (const Case& c : cases) Check(opts, c);
}

TEST(ParseDoubleRangeTest, TerminatorsUnboundedAndKeptValues) {
  DoubleRangeOptions opts = Dash();
  opts.end_of_text_ok = false;
  opts.terminators = ")";
  Check(opts, {"5-10)", true, 5, 10, 4});
  Check(opts, {"5-10", false, 0, 0, 0});

  opts = Dash();
  opts.question_mark_unbounded = true;
  opts.keep_unbounded_values = true;
  // The expected 7 is the start value set in Check, left alone by the '?'.
  Check(opts, {"?-5", true, 7, 5, 3});
  Check(opts, {"5-?", true, 5, 7, 3});
}

TEST(ParseDoubleRangeTest, Currency) {
  DoubleRangeOptions opts = Dash();
  opts.currency_allowed = true;
  opts.comparators_allowed = true;
  struct CurrencyCase {
    const char* text;
    bool ok;
    double from, to;
    bool currency;
  } cases[] = {
      {"$5-$10", true, 5, 10, true}, {"$5-10", true, 5, 10, true},
      {"5-10", true, 5, 10, false},  {"-$5", true, -kInf, 5, true},
      {"<$3", true, -kInf, 3, true}, {"$", false, 0, 0, false},
  };
  for (const CurrencyCase& c : cases) {
    double from, to;
    const char* end;
    // Starts as the opposite of the expected flag, so a call that never writes it fails the row.
    bool currency = !c.currency;
    EXPECT_EQ(ParseDoubleRange(c.text, -1, &end, &from, &to, &currency, opts),
              c.ok)
        << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
    EXPECT_EQ(currency, c.currency) << c.text;
  }
}

TEST(ParseDoubleRangeDeathTest, BrokenOptions) {
  double from, to;
  const char* end;
  DoubleRangeOptions opts = Dash();
  EXPECT_DEATH(ParseDoubleRange("1", -2, &end, &from, &to, nullptr, opts),
               "len >= -1");
  opts.separators = "";
  EXPECT_DEATH(ParseDoubleRange("1", -1, &end, &from, &to, nullptr, opts),
               "opts.separators");
  // An 'e' may belong to an exponent, as in "2e5", so it cannot also separate bounds.
  opts.separators = "e";
  EXPECT_DEATH(ParseDoubleRange("1", -1, &end, &from, &to, nullptr, opts),
               "strpbrk");
  opts = Dash();
  opts.num_required_bounds = 3;
  EXPECT_DEATH(ParseDoubleRange("1", -1, &end, &from, &to, nullptr, opts),
               "num_required_bounds <= 2");
}

}  // namespace
