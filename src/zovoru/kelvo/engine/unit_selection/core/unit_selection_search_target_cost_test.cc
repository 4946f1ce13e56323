/*
 * Exercises the target-cost computation on a small test voice, with fake feature and prosody costs
 * whose results can be worked out by hand. The fixture builds the voice and sets a scale of 2; a
 * test then adds items, sets parameters and calls ComputeTargetCosts, which leaves scores,
 * cut-offs, diagnostics or a mute command on the items. The expectations read those item features
 * back. The calculator is given pointers to the voice and the parameters, so a test can alter the
 * parameters between two calls on the same object.
 */
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_target_cost-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// Feature cost of model j: kModelCosts[j]; prosody cost of unit k: k / 4
// (when the item has prosody features).
constexpr float kModelCosts[] = {2.0f, 1.0f, 1.0f, 3.0f, 0.5f};

// Passed as a template argument and called without an object, hence the static members. A null
// `costs` means that the caller wants the number alone; otherwise the unscaled sub-cost is stored
// as well, which is why model 2 shows a "phon_pos" of 1 next to a score of 2 * 1 = 2.
struct FakeCosts {
  static bool FeatureCost(const DVoice&, const LinguisticItem&, int model,
                          const TreeMap&, TreeMap* costs, float* cost) {
    *cost = kModelCosts[model];
    if (costs != nullptr)
      costs->Set("phon_pos", new Val(Val::MakeFloat(*cost)));
    return true;
  }
  static bool ProsodyCost(const DVoice&, const TreeMap&, const DUnit& unit,
                          const TreeMap&, TreeMap* costs, float* cost) {
    *cost = unit.id() / 4.0f;
    if (costs != nullptr) costs->Set("f0_cost", new Val(Val::MakeFloat(*cost)));
    return true;
  }
};

typedef ManhattanTargetCost<DVoiceTraits, FakeCosts> TargetCost;

class TargetCostTest : public ::testing::Test {
 protected:
  TargetCostTest() {
    testing_util::BuildSearchTestVoice(&voice_);
    params_.Set("target_distance_scale", new Val(Val::MakeInt(2)));
  }
  // The body runs before the members are destroyed, so the voice and the utterance are both still
  // alive when the voice releases the utterance's data.
  ~TargetCostTest() override { voice_.ReleaseUtteranceData(&utterance_); }

  LinguisticItem* AddItem(const std::string& name) {
    LinguisticItem* item = utterance_.Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString(name)));
    return item;
  }

  // Copies the list into plain pairs so that a whole result, order included, is compared in one
  // expectation. A missing list gives an empty vector instead of a crash.
  static std::vector<std::pair<int, float>> Scores(const LinguisticItem& item,
                                                   const char* key) {
    std::vector<std::pair<int, float>> pairs;
    const ScoreList* list = RequireScoreList(item, key);
    if (list == nullptr) return pairs;
    for (const ScorePair& pair : *list)
      pairs.emplace_back(pair.index, pair.score);
    return pairs;
  }

  DVoice voice_;
  TreeMap params_;
  LinguisticUtterance utterance_;
};

TEST_F(TargetCostTest, ModelsAreSortedAndCutOffAtTheUnitBudget) {
  params_.Set("num_search_units", new Val(Val::MakeInt(4)));
  LinguisticItem* item = AddItem("a-b");
  TargetCost costs(&voice_, &params_);
  ASSERT_TRUE(costs.ComputeTargetCosts(&utterance_));
  // Models 1 and 2 tie and keep the base type's order.
  EXPECT_EQ((std::vector<std::pair<int, float>>{
                {4, 1.0f}, {1, 2.0f}, {2, 2.0f}, {0, 4.0f}}),
            Scores(*item, kModelScoresKey));
  // 0 + 2 units do not exceed 4, 0 + 2 + 3 do.
  EXPECT_EQ(3, item->Get("model_cutoff")->AsInt());
  EXPECT_FALSE(item->Contains("voicemod_command"));
  // A later computation within the budget leaves no stale cut-off.
  params_.Set("num_search_units", new Val(Val::MakeInt(100)));
  // The same calculator runs again, so the budget has to be read anew for each computation. The
  // four models hold 0 + 2 + 3 + 3 = 8 units, well under 100.
  ASSERT_TRUE(costs.ComputeTargetCosts(&utterance_));
  EXPECT_FALSE(item->Contains("model_cutoff"));
  EXPECT_EQ(4u, Scores(*item, kModelScoresKey).size());
}

