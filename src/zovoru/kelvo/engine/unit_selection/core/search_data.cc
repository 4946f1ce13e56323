/*
 * Defines the keys under which search data hangs on target items, and frees the nested diagnostics
 * list stored under one of them.
 */
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"

namespace zovoru {
namespace kelvo {

const char kModelFeaturesKey[] = "mf";
const char kFastModelFeaturesKey[] = "fast_mf";
const char kModelScoresKey[] = "model_scores";
const char kModelScoresDiagKey[] = "model_scores_diag";
const char kUnitScoresKey[] = "unit_scores";
const char kDynamicUnitKey[] = "dynamic_unit";

void DeleteModelScoreDiagList(ModelScoreDiagList* list) {
  if (list == nullptr) return;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    delete it->score_costs;
    // The records hold raw pointers, so destroying the vectors alone would not free the cost
    // trees.
    if (it->unit_diagnostics != nullptr) {
      for (UnitScoreDiag& unit : *it->unit_diagnostics) delete unit.score_costs;
      delete it->unit_diagnostics;
    }
  }
  delete list;
}

}  // namespace kelvo
}  // namespace zovoru
