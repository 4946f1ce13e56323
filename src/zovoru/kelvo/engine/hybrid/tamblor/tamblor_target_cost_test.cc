/*
 * Runs the target cost over a small utterance with a fake voice and a fake HMM, whose tables are
 * chosen so that each score can be worked out by hand. The fixture owns the voice, data, settings
 * and utterance, and Run builds a fresh cost object over them for each call. Tests change the
 * settings or item features between runs and read the rankings back from the items. The last test
 * leaves the fakes aside and checks the binary voice view on a DI voice loaded from bytes.
 */
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_target_cost.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

// Shared by the fake HMM, the distance tables and the packed models, which must agree on the
// number of states.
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
  // The label "unknown" is the way for a test to make the lookup fail; the stream tree and state
  // are ignored.
  bool GetPdf(const std::string& label, int32, int32,
              int32* pdf_index) const override {
    *pdf_index = label == "unknown" ? -1 : 0;
    return label != "unknown";
  }
  float GetDuration(const std::string& label) const override {
    auto it = durations.find(label);
    // An unlisted label gives -1, which fails the check for a positive duration in
    // ManipulateProsody.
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
    // The 16 values form 4 rows of 4, with the model's PDF as the row and the target's PDF as the
    // column. The fake HMM answers PDF 0, so just column 0 matters.
    table.columns = 4;
    table.values.assign(16, 0.0f);
    // Model PDFs 1 and 2 lie 0.5 and 0.25 from the target per state.
    table.values[1 * 4 + 0] = 0.5f;
    table.values[2 * 4 + 0] = 0.25f;
    data_.distance_tables[kTamblorStreamMfc].assign(kStates, table);
    for (int id : {10, 11, 20, 21, 30, 31}) {
      auto packed = std::make_unique<PackedHmmModel>();
      // Even ids use PDF 1 and odd ids PDF 2, so within each base type the odd model is nearer and
      // must rank first.
      packed->pdf_indexes.assign(kStates, id % 2 == 0 ? 1 : 2);
      data_.packed_models[id] = std::move(packed);
    }
    testutil::BuildUtterance("sil | a b c", &utt_);
    // The four names pair with the phonemes sil, a, b and c, and the loop below indexes them by
    // phoneme.
    const char* names[] = {"sil-a", "a-b", "b-c", "c-d"};
    int i = 0;
    for (LinguisticItem* p = utt_.Phoneme()->head(); p; p = p->next(), ++i) {
      LinguisticItem* spec = utt_.Specification()->AppendItem();
      testutil::SetString(spec, "name", names[i]);
      testutil::SetString(spec, "hmm_label", std::string("l") + names[i]);
      // These links hang the specification item under its phoneme, which ManipulateProsody needs
      // to climb to the word.
      p->first_daughter(spec);
      p->last_daughter(spec);
    }
  }
  // Takes ownership of the given HMM and destroys it with the cost object on return, so each call
  // needs a new one.
  bool Run(FakeHmm* hmm = nullptr) {
    TamblorTargetCost cost(&voice_, &data_,
                           std::unique_ptr<TamblorHmmInterface>(
                               hmm != nullptr ? hmm : new FakeHmm),
                           &params_);
    return cost.ComputeTargetCosts(&utt_);
  }
  const ScoreList* Scores(int item) {
    LinguisticItem* spec = utt_.Specification()->GetItem(item);
    // Null means the walk never reached the item, whereas an empty list means that it was reached
    // but could not be ranked.
    if (!spec->Contains(kModelScoresKey)) return nullptr;
    return static_cast<const ScoreList*>(
        spec->Get(kModelScoresKey)->payload.pointer);
  }
  void TearDown() override {
    // The lists outlive the cost object that made them, so the fixture deletes them from the
    // items.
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
    // The scores are sums over three states: 3 * 0.25 = 0.75 for the odd model and 3 * 0.5 = 1.5
    // for the even one.
    EXPECT_NEAR((*scores)[0].score, 0.75f, 1e-6);
    EXPECT_NEAR((*scores)[1].score, 1.5f, 1e-6);
  }
}

TEST_F(TamblorTargetCostTest, FallbackAndScale) {
  params_.SetPath("phoneme_fallback_map.sil",
                  new Val(Val::MakeStringList({"x"})));
  params_.SetPath("phoneme_fallback_map.x",
                  new Val(Val::MakeStringList({"b"})));
  // An integer setting exercises the INT branch of NumberOf; the best score of 0.75 is doubled to
  // 1.5 below.
  params_.SetPath("target_distance_scale", new Val(Val::MakeInt(2)));
  ASSERT_TRUE(Run());
  // "sil-a" finds no fallback with a known base type ("x-a" is none) ...
  EXPECT_EQ((*Scores(0))[0].index, 11);
  EXPECT_NEAR((*Scores(0))[0].score, 1.5f, 1e-6);
  // ... while "x-c" would take "b-c".
  testutil::SetString(utt_.Specification()->GetItem(0), "name", "x-c");
  ASSERT_TRUE(Run());
  // The fallback of x to b turns "x-c" into "b-c", which is base type 1, so its odd model 21 comes
  // first.
  EXPECT_EQ((*Scores(0))[0].index, 21);
}

