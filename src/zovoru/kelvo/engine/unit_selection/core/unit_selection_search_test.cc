/*
 * Checks the unit-selection search on a small voice with table-driven join costs, so that path
 * totals can be worked out by hand or by brute force. A test puts candidate scores on the items of
 * an utterance, builds a search on the fixture's voice and parameters, fills in the costs through
 * costs() and runs one of the search variants. Results come back through the items, under path_0,
 * path_1 and so on, or through the lattice in slots(). Joins between units recorded one after the
 * other, such as 1-3, are free, which shapes the expected paths.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Eigen/Dense"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

struct FakeWeights {};

// Join costs from a table (5 when a pair is not listed) plus the base-type
// cost; recorded neighbours join for nothing.
class FakeCosts {
 public:
  // The search creates its own costs object, so both arguments are ignored and a test sets the
  // public fields through costs() afterwards.
  FakeCosts(const DVoice*, const TreeMap*) {}

  bool SetTargets(const LinguisticUtterance&, const TreeMap&) { return true; }
  // The search hands this value back to JoinCostWithDiagnostics as an argument; inside that method
  // the parameter hides the field of the same name.
  bool GetBaseTypeJoinCost(const std::string&, float* cost) const {
    *cost = base_type_cost;
    return true;
  }
  float JoinCostWithDiagnostics(float base_type_cost, const DUnit& left,
                                const DUnit& right, int,
                                TreeMap* diagnostics) const {
    // Recorded neighbours return before anything is added or stored: the base-type cost is dropped
    // as well, and `diagnostics` gets no entries for such a join.
    if (left.id() == right.prev_unit_id() &&
        left.filename_id() == right.filename_id()) {
      return 0.0f;
    }
    // Pairs are directional: an entry {0, 4} prices 0 followed by 4 and leaves 4 followed by 0 at
    // 5. With a base-type cost of 0.125, an entry {0, 8} of 1 returns 1.125.
    auto found = joins.find({left.id(), right.id()});
    const float cost = found == joins.end() ? 5.0f : found->second;
    if (diagnostics != nullptr) {
      diagnostics->Set("unit_join_cost", new Val(Val::MakeFloat(cost)));
      diagnostics->Set("base_type_join_cost",
                       new Val(Val::MakeFloat(base_type_cost)));
    }
    return cost + base_type_cost;
  }
  float ProsodyCostWithDiagnostics(const DUnit&, const DUnit&, int,
                                   TreeMap*) const {
    return prosody_cost;
  }
  void AddFilenameId(TreeMap* set, const DUnit& unit) const {
    set->Set("filename_id", new Val(Val::MakeInt(unit.filename_id())));
  }
  void CollectSlotContext(const std::vector<const DUnit*>&, void*) const {}
  float SlotContextCost(const DUnit&, void*) const { return 0.0f; }

  std::map<std::pair<int, int>, float> joins;
  float base_type_cost = 0.0f;
  float prosody_cost = 0.0f;
};

typedef UnitSelectionSearch<DVoiceTraits, FakeCosts, FakeWeights> FakeSearch;

// Has to equal the fallback in FakeCosts::JoinCostWithDiagnostics; if the two differ, the totals
// from AllPaths no longer match those of the search.
constexpr float kDefaultJoin = 5.0f;

// (unit id, target cost) candidates of one target.
typedef std::vector<std::pair<int, float>> Candidates;

// Searches over the small test voice (unit k - 2 and unit k are recorded
// neighbours).
class SearchTest : public ::testing::Test {
 protected:
  SearchTest() { testing_util::BuildSearchTestVoice(&voice_); }

  void SetBool(const std::string& key, bool value) {
    params_.SetPath(key, new Val(Val::MakeBool(value)));
  }

  // The fixture owns the lists, and an item holds just the raw pointer in a VOID value. Each list
  // is a heap object of its own, so the returned pointer stays valid when `lists_` grows.
  ScoreList* NewScores(const Candidates& candidates) {
    lists_.emplace_back(new ScoreList);
    for (const auto& c : candidates) {
      lists_.back()->push_back({c.first, c.second});
    }
    return lists_.back().get();
  }

  // One item per target with its unit scores.
  void AddUnitTargets(const std::vector<Candidates>& targets) {
    for (const Candidates& candidates : targets) {
      LinguisticItem* item = utterance_.Specification()->AppendItem();
      item->Set("name", new Val(Val::MakeString("a-b")));
      item->Set(kUnitScoresKey, new Val(Val::VOID, NewScores(candidates)));
      // Present but empty, so a lookup of the model scores finds a list and not a missing feature.
      item->Set(kModelScoresKey, new Val(Val::VOID, NewScores({})));
    }
  }

  // The unit ids of the path set `name` of every item (-1 where absent).
  std::vector<int> PathUnits(const std::string& name = "path_0") {
    std::vector<int> units;
    for (LinguisticItem* item = utterance_.Specification()->head();
         item != nullptr; item = item->next()) {
      int64 id = -1;
      IntAtPath(*item, name + ".unit_id", &id);
      units.push_back(static_cast<int>(id));
    }
    return units;
  }

  // Uses EXPECT because a googletest ASSERT needs a function that returns void. For an absent path
  // it returns a number that no test here expects, and the test goes on. Integer values are read
  // as floats too, as for filename_id.
  float Float(const std::string& path, int item_index = 0) {
    const LinguisticItem* item =
        utterance_.Specification()->GetItem(item_index);
    EXPECT_TRUE(item->ContainsPath(path)) << path;
    if (!item->ContainsPath(path)) return -12345.0f;
    float value = 0.0f;
    EXPECT_TRUE(NumberOf(*item->GetPath(path), &value)) << path;
    return value;
  }

  // Every path through `targets` with its total, cheapest first (equal
  // totals in enumeration order). Units recorded one after the other join
  // for free.
  std::vector<std::pair<float, std::vector<int>>> AllPaths(
      const std::vector<Candidates>& targets,
      const std::map<std::pair<int, int>, float>& joins,
      const std::set<int>& excluded = {}) {
    // Grows the paths target by target from one empty path, so two candidates on each of three
    // targets give 2 * 2 * 2 = 8 paths. If the candidates of one target are all excluded, the
    // result is empty, so a caller that takes front() must leave each target a candidate.
    std::vector<std::pair<float, std::vector<int>>> paths = {{0.0f, {}}};
    for (const Candidates& candidates : targets) {
      std::vector<std::pair<float, std::vector<int>>> longer;
      for (const auto& path : paths) {
        for (const auto& c : candidates) {
          if (excluded.count(c.first)) continue;
          float total = path.first + c.second;
          if (!path.second.empty()) {
            const int left = path.second.back();
            const bool natural =
                c.first == left + 2;  // the voice's recording order
            auto found = joins.find({left, c.first});
            total += natural                ? 0.0f
                     : found == joins.end() ? kDefaultJoin
                                            : found->second;
          }
          std::vector<int> units = path.second;
          units.push_back(c.first);
          longer.emplace_back(total, units);
        }
      }
      paths = longer;
    }
    // The stable sort keeps equal totals in candidate order, which is also the tie rule expected
    // of the search.
    std::stable_sort(
        paths.begin(), paths.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    return paths;
  }

  // Gives item `index` one target-cost record per listed model with the
  // sub-costs f1 and f2.
  void AddDiagnostics(int index,
                      const std::map<int, std::pair<float, float>>& models) {
    // The vector is handed to `diagnostics_` before it is filled. It needs
    // DeleteModelScoreDiagList as its deleter because the records hold raw pointers to their cost
    // maps.
    ModelScoreDiagList* records = new ModelScoreDiagList;
    diagnostics_.emplace_back(records, &DeleteModelScoreDiagList);
    for (const auto& model : models) {
      ModelScoreDiag record;
      record.model_id = model.first;
      record.model_scale_factor = 1.0f;
      record.score = model.second.first + model.second.second;
      record.score_costs = new TreeMap;
      record.score_costs->Set("f1",
                              new Val(Val::MakeFloat(model.second.first)));
      record.score_costs->Set("f2",
                              new Val(Val::MakeFloat(model.second.second)));
      records->push_back(record);
    }
    utterance_.Specification()->GetItem(index)->Set(
        kModelScoresDiagKey, new Val(Val::VOID, records));
  }

  // Turns on the diagnostics that the weighting needs and fixes all weights at one, so its result
  // can be compared with a plain sum. The listed names must match the keys that the fake join cost
  // and AddDiagnostics write.
  void SetWeighting(bool use_cov_weights) {
    SetBool("diag", true);
    SetBool("dynamic_weighting_parameters.set_weights_to_one", true);
    SetBool("dynamic_weighting_parameters.use_cov_weights", use_cov_weights);
    params_.SetPath("dynamic_weighting_parameters.join_features",
                    new Val(Val::MakeStringList(
                        {"unit_join_cost", "base_type_join_cost"})));
    params_.SetPath("dynamic_weighting_parameters.target_features",
                    new Val(Val::MakeStringList({"f1", "f2"})));
  }

  // A search is given pointers to the voice and the parameters, so both must outlive it. A change
  // to `params_` between two calls also reaches an existing search.
  DVoice voice_;
  TreeMap params_;
  LinguisticUtterance utterance_;
  // These two own what the items point to through VOID values. They also keep the lists of earlier
  // rounds when a test clears the specification and fills it again.
  std::vector<std::unique_ptr<ScoreList>> lists_;
  std::vector<
      std::unique_ptr<ModelScoreDiagList, void (*)(ModelScoreDiagList*)>>
      diagnostics_;
};

// Three targets: units 0 (1) and 1 (2), units 3 (1) and 4 (0.5), units 5
// (0) and 6 (1); 1-3 and 3-5 and 4-6 are recorded neighbours.
const std::vector<Candidates> kThreeSlots = {
    {{0, 1.0f}, {1, 2.0f}}, {{3, 1.0f}, {4, 0.5f}}, {{5, 0.0f}, {6, 1.0f}}};
const std::map<std::pair<int, int>, float> kThreeSlotJoins = {{{0, 4}, 3.0f},
                                                              {{4, 5}, 2.0f}};

TEST_F(SearchTest, PlainSearchFindsTheCheapestPath) {
  SetBool("unit_scoring", true);
  AddUnitTargets(kThreeSlots);
  FakeSearch search(&voice_, &params_);
  search.costs().joins = kThreeSlotJoins;
  search.Search(&utterance_, -1);
  // 1-3-5 costs 2 + 0 + 1 + 0 + 0 = 3; the next best, 0-4-6, 5.5.
  EXPECT_EQ((std::vector<int>{1, 3, 5}), PathUnits());
  EXPECT_EQ(2.0f, Float("path_0.selected.target_cost", 0));
  EXPECT_EQ(0.0f, Float("path_0.selected.join_cost", 1));
  EXPECT_EQ(0.0f, Float("path_0.selected.target_cost", 2));
  // A plain search drops its lattice when it is done, unlike the n-best and multi-pass searches.
  EXPECT_TRUE(search.slots().empty());
  EXPECT_FALSE(utterance_.Specification()->head()->ContainsPath("path_0.-1"));
}

TEST_F(SearchTest, PlainSearchAgreesWithEveryPathEnumerated) {
  // The tables move the winner: 1-3-5 at 3, then 0-3-5 at 2 through a free 0-3, then 1-4-5 at 2 +
  // 0.25 + 0.5 + 0 + 0 = 2.75. The last table prices the other joins it lists at 100 and leads
  // back to 1-3-5.
  const std::vector<std::map<std::pair<int, int>, float>> tables = {
      kThreeSlotJoins,
      {{{0, 3}, 0.0f}, {{3, 6}, 0.0f}},
      {{{1, 4}, 0.25f}, {{4, 5}, 0.0f}, {{0, 3}, 9.0f}},
      {{{0, 3}, 100.0f}, {{0, 4}, 100.0f}, {{1, 4}, 100.0f}, {{3, 6}, 100.0f}},
  };
  SetBool("unit_scoring", true);
  SetBool("unit_pruning", true);
  AddUnitTargets(kThreeSlots);
  for (const auto& table : tables) {
    FakeSearch search(&voice_, &params_);
    search.costs().joins = table;
    search.Search(&utterance_, 7);
    const auto expected = AllPaths(kThreeSlots, table);
    EXPECT_EQ(expected.front().second, PathUnits());
    // The total goes under the pass tag, the same in every item.
    EXPECT_FLOAT_EQ(expected.front().first, Float("path_0.7", 0));
    EXPECT_FLOAT_EQ(expected.front().first, Float("path_0.7", 2));
  }
}

TEST_F(SearchTest, TiesKeepTheEarlierCandidate) {
  // Units 2 and 0 tie in the first slot and as predecessors of 5; units 7
  // and 9 tie at the end. Unit 42 is not in the voice and is skipped.
  SetBool("unit_scoring", true);
  // Units 2 and 0 both reach 5 at 1 + 5 + 1 = 7, and units 9 and 6 both end at 7 + 1 + 2 = 10, so
  // the first of each pair must win. Unit 42 has the lowest cost of its target and would compete
  // if it were not dropped.
  AddUnitTargets({{{2, 1.0f}, {0, 1.0f}, {42, 0.0f}},
                  {{5, 1.0f}},
                  {{9, 2.0f}, {8, 3.0f}, {6, 2.0f}}});
  FakeSearch search(&voice_, &params_);
  search.costs().joins = {{{5, 9}, 1.0f}, {{5, 6}, 1.0f}};
  LogCapture log;
  search.Search(&utterance_, -1);
  EXPECT_EQ((std::vector<int>{2, 5, 9}), PathUnits());
  EXPECT_NE(std::string::npos,
            log.messages().find("Scored unit 42 is not a unit of the voice"));
}

TEST_F(SearchTest, DiagnosticsDescribeTheChosenUnits) {
  SetBool("unit_scoring", true);
  SetBool("diag", true);
  AddUnitTargets(kThreeSlots);
  LinguisticItem* middle = utterance_.Specification()->GetItem(1);
  middle->Set(kModelScoresKey,
              new Val(Val::VOID, NewScores({{1, 0.75f}, {3, 2.0f}})));
  ModelScoreDiagList* list = new ModelScoreDiagList(1);
  ModelScoreDiagList& records = *list;
  records[0].model_id = 1;
  records[0].score = 0.75f;
  // The sub-cost is reported multiplied by this factor, 2 * 0.5 = 1, while the model score of 0.75
  // and the unit score of 0.125 come out unchanged.
  records[0].model_scale_factor = 2.0f;
  records[0].score_costs = new TreeMap;
  records[0].score_costs->Set("phon_pos", new Val(Val::MakeFloat(0.5f)));
  records[0].unit_diagnostics = new std::vector<UnitScoreDiag>(1);
  (*records[0].unit_diagnostics)[0].unit_id = 3;
  (*records[0].unit_diagnostics)[0].score = 0.125f;
  (*records[0].unit_diagnostics)[0].model_scale_factor = 2.0f;
  middle->Set(kModelScoresDiagKey, new Val(Val::VOID, list));
  FakeSearch search(&voice_, &params_);
  search.costs().base_type_cost = 0.25f;
  search.Search(&utterance_, -1);
  // With the base-type cost the recorded neighbours still join for free.
  EXPECT_EQ((std::vector<int>{1, 3, 5}), PathUnits());
  EXPECT_EQ(0.75f, Float("models.1", 1));
  EXPECT_EQ(2.0f, Float("models.3", 1));
  EXPECT_EQ(0.75f, Float("path_0.selected_model.score", 1));
  EXPECT_EQ(1.0f, Float("path_0.selected_model.score_costs.phon_pos", 1));
  EXPECT_EQ(0.125f, Float("path_0.selected_unit.score", 1));
  // This is the running total up to the unit: 2 for unit 1, a free join, and 1 for unit 3.
  EXPECT_EQ(3.0f, Float("path_0.selected.score", 1));
  EXPECT_EQ(1.0f, Float("path_0.selected.filename_id", 1));
  EXPECT_EQ(0.25f, Float("path_0.join_basetype.splice_cost", 1));
  // The fake cost returns for a free join before it stores a sub-cost, so the base-type cost is
  // listed and the unit join cost is absent.
  EXPECT_FALSE(middle->ContainsPath("path_0.join_unit.unit_join_cost"));
  DeleteModelScoreDiagList(list);
}

TEST_F(SearchTest, NBestPathsAreDistinctAndRanked) {
  SetBool("unit_scoring", true);
  AddUnitTargets(kThreeSlots);
  FakeSearch search(&voice_, &params_);
  search.costs().joins = kThreeSlotJoins;
  // The best entries of the last slot are 5 through 3 at 3, 6 through 4 at 5.5 and 5 through 4 at
  // 6.5. Tracing the third one back reaches unit 4 a second time, so it follows that unit's next
  // entry, through unit 1. The result is 1-4-5 at 9.5, although 0-4-5 would cost 6.5.
  search.SearchNBest(&utterance_, 3);
  // Paths 0 and 1 are the two cheapest (3 and 5.5); the third leaves unit 4,
  // which path 1 already used, through its second-best predecessor.
  EXPECT_EQ((std::vector<int>{1, 3, 5}), PathUnits("path_0"));
  EXPECT_EQ((std::vector<int>{0, 4, 6}), PathUnits("path_1"));
  EXPECT_EQ((std::vector<int>{1, 4, 5}), PathUnits("path_2"));
  // The lattice stays, with the back-tracking counts.
  ASSERT_EQ(3u, search.slots().size());
  EXPECT_EQ(1, search.slots()[1]->units[0]->visits);
  // Unit 4 lies on paths 1 and 2, unit 3 on path 0 alone.
  EXPECT_EQ(2, search.slots()[1]->units[1]->visits);
}

TEST_F(SearchTest, NBestEntriesThatNoPathReachedNeverRank) {
  // Unit 0 is offered twice, so unit 3 keeps one path through it only; its
  // second entry stays unreached and gives no second path.
  SetBool("unit_scoring", true);
  // The path 0-3 costs 1 + 5 + 1 = 7. Going through the dearer copy of unit 0 would give the same
  // units again, so it must not turn up as path 1.
  AddUnitTargets({{{0, 1.0f}, {0, 3.0f}}, {{3, 1.0f}}});
  FakeSearch search(&voice_, &params_);
  search.SearchNBest(&utterance_, 2);
  EXPECT_EQ((std::vector<int>{0, 3}), PathUnits("path_0"));
  EXPECT_EQ((std::vector<int>{-1, -1}), PathUnits("path_1"));
}

TEST_F(SearchTest, DistinctNBestPathsShareNoUnit) {
  SetBool("unit_scoring", true);
  // Three targets have three candidates each, so three paths without a shared unit must use up all
  // nine.
  AddUnitTargets({{{0, 1.0f}, {1, 2.0f}, {2, 2.0f}},
                  {{3, 1.0f}, {4, 0.5f}, {8, 3.0f}},
                  {{5, 0.0f}, {6, 1.0f}, {7, 1.0f}}});
  FakeSearch search(&voice_, &params_);
  search.costs().joins = kThreeSlotJoins;
  search.SearchDistinctNBest(&utterance_, 3);
  std::set<int> seen;
  for (const char* name : {"path_0", "path_1", "path_2"}) {
    for (int unit : PathUnits(name)) {
      ASSERT_NE(-1, unit) << name;
      EXPECT_TRUE(seen.insert(unit).second) << name << " reuses " << unit;
    }
  }
  EXPECT_EQ((std::vector<int>{1, 3, 5}), PathUnits("path_0"));
  EXPECT_FALSE(utterance_.Specification()->head()->Contains("path_-1"));
}

TEST_F(SearchTest, PruningMeasuresUnitsAndFilesAndRestoresTheItems) {
  SetBool("unit_scoring", true);
  SetBool("unit_pruning", true);
  SetBool("file_pruning", true);
  AddUnitTargets(kThreeSlots);
  LinguisticItem* head = utterance_.Specification()->head();
  // Unit 9 is not a candidate here, so it does not affect the base path. It shows that an item's
  // own exclusion list is back in place after runs that exclude other units.
  head->Set("unit_exclude", new Val(Val::MakeIntList({9})));
  FakeSearch search(&voice_, &params_);
  search.costs().joins = kThreeSlotJoins;
  search.SearchWithPruning(&utterance_);
  const float base = AllPaths(kThreeSlots, kThreeSlotJoins).front().first;
  // The base path's record is back in place, with every run's delta.
  EXPECT_EQ((std::vector<int>{1, 3, 5}), PathUnits());
  EXPECT_FLOAT_EQ(base, Float("path_0.-1", 1));
  // Without unit 1, 3 or 5 the best path left is 0-4-6 at 5.5, so each of these deltas is 5.5 - 3
  // = 2.5.
  for (int unit : {1, 3, 5}) {
    const float without =
        AllPaths(kThreeSlots, kThreeSlotJoins, {unit}).front().first;
    EXPECT_FLOAT_EQ(without - base,
                    Float("path_0.deltas.unit_" + std::to_string(unit), 2));
  }
  // File 1 holds units 1, 3, 5, 7 and 9.
  const float without_file =
      AllPaths(kThreeSlots, kThreeSlotJoins, {1, 3, 5, 7, 9}).front().first;
  // Leaving out the whole file also leads to 0-4-6, so this delta is 2.5 as well.
  EXPECT_FLOAT_EQ(without_file - base, Float("path_0.deltas.file_1", 0));
  EXPECT_FALSE(head->ContainsPath("path_0.deltas.1"));
  ASSERT_TRUE(head->Contains("unit_exclude"));
  EXPECT_EQ((std::vector<int32>{9}), head->Get("unit_exclude")->AsIntList());
  EXPECT_FALSE(utterance_.Specification()->tail()->Contains("unit_exclude"));
}

TEST_F(SearchTest, MultiPassPrefersRecordedRunsAndFreezesShortOnes) {
  // 0-4 joins cheaply; 4-6 and 5-7 are recorded neighbours.
  const struct {
    int chunk_size_th;
    std::vector<int> visits;  // of units 0, 1 | 4, 5 | 6, 7
    std::vector<int> chunk_lengths;
  } kCases[] = {
      // Both passes take 0-4-6.
      {1, {2, 0, 2, 0, 2, 0}, {1, 2, 2}},
      // The second pass freezes 4 and 6 and takes 0-5-7.
      {2, {2, 0, 1, 1, 1, 1}, {1, 2, 2}},
  };
  SetBool("unit_scoring", true);
  AddUnitTargets(
      {{{0, 1.0f}, {1, 1.0f}}, {{4, 1.0f}, {5, 1.0f}}, {{6, 1.0f}, {7, 1.0f}}});
  for (const auto& c : kCases) {
    TreeMap npass;
    npass.Set("nr_passes", new Val(Val::MakeInt(2)));
    npass.Set("chunk_size_th", new Val(Val::MakeInt(c.chunk_size_th)));
    FakeSearch search(&voice_, &params_);
    search.costs().joins = {{{0, 4}, 1.0f}};
    search.SearchMultiPass(&utterance_, npass);
    // By plain costs 0-4-6 totals 1 + 1 + 1 + 0 + 1 = 4 and 0-5-7 totals 1 + 5 + 1 + 0 + 1 = 8.
    // The stored path is 0-4-6 even in the case where the second pass takes 0-5-7.
    EXPECT_EQ((std::vector<int>{0, 4, 6}), PathUnits());
    std::vector<int> visits, lengths;
    for (const auto& slot : search.slots()) {
      lengths.push_back(slot->chunk_length);
      for (const auto& unit : slot->units) visits.push_back(unit->visits);
    }
    EXPECT_EQ(c.visits, visits) << c.chunk_size_th;
    EXPECT_EQ(c.chunk_lengths, lengths) << c.chunk_size_th;
  }
}

TEST_F(SearchTest, ModelSlotsTakeTheUnitsOfTheBestModels) {
  // Model 1 holds units 3 and 4 and scores 0.5; model 0 holds 0, 1 and 2 and scores 1. Each case
  // edits the item or the parameters and gives the units that the slot must then hold, in order. A
  // limit of 3 units, for instance, cuts model 0 off after its first unit.
  const struct {
    const char* label;
    std::function<void(LinguisticItem*, TreeMap*)> setup;
    std::vector<int> units;  // empty: the slot cannot be built
    float first_target_cost;
  } kCases[] = {
      {"all models", [](LinguisticItem*, TreeMap*) {}, {3, 4, 0, 1, 2}, 0.5f},
      {"cut-off",
       [](LinguisticItem* item, TreeMap*) {
         item->Set("model_cutoff", new Val(Val::MakeInt(1)));
       },
       {3, 4},
       0.5f},
      {"hard pruning",
       [](LinguisticItem*, TreeMap* params) {
         params->Set("num_search_units", new Val(Val::MakeInt(3)));
       },
       {3, 4, 0},
       0.5f},
      {"bad model ends the exclusion list",
       [](LinguisticItem* item, TreeMap*) {
         // The unknown 999 ends the reading of the list, so the 0 after it is not excluded. Model
         // 1 is excluded, and unit 2 goes by the unit list.
         item->Set("model_exclude", new Val(Val::MakeIntList({1, 999, 0})));
         item->Set("unit_exclude", new Val(Val::MakeIntList({2})));
       },
       {0, 1},
       1.0f},
      {"empty inclusion falls back to the best model's first unit",
       [](LinguisticItem* item, TreeMap*) {
         item->Set("unit_include", new Val(Val::MakeIntList({})));
         item->Set("model_cutoff", new Val(Val::MakeInt(0)));
       },
       {3},
       0.5f},
      {"fixed unit, with its model's score",
       [](LinguisticItem* item, TreeMap*) {
         // The fixed unit overrides the exclusion of the same unit and takes model 0's score of 1
         // as its cost.
         item->Set("unit_fix", new Val(Val::MakeInt(0)));
         item->Set("unit_exclude", new Val(Val::MakeIntList({0})));
       },
       {0},
       1.0f},
      {"fixed unit per word and phone",
       [](LinguisticItem* item, TreeMap*) {
         // The path is made of the item's name and its phone number. The model of unit 9 has no
         // score on this item, so the cost is 0.
         item->SetPath("word_info.unit_fix.a-b.3", new Val(Val::MakeInt(9)));
         item->Set("phone_num", new Val(Val::MakeInt(3)));
       },
       {9},
       0.0f},
      {"fixed unit outside the voice",
       [](LinguisticItem* item, TreeMap*) {
         item->Set("unit_fix", new Val(Val::MakeInt(10)));
       },
       {},
       0.0f},
      {"word fix without a phone number",
       [](LinguisticItem* item, TreeMap*) {
         item->SetPath("word_info.unit_fix.a-b.3", new Val(Val::MakeInt(9)));
       },
       {},
       0.0f},
  };
  for (const auto& c : kCases) {
    TreeMap params;
    LinguisticStream stream;
    LinguisticItem* item = stream.AppendItem();
    item->Set("name", new Val(Val::MakeString("a-b")));
    // Model 9 is not in the voice and is skipped.
    item->Set(
        kModelScoresKey,
        new Val(Val::VOID, NewScores({{1, 0.5f}, {9, 0.75f}, {0, 1.0f}})));
    c.setup(item, &params);
    FakeSearch search(&voice_, &params);
    LatticeStats stats;
    auto slot = search.BuildModelSlot(*item, true, 2, &stats);
    std::vector<int> units;
    if (slot != nullptr) {
      for (const auto& unit : slot->units) units.push_back(unit->unit->id());
    }
    EXPECT_EQ(c.units, units) << c.label;
    if (slot == nullptr || slot->units.empty()) continue;
    EXPECT_EQ(c.first_target_cost, slot->units[0]->target_cost) << c.label;
    // First slot: every path entry starts at the target cost.
    EXPECT_EQ(c.first_target_cost, slot->units[0]->paths[1].score) << c.label;
  }
}

TEST_F(SearchTest, ModelFallbackNeedsABestModelWithUnits) {
  LinguisticStream stream;
  LinguisticItem* item = stream.AppendItem();
  item->Set("name", new Val(Val::MakeString("a-b")));
  item->Set(kModelScoresKey,
            new Val(Val::VOID, NewScores({{4, 0.0f}, {0, 1.0f}})));
  // The cut-off keeps model 4 alone. That model has no units, so the fallback to the best model's
  // first unit finds nothing either, and the slot is null although model 0, beyond the cut-off,
  // has units.
  item->Set("model_cutoff", new Val(Val::MakeInt(1)));
  FakeSearch search(&voice_, &params_);
  LatticeStats stats;
  LogCapture log;
  EXPECT_EQ(nullptr, search.BuildModelSlot(*item, false, 1, &stats));
  EXPECT_EQ(0u, stats.min_units_per_model);
  EXPECT_EQ(4, stats.min_model_id);
}

TEST_F(SearchTest, LatticeStatisticsOfAModelLattice) {
  for (int i = 0; i < 2; ++i) {
    LinguisticItem* item = utterance_.Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString("a-b")));
    // Model 2 gives 3 units and model 1 gives 2, so a slot has 5; 10 units over 4 model entries
    // make 2.5 per model.
    item->Set(kModelScoresKey,
              new Val(Val::VOID, NewScores({{2, 0.5f}, {1, 1.0f}})));
  }
  FakeSearch search(&voice_, &params_);
  ASSERT_TRUE(search.BuildLattice(&utterance_, 1));
  EXPECT_EQ(
      "___                    number_of_slots: 2\n"
      "___ average_num_units_per_lattice_slot: 5.000000\n"
      "___       average_num_units_per_model : 2.500000\n"
      "___        total_num_models_in_lattice: 4\n"
      "___           min_num_units_per_model : 2 [model id: 1]\n"
      "___           max_num_units_per_model : 3 [model id: 2]",
      utterance_.features()->Get("lattice_stats")->AsString());
  // Later slots start unreached.
  EXPECT_EQ(kNoPathScore, search.slots()[1]->units[0]->paths[0].score);
  EXPECT_EQ(0.5f, search.slots()[0]->units[0]->paths[0].score);
}

TEST_F(SearchTest, SearchesWithoutItemsOrWithAnEmptySlotWriteNothing) {
  FakeSearch search(&voice_, &params_);
  {
    LogCapture log;
    search.Search(&utterance_, -1);
    search.SearchNBest(&utterance_, 2);
    search.SearchDistinctNBest(&utterance_, 2);
    search.SearchWithPruning(&utterance_);
    TreeMap npass;
    npass.Set("nr_passes", new Val(Val::MakeInt(2)));
    search.SearchMultiPass(&utterance_, npass);
    EXPECT_NE(std::string::npos,
              log.messages().find("No specification items to search"));
  }
  SetBool("unit_scoring", true);
  AddUnitTargets({{{0, 1.0f}}, {{3, 1.0f}}, {{5, 1.0f}}});
  // Unit 3 is the sole candidate of this target, so excluding it empties the slot and the whole
  // lattice fails.
  utterance_.Specification()->GetItem(1)->Set("unit_exclude",
                                              new Val(Val::MakeIntList({3})));
  LogCapture log;
  search.Search(&utterance_, -1);
  search.SearchNBest(&utterance_, 2);
  EXPECT_EQ((std::vector<int>{-1, -1, -1}), PathUnits());
  EXPECT_TRUE(search.slots().empty());
  EXPECT_NE(std::string::npos, log.messages().find("Failed to fill lattice"));
  EXPECT_EQ(std::string::npos, log.messages().find("not defined"));
}

TEST_F(SearchTest, MissingItemFeaturesFailTheSearch) {
  LinguisticItem* item = utterance_.Specification()->AppendItem();
  item->Set("name", new Val(Val::MakeString("a-b")));
  FakeSearch search(&voice_, &params_);
  LogCapture log;
  search.Search(&utterance_, -1);
  EXPECT_NE(std::string::npos,
            log.messages().find("Feature 'model_scores' not defined!"));
  // The same search sees the changed flag and now asks for unit scores instead of model scores.
  SetBool("unit_scoring", true);
  search.Search(&utterance_, -1);
  EXPECT_NE(std::string::npos,
            log.messages().find("Feature 'unit_scores' not defined!"));
  EXPECT_FALSE(item->Contains("path_0"));
}

TEST_F(SearchTest, RequestsBeyondTheLimitsAreRefused) {
  SetBool("unit_scoring", true);
  AddUnitTargets(kThreeSlots);
  FakeSearch search(&voice_, &params_);
  LogCapture log;
  // These requests are out of range or incomplete: one path too many, zero paths, one pass too
  // many, and no pass count at all. Each must be refused before a path is written.
  search.SearchNBest(&utterance_, kMaxNBestPaths + 1);
  search.SearchDistinctNBest(&utterance_, 0);
  TreeMap npass;
  npass.Set("nr_passes", new Val(Val::MakeInt(kMaxSearchPasses + 1)));
  search.SearchMultiPass(&utterance_, npass);
  TreeMap no_passes;
  search.SearchMultiPass(&utterance_, no_passes);
  EXPECT_EQ((std::vector<int>{-1, -1, -1}), PathUnits());
  EXPECT_NE(std::string::npos,
            log.messages().find("Feature 'nr_passes' not defined!"));
}

TEST_F(SearchTest, RunSearchChoosesTheSearchAsTheSynthesizerDoes) {
  SetBool("unit_scoring", true);
  AddUnitTargets(kThreeSlots);
  {
    FakeSearch search(&voice_, &params_);
    search.costs().joins = kThreeSlotJoins;
    search.RunSearch(&utterance_, 2);
    EXPECT_EQ((std::vector<int>{0, 4, 6}), PathUnits("path_1"));
    EXPECT_EQ(3u, search.slots().size());  // n-best leaves its lattice
  }
  params_.SetPath("npass.nr_passes", new Val(Val::MakeInt(2)));
  {
    FakeSearch search(&voice_, &params_);
    // One path is requested, yet the slots remain afterwards, which tells this run apart from a
    // plain search.
    search.RunSearch(&utterance_, 1);
    EXPECT_EQ(3u, search.slots().size());  // so does the multi-pass search
  }
  // Left in place, the pass count would select the multi-pass search in the last case too.
  params_.Erase("npass");
  SetBool("unit_pruning", true);
  SetBool("file_pruning", false);  // present: it decides, and it is off
  {
    FakeSearch search(&voice_, &params_);
    search.costs().joins = kThreeSlotJoins;
    search.RunSearch(&utterance_, 1);
    EXPECT_FALSE(
        utterance_.Specification()->head()->ContainsPath("path_0.deltas"));
  }
}

// Units of different models per target, so that each candidate's target
// sub-costs (from its model's record) add up to its target cost.
const std::vector<Candidates> kWeightedSlots = {
    {{0, 1.0f}, {3, 2.0f}}, {{5, 1.0f}, {8, 0.5f}}, {{7, 0.0f}, {4, 1.0f}}};
const std::map<std::pair<int, int>, float> kWeightedJoins = {{{0, 8}, 1.0f},
                                                             {{8, 4}, 0.5f}};

TEST_F(SearchTest, UnitWeightsScoreThePlainSumOfTheSubCosts) {
  for (bool use_cov_weights : {false, true}) {
    utterance_.Specification()->Clear();
    SetBool("unit_scoring", true);
    AddUnitTargets(kWeightedSlots);
    AddDiagnostics(0, {{0, {0.5f, 0.5f}}, {1, {1.0f, 1.0f}}});
    AddDiagnostics(1, {{2, {0.25f, 0.75f}}, {3, {0.5f, 0.0f}}});
    AddDiagnostics(2, {{2, {0.0f, 0.0f}}, {1, {1.0f, 0.0f}}});
    SetWeighting(use_cov_weights);
    FakeSearch search(&voice_, &params_);
    search.costs().joins = kWeightedJoins;
    search.costs().base_type_cost = 0.125f;
    LogCapture log;
    search.DynamicWeightingSearchLattice(&utterance_);
    // AllPaths knows no base-type cost, so the joins listed here already include the 0.125, down
    // to the default pairs at 5.125. The recorded neighbours 3-5 and 5-7 stay free, which makes
    // 3-5-7 the cheapest path at 2 + 0 + 1 + 0 + 0 = 3.
    const auto expected = AllPaths(kWeightedSlots, {{{0, 8}, 1.125f},
                                                    {{8, 4}, 0.625f},
                                                    {{0, 5}, 5.125f},
                                                    {{3, 8}, 5.125f},
                                                    {{5, 4}, 5.125f},
                                                    {{8, 7}, 5.125f}});
    EXPECT_EQ(expected.front().second, PathUnits()) << use_cov_weights;
    EXPECT_EQ((std::vector<int>{3, 5, 7}), PathUnits());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(1.0f, Float("path_0.dynamic_weights.f2", i));
      EXPECT_EQ(1.0f, Float("path_0.dynamic_weights.unit_join_cost", i));
    }
    EXPECT_FLOAT_EQ(expected.front().first, Float("path_0.selected.score", 2));
    // With covariance weights the join cost is reported as -1 and not as a real cost; the total
    // above is the same in both modes.
    EXPECT_EQ(use_cov_weights ? -1.0f : 0.0f,
              Float("path_0.selected.join_cost", 2));
    EXPECT_EQ(std::string::npos, log.messages().find("doesn't match"));
  }
}

TEST_F(SearchTest, DynamicWeightingRefusesIncompleteInput) {
  SetBool("unit_scoring", true);
  AddUnitTargets(kWeightedSlots);
  AddDiagnostics(0, {{0, {0.5f, 0.5f}}, {1, {1.0f, 1.0f}}});
  AddDiagnostics(1, {{2, {0.25f, 0.75f}}, {3, {0.5f, 0.0f}}});
  // Item 2 has no record for model 1 (unit 4).
  AddDiagnostics(2, {{2, {0.0f, 0.0f}}});
  FakeSearch search(&voice_, &params_);
  {
    // The steps meet the checks in order: the diagnostics flag, then the weighting parameters,
    // then the records. Each step has its own capture, so an earlier message cannot satisfy a
    // later expectation.
    LogCapture log;
    search.DynamicWeightingSearchLattice(&utterance_);
    EXPECT_NE(std::string::npos,
              log.messages().find(
                  "Diag must be set to run DynamicWeightingSearchLattice."));
  }
  SetBool("diag", true);
  {
    LogCapture log;
    search.DynamicWeightingSearchLattice(&utterance_);
    EXPECT_NE(std::string::npos,
              log.messages().find(
                  "Feature 'dynamic_weighting_parameters' not defined!"));
  }
  SetWeighting(false);
  {
    LogCapture log;
    search.DynamicWeightingSearchLattice(&utterance_);
    EXPECT_NE(std::string::npos,
              log.messages().find("has 0 target cost records for model 1"));
  }
  EXPECT_EQ((std::vector<int>{-1, -1, -1}), PathUnits());
}

TEST_F(SearchTest, RepeatedUnitsConfuseTheRowsOfTheWeighting) {
  // Unit 0 twice in a lone first slot: the first copy's row is taken as it
  // stands and the search goes on. Unit 5 twice in a later slot ends it.
  const struct {
    std::vector<Candidates> targets;
    const char* message;
    bool path;
  } kCases[] = {
      {{{{0, 1.0f}, {0, 1.0f}}}, "Row doesn't match: 0 1", true},
      {{{{0, 1.0f}}, {{5, 1.0f}, {5, 1.0f}}}, "Rows don't match: 0 1", false},
  };
  SetBool("unit_scoring", true);
  SetWeighting(false);
  for (const auto& c : kCases) {
    utterance_.Specification()->Clear();
    AddUnitTargets(c.targets);
    AddDiagnostics(0, {{0, {0.5f, 0.5f}}});
    if (c.targets.size() > 1) AddDiagnostics(1, {{2, {0.25f, 0.75f}}});
    FakeSearch search(&voice_, &params_);
    LogCapture log;
    search.DynamicWeightingSearchLattice(&utterance_);
    EXPECT_NE(std::string::npos, log.messages().find(c.message)) << c.message;
    // Both cases log a message; what tells them apart is whether the first item got unit 0 on its
    // path or stayed at -1.
    EXPECT_EQ(c.path, PathUnits()[0] == 0) << c.message;
  }
}

TEST_F(SearchTest, DynamicWeightsProjectOntoThePrincipalDirections) {
  Eigen::MatrixXf features(6, 3);
  features << 1, 2, 0.5, 2, 1, 0, 0.5, 3, 1, 4, 1, 2, 0, 0, 1, 3, 2, 2;
  // The principal directions straight from the singular vectors.
  Eigen::JacobiSVD<Eigen::MatrixXf> svd(features, Eigen::ComputeThinV);
  const Eigen::VectorXf eigenvalues =
      svd.singularValues().array().square() / 6.0f;
  // Projects a vector of ones onto the first k directions. The product does not depend on the sign
  // of a singular vector, and for k = 3 it leaves the ones unchanged. Wrapping the result in
  // VectorXf evaluates it while `v` is still alive.
  auto expected_weights = [&](int k) {
    const Eigen::MatrixXf v = svd.matrixV().leftCols(k);
    return Eigen::VectorXf(v * v.transpose() * Eigen::VectorXf::Ones(3));
  };
  // A positive K fixes the number of directions, up to the three there are. With -1 the ratio
  // decides: directions are added until their share of the eigenvalue sum exceeds it, so a ratio
  // just above the first one's share needs two.
  const struct {
    int K;
    float ratio;
    int used;
  } kCases[] = {
      {1, 0.9f, 1},
      {2, 0.9f, 2},
      {7, 0.9f, 3},  // more directions than sub-costs: all of them
      {-1, 0.0f, 1},
      {-1, 1.0f, 3},  // a sum that never exceeds the whole keeps all
      {-1, eigenvalues(0) / eigenvalues.sum() + 0.01f, 2},
  };
  SetBool("unit_scoring", true);
  FakeSearch search(&voice_, &params_);
  for (const auto& c : kCases) {
    Eigen::MatrixXf projection;
    auto weights = search.EstimateDynamicWeights(c.ratio, features, c.K, false,
                                                 &projection);
    ASSERT_NE(nullptr, weights);
    const Eigen::VectorXf expected = expected_weights(c.used);
    EXPECT_TRUE(weights->isApprox(expected, 1e-4f))
        << c.K << " " << c.ratio << ": " << weights->transpose() << " vs "
        << expected.transpose();
  }
  // Clamping zeroes negative weights only.
  Eigen::MatrixXf projection;
  auto clamped =
      search.EstimateDynamicWeights(0.9f, features, 1, true, &projection);
  ASSERT_NE(nullptr, clamped);
  EXPECT_TRUE(clamped->isApprox(expected_weights(1).cwiseMax(0.0f), 1e-4f));
  LogCapture log;
  // Without a single row there is nothing to estimate from, and the result must be null.
  EXPECT_EQ(nullptr, search.EstimateDynamicWeights(0.9f, Eigen::MatrixXf(0, 3),
                                                   -1, false, &projection));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
