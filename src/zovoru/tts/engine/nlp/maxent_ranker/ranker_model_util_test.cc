/*
 * Checks the compact ranker scorer from the hash up: fixed fingerprints first, then the models
 * that Init refuses, then positions, weights and sums worked out from those fingerprints. The
 * models are built in memory by one helper, so no test reads a file.
 */
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model_util.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::HasSubstr;

CompactRankerModel Model(const std::vector<float>& weights,
                         const char* hash_function = "FarmHash32") {
  CompactRankerModel model;
  for (float w : weights) model.add_weight(w);
  // Null leaves the field unset, which is a different case from setting it to an empty string; the
  // refusal test uses both.
  if (hash_function != nullptr) model.set_hash_function(hash_function);
  return model;
}

TEST(CompactRankerScorerTest, HashIsFarmHashFingerprint32) {
  // Stored models hold their weights at the positions of this exact
  // function.
  EXPECT_EQ(CompactRankerScorer::Hash(""), 3696677242u);
  EXPECT_EQ(CompactRankerScorer::Hash("abc"), 795041479u);
  EXPECT_EQ(CompactRankerScorer::Hash("w=foo"), 84213890u);
  EXPECT_EQ(CompactRankerScorer::Hash(std::string("a\0b", 3)),
            CompactRankerScorer::Hash(std::string("a\0b", 3)));
  // The explicit length 3 keeps the zero byte and the "b" in the string. A hash that stopped at
  // the zero byte would see just "a" and fail here.
  EXPECT_NE(CompactRankerScorer::Hash(std::string("a\0b", 3)),
            CompactRankerScorer::Hash("a"));
}

TEST(CompactRankerScorerTest, RefusesUnusableModels) {
  struct Case {
    CompactRankerModel model;
    const char* error;
  } cases[] = {
      {Model({1, 2}, nullptr), "Unknown hash function: \n"},
      {Model({1, 2}, ""), "Unknown hash function: \n"},
      {Model({1, 2}, "farmhash32"), "Unknown hash function: farmhash32"},
      {Model({1, 2}, "FarmHash32 "), "Unknown hash function: FarmHash32 "},
      {Model({}), "Compact ranker model has no weights"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CompactRankerScorer scorer;
    // A good model goes in first; on a fresh scorer the emptiness checks below would pass even if
    // Init left old weights in place.
    ASSERT_TRUE(scorer.Init(Model({3})));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(scorer.Init(c.model));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.error));
    // Nothing of the earlier model is left.
    EXPECT_FALSE(scorer.initialized());
    EXPECT_EQ(scorer.size(), 0);
  }
}

TEST(CompactRankerScorerTest, ScoresBySummingHashedWeights) {
  const std::vector<float> weights = {0.5f, -1, 2, 4, 8, 16, 32};
  CompactRankerScorer scorer;
  ASSERT_TRUE(scorer.Init(Model(weights)));
  EXPECT_EQ(scorer.size(), 7);
  // Fingerprints 84213890, 795041479 and 3696677242 modulo 7.
  EXPECT_EQ(scorer.Position("w=foo"), 5u);
  EXPECT_EQ(scorer.Position("abc"), 1u);
  EXPECT_EQ(scorer.Position(""), 6u);
  EXPECT_EQ(scorer.Weight("w=foo"), 16);
  struct Case {
    std::vector<std::string> features;
    float expected;
  } cases[] = {
      {{}, 0},
      {{"w=foo"}, 16},
      {{"w=foo", "w=foo"}, 32},
      {{"w=foo", "abc", ""}, 16 - 1 + 32},
  };
  for (const Case& c : cases) {
    // Exact comparison works because these weights and their sums are exactly representable as
    // floats. The last case adds positions 5, 1 and 6: 16 - 1 + 32 = 47.
    EXPECT_EQ(scorer.Score(c.features), c.expected);
  }
}

TEST(CompactRankerScorerTest, OneWeightServesEveryFeature) {
  CompactRankerScorer scorer;
  ASSERT_TRUE(scorer.Init(Model({1.5f})));
  // Any fingerprint modulo 1 is 0, so the three features share the one weight: 3 * 1.5 = 4.5.
  EXPECT_EQ(scorer.Score({"a", "b", "c"}), 4.5f);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
