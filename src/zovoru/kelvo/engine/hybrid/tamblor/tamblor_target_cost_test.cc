#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_target_cost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

constexpr int kStates = 3;

// Base types by name, each with models 10 * (index + 1) + m.
class FakeVoice : public TamblorVoiceView {
 public:
  explicit FakeVoice(std::vector<std::string> names) : names_(names) {}
  int NumBaseTypes() const override { return static_cast<int>(names_.size()); }
  std::string BaseTypeName(int index) const override { return names_[index]; }
  std::vector<TamblorModelInfo> BaseTypeModels(int index) const override {
    std::vector<TamblorModelInfo> models(2);
    for (int m = 0; m < 2; ++m) {
      models[m].id = 10 * (index + 1) + m;
      models[m].num_units = 1;
    }
    return models;
  }
  bool is_diphone() const override { return true; }
  const LinguisticAttributes& attributes() const override {
    return attributes_;
  }

 private:
  std::vector<std::string> names_;
  LinguisticAttributes attributes_;
};

// Every label gets PDF 0; labels listed in `durations` have that duration.
class FakeHmm : public TamblorHmmInterface {
 public:
  FakeHmm() : TamblorHmmInterface(nullptr) {}
  int32 NumStates() const override { return kStates; }
  bool GetPdf(const std::string& label, int32, int32,
              int32* pdf_index) const override {
    *pdf_index = label == "unknown" ? -1 : 0;
    return label != "unknown";
  }
  float GetDuration(const std::string& label) const override {
    auto it = durations.find(label);
    return it == durations.end() ? -1.0f : it->second;
  }
  std::map<std::string, float> durations;
};

class TamblorTargetCostTest : public ::testing::Test {
 protected:
  TamblorTargetCostTest() : voice_({"a-b", "b-c", "c-d"}) {
    data_.num_states = kStates;
    data_.streams = {kTamblorStreamMfc};
    PdfDistanceTable table;
    table.columns = 4;
    table.values.assign(16, 0.0f);
    // Model PDFs 1 and 2 lie 0.5 and 0.25 from the target per state.
    table.values[1 * 4 + 0] = 0.5f;
    table.values[2 * 4 + 0] = 0.25f;
    data_.distance_tables[kTamblorStreamMfc].assign(kStates, table);
    for (int id : {10, 11, 20, 21, 30, 31}) {
      auto packed = std::make_unique<PackedHmmModel>();
      packed->pdf_indexes.assign(kStates, id % 2 == 0 ? 1 : 2);
      data_.packed_models[id] = std::move(packed);
    }
    testutil::BuildUtterance("sil | a b c", &utt_);
    const char* names[] = {"sil-a", "a-b", "b-c", "c-d"};
    int i = 0;
    for (LinguisticItem* p = utt_.Phoneme()->head(); p; p = p->next(), ++i) {
      LinguisticItem* spec = utt_.Specification()->AppendItem();
      testutil::SetString(spec, "name", names[i]);
      testutil::SetString(spec, "hmm_label", std::string("l") + names[i]);
      p->first_daughter(spec);
      p->last_daughter(spec);
    }
  }
  bool Run(FakeHmm* hmm = nullptr) {
    TamblorTargetCost cost(&voice_, &data_,
                           std::unique_ptr<TamblorHmmInterface>(
                               hmm != nullptr ? hmm : new FakeHmm),
                           &params_);
    return cost.ComputeTargetCosts(&utt_);
  }
  const ScoreList* Scores(int item) {
    LinguisticItem* spec = utt_.Specification()->GetItem(item);
    if (!spec->Contains(kModelScoresKey)) return nullptr;
    return static_cast<const ScoreList*>(
        spec->Get(kModelScoresKey)->payload.pointer);
  }
  void TearDown() override {
    for (LinguisticItem* s = utt_.Specification()->head(); s; s = s->next()) {
      for (const char* key : {kModelScoresKey, kUnitScoresKey}) {
        if (s->Contains(key)) {
          delete static_cast<ScoreList*>(s->Get(key)->payload.pointer);
        }
      }
    }
  }

  FakeVoice voice_;
  TamblorData data_;
  TreeMap params_{std::string(
      "unit_type \"diphone\" ; tamblor.use_prosody_for_silences false ; "
      "tamblor.model_score_type 0 ; target_weights.x 1 ;")};
  LinguisticUtterance utt_;
};

