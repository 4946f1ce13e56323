#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search_manhattan.h"

namespace zovoru {
namespace kelvo {

template class UnitSelectionSearch<DVoiceTraits, ManhattanJoinCostD,
                                   JoinWeightsUnitD>;
template class UnitSelectionSearch<DIVoiceTraits, ManhattanJoinCostDI,
                                   JoinWeightsUnitDI>;
template class ManhattanTargetCost<DVoiceTraits, ManhattanCosts<DVoice>>;
template class ManhattanTargetCost<DIVoiceTraits, ManhattanCosts<DIVoice>>;

}  // namespace kelvo
}  // namespace zovoru