TEST_F(TargetCostTest, UnitScoresAddTheProsodyOfTheRetainedModels) {
  params_.Set("num_search_units", new Val(Val::MakeInt(4)));
  params_.Set("unit_scoring", new Val(Val::MakeBool(true)));
  params_.Set("diag", new Val(Val::MakeBool(true)));
  LinguisticItem* item = AddItem("a-b");
  item->Set("uf", new Val(Val::MakeFeats()));
  LinguisticItem* included = AddItem("a-b");
  included->Set("unit_include", new Val(Val::MakeIntList({7, 0})));
  TargetCost costs(&voice_, &params_);
  // For the first item, unit 3 of model 1 gets 2 + 2 * 0.75 = 3.5 and unit 7 of model 2 gets 2 + 2
  // * 1.75 = 5.5. Model 4 has no units, so it takes a place within the cut-off without adding a
  // score.
  ASSERT_TRUE(costs.ComputeTargetCosts(&utterance_));
  // Models 4, 1 and 2 within the cut-off; unit k adds 2 * k / 4.
  EXPECT_EQ((std::vector<std::pair<int, float>>{
                {3, 3.5f}, {4, 4.0f}, {5, 4.5f}, {6, 5.0f}, {7, 5.5f}}),
            Scores(*item, kUnitScoresKey));
  // An inclusion list visits every model; without "uf" a unit scores as its
  // model.
  EXPECT_EQ((std::vector<std::pair<int, float>>{{7, 2.0f}, {0, 4.0f}}),
            Scores(*included, kUnitScoresKey));
  const auto* records = static_cast<const ModelScoreDiagList*>(
      item->Get(kModelScoresDiagKey)->payload.pointer);
  ASSERT_EQ(4u, records->size());
  const ModelScoreDiag& model2 = (*records)[2];
  EXPECT_EQ(2, model2.model_id);
  EXPECT_EQ(2.0f, model2.score);
  EXPECT_EQ(1.0f, model2.score_costs->Get("phon_pos")->AsFloat());
  ASSERT_NE(nullptr, model2.unit_diagnostics);
  ASSERT_EQ(3u, model2.unit_diagnostics->size());
  EXPECT_EQ(6, (*model2.unit_diagnostics)[1].unit_id);
  // Unit 6 is recorded with its scaled prosody alone, 2 * 6 / 4 = 3. The model's 2 is left out,
  // whereas the unit score above is 5.
  EXPECT_EQ(3.0f, (*model2.unit_diagnostics)[1].score);
  // Model 0 lies beyond the cut-off and gets no unit records.
  EXPECT_EQ(nullptr, (*records)[0].unit_diagnostics);
}

TEST_F(TargetCostTest, RecordsOfOneModelOwnTheirUnitRecords) {
  params_.Set("unit_scoring", new Val(Val::MakeBool(true)));
  params_.Set("diag", new Val(Val::MakeBool(true)));
  (*voice_.mutable_base_types())[1].model_ids = {3, 3};
  // The base type now names model 3 twice, so two records cover the same units. If they shared one
  // unit vector, releasing the records would free it twice.
  LinguisticItem* item = AddItem("b-a");
  item->Set("uf", new Val(Val::MakeFeats()));
  TargetCost costs(&voice_, &params_);
  ASSERT_TRUE(costs.ComputeTargetCosts(&utterance_));
  ASSERT_TRUE(costs.ComputeTargetCosts(&utterance_));  // replaces, frees
  const auto* records = static_cast<const ModelScoreDiagList*>(
      item->Get(kModelScoresDiagKey)->payload.pointer);
  ASSERT_EQ(2u, records->size());
  ASSERT_NE(nullptr, (*records)[0].unit_diagnostics);
  ASSERT_NE(nullptr, (*records)[1].unit_diagnostics);
  EXPECT_NE((*records)[0].unit_diagnostics, (*records)[1].unit_diagnostics);
  EXPECT_NE((*(*records)[0].unit_diagnostics)[0].score_costs,
            (*(*records)[1].unit_diagnostics)[0].score_costs);
  EXPECT_EQ(2.25f, (*(*records)[1].unit_diagnostics)[1]
                       .score_costs->Get("f0_cost")
                       ->AsFloat());
}

TEST_F(TargetCostTest, MissingBaseTypesFallBackAndMute) {
  const struct {
    const char* name;
    bool fallback_map;
    std::vector<int> models;  // scored, in base-type order before sorting
    bool muted;
  } kCases[] = {
      {"b-a", false, {3}, false},
      {"x-y", false, {4, 1, 2, 0}, true},  // the first base type
      {"x-a", true, {3}, false},           // x falls back to b
      {"sil-sil", false, {4, 1, 2, 0}, true},
  };
  for (const auto& c : kCases) {
    TreeMap params("target_distance_scale 1 ;");
    if (c.fallback_map) {
      // Adds to the scale that is already set. The map turns x-a into b-a, so the item gets model
      // 3 and is not muted.
      TreeMap::StringToTreeMap(
          "unit_type \"diphone\" ; phoneme_fallback_map.x { \"b\" } ;",
          &params);
    }
    LinguisticUtterance utterance;
    LinguisticItem* item = utterance.Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString(c.name)));
    TargetCost costs(&voice_, &params);
    LogCapture log;
    ASSERT_TRUE(costs.ComputeTargetCosts(&utterance)) << c.name;
    std::vector<int> models;
    for (const auto& pair : Scores(*item, kModelScoresKey)) {
      models.push_back(pair.first);
    }
    EXPECT_EQ(c.models, models) << c.name;
    EXPECT_EQ(c.muted, item->PathIsTrue("voicemod_command.mute")) << c.name;
    // This utterance is local to the iteration, so the fixture's destructor does not release its
    // data.
    voice_.ReleaseUtteranceData(&utterance);
  }
}

TEST_F(TargetCostTest, MissingFeaturesFail) {
  LinguisticItem* item = utterance_.Specification()->AppendItem();
  TargetCost costs(&voice_, &params_);
  LogCapture log;
  // One feature is missing at a time, so each message has a single cause: first the item lacks a
  // name, then the name is set and the scale is gone.
  EXPECT_FALSE(costs.ComputeTargetCosts(&utterance_));
  EXPECT_NE(std::string::npos,
            log.messages().find("Feature 'name' not defined!"));
  item->Set("name", new Val(Val::MakeString("a-b")));
  params_.Erase("target_distance_scale");
  EXPECT_FALSE(costs.ComputeTargetCosts(&utterance_));
  EXPECT_NE(
      std::string::npos,
      log.messages().find("Feature 'target_distance_scale' not defined!"));
  // A failed computation must not leave a score list that a later step could take for a result.
  EXPECT_FALSE(item->Contains(kModelScoresKey));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
