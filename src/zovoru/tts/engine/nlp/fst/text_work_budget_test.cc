#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

#include <gtest/gtest.h>

#include <string>

namespace zovoru {
namespace tts {
namespace {

TEST(TextWorkBudgetTest, ChargesUntilSpentAndStaysSpent) {
  TextWorkBudget budget(10);
  EXPECT_TRUE(budget.Charge(4));
  EXPECT_TRUE(budget.Charge(6));
  EXPECT_EQ(budget.remaining(), 0);
  EXPECT_FALSE(budget.Charge(1));
  EXPECT_TRUE(budget.Spent());
  EXPECT_FALSE(budget.Charge(0));
  // Work refused past the limit is not counted as done.
  EXPECT_FALSE(budget.Charge(1000));
  EXPECT_EQ(budget.spent(), 11);
  TextWorkBudget large(10);
  EXPECT_FALSE(large.Charge(int64_t{1} << 40));
  EXPECT_EQ(large.spent(), 11);
}

TEST(TextWorkBudgetTest, ScopesJoinTheCurrentBudgetOrOpenTheirOwn) {
  EXPECT_EQ(CurrentTextWork(), nullptr);
  {
    TextWorkScope alone(5);
    EXPECT_EQ(CurrentTextWork(), alone.budget());
    EXPECT_FALSE(alone.Charge(6));
  }
  EXPECT_EQ(CurrentTextWork(), nullptr);
  TextWorkBudget piece(100);
  {
    TextWorkScope outer(&piece);
    {
      // An operation within the piece charges the piece's budget.
      TextWorkScope inner;
      EXPECT_EQ(inner.budget(), &piece);
      inner.Charge(60);
    }
    TextWorkScope again;
    EXPECT_FALSE(again.Charge(41));
  }
  EXPECT_EQ(CurrentTextWork(), nullptr);
  EXPECT_EQ(piece.spent(), 101);
}

TEST(TextWorkBudgetTest, ReportsOnceWithTheFirstBytesOfThePiece) {
  TextWorkBudget budget(1);
  budget.set_piece(std::string(50, 'a'));
  EXPECT_TRUE(budget.ReportSpent("Rewrite with rule R"));
  EXPECT_FALSE(budget.ReportSpent("Rewrite with rule S"));
  EXPECT_TRUE(budget.reported());
  // Cut before a character, never inside it.
  EXPECT_EQ(TextWorkExcerpt(std::string(39, 'a') + "\xC3\xA9" + "bc"),
            std::string(39, 'a') + "...");
  EXPECT_EQ(TextWorkExcerpt("short"), "short");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
