/*
 * Checks the rune tables and the functions that read them from three sides. The list sizes are
 * pinned first, then hand-picked runes are run through the class tests and mappings by way of
 * function pointers, and finally runes outside Unicode and the whole range 0..0x10FFFF are swept
 * for rules that must hold everywhere. The tests share no state, so each can fail on its own, and
 * the messages name the table or the rune concerned.
 */
#include "i18n/utf8/rune_properties.h"

#include "gtest/gtest.h"
#include "i18n/utf8/rune_tables.h"

namespace {

// Compares the three list lengths of each table with fixed numbers, so moving entries between
// alternating runs and singletons fails here even if every lookup still gives the same answer.
TEST(RuneTablesTest, TableSizes) {
  struct Case {
    const char* name;
    int ranges, alternating, singletons;
    int num_ranges, num_alternating, num_singletons;
  };
  using namespace rune_tables;  // NOLINT(build/namespaces)
  // The table parameter is generic because property tables and mapping tables are different types
  // that share the three num_ members. Expected counts come first in Case, the table's own counts
  // after them.
  auto sizes = [](const char* name, const auto& t, int r, int a, int s) {
    return Case{
        name, r, a, s, t.num_ranges, t.num_alternating, t.num_singletons};
  };
  // The split between alternating runs and singletons is a layout choice;
  // what these pin down is that the generated tables did not change.
  const Case cases[] = {
      sizes("ideographic", kIdeographicTable, 8, 0, 0),
      sizes("space", kSpaceTable, 11, 0, 0),
      sizes("digit", kDigitTable, 42, 0, 0),
      sizes("alpha", kAlphaTable, 383, 0, 103),
      sizes("upper", kUpperTable, 86, 31, 32),
      sizes("lower", kLowerTable, 93, 32, 32),
      sizes("title", kTitleTable, 52, 32, 21),
      sizes("toupper", kToUpperTable, 38, 33, 91),
      sizes("tolower", kToLowerTable, 38, 34, 80),
      sizes("totitle", kToTitleTable, 38, 34, 88),
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ranges, c.num_ranges) << c.name;
    EXPECT_EQ(c.alternating, c.num_alternating) << c.name;
    EXPECT_EQ(c.singletons, c.num_singletons) << c.name;
  }
}

// Runs single runes through the class tests, with the expected value as an int because the
// functions return 1 or 0, not bool.
TEST(RunePropertiesTest, Membership) {
  struct Case {
    int (*test)(int);
    const char* name;
    int rune;
    int expected;
  };
  // Many rows sit on both sides of a range's edge, such as 0x9FBB and 0x9FBC, where a wrong bound
  // shows first. U+1F88 counts as upper because U+1F80 maps to it, while U+01C5 is only a title
  // mapping: the upper form of its letter is U+01C4.
  const Case cases[] = {
      {IsSpaceRune, "space", 0x20, 1},
      {IsSpaceRune, "space", 0x09, 1},
      {IsSpaceRune, "space", 0x0D, 1},
      {IsSpaceRune, "space", 0x0E, 0},
      {IsSpaceRune, "space", 0x85, 1},
      {IsSpaceRune, "space", 0xFEFF, 1},
      {IsSpaceRune, "space", 0x180E, 0},
      {IsSpaceRune, "space", 0x200A, 1},
      {IsSpaceRune, "space", 0x200B, 0},
      {IsIdeographicRune, "ideographic", 0x4E00, 1},
      {IsIdeographicRune, "ideographic", 0x9FBB, 1},
      {IsIdeographicRune, "ideographic", 0x9FBC, 0},
      {IsIdeographicRune, "ideographic", 0x3007, 1},
      {IsIdeographicRune, "ideographic", 0x2A6D6, 1},
      {IsIdeographicRune, "ideographic", 0x2A6D7, 0},
      {IsDigitRune, "digit", '7', 1},
      {IsDigitRune, "digit", 0xFF10, 1},
      {IsDigitRune, "digit", 0xB2, 0},
      {IsDigitRune, "digit", 0x116C0, 1},  // Takri, new in 6.1
      {IsDigitRune, "digit", 0x1D7FF, 1},
      {IsAlphaRune, "alpha", 0xAA, 1},
      {IsAlphaRune, "alpha", 'z', 1},
      {IsAlphaRune, "alpha", '1', 0},
      {IsAlphaRune, "alpha", 0x1EE00, 1},  // Arabic mathematical, new in 6.1
      {IsAlphaRune, "alpha", 0x08A0, 1},   // new in 6.1
      {IsAlphaRune, "alpha", 0x08A1, 0},   // added after 6.1
      {IsAlphaRune, "alpha", 0x4E00, 1},
      {IsTitleRune, "title", 'A', 1},
      {IsTitleRune, "title", 'a', 0},
      {IsTitleRune, "title", 0x1C4, 0},
      {IsTitleRune, "title", 0x1C5, 1},
      {IsUpperRune, "upper", 0x2160, 1},
      {IsUpperRune, "upper", 0x24B6, 1},
      {IsUpperRune, "upper", 0x1F88, 1},
      {IsUpperRune, "upper", 0x1FFC, 1},
      {IsUpperRune, "upper", 0x1C5, 0},
      {IsUpperRune, "upper", 'A', 1},
      {IsUpperRune, "upper", 'a', 0},
      {IsLowerRune, "lower", 0x2170, 1},
      {IsLowerRune, "lower", 0x24E9, 1},
      {IsLowerRune, "lower", 0xDF, 1},
      {IsLowerRune, "lower", 'A', 0},
      {IsLowerRune, "lower", 0x345, 0},
  };
  for (const Case& c : cases) {
    // std::hex comes after the name and affects only the rune in the message.
    EXPECT_EQ(c.expected, c.test(c.rune))
        << c.name << " " << std::hex << c.rune;
  }
}

