/*
 * Builds stored models and suites in memory with the test writer, loads them, and checks
 * predictions, probabilities, export, comparison and the refusal of damaged input. A ModelSpec
 * goes through ModelBlob to bytes, NewSource wraps them in a source of the current kind, and Load
 * reads from it. Label ids come from the dictionary and not from the order in the spec, so
 * expectations ask LabelName where the id matters.
 */
#include "zovoru/tts/engine/learning/grad_boost/model.h"

#include <cmath>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/learning/grad_boost/model_suite.h"
#include "zovoru/tts/engine/learning/grad_boost/model_testutil.h"

namespace zovoru {
namespace tts {
namespace grad_boost {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::Le32;
using kelvo::testutil::Source;
using testutil::ModelBlob;
using testutil::ModelSpec;

// Runs each test once per source kind. The fixture outlives the locals of a test body, so sources_
// still exists when the models that read from it are destroyed.
class ModelTest : public ::testing::TestWithParam<Kind> {
 protected:
  // Models loaded from memory read the bytes in place: every source stays
  // alive until the test ends.
  FileResource* NewSource(const std::string& bytes) {
    // The vector holds pointers, so its growth leaves earlier Source objects in place and the
    // resources handed out stay valid.
    sources_.emplace_back(new Source(GetParam(), bytes));
    return sources_.back()->get();
  }
  bool LoadModel(const std::string& bytes, Model* model) {
    return model->Load(NewSource(bytes));
  }
  std::vector<std::unique_ptr<Source>> sources_;
};

// No bias and no rows, so each score is 0 until a test adds weights; feature ids 0 to 2 are inside
// the model.
ModelSpec BinarySpec() {
  ModelSpec spec;
  spec.labels = {"no", "yes"};
  spec.binary = true;
  spec.max_feature_id = 3;
  return spec;
}

TEST_P(ModelTest, BinaryScoresAndProbabilities) {
  // Label ids follow the trie; the positive side is whichever label has id 1.
  ModelSpec spec = BinarySpec();
  // Loaded only to learn which name got id 1. ModelBlob looks up the single output's weights under
  // that name; a weight under the other name would be stored as 0.
  Model probe;
  ASSERT_TRUE(LoadModel(ModelBlob(spec), &probe));
  const std::string positive = probe.LabelName(1);
  const std::string negative = probe.LabelName(0);
  spec.rows[0] = {{positive, 0.5}};
  Model model;
  ASSERT_TRUE(LoadModel(ModelBlob(spec), &model));
  std::map<std::string, double> scores;
  EXPECT_EQ(model.Predict({{0, 1.0f}}, nullptr), positive);
  EXPECT_EQ(model.Predict({{0, 1.0f}}, &scores), positive);
  // The score is 0.5 * 1 = 0.5: the positive side gets 1 / (1 + e^-0.5) = 0.6225, the negative
  // side the remaining 0.3775.
  EXPECT_NEAR(scores[negative], 1.0 / (1.0 + std::exp(0.5)), 1e-6);
  EXPECT_NEAR(scores[positive], 0.6225, 1e-4);
  // Score exactly 0 picks label 1; a feature without a row and ids outside
  // the model add nothing.
  EXPECT_EQ(model.Predict({{1, 1.0f}, {7, 1.0f}, {-2, 1.0f}}, &scores),
            positive);
  EXPECT_NEAR(scores[positive], 0.5, 1e-9);
  EXPECT_EQ(model.Predict({{0, -1.0f}}, nullptr), negative);
}

TEST_P(ModelTest, MultiLabelArgmaxSoftmaxAndTies) {
  ModelSpec spec;
  spec.labels = {"a", "b", "c"};
  spec.max_feature_id = 4;
  spec.bias = {{"a", 0.25}, {"b", 0.25}, {"c", -1.0}};
  spec.rows[2] = {{"c", 2.0}};
  spec.rows[3] = {{"a", 1.0}, {"b", 1.0}};
  Model model;
  ASSERT_TRUE(LoadModel(ModelBlob(spec), &model));
  EXPECT_EQ(model.NumLabels(), 3);
  std::map<std::string, double> scores;
  // Feature 2 lifts c to -1 + 2 = 1 while a and b stay at their bias of 0.25, so c gets about
  // 0.514.
  EXPECT_EQ(model.Predict({{2, 1.0f}}, &scores), "c");
  const double ea = std::exp(0.25), ec = std::exp(1.0);
  EXPECT_NEAR(scores["c"], ec / (2 * ea + ec), 1e-6);
  EXPECT_NEAR(scores["a"] + scores["b"] + scores["c"], 1.0, 1e-6);
  // a and b tie: the lower label index wins, with and without
  // probabilities.
  const std::string low =
      model.LabelName(0) == "c" ? model.LabelName(1) : model.LabelName(0);
  EXPECT_EQ(model.Predict({{3, 1.0f}}, nullptr), low);
  EXPECT_EQ(model.Predict({{3, 1.0f}}, &scores), low);

  ::grad_boost::ModelHeaderPB header;
  model.ToHeader(&header);
  EXPECT_EQ(header.label_size(), 3);
  EXPECT_EQ(header.bias_term_size(), 3);
  ::grad_boost::FeaturePB feature;
  EXPECT_TRUE(model.FeatureToProto(3, &feature));
  EXPECT_EQ(feature.weight_size(), 3);
  EXPECT_TRUE(model.FeatureToProto(1, &feature));
  // Feature 1 is in range but has no row: the call succeeds, and the reused message no longer
  // holds the three weights of feature 3.
  EXPECT_EQ(feature.weight_size(), 0);
  EXPECT_FALSE(model.FeatureToProto(4, &feature));
  Model same;
  ASSERT_TRUE(LoadModel(ModelBlob(spec), &same));
  EXPECT_TRUE(ModelsApproximatelyEqual(model, same));
  spec.rows[3]["a"] = 1.5;
  Model other;
  ASSERT_TRUE(LoadModel(ModelBlob(spec), &other));
  EXPECT_FALSE(ModelsApproximatelyEqual(model, other));
}

TEST_P(ModelTest, WithoutBiasAnEmptyVectorScoresZero) {
  ModelSpec spec;
  spec.labels = {"x", "y"};
  spec.max_feature_id = 1;
  spec.rows[0] = {{"x", 1.0}};
  Model model;
  ASSERT_TRUE(LoadModel(ModelBlob(spec), &model));
  std::map<std::string, double> scores;
  // Both scores are 0, so the tie goes to label 0 and each label gets 0.5.
  EXPECT_EQ(model.Predict({}, &scores), model.LabelName(0));
  EXPECT_NEAR(scores["x"], 0.5, 1e-6);
}

TEST_P(ModelTest, CorruptBlocksAreRefused) {
  ModelSpec spec = BinarySpec();
  spec.rows[0] = {{"yes", 0.5}};
  const std::string good = ModelBlob(spec);
  // A negative output count, or more outputs than labels.
  for (uint32 outputs : {0xFFFFFFFFu, 5u}) {
    Model model;
    // Only the leading output count is replaced. 0xFFFFFFFF reads as -1, and 5 exceeds the two
    // labels.
    EXPECT_FALSE(LoadModel(Le32(outputs) + good.substr(4), &model));
  }
  // Every truncation fails cleanly.
  for (size_t cut = 0; cut < good.size(); cut += 3) {
    Model model;
    EXPECT_FALSE(LoadModel(good.substr(0, cut), &model)) << cut;
  }
}

TEST_P(ModelTest, FailedPredictionLeavesScores) {
  // A 12-bit width loads but cannot be decoded.
  ModelSpec spec = BinarySpec();
  spec.rows[0] = {{"yes", 0.5}};
  std::string blob = ModelBlob(spec);
  Model model;
  ASSERT_TRUE(LoadModel(blob, &model));
  // Rewrite the weight array's m (the last block of the model).
  const size_t weights_at =
      blob.size() - testutil::FixedArrayBlob(7, 8, {0.5}).size();
  // One row times one output is one stored weight, so a one-value array has the size of the block
  // to find. Changing m from 7 to 3 gives 3 + 8 + 1 = 12 bits.
  blob.replace(weights_at, 4, Le32(3));
  Model corrupt;
  ASSERT_TRUE(LoadModel(blob, &corrupt));
  std::map<std::string, double> scores = {{"keep", 1.0}};
  EXPECT_EQ(corrupt.Predict({{0, 1.0f}}, &scores), "");
  EXPECT_EQ(scores.size(), 1u);
}

TEST_P(ModelTest, SuiteLoadsModelsAndRefusesDuplicates) {
  const std::string features = testutil::DictionaryBlob({"f1", "f2"});
  const std::string model = ModelBlob(BinarySpec());
  auto named = [&](const std::string& name) {
    return Le32(static_cast<uint32>(name.size())) + name + model;
  };
  for (uint32 count : {0u, 0xFFFFFFFFu}) {
    ModelSuite suite;
    FileResource* source = NewSource(features + Le32(count));
    // As an int32 the second count is -1; like 0, it loads as a suite without models.
    EXPECT_TRUE(suite.Load(source));
    EXPECT_TRUE(suite.models().empty());
  }
  {
    ModelSuite suite;
    FileResource* source =
        NewSource(features + Le32(2) + named("POS") + named("case"));
    ASSERT_TRUE(suite.Load(source));
    EXPECT_EQ(suite.models().size(), 2u);
    uint32 id;
    EXPECT_TRUE(suite.feature_ids().Find("f2", &id));
  }
  {
    ModelSuite suite;
    FileResource* source =
        NewSource(features + Le32(2) + named("POS") + named("POS"));
    // The second model is complete, so the repeated name alone causes the failure; the first one
    // stays.
    EXPECT_FALSE(suite.Load(source));
    EXPECT_EQ(suite.models().size(), 1u);
  }
  {
    // A huge count ends at the first missing model.
    ModelSuite suite;
    FileResource* source =
        NewSource(features + Le32(0x7FFFFFFF) + named("POS"));
    EXPECT_FALSE(suite.Load(source));
    EXPECT_EQ(suite.models().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModelTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         kelvo::testutil::KindName);

}  // namespace
}  // namespace grad_boost
}  // namespace tts
}  // namespace zovoru
