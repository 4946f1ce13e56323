/*
 * Prices how far a candidate lies from what the target asks for, in two independent parts.
 * ComputeFeatureCost checks the item and the model index, then FeatureCost compares the two model
 * records feature by feature and sums twenty weighted terms. ComputeProsodyCost checks the unit
 * id, then ProsodyCost compares pitch and duration on both halves of the unit, with weights chosen
 * by the kind of phone. Failures are reported through the bool result, and the optional costs map
 * receives the separate terms.
 */
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_target_cost.h"

#include <cmath>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"

namespace zovoru {
namespace kelvo {

// Entry i labels c[i] in FeatureCost, so both orders must change together: five plain mismatches,
// then phon_pos at 5, then the fourteen table-based features from 6 on.
const char* const kFeatureCostNames[20] = {
    "left_segment_this_stress",
    "left_segment_this_word_type",
    "right_segment_this_stress",
    "right_segment_this_word_type",
    "right_segment_this_sonorant_pollution",
    "phon_pos",
    "left_segment_this_phrasing",
    "right_segment_this_phrasing",
    "left_segment_prev_tar_height",
    "right_segment_next_height",
    "left_segment_prev_tar_vpos",
    "right_segment_next_vpos",
    "left_segment_prev_tar_rounding",
    "right_segment_next_rounding",
    "left_segment_prev_voicing",
    "right_segment_next_voicing",
    "left_segment_prev_poa",
    "right_segment_next_poa",
    "left_segment_prev_manner",
    "right_segment_next_manner",
};

namespace {

// Positions of the features in a model record's feature bytes (the order of
// kModelFeatureNames).
enum FeatureByte {
  // Bytes 1 and 12 have no entry here, and FeatureCost does not compare them.
  kLeftPrevManner = 0,
  kLeftPrevPoa = 2,
  kLeftPrevTarHeight = 3,
  kLeftPrevTarRounding = 4,
  kLeftPrevTarVpos = 5,
  kLeftPrevVoicing = 6,
  kLeftThisPhrasing = 7,
  kLeftThisStress = 8,
  kLeftThisWordType = 9,
  kRightNextHeight = 10,
  kRightNextManner = 11,
  kRightNextPoa = 13,
  kRightNextRounding = 14,
  kRightNextVoicing = 15,
  kRightNextVpos = 16,
  kRightThisPhrasing = 17,
  kRightThisSonorantPollution = 18,
  kRightThisStress = 19,
  kRightThisWordType = 20,
};

// The substitution cost of target code `a` against candidate code `b`: 0
// for equal codes, default x scale when either is the missing-value code
// (whatever the table's size), else the table's cost.
float Substitution(const SubstitutionCostTable& table, uint8 a, uint8 b) {
  // Tested first, so two missing values cost nothing. With a default of 2 and a scale of 0.5, a
  // single missing value costs 1.
  if (a == b) return 0.0f;
  if (a == kMissingFeatureValue || b == kMissingFeatureValue) {
    return table.default_cost * table.scale;
  }
  return table.Cost(a, b);
}

// The number under `name` of `uf`; false (logged) when absent or not a
// number.
bool UnitValue(const TreeMap& uf, const char* name, float* value) {
  return ReadNumberAt(uf, name, value);
}

}  // namespace

float FeatureCost(const CostFunctionSetManhattan& set, const IOModelD& target,
                  const IOModelD& model, TreeMap* costs) {
  const uint8* t = target.features;
  const uint8* m = model.features;
  // A missing value gets no special treatment here: against a different code it costs the full
  // weight, like other differences.
  auto mismatch = [t, m](int byte, float weight) {
    return t[byte] != m[byte] ? weight : 0.0f;
  };
  float c[20];
  c[0] = mismatch(kLeftThisStress, set.left_stress_scale);
  c[1] = mismatch(kLeftThisWordType, set.left_word_type_scale);
  c[2] = mismatch(kRightThisStress, set.right_stress_scale);
  c[3] = mismatch(kRightThisWordType, set.right_word_type_scale);
  c[4] =
      mismatch(kRightThisSonorantPollution, set.right_sonorant_pollution_scale);
  c[5] = set.phon_pos_table.Cost(target.phon_pos, model.phon_pos);
  // Row i fills c[6 + i], so the row order must follow kFeatureCostNames from entry 6. The tables
  // are held by reference and not copied.
  const struct {
    const SubstitutionCostTable& table;
    int byte;
  } kTables[] = {
      {set.left_phrasing, kLeftThisPhrasing},
      {set.right_phrasing, kRightThisPhrasing},
      {set.left_height, kLeftPrevTarHeight},
      {set.right_height, kRightNextHeight},
      {set.left_vpos, kLeftPrevTarVpos},
      {set.right_vpos, kRightNextVpos},
      {set.left_rounding, kLeftPrevTarRounding},
      {set.right_rounding, kRightNextRounding},
      {set.left_voicing, kLeftPrevVoicing},
      {set.right_voicing, kRightNextVoicing},
      {set.left_poa, kLeftPrevPoa},
      {set.right_poa, kRightNextPoa},
      {set.left_manner, kLeftPrevManner},
      {set.right_manner, kRightNextManner},
  };
  for (int i = 0; i < 14; ++i) {
    c[6 + i] =
        Substitution(kTables[i].table, t[kTables[i].byte], m[kTables[i].byte]);
  }
  if (costs != nullptr) {
    for (int i = 0; i < 20; ++i) {
      costs->Set(kFeatureCostNames[i], new Val(Val::MakeFloat(c[i])));
    }
  }
  // Float sums depend on the order of the additions, so regrouping these loops can shift the last
  // bits of the result and swap candidates of nearly equal cost.
  float mismatches = 0.0f;
  for (int i = 0; i < 5; ++i) mismatches += c[i];
  float result = c[5] + mismatches;
  for (int i = 6; i < 20; ++i) result += c[i];
  return result;
}

bool ProsodyCost(const ProsodySettings& settings,
                 const LinguisticAttributes& attributes,
                 const std::string& base_type_name, const UnitProsody& unit,
                 const TreeMap& uf, TreeMap* costs, float* cost) {
  // An empty map means there is no prosody to compare with, so the cost is 0 and the costs map
  // gets no entries.
  if (uf.size() == 0) {
    *cost = 0.0f;
    return true;
  }
  float f0_left, f0_right, duration_left, duration_right;
  if (!UnitValue(uf, "val_f0_leftmid", &f0_left) ||
      !UnitValue(uf, "val_f0_rightmid", &f0_right) ||
      !UnitValue(uf, "val_duration_left", &duration_left) ||
      !UnitValue(uf, "val_duration_right", &duration_right)) {
    return false;
  }
  // Splits at the first '-': "a-t" gives "a" and "t". Without one, the left phone is the whole
  // name and the right one is empty.
  const size_t dash = base_type_name.find('-');
  const std::string left = base_type_name.substr(0, dash);
  const std::string right = dash == std::string::npos
                                ? std::string()
                                : base_type_name.substr(dash + 1);
  auto is_vowel = [&attributes](const std::string& phone) {
    return attributes.GetFeatureDefinition(phone, "vowel", true);
  };
  auto is_sonorant = [&attributes](const std::string& phone) {
    return attributes.GetFeatureDefinition(phone, "nasal", true) ||
           attributes.GetFeatureDefinition(phone, "approximant", true) ||
           attributes.GetFeatureDefinition(phone, "lateral", true);
  };
  const bool left_vowel = is_vowel(left);
  const bool right_vowel = is_vowel(right);
  const bool left_sonorant = is_sonorant(left);
  const bool right_sonorant = is_sonorant(right);
  // The vowel test comes first, so the sonorant weight applies to a phone that is sonorant but not
  // a vowel.
  auto f0_weight = [&settings](bool vowel, bool sonorant) {
    return vowel      ? settings.vowel_f0_scale
           : sonorant ? settings.sonorant_f0_scale
                      : settings.f0_scale;
  };
  auto duration_weight = [&settings](bool vowel) {
    return vowel ? settings.vowel_dur_scale : settings.dur_scale;
  };

  const float d_left =
      ManhattanDistance(f0_left, static_cast<float>(unit.val_f0_leftmid));
  const float d_right =
      ManhattanDistance(f0_right, static_cast<float>(unit.val_f0_rightmid));
  const float f0_cost = (0.0f + f0_weight(left_vowel, left_sonorant) * d_left) +
                        f0_weight(right_vowel, right_sonorant) * d_right;

  // The unit's duration is divided by 1000 to match the scale of the target's. The difference of
  // logarithms measures a ratio: a target of 0.1 against a unit of 200 compares 0.1 with 0.2 and
  // gives about 0.69, and 0.2 against 100 gives the same. Both durations must be above zero for a
  // finite result.
  const float e_left = ManhattanDistance(
      std::log(duration_left), std::log(unit.val_duration_left / 1000.0f));
  const float e_right = ManhattanDistance(
      std::log(duration_right), std::log(unit.val_duration_right / 1000.0f));
  float dur_cost = 0.0f;
  // The threshold gates and is not subtracted: with 0.2, a difference of 0.19 is free and one of
  // 0.2 is charged in full. The two halves are judged separately.
  if (e_left >= settings.threshold_ddur) {
    dur_cost = 0.0f + duration_weight(left_vowel) * e_left;
  }
  if (e_right >= settings.threshold_ddur) {
    dur_cost = duration_weight(right_vowel) * e_right + dur_cost;
  }
  if (costs != nullptr) {
    costs->Set("f0_cost", new Val(Val::MakeFloat(f0_cost)));
    costs->Set("dur_cost", new Val(Val::MakeFloat(dur_cost)));
  }
  *cost = f0_cost + dur_cost;
  return true;
}

template <typename Voice>
bool ComputeFeatureCost(const Voice& voice, const LinguisticItem& item,
                        int model, const TreeMap&, TreeMap* costs,
                        float* cost) {
  // The payload is an untyped pointer, so the tag and null checks come before the cast. Contains
  // goes first because the result of Get is dereferenced.
  if (!item.Contains(kFastModelFeaturesKey) ||
      item.Get(kFastModelFeaturesKey)->type != Val::VOID ||
      item.Get(kFastModelFeaturesKey)->payload.pointer == nullptr) {
    KELVO_LOG_ERROR("Feature '%s' not defined!", kFastModelFeaturesKey);
    return false;
  }
  if (model < 0 || model >= voice.NumModels()) {
    KELVO_LOG_ERROR("Model %d is not one of the voice's %d models", model,
                    voice.NumModels());
    return false;
  }
  // Whoever stores this key must point it at an IOModelD that stays alive during the call; the
  // cast cannot check that.
  const IOModelD* target = static_cast<const IOModelD*>(
      item.Get(kFastModelFeaturesKey)->payload.pointer);
  *cost = FeatureCost(voice.voice_data().cost_function_set(), *target,
                      voice.models()[model].Get(), costs);
  return true;
}

template <typename Voice, typename Unit>
bool ComputeProsodyCost(const Voice& voice, const TreeMap& uf, const Unit& unit,
                        const TreeMap&, TreeMap* costs, float* cost) {
  // Comes before the id check, so without target prosody even a unit outside the voice's range
  // succeeds with cost 0.
  if (uf.size() == 0) {
    *cost = 0.0f;
    return true;
  }
  const int32 id = unit.id();
  if (id < 0 || id >= voice.NumUnits()) {
    KELVO_LOG_ERROR("Unit %d is not one of the voice's %d units", id,
                    voice.NumUnits());
    return false;
  }
  // The unit supplies its own prosody, while its id supplies the base type name whose two phones
  // choose the weights.
  return ProsodyCost(voice.voice_data().cost_function_set().prosody,
                     CostAttributes(voice), voice.BaseTypeNameOfUnit(id),
                     unit.prosody(), uf, costs, cost);
}

// DVoice and DIVoice share the bodies above; another voice type needs an instantiation here before
// other sources can link to it.
template bool ComputeFeatureCost<DVoice>(const DVoice&, const LinguisticItem&,
                                         int, const TreeMap&, TreeMap*, float*);
template bool ComputeFeatureCost<DIVoice>(const DIVoice&, const LinguisticItem&,
                                          int, const TreeMap&, TreeMap*,
                                          float*);
template bool ComputeProsodyCost<DVoice, DUnit>(const DVoice&, const TreeMap&,
                                                const DUnit&, const TreeMap&,
                                                TreeMap*, float*);
template bool ComputeProsodyCost<DIVoice, DIUnit<13>>(const DIVoice&,
                                                      const TreeMap&,
                                                      const DIUnit<13>&,
                                                      const TreeMap&, TreeMap*,
                                                      float*);

}  // namespace kelvo
}  // namespace zovoru