// Checks mapped values as well as runes that must come back unchanged, such as 0xDF and 0x4E00 for
// ToUpperRune.
TEST(RunePropertiesTest, Mappings) {
  struct Case {
    int (*map)(int);
    const char* name;
    int rune;
    int expected;
  };
  // U+01C4, U+01C5 and U+01C6 are the upper, title and lower forms of one letter, so they tell the
  // title mapping from the upper one. The pair 0x100 and 0x101 is tried in both directions to
  // catch a parity mistake in an alternating run.
  const Case cases[] = {
      {ToTitleRune, "title", 0x1C6, 0x1C5},
      {ToTitleRune, "title", 0x1C4, 0x1C5},
      {ToTitleRune, "title", 'a', 'A'},
      {ToUpperRune, "upper", 0x1C5, 0x1C4},
      {ToLowerRune, "lower", 0x1C5, 0x1C6},
      {ToLowerRune, "lower", 0x130, 0x69},
      {ToUpperRune, "upper", 0x131, 0x49},
      {ToUpperRune, "upper", 0x17F, 0x53},
      {ToLowerRune, "lower", 0x1E9E, 0xDF},
      {ToUpperRune, "upper", 0xDF, 0xDF},
      {ToUpperRune, "upper", 0x101, 0x100},  // alternating run
      {ToUpperRune, "upper", 0x100, 0x100},
      {ToLowerRune, "lower", 0x100, 0x101},
      {ToLowerRune, "lower", 0x101, 0x101},
      {ToUpperRune, "upper", 0x3B1, 0x391},  // range
      {ToLowerRune, "lower", 0x10400, 0x10428},
      {ToUpperRune, "upper", 0x2170, 0x2160},
      {ToLowerRune, "lower", 0x24B6, 0x24D0},
      {ToLowerRune, "lower", 0x10C7, 0x2D27},  // new in 6.1
      {ToUpperRune, "upper", 0x1F80, 0x1F88},
      {ToTitleRune, "title", 0x1F80, 0x1F88},
      {ToUpperRune, "upper", 0x4E00, 0x4E00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, c.map(c.rune)) << c.name << " " << std::hex << c.rune;
  }
}

// Feeds values that lie below and above all code points, where the search ends before the first
// entry or after the last one.
TEST(RunePropertiesTest, OutOfRangeRunes) {
  // The extremes of int are included because the lookups subtract and add to the rune. They must
  // find no entry before any of that arithmetic takes place.
  const int runes[] = {-1, -0x100000, 0x110000, 0x7FFFFFFF,
                       static_cast<int>(0x80000000u)};
  int (*const tests[])(int) = {IsIdeographicRune, IsSpaceRune, IsDigitRune,
                               IsAlphaRune,       IsUpperRune, IsLowerRune,
                               IsTitleRune};
  for (int rune : runes) {
    for (auto test : tests) EXPECT_EQ(0, test(rune)) << rune;
    EXPECT_EQ(rune, ToUpperRune(rune));
    EXPECT_EQ(rune, ToLowerRune(rune));
    EXPECT_EQ(rune, ToTitleRune(rune));
  }
}

// Sweeps all code points to tie the mapping tables to the property tables, which are separate data
// and could drift apart.
TEST(RunePropertiesTest, MappingsAgreeWithProperties) {
  // Every rune that another rune maps to has the matching case property,
  // and every mapped rune lies in the valid range.
  for (int r = 0; r <= 0x10FFFF; ++r) {
    const int upper = ToUpperRune(r), lower = ToLowerRune(r),
              title = ToTitleRune(r);
    // A rune that maps to itself is skipped since it need not have the property: '1' is its own
    // upper form but is not upper case. ASSERT rather than EXPECT ends the sweep at the first
    // mismatch, which keeps a broken table from printing a flood of failures.
    if (upper != r) {
      ASSERT_EQ(1, IsUpperRune(upper)) << std::hex << r;
    }
    if (lower != r) {
      ASSERT_EQ(1, IsLowerRune(lower)) << std::hex << r;
    }
    if (title != r) {
      ASSERT_EQ(1, IsTitleRune(title)) << std::hex << r;
    }
    ASSERT_TRUE(upper >= 0 && upper <= 0x10FFFF);
    ASSERT_TRUE(lower >= 0 && lower <= 0x10FFFF);
  }
}

}  // namespace
