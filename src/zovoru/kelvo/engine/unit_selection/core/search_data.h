// What the target costs and the search leave on the target items of
// an utterance, beside the voice's own target record "fast_mf"; the voice
// releases all of it after the search (ReleaseUtteranceData). Every value is
// a VOID value pointing to an object created with new.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_SEARCH_DATA_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_SEARCH_DATA_H_

#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"

namespace zovoru {
namespace kelvo {

// Keys of the per-utterance search data.
extern const char kModelFeaturesKey[];      // "mf", FEATS
extern const char kFastModelFeaturesKey[];  // "fast_mf"
extern const char kModelScoresKey[];        // "model_scores", ScoreList
extern const char kModelScoresDiagKey[];    // "model_scores_diag"
extern const char kUnitScoresKey[];         // "unit_scores", ScoreList
extern const char kDynamicUnitKey[];        // "dynamic_unit"

// (model or unit index, score).
struct ScorePair {
  int32 index = 0;
  float score = 0.0f;
};
typedef std::vector<ScorePair> ScoreList;

struct UnitScoreDiag {
  TreeMap* score_costs = nullptr;  // owned
  float model_scale_factor = 0.0f;
  float score = 0.0f;
  int32 unit_id = 0;
};

struct ModelScoreDiag {
  TreeMap* score_costs = nullptr;  // owned
  float model_scale_factor = 0.0f;
  float score = 0.0f;
  int32 model_id = 0;
  std::vector<UnitScoreDiag>* unit_diagnostics = nullptr;  // owned
};
typedef std::vector<ModelScoreDiag> ModelScoreDiagList;

// Deletes a diagnostics list with everything its records own (last record
// first).
void DeleteModelScoreDiagList(ModelScoreDiagList* list);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_SEARCH_DATA_H_
