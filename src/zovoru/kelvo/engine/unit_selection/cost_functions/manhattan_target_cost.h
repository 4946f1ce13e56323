// The Manhattan target cost of the binary voices, in two parts:
//
// - the feature cost of a candidate model for a target: five mismatch
//   weights (stress, word type, sonorant pollution), the phone-position
//   table over both phone-position pairs and fourteen substitution tables
//   (phrasing and the neighbours' articulatory classes), compared code by
//   code between the target's "fast_mf" record and the model record;
// - the prosody cost of a candidate unit: its F0 at the two half-mids and
//   the logarithms of its half durations against the target's "uf" values
//   val_f0_leftmid, val_f0_rightmid, val_duration_left and
//   val_duration_right, weighted by the phone class (vowel, sonorant,
//   other) of the two halves of the unit's base-type name.
//
// Both are unscaled; the caller multiplies by target_distance_scale. With a
// costs tree the per-feature (or f0_cost and dur_cost) values are written
// there. The D and DI voices share the arithmetic and the record fields.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_MANHATTAN_TARGET_COST_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_MANHATTAN_TARGET_COST_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/cost_function_set_manhattan.h"

namespace zovoru {
namespace kelvo {

// The feature names of the twenty feature costs, in summing order.
extern const char* const kFeatureCostNames[20];

// The feature cost of `model` for `target` (both model records).
float FeatureCost(const CostFunctionSetManhattan& set, const IOModelD& target,
                  const IOModelD& model, TreeMap* costs);

// The prosody cost of a unit with prosodic values `unit` whose base type
// is named `base_type_name`, for the target values `uf`; 0 (nothing
// written) for an empty `uf`. False (logged) when `uf` lacks one of its
// four numbers while holding others.
bool ProsodyCost(const ProsodySettings& settings,
                 const LinguisticAttributes& attributes,
                 const std::string& base_type_name, const UnitProsody& unit,
                 const TreeMap& uf, TreeMap* costs, float* cost);

// The feature cost of the voice's model `model` for the target item
// `item` (its "fast_mf" record). False (logged) when the item has no
// target record or the model is not one of the voice's. `params` is not
// read.
template <typename Voice>
bool ComputeFeatureCost(const Voice& voice, const LinguisticItem& item,
                        int model, const TreeMap& params, TreeMap* costs,
                        float* cost);

// The prosody cost of `unit` (a unit of the voice, or a unit holding its
// own record whose unit id names a unit of the voice) for the target
// values `uf`. False (logged) for missing values or a unit whose links
// leave the voice. `params` is not read.
template <typename Voice, typename Unit>
bool ComputeProsodyCost(const Voice& voice, const TreeMap& uf, const Unit& unit,
                        const TreeMap& params, TreeMap* costs, float* cost);

// The attributes a voice's costs use: those its voice data was initialised
// with, else the voice's own.
template <typename Voice>
const LinguisticAttributes& CostAttributes(const Voice& voice) {
  const LinguisticAttributes* attributes = voice.voice_data().attributes();
  return attributes != nullptr ? *attributes : voice.linguistic_attributes();
}

extern template bool ComputeFeatureCost<DVoice>(const DVoice&,
                                                const LinguisticItem&, int,
                                                const TreeMap&, TreeMap*,
                                                float*);
extern template bool ComputeFeatureCost<DIVoice>(const DIVoice&,
                                                 const LinguisticItem&, int,
                                                 const TreeMap&, TreeMap*,
                                                 float*);
extern template bool ComputeProsodyCost<DVoice, DUnit>(const DVoice&,
                                                       const TreeMap&,
                                                       const DUnit&,
                                                       const TreeMap&, TreeMap*,
                                                       float*);
extern template bool ComputeProsodyCost<DIVoice, DIUnit<13>>(const DIVoice&,
                                                             const TreeMap&,
                                                             const DIUnit<13>&,
                                                             const TreeMap&,
                                                             TreeMap*, float*);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_COST_FUNCTIONS_MANHATTAN_TARGET_COST_H_
