// A tiny binary (D) unit-selection voice built in code, for the tests that
// take a unit-selection voice from target costs through the search to audio:
// three base types "t-a", "a-m" and "m-a", one model each with two units,
// all cut from the pulse-train recording of the concatenative tests (unit k
// starts at pitch mark 1 + 2k and spans two periods).
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_UNIT_SELECTION_VOICE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_UNIT_SELECTION_VOICE_TESTUTIL_H_

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_test_util.h"

namespace zovoru {
namespace kelvo {
namespace unit_voice_testing {

constexpr int kNumBaseTypes = 3;
constexpr int kUnitsPerModel = 2;
const char* const kBaseTypeNames[kNumBaseTypes] = {"t-a", "a-m", "m-a"};

// Engine parameters of the voice: phone classes and feature values, a
// complete Manhattan cost-function set, and the synthesis settings (D set,
// Manhattan target costs, no joint smoothing, unit gain).
inline std::string TinyVoiceParams() {
  static const char* const kTables[] = {
      "left+segment+this+phrasing",     "right+segment+this+phrasing",
      "left+segment+prev+tar_height",   "right+segment+next+height",
      "left+segment+prev+tar_vpos",     "right+segment+next+vpos",
      "left+segment+prev+tar_rounding", "right+segment+next+rounding",
      "left+segment+prev+voicing",      "right+segment+next+voicing",
      "left+segment+prev+poa",          "right+segment+next+poa",
      "left+segment+prev+manner",       "right+segment+next+manner",
  };
  std::string text =
      "phone_defs.all { \"a\" \"m\" \"t\" \"f\" \"r\" \"w\" \"l\" } ;"
      "phone_defs.vowel { \"a\" } ; phone_defs.nasal { \"m\" } ;"
      "phone_defs.stop { \"t\" } ; phone_defs.obstruent { \"t\" \"f\" } ;"
      "phone_defs.fricative { \"f\" } ; phone_defs.trill { \"r\" } ;"
      "phone_defs.approximant { \"w\" } ; phone_defs.lateral { \"l\" } ;"
      "word_type.function { \"the\" } ;"
      "features.stress { \"0\" \"1\" } ;"
      "features.phrasing { \"mid\" \"final\" } ;"
      "join_function.join_add 1 ; join_function.unit.f0.scale 1 ;"
      "join_function.unit.mfc.scale 1 ; join_function.unit.htkz.scale 1 ;"
      "join_function.unit.f0.sub.f0 0.5 ;"
      "join_function.unit.f0.sub.obstruent_f0 0.25 ;"
      "join_function.unit.mfc.sub.mfc 1 ;"
      "join_function.unit.mfc.sub.obstruent_mfc 0 ;"
      "join_function.unit.duration.scale 1 ;"
      "join_function.base_type.stop 2 ; join_function.base_type.none 1 ;"
      "join_function.base_type.sil 3 ; join_function.base_type.nasal 1 ;"
      "join_function.base_type.vowel 1 ;"
      "target_function.unit.f0.scale 1 ;"
      "target_function.unit.vowel_f0.scale 1 ;"
      "target_function.unit.sonorant_f0.scale 1 ;"
      "target_function.unit.threshold_df0.scale 1 ;"
      "target_function.unit.dur.scale 1 ;"
      "target_function.unit.vowel_dur.scale 1 ;"
      "target_function.unit.threshold_ddur.scale 1 ;"
      "target_function.model.joint+segment+this+phon_pos.scale 1 ;"
      "target_function.model.joint+segment+this+phon_pos.sub.default 1 ;"
      "target_function.model.left+segment+this+stress.scale 1 ;"
      "target_function.model.left+segment+this+word_type.scale 1 ;"
      "target_function.model.right+segment+this+stress.scale 1 ;"
      "target_function.model.right+segment+this+word_type.scale 1 ;"
      "target_function.model.right+segment+this+sonorant_pollution.scale 1 ;"
      "synthesis_method \"unit_selection\" ; prosody_method \"none\" ;"
      "target_cost_method \"manhattan\" ; cost_function_set \"D\" ;"
      "unit_type \"diphone\" ; target_distance_scale 1 ;"
      "joint_smoothing.use_prosodic_joint_smoothing false ;"
      "joint_smoothing.use_spectral_joint_smoothing false ;"
      "output_gain 1 ; dynamic_range_compression_type \"non\" ;";
  for (const char* table : kTables) {
    const std::string key = std::string("target_function.model.") + table;
    text += key + ".scale 1 ; " + key + ".sub.default 1 ;";
  }
  return text;
}

// Fills `voice` (initialized from `params`) with the base types, models
// and units described at the top.
inline void BuildTinyVoice(const TreeMap& params, DVoice* voice) {
  ASSERT_TRUE(voice->Initialize(params, voice->linguistic_attributes()))
      << voice->initialization_error();
  const int num_units = kNumBaseTypes * kUnitsPerModel;
  ASSERT_TRUE(voice->mutable_base_types()->Resize(kNumBaseTypes));
  ASSERT_TRUE(voice->mutable_models()->Resize(kNumBaseTypes));
  ASSERT_TRUE(voice->mutable_units()->Resize(num_units));
  for (int i = 0; i < kNumBaseTypes; ++i) {
    auto& base_type = (*voice->mutable_base_types())[i];
    base_type.SetName(kBaseTypeNames[i]);
    base_type.SetId(i);
    base_type.SetMetamodel(-1);
    base_type.model_ids = {i};
    IOBaseTypeD statistics = base_type.Get();
    statistics.val_dmfcavg_first = 0.5f;
    statistics.val_dmfcstdv_first = 0.25f;
    base_type.Set(statistics);
    auto& model = (*voice->mutable_models())[i];
    IOModelD record = model.Get();
    record.model_id = i;
    record.base_type_id = static_cast<uint16>(i);
    record.first_unit_id = i * kUnitsPerModel;
    record.num_unit_ids = kUnitsPerModel;
    model.Set(record);
  }
  for (int k = 0; k < num_units; ++k) {
    auto& unit = (*voice->mutable_units())[k];
    IOUnitD record = unit.Get();
    record.head.unit_id = k;
    record.head.model_id = k / kUnitsPerModel;
    record.head.filename_id = 0;
    record.head.start_pm = static_cast<uint16>(1 + 2 * k);
    record.head.num_pm_to_mid = 1;
    record.head.num_pm_to_end = 2;
    record.head.prev_unit_id = k - 1;
    record.prosody.val_duration_left = 5;
    record.prosody.val_duration_right = 5;
    record.prosody.val_f0_leftmid = 200;
    record.prosody.val_f0_rightmid = 200;
    record.prosody.val_f0_mid = 200;
    unit.Set(record);
  }
  voice->mutable_voice_data()->PrepareDerivedData(*voice, voice->voice_data());
}

// The voice in its stored binary form (header line included).
inline std::string SavedTinyVoice(const TreeMap& params) {
  DVoice voice;
  BuildTinyVoice(params, &voice);
  return testing_util::WriteToString(
      [&](tts::FileResource* f) { EXPECT_TRUE(voice.SaveMemoryMapped(f)); });
}

// Appends one target item per name, each with empty model features.
inline void AddTargets(const std::vector<std::string>& names,
                       LinguisticUtterance* utterance) {
  for (const std::string& name : names) {
    LinguisticItem* item = utterance->Specification()->AppendItem();
    item->Set("name", new Val(Val::MakeString(name)));
    item->Set("mf", new Val(Val::MakeFeats()));
  }
}

}  // namespace unit_voice_testing
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_UNIT_SELECTION_VOICE_TESTUTIL_H_