TEST_F(TamblorTargetCostTest, RefusalsLeaveLaterItemsAlone) {
  // Without unit_type the call is refused before the walk, so even item 0 has no list.
  TreeMap no_type(std::string("tamblor.use_prosody_for_silences false ;"));
  TamblorTargetCost cost(&voice_, &data_, std::make_unique<FakeHmm>(),
                         &no_type);
  EXPECT_FALSE(cost.ComputeTargetCosts(&utt_));
  EXPECT_EQ(Scores(0), nullptr);

  // Item 2 stops the walk, so item 1 already has its list while item 2 has none.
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
  // The "__sil+" in the label marks the item as a silence for ManipulateProsody.
  testutil::SetString(first, "hmm_label", "x^y-sil__sil+a");
  auto* hmm = new FakeHmm;
  hmm->durations["x^y-sil__sil+a"] = 0.2f;
  // "la-b" is the label the fixture gave the next item, whose duration is added: (0.2 + 0.05) *
  // 1000 = 250.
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
  // Recomputing from these durations would give 1000, so the 250 below shows that the stored value
  // was kept.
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

// The voice is parsed from text, copied to the binary form, saved and loaded again, so the view is
// tested on records that came from bytes.
TEST(TamblorBinaryVoiceViewTest, BaseTypesAndModelsOfADIVoice) {
  const std::string audio_bytes = testing_util::CompositeAudioBytes({"f1"});
  testing_util::MemoryBytes audio_file(audio_bytes);
  CompositeAudio audio;
  ASSERT_TRUE(audio.Load(audio_file.file()));
  FlexibleVoice text;
  text.mutable_voice_data()->set_composite_audio(&audio);
  testing_util::MemoryBytes voice_file(
      "X_File DataSet\n<VOICE_DATA>\n<FILENAMES>\n  <NUM_FILENAMES> 1\n"
      "f1 \n<END_FILENAMES>\n<END_VOICE_DATA>\n"
      "<BASE_TYPE_DEFINITIONS>\n<NUM_BASETYPES> 2\n"
      "<BASETYPE> <ID> 0 <NAME> a-b <METAMODEL> 0 <MODELS> 0 1 <END_MODELS> "
      "<END_BASETYPE>\n"
      "<BASETYPE> <ID> 1 <NAME> b-a <METAMODEL> 0 <MODELS> 2 <END_MODELS> "
      "<END_BASETYPE>\n<END_BASE_TYPE_DEFINITIONS>\n"
      "<MODEL_DEFINITIONS> <NUM_MODELS> 3\n"
      "<MODEL> <ID> 0 <BASETYPE_ID> 0 <NAME> name=a-b <UNITS> <END_UNITS> "
      "<END_MODEL>\n"
      "<MODEL> <ID> 1 <BASETYPE_ID> 0 <NAME> name=a-b <UNITS> 0 1 "
      "<END_UNITS> <END_MODEL>\n"
      "<MODEL> <ID> 2 <BASETYPE_ID> 1 <NAME> name=b-a <UNITS> 2 <END_UNITS> "
      "<END_MODEL>\n<END_MODEL_DEFINITIONS>\n"
      "<UNIT_DEFINITIONS> <NUM_UNITS> 3\n"
      "<UNIT> <ID> 0 <MODEL_ID> 1 <FILENAME> f1 <PREVID> -1 <END_UNIT>\n"
      "<UNIT> <ID> 1 <MODEL_ID> 1 <FILENAME> f1 <PREVID> 0 <END_UNIT>\n"
      "<UNIT> <ID> 2 <MODEL_ID> 2 <FILENAME> f1 <PREVID> -1 <END_UNIT>\n"
      "<END_UNIT_DEFINITIONS>\n");
  ASSERT_TRUE(text.Load(voice_file.file()));
  DIVoice binary;
  ASSERT_TRUE(binary.CopyFrom(text));
  const std::string bytes = testing_util::WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(binary.SaveMemoryMapped(f)); });
  testing_util::MemoryBytes memory(bytes);
  ASSERT_TRUE(memory.file()->Seek(0, 16));  // after the header line
  DIVoice voice;
  ASSERT_TRUE(voice.LoadMemoryMapped(memory.file()));
  TamblorBinaryVoiceView<DIVoiceTraits> view(&voice);
  ASSERT_EQ(view.NumBaseTypes(), 2);
  EXPECT_EQ(view.BaseTypeName(1), "b-a");
  // The meta model (0) is not among the base type's models.
  const std::vector<TamblorModelInfo> models = view.BaseTypeModels(0);
  // Base type 0 lists models 0 and 1 and names 0 as its meta model, so model 1 alone is left, with
  // its units 0 and 1.
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].id, 1);
  EXPECT_EQ(models[0].num_units, 2);
  EXPECT_EQ(view.BaseTypeModels(1)[0].id, 2);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
