// Ranking of the models of one base type by their Tamblor target cost: the
// sum over HMM states and the voice's streams of weighted distances between
// each model's state PDFs and the PDFs the HMM trees choose for the target,
// plus a penalty when the model's triphone context differs from the
// target's. A best-first search over partial sums (a min-heap of
// candidates, one state scored at a time) emits the models in ascending
// cost and stops once they hold enough units.
//
// A model whose state cannot be scored (an unknown PDF, a distance outside
// its table, a base unit without weights) is dropped from the ranking
// instead of having an error value added to its cost.
#ifndef ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_MODEL_SCORING_H_
#define ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_MODEL_SCORING_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/hybrid/tamblor/tamblor_data-inl.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_item.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"

namespace zovoru {
namespace kelvo {

// What the ranking reads of a unit-selection model.
struct TamblorModelInfo {
  int32 id = 0;
  uint16 num_units = 0;
  // Phone-mapping ids of the left ("left+segment+prev+name") and right
  // ("right+segment+next+name") context phones.
  int16 left_phone = -1;
  int16 right_phone = -1;
};

// Target PDF index per state (rows) and stream id (columns).
typedef std::vector<std::array<int32, kNumTamblorStreams>> TargetPdfTable;

struct ModelCandidate {
  int32 model_id = 0;
  float score = 0.0f;
  int32 states_scored = 0;
  int32 position = 0;
  const TamblorModelInfo* model = nullptr;
  // Per-stream cost sums, only with diagnostics (owned by the diagnostics
  // list).
  TreeMap* cost_map = nullptr;
  const PackedHmmModel* packed_model = nullptr;
  int32 heap_position = -1;
};

// A binary min-heap of candidates: lower score first, then fewer states
// scored, then the lower position. Each candidate knows its slot.
class ModelCandidateHeap {
 public:
  bool empty() const { return heap_.empty(); }
  int size() const { return static_cast<int>(heap_.size()); }
  ModelCandidate* top() const { return heap_.front(); }
  void Push(ModelCandidate* candidate);
  ModelCandidate* Pop();
  // Restores the order after the candidate's key changed.
  void Adjust(ModelCandidate* candidate);
  void Remove(ModelCandidate* candidate);

 private:
  static bool Precedes(const ModelCandidate* a, const ModelCandidate* b);
  void Place(ModelCandidate* candidate, int slot);
  void SiftUp(int slot);
  void SiftDown(int slot);
  bool Holds(const ModelCandidate* candidate) const;

  std::vector<ModelCandidate*> heap_;
};

// 0 to 2: the candidate-to-target distance only; 3 (and any invalid value,
// reported and taken as 4): both directions.
enum SimilarityType : int32 {
  kSimilarityType0 = 0,
  kSimilarityType1 = 1,
  kSimilarityType2 = 2,
  kSimilarityType3 = 3,
  kSimilarityTypeInvalid = 4,
};
SimilarityType ToSimilarityType(int32 value);

struct ModelScoringParams {
  int32 similarity_type = 0;
  float stream_weights[kNumTamblorStreams] = {1, 1, 1, 1, 1};
};

struct ModelPruningParams {
  int32 min_units = 0;
  int32 max_units = 0;
  float max_score = 0.0f;
  bool enabled = false;
};

// tamblor.model_score_type and the stream weights of target_weights
// (target_weights.stream_weights, when given, must name every stream of
// `streams`). False, reported, when a required setting is missing.
bool GetModelScoringParams(const TreeMap& params,
                           const std::vector<int32>& streams,
                           ModelScoringParams* scoring);
// tamblor.model_pruning {max_score, min_units, max_units}; without it
// pruning is off with max_units = num_search_units. False, reported, for an
// incomplete set.
bool GetModelPruningParams(const TreeMap& params, int32 num_search_units,
                           ModelPruningParams* pruning);

class TamblorModelScorer {
 public:
  // Nothing is owned but the candidate pool.
  TamblorModelScorer(const TreeMap* params, const TamblorData* data,
                     const LinguisticAttributes* attributes,
                     int32 num_search_units);
  TamblorModelScorer(const TamblorModelScorer&) = delete;
  TamblorModelScorer& operator=(const TamblorModelScorer&) = delete;

  // Ranks `models` (the models of base type `base_unit_name`, in order)
  // into *model_scores, best first, and sets "model_cutoff" (when the
  // ranking stopped early) and, with `diag`, "model_scores_diag" on the
  // item. False, with *model_scores empty, when a model has no packed HMM
  // model or a setting is missing.
  bool ComputeModelScores(LinguisticItem* item,
                          const std::string& base_unit_name,
                          const std::vector<TamblorModelInfo>& models,
                          bool is_diphone, const TargetPdfTable& targets,
                          ScoreList* model_scores);

  // The cost of one state of a packed model; false when it cannot be
  // scored.
  bool ComputeStateScore(const std::string& base_unit_key,
                         const TargetPdfTable& targets, TreeMap* cost_map,
                         const ModelScoringParams& scoring, int32 state,
                         const PackedHmmModel& model, float* score) const;

  bool MatchesTriphoneContext(const LinguisticItem& item,
                              const TamblorModelInfo& model,
                              bool is_diphone) const;

  int pool_size() const { return static_cast<int>(pool_.size()); }

 private:
  const TreeMap* params_;
  const TamblorData* data_;
  const LinguisticAttributes* attributes_;
  int32 num_search_units_;
  std::vector<std::unique_ptr<ModelCandidate>> pool_;
};

// Stores `list` (new-allocated) as the VOID value `key` of `item`, deleting
// a score list stored there before.
void SetScoreList(const std::string& key, ScoreList* list,
                  LinguisticItem* item);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HYBRID_TAMBLOR_TAMBLOR_MODEL_SCORING_H_