TEST_F(TamblorTargetCostTest, RanksTheModelsOfEachItemsBaseType) {
  ASSERT_TRUE(Run());
  // "a-b" is base type 0, "b-c" 1, "c-d" 2; "sil-a" falls back to base type
  // 0 (no fallback map).
  const int expected_first[] = {11, 11, 21, 31};
  for (int i = 0; i < 4; ++i) {
    const ScoreList* scores = Scores(i);
    ASSERT_NE(scores, nullptr);
    ASSERT_EQ(scores->size(), 2u);
    EXPECT_EQ((*scores)[0].index, expected_first[i]);
    EXPECT_NEAR((*scores)[0].score, 0.75f, 1e-6);
    EXPECT_NEAR((*scores)[1].score, 1.5f, 1e-6);
  }
}

TEST_F(TamblorTargetCostTest, FallbackAndScale) {
  params_.SetPath("phoneme_fallback_map.sil",
                  new Val(Val::MakeStringList({"x"})));
  params_.SetPath("phoneme_fallback_map.x",
                  new Val(Val::MakeStringList({"b"})));
  params_.SetPath("target_distance_scale", new Val(Val::MakeInt(2)));
  ASSERT_TRUE(Run());
  // "sil-a" finds no fallback with a known base type ("x-a" is none) ...
  EXPECT_EQ((*Scores(0))[0].index, 11);
  EXPECT_NEAR((*Scores(0))[0].score, 1.5f, 1e-6);
  // ... while "x-c" would take "b-c".
  testutil::SetString(utt_.Specification()->GetItem(0), "name", "x-c");
  ASSERT_TRUE(Run());
  EXPECT_EQ((*Scores(0))[0].index, 21);
}

TEST_F(TamblorTargetCostTest, RefusalsLeaveLaterItemsAlone) {
  TreeMap no_type(std::string("tamblor.use_prosody_for_silences false ;"));
  TamblorTargetCost cost(&voice_, &data_, std::make_unique<FakeHmm>(),
                         &no_type);
  EXPECT_FALSE(cost.ComputeTargetCosts(&utt_));
  EXPECT_EQ(Scores(0), nullptr);

  utt_.Specification()->GetItem(2)->Erase("hmm_label");
  EXPECT_FALSE(Run());
  EXPECT_NE(Scores(1), nullptr);
  EXPECT_EQ(Scores(2), nullptr);

  // An unknown PDF leaves the item with an empty ranking; the walk goes on.
  testutil::SetString(utt_.Specification()->GetItem(2), "hmm_label", "unknown");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Scores(2)->empty());
  EXPECT_EQ(Scores(3)->size(), 2u);
}

TEST_F(TamblorTargetCostTest, SilenceDurationsBecomeADurationModel) {
  params_.SetPath("tamblor.use_prosody_for_silences",
                  new Val(Val::MakeBool(true)));
  LinguisticItem* first = utt_.Specification()->head();
  testutil::SetString(first, "hmm_label", "x^y-sil__sil+a");
  auto* hmm = new FakeHmm;
  hmm->durations["x^y-sil__sil+a"] = 0.2f;
  hmm->durations["la-b"] = 0.05f;
  ASSERT_TRUE(Run(hmm));
  const LinguisticItem* word = utt_.Word()->head();
  const std::vector<float>& model =
      word->GetPath("voicemod.model_dur_mean")->AsFloatList();
  ASSERT_EQ(model.size(), 2u);
  EXPECT_NEAR(model[0], 250.0f, 1e-3);
  EXPECT_EQ(model[1], 1.0f);
  // A second run keeps the value.
  auto* other = new FakeHmm;
  other->durations["x^y-sil__sil+a"] = 0.5f;
  other->durations["la-b"] = 0.5f;
  ASSERT_TRUE(Run(other));
  EXPECT_NEAR(word->GetPath("voicemod.model_dur_mean")->AsFloatList()[0],
              250.0f, 1e-3);

  // A duration the HMM voice cannot give leaves that item unranked.
  utt_.Word()->head()->Erase("voicemod");
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Scores(0)->empty());
  EXPECT_EQ(Scores(1)->size(), 2u);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
