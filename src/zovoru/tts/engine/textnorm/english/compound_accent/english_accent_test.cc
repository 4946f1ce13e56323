/*
 * Checks the accent features and the ranker built on them against one small thesaurus. The feature
 * tests pin the exact strings and their order, because the ranker finds a weight by hashing such a
 * string. The ranker test then plants a single weight under one of those strings and watches which
 * pattern wins.
 */
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model_util.h"
#include "zovoru/tts/engine/textnorm/english/compound_accent/english_accent_feature_extractor.h"
#include "zovoru/tts/engine/textnorm/english/compound_accent/english_accent_ranker.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using textnorm_testing::FromText;

// "apple" has two separate entries, so its features must accumulate (FOOD, then FRUIT), while
// "pies" has two lemmas, of which the first is kept. Just one pairing is listed, so FOOD with DISH
// must yield nothing.
constexpr char kThesaurus[] = R"(
  lemma_features { lemma: "apple" feature: "FOOD" }
  lemma_features { lemma: "pie" feature: "DISH" }
  lemma_features { lemma: "apple" feature: "FRUIT" }
  good_feature_combinations: "FRUIT^DISH:X:"
  noun_to_lemmas { noun: "pies" lemma: "pie" }
  noun_to_lemmas { noun: "pies" lemma: "other" })";

TEST(EnglishAccentFeatureExtractorTest, FeaturesOfACompound) {
  EnglishAccentFeatureExtractor extractor(
      FromText<ThesaurusFeatures>(kThesaurus));
  // The number after the feature name counts from the end: in a two-word compound "Apple" is 2 and
  // "pies" is 1. Lengths are those of the lemmas, so "pies" gives 3. The listed pairing ends in a
  // colon, and the pattern "10" is appended to it.
  EXPECT_THAT(extractor.Extract({"Apple", "pies"}, {"apple", "pie"},
                                {"NN", "NNS"}, "10"),
              ElementsAre("Apple@word:2:10", "apple@lemma:2:10", "NN@pos:2:10",
                          "5@length:2:10", "FOOD:2:10", "FRUIT:2:10",
                          "pies@word:1:10", "pie@lemma:1:10", "NNS@pos:1:10",
                          "3@length:1:10", "DISH:1:10", "FRUIT^DISH:X:10"));
  // One word: no pairings.
  EXPECT_THAT(extractor.Extract({"pie"}, {"pie"}, {"NN"}, "1"),
              ElementsAre("pie@word:1:1", "pie@lemma:1:1", "NN@pos:1:1",
                          "3@length:1:1", "DISH:1:1"));
  EXPECT_EQ(EnglishAccentFeatureExtractor::ComputeAccentPattern(1, 3), "010");
  EXPECT_EQ(extractor.LemmaForNoun("PIES"), "pie");  // the first entry
  EXPECT_EQ(extractor.LemmaForNoun("Tarts"), "tarts");
}

TEST(EnglishAccentFeatureExtractorDeathTest, Preconditions) {
  EnglishAccentFeatureExtractor extractor{ThesaurusFeatures()};
  EXPECT_DEATH(EnglishAccentFeatureExtractor::ComputeAccentPattern(2, 2),
               "Check failed: position > -1 && position < length");
  EXPECT_DEATH(extractor.Extract({"a", "b"}, {"a"}, {"x", "y"}, "10"),
               "words vector must be the same size as the lemmas vector.");
  EXPECT_DEATH(extractor.Extract({"a"}, {"a"}, {}, "1"),
               "words vector must be the same size as the pos_tags vector.");
}

TEST(EnglishAccentRankerTest, PredictsTheBestPattern) {
  CompactRankerModel model;
  model.set_hash_function("FarmHash32");
  for (int i = 0; i < 100003; ++i) model.add_weight(0);
  // The feature carries its pattern, so this weight counts for "01" but not for "10". The modulus
  // is the number of weights, which maps the hash to its slot.
  model.set_weight(CompactRankerScorer::Hash("DISH:1:01") % 100003, 3);
  EnglishAccentRanker ranker;
  ASSERT_TRUE(ranker.Init(model, FromText<ThesaurusFeatures>(kThesaurus)));
  std::string pattern = "unchanged";
  EXPECT_TRUE(ranker.PredictAccentPattern({"apple", "pie"}, {"apple", "pie"},
                                          {"NN", "NN"}, &pattern));
  EXPECT_EQ(pattern, "01");
  // Ties keep the lowest position.
  EXPECT_TRUE(ranker.PredictAccentPattern({"a", "b"}, {"a", "b"}, {"N", "N"},
                                          &pattern));
  EXPECT_EQ(pattern, "10");
  // A single word needs no model and no matching lists.
  EXPECT_TRUE(ranker.PredictAccentPattern({"a"}, {}, {}, &pattern));
  EXPECT_EQ(pattern, "1");
  EXPECT_FALSE(
      ranker.PredictAccentPattern({"a", "b"}, {"a"}, {"N", "N"}, &pattern));
  pattern = "kept";
  EXPECT_TRUE(ranker.PredictAccentPattern({}, {}, {}, &pattern));
  EXPECT_EQ(pattern, "kept");

  // An empty model must be refused. Stderr is captured to keep the output of that refusal out of
  // the test log.
  EnglishAccentRanker unloaded;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(unloaded.Init(CompactRankerModel(), ThesaurusFeatures()));
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
