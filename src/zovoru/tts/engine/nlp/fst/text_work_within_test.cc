#include "zovoru/tts/engine/nlp/fst/text_work_within.h"

#include <cstdint>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
// OpenFst after the engine's logging.
#include <fst/vector-fst.h>

namespace zovoru {
namespace tts {
namespace {

// A chain of `length` arcs that read and write nothing.
fst::StdVectorFst EpsilonChain(int length) {
  fst::StdVectorFst chain;
  chain.SetStart(chain.AddState());
  for (int i = 0; i < length; ++i) {
    const int next = chain.AddState();
    chain.AddArc(i, fst::StdArc(0, 0, 0, next));
  }
  chain.SetFinal(length, 0);
  return chain;
}

// The union with a machine written twice is made only when the budget
// holds its copies, charged first: past the budget nothing is made.
TEST(TextWorkWithinTest, ReduplicationIsChargedBeforeItIsMade) {
  const fst::StdVectorFst doubled = EpsilonChain(1000);
  // Its states and arcs, copied twice into the concatenation and again
  // into the union.
  const int64_t cost = 4 * (1001 + 1000) + 2;
  for (const int64_t limit : {cost - 1, cost}) {
    SCOPED_TRACE(limit);
    fst::StdVectorFst current = EpsilonChain(1);
    TextWorkBudget budget(limit);
    TextWorkScope scope(&budget);
    const bool made = UnionWithTwiceWithin(&current, doubled);
    EXPECT_EQ(made, limit == cost);
    // Nothing but the charge when the budget cannot hold it.
    if (made) {
      EXPECT_GE(current.NumStates(), 2 + 2 * 1001);
    } else {
      EXPECT_EQ(current.NumStates(), 2);
    }
    EXPECT_EQ(budget.refused(), made ? 0 : 1);
    // Nothing more is done once the budget is spent.
    if (!made) {
      EXPECT_FALSE(UnionWithTwiceWithin(&current, doubled));
      EXPECT_FALSE(RmEpsilonWithin(&current));
      EXPECT_EQ(current.NumStates(), 2);
      EXPECT_EQ(budget.refused(), 1);
    }
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
