#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

#include <string>
#include <utility>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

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

TEST(TextWorkBudgetTest, WhatAStageMakesStaysWithinThePieceAllowance) {
  TextWorkBudget budget;
  budget.set_piece("27 27 27");
  // Without the piece's bytes, no allowance: an operation on its own.
  EXPECT_TRUE(budget.Make(int64_t{1} << 30, "Verbalization by V"));
  budget.set_made(0);
  budget.set_piece_bytes(8);
  EXPECT_EQ(budget.allowance(), MaxTextOutputBytes(8));
  ::testing::internal::CaptureStderr();
  // Many small outputs add up against one allowance of the piece.
  int made = 0;
  while (budget.Make(100, "Verbalization by V")) ++made;
  EXPECT_EQ(made, MaxTextOutputBytes(8) / 100);
  // Past it, the budget is spent and its one record names the rule.
  EXPECT_TRUE(budget.Spent());
  EXPECT_TRUE(budget.reported());
  EXPECT_FALSE(budget.Make(1, "Verbalization by W"));
  EXPECT_FALSE(budget.ReportSpent("Rewrite with rule R"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "Verbalization by V stopped: what it made for the "
                       "piece of text \"27 27 27\" (600 bytes) passes the "
                       "allowance of its 8 bytes (512 bytes).\n"));
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
  EXPECT_EQ(budget.refused(), 1);
}

TEST(TextWorkBudgetTest, TheRecordNamesWhatSpentTheMost) {
  TextWorkBudget budget(100);
  budget.set_piece("piece");
  TextWorkScope scope(&budget);
  {
    TextWorkSpender rule("Verbalization by V1");
    // An operation that the rule runs charges under the rule's name.
    TextWorkSpender inner("Rewrite with rule V1");
    EXPECT_TRUE(scope.Charge(80));
  }
  {
    TextWorkSpender other("Decoding with the G2P model \"m\"");
    EXPECT_FALSE(scope.Charge(30));
  }
  ASSERT_EQ(budget.spenders().size(), 2u);
  EXPECT_EQ(budget.TopSpender(),
            std::make_pair(std::string("Verbalization by V1"), int64_t{80}));
  // The work that a stage before charged under its name counts too.
  budget.set_earlier_spender("Tokenization with rule T", 90);
  EXPECT_EQ(budget.TopSpender().first, "Tokenization with rule T");
  budget.set_earlier_spender("", 0);
  // Asking writes nothing; the record names the top spender, not the
  // operation whose charge passed the limit.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(TextWorkSpent());
  EXPECT_FALSE(budget.reported());
  ReportTextWorkSpent("Decoding with the G2P model \"m\"", "");
  ReportTextWorkSpent("Decoding with the G2P model \"m\"", "");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, ::testing::HasSubstr(
                       "Verbalization by V1 stopped: the piece of text "
                       "\"piece\" spent its budget of 100 units of work.\n"));
  EXPECT_EQ(log.find("stopped:"), log.rfind("stopped:")) << log;
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
