// The unit-selection searches and target costs of the binary voices with the
// Manhattan cost-function sets:
//
//   JoinCostD / JoinCostDI                       the search object of one
//                                                utterance (D or DI voice)
//   ManhattanTargetCostD / ManhattanTargetCostDI the target costs written
//                                                before the search
//
// The hybrid synthesizer, per utterance:
//   voice.ComputeFastModelFeatures(&utterance, attributes);
//   ManhattanTargetCostD(&voice, &params).ComputeTargetCosts(&utterance);
//   JoinCostD(&voice, &params).RunSearch(&utterance, num_paths);
//   ... reads "path_0" ...
//   voice.ReleaseUtteranceData(&utterance);
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_MANHATTAN_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_MANHATTAN_H_

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_target_cost-inl.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_join_cost.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/manhattan_target_cost.h"

namespace zovoru {
namespace kelvo {

// The join weights of the two sets hold nothing: the join costs read their
// weights from the voice data.
struct JoinWeightsUnitD {};
struct JoinWeightsUnitDI {};

class JoinCostD : public UnitSelectionSearch<DVoiceTraits, ManhattanJoinCostD,
                                             JoinWeightsUnitD> {
 public:
  JoinCostD(DVoice* voice, const TreeMap* params)
      : UnitSelectionSearch(voice, params) {}
};

class JoinCostDI
    : public UnitSelectionSearch<DIVoiceTraits, ManhattanJoinCostDI,
                                 JoinWeightsUnitDI> {
 public:
  JoinCostDI(DIVoice* voice, const TreeMap* params)
      : UnitSelectionSearch(voice, params) {}
};

// The feature and prosody costs of the Manhattan sets for the target costs.
template <typename Voice>
struct ManhattanCosts {
  template <typename Unit>
  static bool ProsodyCost(const Voice& voice, const TreeMap& uf,
                          const Unit& unit, const TreeMap& params,
                          TreeMap* costs, float* cost) {
    return ComputeProsodyCost(voice, uf, unit, params, costs, cost);
  }
  static bool FeatureCost(const Voice& voice, const LinguisticItem& item,
                          int model, const TreeMap& params, TreeMap* costs,
                          float* cost) {
    return ComputeFeatureCost(voice, item, model, params, costs, cost);
  }
};

typedef ManhattanTargetCost<DVoiceTraits, ManhattanCosts<DVoice>>
    ManhattanTargetCostD;
typedef ManhattanTargetCost<DIVoiceTraits, ManhattanCosts<DIVoice>>
    ManhattanTargetCostDI;

extern template class UnitSelectionSearch<DVoiceTraits, ManhattanJoinCostD,
                                          JoinWeightsUnitD>;
extern template class UnitSelectionSearch<DIVoiceTraits, ManhattanJoinCostDI,
                                          JoinWeightsUnitDI>;
extern template class ManhattanTargetCost<DVoiceTraits, ManhattanCosts<DVoice>>;
extern template class ManhattanTargetCost<DIVoiceTraits,
                                          ManhattanCosts<DIVoice>>;

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_MANHATTAN_H_
