/*
 * Checks how parenthesis pairs and stack ids are read from small rules built out of label pairs.
 * The tests fix the order of the results and show that the calls append to the vector they are
 * given. For failing calls they compare the ERROR text caught on stderr and what was stored before
 * the failure.
 */
#include "nlp/grm/language/abstract_grm_manager.h"

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/grm/grm_testutil.h"

namespace nlp_grm_language {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using zovoru::tts::grm_testing::LabelPairs;

using Parens = std::vector<std::pair<int, int>>;

TEST(MakeParensPairVectorTest, TakesArcsInStateAndArcOrder) {
  fst::StdVectorFst rule = LabelPairs({{1, 2}, {0, 5}, {3, 4}});
  // A second state: its arcs come after those of state 0.
  rule.AddState();
  rule.AddArc(1, fst::StdArc(9, 8, 0, 0));
  rule.AddArc(0, fst::StdArc(6, 0, 0, 1));  // no right parenthesis: skipped
  // The seeded pair must still come first afterwards, as the call appends; the arc 0:5 is skipped.
  Parens parens = {{-1, -1}};
  EXPECT_TRUE(MakeParensPairVector(rule, &parens));
  EXPECT_THAT(parens,
              ElementsAre(Pair(-1, -1), Pair(1, 2), Pair(3, 4), Pair(9, 8)));

  // Labels shared between pairs are accepted.
  parens.clear();
  EXPECT_TRUE(MakeParensPairVector(LabelPairs({{1, 2}, {1, 3}}), &parens));
  EXPECT_THAT(parens, ElementsAre(Pair(1, 2), Pair(1, 3)));
}

TEST(MakeParensPairVectorTest, RefusesIdenticalLabels) {
  Parens parens;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MakeParensPairVector(LabelPairs({{1, 2}, {7, 7}}), &parens));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("PdtCompose: left parenthesis 7 is identical to right "
                        "parenthesis 7"));
  EXPECT_THAT(parens, ElementsAre(Pair(1, 2)));
}

TEST(MakeAssignmentsVectorTest, LaterArcsWinAndMissingStacksFail) {
  const Parens parens = {{1, 2}, {3, 4}};
  std::vector<int> stacks;
  // Label 1 has two arcs, with outputs 1 and then 5, so 5 is taken. The ids follow the order of
  // the pairs, not of the arcs.
  EXPECT_TRUE(MakeAssignmentsVector(LabelPairs({{1, 1}, {3, 2}, {1, 5}}),
                                    parens, &stacks));
  EXPECT_THAT(stacks, ElementsAre(5, 2));

  stacks.clear();
  testing::internal::CaptureStderr();
  // An arc with input label 0 assigns nothing, so the second pair fails after the first has stored
  // its id 1.
  EXPECT_FALSE(
      MakeAssignmentsVector(LabelPairs({{1, 1}, {0, 2}}), parens, &stacks));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("MPdtCompose: left parenthesis 3 has no stack "
                        "assignment."));
  EXPECT_THAT(stacks, ElementsAre(1));
}

}  // namespace
}  // namespace nlp_grm_language
