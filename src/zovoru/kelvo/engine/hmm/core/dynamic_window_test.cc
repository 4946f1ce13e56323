/*
 * Covers parsing, writing back, the refusal of malformed lines and comparison with a tolerance.
 */
#include "zovoru/kelvo/engine/hmm/core/dynamic_window.h"

#include <memory>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

TEST(DynamicWindowTest, ParsesAndWritesBack) {
  // The empty line is skipped, and the double space after 3 yields an empty piece that is dropped.
  std::unique_ptr<DynamicWindow> w(
      NewDynamicWindow("1 1.0\n\n3  -0.5 0.0 0.5\n3 1.0 -2.0 1.0"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->count, 3);
  EXPECT_EQ(w->left_width(0), 0);
  EXPECT_EQ(w->right_width(2), 1);
  EXPECT_EQ(w->left_width(1), -1);
  EXPECT_FLOAT_EQ(w->coefficient(2, 0), -2.0f);
  EXPECT_EQ(w->smallest_left_width, -1);
  EXPECT_EQ(w->largest_right_width, 1);
  EXPECT_EQ(w->maximum_width, 1);
  EXPECT_EQ(testutil::Saved([&](tts::FileResource* f) {
              return WriteDynamicWindow(*w, f);
            }),
            "1 1.000000 \n3 -0.500000 0.000000 0.500000 \n"
            "3 1.000000 -2.000000 1.000000 \n");
  // An even width puts the extra coefficient on the left: the extents are -1 and 0, so 0.5 sits at
  // index -1.
  std::unique_ptr<DynamicWindow> even(NewDynamicWindow("2 0.5 0.25"));
  ASSERT_NE(even, nullptr);
  EXPECT_EQ(even->left_width(0), -1);
  EXPECT_EQ(even->right_width(0), 0);
  EXPECT_FLOAT_EQ(even->coefficient(0, -1), 0.5f);
  // The count is cut down to 3, which matches the three coefficients.
  std::unique_ptr<DynamicWindow> truncated(NewDynamicWindow("3.9 1 2 3"));
  ASSERT_NE(truncated, nullptr);
  EXPECT_EQ(truncated->right_width(0), 1);
  std::unique_ptr<DynamicWindow> empty(NewDynamicWindow(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count, 0);
  EXPECT_EQ(empty->maximum_width, 0);
}

TEST(DynamicWindowTest, RefusesBadLines) {
  // In order: too few coefficients, zero, negative, not a number, a tab that does not split, a
  // count beyond int32, and NaN, which fails the test for 1 or more.
  for (const char* bad :
       {"3 -0.5 0.5", "0", "-1 1", "x 1 2", "1\t1.0", "1e30 1", "nan 1"}) {
    EXPECT_EQ(NewDynamicWindow(bad), nullptr) << bad;
  }
}

TEST(DynamicWindowTest, EqualityUsesTolerance) {
  std::unique_ptr<DynamicWindow> a(NewDynamicWindow("3 0.5 1.0 0.5"));
  std::unique_ptr<DynamicWindow> b(NewDynamicWindow("3 0.75 1.0 0.5"));
  // 0.75 - 0.5 is exactly 0.25 in binary floating point, so this shows that the limit is
  // inclusive.
  EXPECT_TRUE(DynamicWindowsEqual(*a, *b, 0.25f));
  EXPECT_FALSE(DynamicWindowsEqual(*a, *b, 0.125f));
  std::unique_ptr<DynamicWindow> c(NewDynamicWindow("2 1.0 0.5"));
  std::unique_ptr<DynamicWindow> d(NewDynamicWindow("1 0.5"));
  EXPECT_FALSE(DynamicWindowsEqual(*c, *d, 1.0f));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
