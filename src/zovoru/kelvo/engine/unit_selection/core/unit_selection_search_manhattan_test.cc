#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_manhattan.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace {

using testing_util::LogCapture;

// Phone classes and complete join and target settings: a join costs
// join_add 1 + 3 x the MFCC distance + 2 x 0.5 x the F0 jump (outside
// obstruents) + the base-type cost (5 after a vowel).
std::unique_ptr<TreeMap> Params() {
  std::string text =
      "phone_defs.all { \"a\" \"m\" \"t\" } ; phone_defs.vowel { \"a\" } ;"
      "phone_defs.nasal { \"m\" } ; phone_defs.stop { \"t\" } ;"
      "phone_defs.obstruent { \"t\" } ;"
      "word_type.function { \"the\" } ; features.stress { \"0\" \"1\" } ;"
      "target_cost_method \"manhattan\" ;"
      "join_function.join_add 1 ; join_function.unit.f0.scale 2 ;"
      "join_function.unit.mfc.scale 3 ; join_function.unit.htkz.scale 4 ;"
      "join_function.unit.f0.sub.f0 0.5 ;"
      "join_function.unit.f0.sub.obstruent_f0 0.25 ;"
      "join_function.unit.mfc.sub.mfc 1 ;"
      "join_function.unit.mfc.sub.obstruent_mfc 0 ;"
      "join_function.unit.duration.scale 6 ;"
      "join_function.base_type.stop 7 ; join_function.base_type.none 5 ;"
      "join_function.base_type.nasal 5 ;"
      "target_distance_scale 1 ; diag true ;"
      "target_function.unit.f0.scale 1 ;"
      "target_function.unit.vowel_f0.scale 2 ;"
      "target_function.unit.sonorant_f0.scale 1.5 ;"
      "target_function.unit.threshold_df0.scale 3 ;"
      "target_function.unit.dur.scale 10 ;"
      "target_function.unit.vowel_dur.scale 20 ;"
      "target_function.unit.threshold_ddur.scale 0.1 ;";
  for (const char* name : testing_util::kManhattanScales) {
    text += std::string("target_function.model.") + name + ".scale 1 ;";
  }
  for (const char* name : testing_util::kManhattanTables) {
    const std::string key = std::string("target_function.model.") + name;
    text += key + ".scale 1 ; " + key + ".sub.default 10 ;";
  }
  std::unique_ptr<TreeMap> params(new TreeMap);
  EXPECT_TRUE(TreeMap::StringToTreeMap(text, params.get()));
  return params;
}

// Base types t-a (model 0: units 0, 1) and a-m (model 1: units 2, 3). The
// units' boundary frames: unit 1 ends and unit 3 starts with the first
// coefficient 1, all others 0; units 0 and 1 end at 100 Hz, unit 2 starts
// at 104 Hz and unit 3 at 100 Hz.
template <typename Voice>
void BuildVoice(Voice* voice, const TreeMap& params) {
  voice->Initialize(params, voice->linguistic_attributes());
  ASSERT_TRUE(voice->voice_data().initialized());
  ASSERT_TRUE(voice->mutable_base_types()->Resize(2));
  ASSERT_TRUE(voice->mutable_models()->Resize(2));
  ASSERT_TRUE(voice->mutable_units()->Resize(4));
  const char* const kNames[] = {"t-a", "a-m"};
  for (int i = 0; i < 2; ++i) {
    auto& base_type = (*voice->mutable_base_types())[i];
    base_type.SetName(kNames[i]);
    base_type.SetId(i);
    base_type.model_ids = {i};
    auto& model = (*voice->mutable_models())[i];
    IOModelD record = model.Get();
    record.model_id = i;
    record.base_type_id = static_cast<uint16>(i);
    record.first_unit_id = 2 * i;
    record.num_unit_ids = 2;
    model.Set(record);
  }
  for (int k = 0; k < 4; ++k) {
    auto& unit = (*voice->mutable_units())[k];
    auto record = unit.Get();
    record.head.unit_id = k;
    record.head.model_id = k / 2;
    record.head.prev_unit_id = -1;
    record.prosody.val_f0_last = 100;
    record.prosody.val_f0_first = k == 2 ? 104 : 100;
    record.frame_mfc_last[0] = k == 1 ? 1 : 0;
    record.frame_mfc_first[0] = k == 3 ? 1 : 0;
    unit.Set(record);
  }
}

template <typename Voice, typename TargetCost, typename Search>
void SearchVoice(float expected_join) {
  std::unique_ptr<TreeMap> params = Params();
  Voice voice;
  BuildVoice(&voice, *params);
  voice.mutable_voice_data()->PrepareDerivedData(voice, voice.voice_data());
  LinguisticUtterance utterance;
  for (const char* name : {"t-a", "a-m"}) {
    LinguisticItem* item = utterance.Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString(name)));
    item->Set("mf", new Val(Val::MakeFeats()));
  }
  voice.ComputeFastModelFeatures(&utterance, voice.linguistic_attributes());
  ASSERT_TRUE(TargetCost(&voice, params.get()).ComputeTargetCosts(&utterance));
  Search(&voice, params.get()).RunSearch(&utterance, 1);
  // Every candidate fits its target perfectly; the joins decide: 1-3 joins
  // with the same frames and F0.
  const LinguisticItem* last = utterance.Specification()->tail();
  ASSERT_TRUE(last->ContainsPath("path_0.unit_id"));
  EXPECT_EQ(3, last->GetPath("path_0.unit_id")->AsInt());
  EXPECT_EQ(
      1, utterance.Specification()->head()->GetPath("path_0.unit_id")->AsInt());
  EXPECT_FLOAT_EQ(expected_join,
                  last->GetPath("path_0.selected.join_cost")->AsFloat());
  EXPECT_FLOAT_EQ(5.0f,
                  last->GetPath("path_0.join_basetype.splice_cost")->AsFloat());
  EXPECT_EQ(0.0f, last->GetPath("path_0.selected.target_cost")->AsFloat());
  voice.ReleaseUtteranceData(&utterance);
  EXPECT_FALSE(last->Contains(kModelScoresKey));
}

TEST(ManhattanSearchTest, DVoiceChoosesTheSmoothestJoin) {
  // 1 (join_add) + 0 + 0 + 5 (after the vowel a).
  SearchVoice<DVoice, ManhattanTargetCostD, JoinCostD>(6.0f);
}

TEST(ManhattanSearchTest, DIVoiceChoosesTheSmoothestJoin) {
  // The DI set has no join_add: 0 + 0 + 5.
  SearchVoice<DIVoice, ManhattanTargetCostDI, JoinCostDI>(5.0f);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
