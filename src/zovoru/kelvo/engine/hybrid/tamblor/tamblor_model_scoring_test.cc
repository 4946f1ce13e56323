/*
 * Tests the ranking with costs small enough to work out by hand, then the distance table, the
 * stream names and the heap on their own. The fixture builds a one-stream voice, and Rank runs a
 * fresh scorer over it. Parameters, voice data and the item persist within a test, so later
 * rankings see what earlier steps set, and the order of steps matters.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_model_scoring.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace {

constexpr int kStates = 5;

// One stream ("track_mfc"), full distance tables over PDFs 0 .. 9 (the
// target is PDF 0): model m uses PDF pdfs[m] in every state, whose
// distance per state is distances[m].
class RankingTest : public ::testing::Test {
 protected:
  // Both vectors need the same length, and PDFs must be 1 to 9 to fit the table without touching
  // the target's row. Rows are candidate PDFs and column 0 is the target, so PDF 3 writes
  // values[30]. Model m gets id 100 + m.
  void SetUpData(const std::vector<int32>& pdfs,
                 const std::vector<float>& distances) {
    data_.num_states = kStates;
    data_.streams = {kTamblorStreamMfc};
    data_.stream_offsets[TamblorTreeIndex(kTamblorStreamMfc)] = 0;
    PdfDistanceTable table;
    table.columns = 10;
    table.values.assign(100, 0.0f);
    for (size_t m = 0; m < pdfs.size(); ++m) {
      table.values[pdfs[m] * 10 + 0] = distances[m];
      auto packed = std::make_unique<PackedHmmModel>();
      packed->pdf_indexes.assign(kStates, pdfs[m]);
      data_.packed_models[static_cast<int32>(100 + m)] = std::move(packed);
    }
    // Each state gets its own copy of the table, so a test can change the distance of one state
    // alone.
    data_.distance_tables[kTamblorStreamMfc].assign(kStates, table);
    targets_.assign(kStates, {0, 0, 0, 0, 0});
  }
  std::vector<TamblorModelInfo> Models(const std::vector<int>& units) {
    std::vector<TamblorModelInfo> models(units.size());
    for (size_t m = 0; m < units.size(); ++m) {
      models[m].id = static_cast<int32>(100 + m);
      models[m].num_units = static_cast<uint16>(units[m]);
    }
    return models;
  }
  bool Rank(const std::vector<TamblorModelInfo>& models, ScoreList* scores,
            bool is_diphone = true) {
    // The 100 is the unit limit that applies while no pruning is set.
    TamblorModelScorer scorer(&params_, &data_, &attributes_, 100);
    return scorer.ComputeModelScores(&item_, "a-b", models, is_diphone,
                                     targets_, scores);
  }
  std::vector<int32> Ids(const ScoreList& scores) {
    std::vector<int32> ids;
    for (const ScorePair& pair : scores) ids.push_back(pair.index);
    return ids;
  }

  // target_weights.x only makes the required target_weights set exist. With no stream_weights in
  // it, the stream weight is 1.
  TreeMap params_{
      std::string("tamblor.model_score_type 0 ; target_weights.x 1 ;")};
  TamblorData data_;
  TargetPdfTable targets_;
  LinguisticAttributes attributes_;
  LinguisticItem item_;
};

TEST_F(RankingTest, BestFirstWithUnitCutoff) {
  // Complete costs 2.0, 1.0, 3.0, 1.0 (five states of 0.4, 0.2, ...).
  SetUpData({1, 2, 3, 4}, {0.4f, 0.2f, 0.6f, 0.2f});
  ScoreList scores;
  ASSERT_TRUE(Rank(Models({20, 60, 5, 10}), &scores));
  // Equal costs keep the model order; 95 units never pass 100.
  EXPECT_EQ(Ids(scores), (std::vector<int32>{101, 103, 100, 102}));
  EXPECT_NEAR(scores[0].score, 1.0f, 1e-5);
  EXPECT_NEAR(scores[2].score, 2.0f, 1e-5);
  EXPECT_FALSE(item_.Contains("model_cutoff"));

  // 60 + 10 + 60 units pass 100 with the third model emitted.
  ScoreList cut;
  ASSERT_TRUE(Rank(Models({60, 60, 20, 10}), &cut));
  EXPECT_EQ(Ids(cut), (std::vector<int32>{101, 103, 100}));
  EXPECT_EQ(item_.Get("model_cutoff")->AsInt(), 3);
}

TEST_F(RankingTest, ZeroCostsNeverStopAndPruningDoes) {
  SetUpData({1, 2, 3}, {0.0f, 0.0f, 0.0f});
  ScoreList scores;
  // 600 units are far beyond the limit of 100, but a cost of 0 does not stop the ranking.
  ASSERT_TRUE(Rank(Models({200, 200, 200}), &scores));
  EXPECT_EQ(Ids(scores), (std::vector<int32>{100, 101, 102}));
  EXPECT_FALSE(item_.Contains("model_cutoff"));

  SetUpData({1, 2, 3}, {0.2f, 0.3f, 0.5f});
  params_.SetPath("tamblor.model_pruning.max_score",
                  new Val(Val::MakeFloat(1.2f)));
  params_.SetPath("tamblor.model_pruning.min_units", new Val(Val::MakeInt(50)));
  params_.SetPath("tamblor.model_pruning.max_units",
                  new Val(Val::MakeInt(1000)));
  // The costs are 1.0, 1.5 and 2.5. After the first model 60 units pass min_units, but 1.0 is
  // below max_score; the second, at 1.5, meets both conditions and ends the ranking.
  ASSERT_TRUE(Rank(Models({60, 10, 10}), &scores));
  EXPECT_EQ(Ids(scores), (std::vector<int32>{100, 101}));
  EXPECT_EQ(item_.Get("model_cutoff")->AsInt(), 2);
}

TEST_F(RankingTest, ModelsThatCannotBeScoredAreDropped) {
  // Model 101 uses a PDF outside the table: dropped, not given -1.
  SetUpData({1, 2, 3}, {0.2f, 0.1f, 0.3f});
  // The table has rows 0 to 9, so the lookup for 42 fails in the first state.
  data_.packed_models[101]->pdf_indexes.assign(kStates, 42);
  ScoreList scores;
  ASSERT_TRUE(Rank(Models({1, 1, 1}), &scores));
  EXPECT_EQ(Ids(scores), (std::vector<int32>{100, 102}));

  // A base unit without weights, or with a weight of 1, drops its models.
  data_.base_unit_weights["other"] = {0, 0, 0, 0, 0};
  ASSERT_TRUE(Rank(Models({1, 1, 1}), &scores));
  EXPECT_TRUE(scores.empty());
  // The weight of 1 is in state 2, so each model scores two states before it is dropped.
  data_.base_unit_weights["a-b"] = {0, 0, 1.0f, 0, 0};
  ASSERT_TRUE(Rank(Models({1, 1, 1}), &scores));
  EXPECT_TRUE(scores.empty());

  // A model without a packed HMM model fails the ranking, leaving nothing.
  data_.base_unit_weights.clear();
  data_.packed_models.erase(100);
  EXPECT_FALSE(Rank(Models({1, 1, 1}), &scores));
  EXPECT_TRUE(scores.empty());
}

TEST_F(RankingTest, WeightsSimilarityAndMismatchCost) {
  SetUpData({1}, {0.4f});
  // Row 0, column 1 is the distance from target to candidate. It is read only once both directions
  // are on, so the first ranking below ignores it.
  data_.distance_tables[kTamblorStreamMfc][0].values[0 * 10 + 1] = 0.6f;
  ScoreList scores;
  // Base-unit weight 0.5 in state 0 doubles that state's stream weight.
  data_.base_unit_weights["a-b"] = {0.5f, 0, 0, 0, 0};
  ASSERT_TRUE(Rank(Models({1}), &scores));
  // State 0 costs 0.4 / (1 - 0.5) = 0.8, which gives 2.4 in total.
  EXPECT_NEAR(scores[0].score, 0.8f + 4 * 0.4f, 1e-5);
  data_.base_unit_weights.clear();
  // Both directions: 0.4 + 0.6 in state 0.
  params_.SetPath("tamblor.model_score_type", new Val(Val::MakeInt(3)));
  ASSERT_TRUE(Rank(Models({1}), &scores));
  EXPECT_NEAR(scores[0].score, 1.0f + 4 * 0.4f, 1e-5);
  // With one direction and no base-unit weights, the model costs 5 * 0.4 = 2.0 from here on.
  params_.SetPath("tamblor.model_score_type", new Val(Val::MakeInt(0)));

  // A model whose right context differs pays the mismatch cost; the
  // diagnostics show it.
  attributes_.mutable_phone_mapping()->Add("a");
  // The order of the two calls matters: the ids expected below are 0 for "a" and 1 for "b".
  attributes_.mutable_phone_mapping()->Add("b");
  item_.SetPath("mf.left+segment+prev+name", new Val(Val::MakeString("a")));
  item_.SetPath("mf.right+segment+next+name", new Val(Val::MakeString("b")));
  params_.SetPath("tamblor.triphone_mismatch_cost", new Val(Val::MakeInt(5)));
  params_.SetPath("diag", new Val(Val::MakeBool(true)));
  std::vector<TamblorModelInfo> models = Models({1});
  models[0].left_phone = 0;
  // The target's right context is "b", so 0 is a mismatch while the left context agrees.
  models[0].right_phone = 0;
  ASSERT_TRUE(Rank(models, &scores));
  EXPECT_NEAR(scores[0].score, 2.0f + 5.0f, 1e-5);
  const auto* diag = static_cast<ModelScoreDiagList*>(
      item_.Get(kModelScoresDiagKey)->payload.pointer);
  ASSERT_EQ(diag->size(), 1u);
  EXPECT_EQ((*diag)[0].score_costs->Get("triphone_mismatch_cost")->AsFloat(),
            5.0f);
  EXPECT_NEAR((*diag)[0].score_costs->Get("track_mfc")->AsFloat(), 2.0f, 1e-5);
  models[0].right_phone = 1;
  // This ranking frees the diagnostics list stored by the previous one, so `diag` must not be used
  // after it.
  ASSERT_TRUE(Rank(models, &scores));
  EXPECT_NEAR(scores[0].score, 2.0f, 1e-5);
  // No later ranking replaces this last list, so the test frees it itself.
  DeleteModelScoreDiagList(static_cast<ModelScoreDiagList*>(
      item_.Get(kModelScoresDiagKey)->payload.pointer));
}

TEST(PdfDistanceTableTest, PackedSymmetricLookup) {
  PdfDistanceTable table;
  table.packed_symmetric = true;
  table.size = 4;
  // The first six values are the pairs (0,1), (0,2), (0,3), (1,2), (1,3) and (2,3); swapped
  // indexes read the same slot. Equal indexes share slot 6, and an index outside 0 to 3 gives -1.
  table.values = {0, 1, 2, 3, 4, 5, 9};
  table.diagonal_slot = 6;
  const struct {
    int32 i, j;
    float value;
  } cases[] = {{0, 1, 0}, {2, 0, 1}, {0, 3, 2},  {1, 2, 3},  {3, 1, 4},
               {2, 3, 5}, {2, 2, 9}, {4, 0, -1}, {-1, 2, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(table.Distance(c.i, c.j), c.value) << c.i << "," << c.j;
  }
}

TEST(TamblorStreamsTest, NamesIdsAndSimilarity) {
  int32 id = -7;
  EXPECT_TRUE(tts::StreamIdFromName("track_dur", &id));
  EXPECT_EQ(id, 3);
  EXPECT_FALSE(tts::StreamIdFromName("track_x", &id));
  // The failed lookup must leave the earlier result in place.
  EXPECT_EQ(id, 3);
  EXPECT_EQ(ToSimilarityType(2), kSimilarityType2);
  EXPECT_EQ(ToSimilarityType(9), kSimilarityTypeInvalid);
  EXPECT_EQ(TamblorTreeIndex(kTamblorStreamDur), 0);
  // A stream id that does not exist maps to 5, one past the last tree index that GetPdf accepts.
  EXPECT_EQ(TamblorTreeIndex(7), 5);
}

TEST(ModelCandidateHeapTest, OrderAndRemoval) {
  ModelCandidate c[5];
  const float scores[5] = {3, 1, 2, 1, 0.5f};
  ModelCandidateHeap heap;
  for (int i = 0; i < 5; ++i) {
    c[i].score = scores[i];
    c[i].position = i;
    heap.Push(&c[i]);
  }
  // Takes out a candidate other than the top, so the heap has to repair itself around the hole.
  heap.Remove(&c[2]);
  EXPECT_EQ(c[2].heap_position, -1);
  // Lowering the score from 3 to 0.1 must bring this candidate to the front. After it come 0.5 and
  // then the two scores of 1, in position order.
  c[0].score = 0.1f;
  heap.Adjust(&c[0]);
  std::vector<int> order;
  while (!heap.empty()) order.push_back(heap.Pop()->position);
  EXPECT_EQ(order, (std::vector<int>{0, 4, 1, 3}));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
