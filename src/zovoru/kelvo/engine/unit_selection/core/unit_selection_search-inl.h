// The unit-selection search: for every target item of an utterance's
// specification stream it chooses one recorded unit of the voice so that the
// sum of target, join and prosody costs along the sequence is smallest, and
// writes the choice back into the items ("path_0", n-best: "path_%d").
//
// The search is a class template over the voice traits, the cost set and the
// join weights. The cost set is built with the search over the same voice
// and parameters and supplies what the search asks of a pair of units:
//
//   CostSet(const Voice* voice, const TreeMap* params);
//   bool SetTargets(const LinguisticUtterance&, const TreeMap& params);
//   bool GetBaseTypeJoinCost(const std::string& name, float* cost) const;
//   float JoinCostWithDiagnostics(float base_type_cost, const Unit& left,
//                                 const Unit& right, int slot,
//                                 TreeMap* diagnostics_or_null) const;
//   float ProsodyCostWithDiagnostics(const Unit& left, const Unit& right,
//                                    int slot, TreeMap* diagnostics) const;
//   void AddFilenameId(TreeMap* set, const Unit& unit) const;
//   void CollectSlotContext(const std::vector<const Unit*>&, void*) const;
//   float SlotContextCost(const Unit& unit, void* context) const;
//
// Both costs of a pair are never negative.
//
// The hybrid synthesizer builds one search object (JoinCostD or JoinCostDI)
// per utterance over the voice and the engine parameters, runs one entry
// point (RunSearch picks it as the synthesizer does) and destroys it. The
// lattice (one slot of candidate units per target, each candidate with its best
// partial paths) belongs to the object. Everything runs on the synthesis
// thread.
//
// Input problems (missing item features or parameters, ids outside the
// voice, empty slots) are logged and end the search without a path; they
// never end the process.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_INL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_INL_H_

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Eigen/Dense"
#include "base/integral_types.h"
#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search.h"
#include "zovoru/kelvo/engine/unit_selection/cost_functions/binary_models.h"

namespace zovoru {
namespace kelvo {

// The searches share one pattern. BuildLattice makes the slots, a pass from left to right fills
// each candidate's path entries with the cheapest way to reach it, and the prev pointers are
// followed back from the last slot while the items are walked from the tail. The distinct and
// pruned searches do this by repeating the plain search. Lattice units point into the voice, so
// the voice must stay alive and unchanged during a search.
template <typename Traits, typename CostSet, typename JoinWeights>
class UnitSelectionSearch {
 public:
  typedef SpecializedUnitSelectionVoice<Traits> Voice;
  // The voice's entry for one unit record.
  typedef std::decay_t<
      decltype(std::declval<const typename Traits::UnitContainer&>()[0])>
      Unit;

  // Declared early because PathEntry and LatticeUnit refer to each other.
  struct LatticeUnit;

  // The k-th best partial path that ends in a lattice unit.
  struct PathEntry {
    // Target, join and prosody costs from the first slot up to and
    // including this unit; kNoPathScore until a path reaches the entry (in
    // the first slot: the unit's target cost).
    float score = kNoPathScore;
    // Two searches store a marker here in place of a cost: kFrozenUnitScore for a unit that a
    // multi-pass pass froze, and -1 when the dynamic weighting search scores with the full matrix.
    float join_cost = 0.0f;       // from the predecessor's unit to this one
    float prosody_cost = 0.0f;    // likewise
    // Not owned. It can point at a candidate that does not really lead here: several searches set
    // it to the first unit of the previous slot before they look for a path, so only score tells
    // whether the entry was reached.
    LatticeUnit* prev = nullptr;  // in the previous slot; null in the first
  };

  // One candidate of a slot.
  struct LatticeUnit {
    // Zero on both sides of a pair makes the searches skip the pair's prosody cost.
    // ScoreWithWeights replaces the value with the weighted target cost, and ScoreWithWeightMatrix
    // with -1.
    float target_cost = 0.0f;
    // The weighted prosody cost of the multi-pass search's final pass.
    float unit_prosody_cost = 0.0f;
    // The lattice's number of best partial paths (1 but for n-best).
    std::unique_ptr<PathEntry[]> paths;
    // How often n-best back-tracking or a multi-pass pass went through the
    // unit (at most 255).
    uint8 visits = 0;
    // The voice's unit, or the item's "dynamic_unit".
    const Unit* unit = nullptr;
  };

  // One column of the lattice: the candidates of one target.
  struct LatticeSlot {
    // Held by pointer so that sorting a slot moves only the pointers. The prev pointers of the
    // next slot would otherwise refer to the wrong candidates after a sort.
    std::vector<std::unique_ptr<LatticeUnit>> units;
    std::string name;  // the item's name; gives the base-type join cost
    // The length of the run of recorded neighbours that the multi-pass
    // search's last pass chose around this slot.
    int32 chunk_length = 1;
  };

  // Reads `num_search_units` (default 100) and `hard_prune_search_units`
  // (default true) from `params`. Neither pointer is owned.
  UnitSelectionSearch(Voice* voice, const TreeMap* params);
  UnitSelectionSearch(const UnitSelectionSearch&) = delete;
  UnitSelectionSearch& operator=(const UnitSelectionSearch&) = delete;
  virtual ~UnitSelectionSearch() = default;

  // --- Entry points. Each writes its result into the specification items.

  // Runs the search the hybrid synthesizer chooses for `num_paths` wanted
  // paths: n-best (distinct when `nbest_algorithm` is "distinct") for 2 or
  // more, the multi-pass search when `npass`.`nr_passes` is 2 or more, the
  // dynamic weighting search when `dynamic_weighting` is true, the pruned
  // search when pruning is on, else the plain search.
  void RunSearch(LinguisticUtterance* utterance, int num_paths);
  // The plain Viterbi search; `pass_tag` names the path score written when
  // `unit_pruning` or `file_pruning` is true. Clears the lattice.
  void Search(LinguisticUtterance* utterance, int32 pass_tag);
  // Fills path_0, path_1 and so on in order of rising total, from one lattice with n_best entries
  // per candidate. Fewer sets are written when fewer entries were reached. The lattice stays
  // filled afterwards.
  void SearchNBest(LinguisticUtterance* utterance, int n_best);
  // Repeats the plain search and, before each repeat, forbids the units of the earlier paths. It
  // therefore costs about n_best plain searches.
  void SearchDistinctNBest(LinguisticUtterance* utterance, int n_best);
  // Runs several join and target cost passes over one lattice, then a final pass that adds the
  // slot context cost. The parameters come from npass, not from the engine parameters.
  void SearchMultiPass(LinguisticUtterance* utterance, const TreeMap& npass);
  // Finds the best path and then measures how much the total changes when a recording or a unit of
  // that path may not be used. The items end up with the first path plus these totals and deltas.
  void SearchWithPruning(LinguisticUtterance* utterance);
  // Learns a set of weights for each slot from the sub-costs of its candidates and scores the path
  // with them. It needs diag to be true and model score diagnostics on every item.
  void DynamicWeightingSearchLattice(LinguisticUtterance* utterance);

  // --- The lattice.

  // Builds one slot per specification item with `n_best` path entries per
  // candidate and writes "lattice_stats". False, with the lattice empty,
  // when there is no item or a slot cannot be built.
  bool BuildLattice(LinguisticUtterance* utterance, int n_best);
  void ClearLattice() { slots_.clear(); }
  const std::vector<std::unique_ptr<LatticeSlot>>& slots() const {
    return slots_;
  }

  // Slot builders; null (after an error) when the slot cannot be built or
  // would hold no candidate.
  std::unique_ptr<LatticeSlot> BuildUnitSlot(const LinguisticItem& item,
                                             bool first, int n_best);
  std::unique_ptr<LatticeSlot> BuildModelSlot(const LinguisticItem& item,
                                              bool first, int n_best,
                                              LatticeStats* stats);
  // The fixed unit of the item in `*unit` (-1: none); false when the item's
  // data do not read.
  bool GetFixedUnit(const LinguisticItem& item, int32* unit);
  // False when a list holds values of another kind.
  bool GetExcludedUnits(const LinguisticItem& item,
                        std::vector<int32>* excluded);
  bool GetIncludedUnits(const LinguisticItem& item,
                        std::vector<int32>* included, bool* has_include);

  // --- Costs between two candidates, never negative.

  float JoinCostWithDiagnostics(float base_type_cost, const Unit* left,
                                const Unit* right, int slot,
                                TreeMap* diagnostics);
  float ProsodyCostWithDiagnostics(const Unit* left, const Unit* right,
                                   int slot, TreeMap* diagnostics);

  // --- Diagnostics of a chosen unit (with `diag`).

  // False when the item lacks `model_scores`.
  bool WriteSelectedDiagnostics(LinguisticItem* item, TreeMap* path,
                                const LatticeUnit& unit, int slot, int rank);
  void WritePathCostDiagnostics(TreeMap* path, const LatticeUnit& unit,
                                int slot, int rank);
  // Hands the units of `slot` that a pass chose to the join cost's slot
  // context.
  void CollectVisitedUnits(int slot, void* context);

  // --- The dynamic weighting search's steps.

  struct DynamicWeightingParameters {
    bool set_weights_to_one = false;
    bool clamp_negative_weights_to_zero = false;
    // The share of the sum of all eigenvalues that the kept directions must exceed. Used only
    // while K is -1.
    float cumulative_eigenvalues_ratio = 0.9f;
    // Chooses the scoring of a pair: ScoreWithWeightMatrix when true, ScoreWithWeights when false.
    bool use_cov_weights = false;
    // The number of eigenvectors to keep. The value -1 lets EstimateDynamicWeights derive it from
    // the ratio.
    int K = -1;
    // The order of the names is the order of the matrix columns and of the weights: the join
    // features first, then the target features.
    std::vector<std::string> join_features;
    std::vector<std::string> target_features;
  };
  bool ReadDynamicWeightingParameters(DynamicWeightingParameters* out);
  // The sub-cost rows of slot `slot` (candidate by candidate, predecessors
  // inside); null after an error.
  std::unique_ptr<Eigen::MatrixXf> BuildCostFeatureMatrix(
      const DynamicWeightingParameters& parameters, const LinguisticItem& item,
      int slot, std::unordered_map<std::string, int>* rows);
  bool CollectTargetSubCosts(const LinguisticItem& item,
                             const LatticeUnit& unit,
                             const std::vector<std::string>& names,
                             std::vector<float>* values);
  bool CollectJoinSubCosts(float base_type_cost, const Unit* left,
                           const Unit* right, int slot,
                           const std::vector<std::string>& names,
                           std::vector<float>* values);
  // The weights of one slot and the projection matrix in `*projection`;
  // null after an error.
  std::unique_ptr<Eigen::VectorXf> EstimateDynamicWeights(
      float ratio, const Eigen::MatrixXf& features, int K, bool clamp,
      Eigen::MatrixXf* projection);
  void ScoreWithWeights(const Eigen::VectorXf& weights,
                        const Eigen::VectorXf& features, int num_join,
                        int num_target, float* best, LatticeUnit* unit,
                        LatticeUnit* prev);
  bool ScoreWithWeightMatrix(const Eigen::MatrixXf& projection,
                             const Eigen::VectorXf& features, float* best,
                             LatticeUnit* unit, LatticeUnit* prev);

  CostSet& costs() { return costs_; }
  int32 num_search_units() const { return num_search_units_; }
  bool hard_prune_search_units() const { return hard_prune_search_units_; }

 protected:
  bool IsTrue(const std::string& key) const { return params_->PathIsTrue(key); }
  // The handle of unit `id`, null (after an error) outside the voice.
  const Unit* UnitOf(int32 id, const char* what) const;
  // Appends a candidate for `unit` with `target_cost`.
  void AddCandidate(const Unit* unit, float target_cost, bool first, int n_best,
                    LatticeSlot* slot) const;
  // Whether `unit` may become a candidate.
  bool IsCandidate(int32 unit, const std::vector<int32>& excluded,
                   const std::vector<int32>& included, bool has_include) const;
  // The unit of the last slot with the smallest first score below
  // kNoPathScore (the earlier on ties); `visited_only` skips units that no
  // pass chose.
  LatticeUnit* BestEnd(bool visited_only) const;
  // Runs the plain search; the path score goes under `score_key` when
  // `write_score`.
  void PlainSearch(LinguisticUtterance* utterance, const std::string& score_key,
                   bool write_score);
  // Name of the base type of the unit's model ("" when it leaves the voice).
  std::string BaseTypeNameOf(const Unit& unit) const;

  // One slot per specification item, in stream order, so slot i belongs to the i-th item. The code
  // that follows a path back depends on this when it steps through slots and items together.
  std::vector<std::unique_ptr<LatticeSlot>> slots_;
  // Limits the candidates of a slot that is built from models, and only while
  // hard_prune_search_units_ is true. Zero or a negative number means no limit.
  int32 num_search_units_ = 100;
  bool hard_prune_search_units_ = true;
  Voice* voice_;
  const TreeMap* params_;
  CostSet costs_;
};

// ---------------------------------------------------------------------------
// Construction and small helpers.

template <typename T, typename J, typename W>
UnitSelectionSearch<T, J, W>::UnitSelectionSearch(Voice* voice,
                                                  const TreeMap* params)
    : voice_(voice), params_(params), costs_(voice, params) {
  // A value of another type is passed over and the default stays in force; no error is logged.
  if (params_->Contains("num_search_units") &&
      params_->Get("num_search_units")->type == Val::INT) {
    num_search_units_ =
        static_cast<int32>(params_->Get("num_search_units")->AsInt());
  }
  KELVO_LOG(LogDebug, "Using %d units in the unit selection search.",
            num_search_units_);
  if (params_->Contains("hard_prune_search_units") &&
      params_->Get("hard_prune_search_units")->type == Val::BOOL) {
    hard_prune_search_units_ =
        params_->Get("hard_prune_search_units")->AsBool();
  }
  KELVO_LOG(LogDebug, "Hard pruning is %s.",
            hard_prune_search_units_ ? "enabled" : "disabled");
}

// The check comes before the index operator because ids arrive from item features and score lists.
// Callers decide what a null means: a fixed unit fails the slot, a scored unit is merely left out.
template <typename T, typename J, typename W>
const typename UnitSelectionSearch<T, J, W>::Unit*
UnitSelectionSearch<T, J, W>::UnitOf(int32 id, const char* what) const {
  if (id < 0 || id >= voice_->NumUnits()) {
    KELVO_LOG_ERROR("%s unit %d is not a unit of the voice (%d units)", what,
                    id, voice_->NumUnits());
    return nullptr;
  }
  return &voice_->units()[id];
}

// Requires n_best to be at least 1, which BuildLattice has checked. The candidate owns its path
// entries, and the unit stays with the voice or the item.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::AddCandidate(const Unit* unit,
                                                float target_cost, bool first,
                                                int n_best,
                                                LatticeSlot* slot) const {
  std::unique_ptr<LatticeUnit> candidate(new LatticeUnit);
  candidate->target_cost = target_cost;
  candidate->paths.reset(new PathEntry[n_best]);
  // A path of one unit costs just that unit's target cost. Every rank gets it, since a first-slot
  // unit has no predecessor to tell its ranks apart; later slots keep the default kNoPathScore
  // until a predecessor reaches them.
  if (first) {
    for (int k = 0; k < n_best; ++k) candidate->paths[k].score = target_cost;
  }
  candidate->unit = unit;
  slot->units.push_back(std::move(candidate));
}

// With an include list, a unit must be on it. An exclusion wins over an inclusion: a unit on both
// lists is refused. The voice's own exclusions apply on top and cannot be lifted by an item.
template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::IsCandidate(
    int32 unit, const std::vector<int32>& excluded,
    const std::vector<int32>& included, bool has_include) const {
  if (has_include &&
      std::find(included.begin(), included.end(), unit) == included.end()) {
    return false;
  }
  if (std::find(excluded.begin(), excluded.end(), unit) != excluded.end()) {
    return false;
  }
  return !voice_->IsExcluded(unit);
}

// Goes from the unit to its model and from there to the base type. The model id is checked first
// because a dynamic unit does not come from the voice's table and its model need not be there
// either.
template <typename T, typename J, typename W>
std::string UnitSelectionSearch<T, J, W>::BaseTypeNameOf(
    const Unit& unit) const {
  const int32 model = unit.model_id();
  if (model < 0 || model >= voice_->NumModels()) return "";
  const BaseType* base_type =
      voice_->GetBaseType(voice_->ModelBaseTypeId(model));
  return base_type == nullptr ? "" : base_type->GetName();
}

// ---------------------------------------------------------------------------
// Slot builders.

template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::GetFixedUnit(const LinguisticItem& item,
                                                int32* unit) {
  *unit = -1;
  // The item's own unit_fix takes precedence; word_info is looked at only when the item has none.
  if (item.Contains("unit_fix")) {
    const Val* value = item.Get("unit_fix");
    if (value->type != Val::INT) {
      KELVO_LOG_ERROR("Feature 'unit_fix' is not an integer");
      return false;
    }
    *unit = static_cast<int32>(value->AsInt());
    // An explicit -1 reads as no fixed unit, because the slot builders test for just that value.
    // The word_info is not consulted in that case either.
    return true;
  }
  if (!item.Contains("word_info")) return true;
  const Val* word_info = item.Get("word_info");
  // A word_info that is no feature set counts as absent. Once there is one, name and phone_num
  // become mandatory, even if it turns out to hold no unit_fix.
  if (word_info->type != Val::FEATS || word_info->AsFeats() == nullptr) {
    return true;
  }
  const Val* name = RequireFeature(item, "name");
  const Val* phone_num = RequireFeature(item, "phone_num");
  if (name == nullptr || phone_num == nullptr) return false;
  if (name->type != Val::STRING || phone_num->type != Val::INT) {
    KELVO_LOG_ERROR(
        "Features 'name' and 'phone_num' must be a text and an "
        "integer");
    return false;
  }
  const TreeMap& w = *word_info->AsFeats();
  // The fixed units of a word are nested by item name and then by phone number. For an item named
  // a-b with phone_num 3 the id is found under unit_fix, then a-b, then 3. A gap at any level
  // means no fixed unit, not an error.
  if (!w.Contains("unit_fix")) return true;
  const TreeMap* fixes = FeatureSetOfValue(w.Get("unit_fix"));
  if (fixes == nullptr || !fixes->Contains(name->AsString())) return true;
  const TreeMap* by_phone = FeatureSetOfValue(fixes->Get(name->AsString()));
  const std::string key =
      StringPrintf("%d", static_cast<int>(phone_num->AsInt()));
  if (by_phone == nullptr || !by_phone->Contains(key)) return true;
  const Val* fixed = by_phone->Get(key);
  if (fixed->type != Val::INT) {
    KELVO_LOG_ERROR("Fixed unit of phone %s is not an integer", key.c_str());
    return false;
  }
  *unit = static_cast<int32>(fixed->AsInt());
  return true;
}

// Collects single units from unit_exclude and whole models from model_exclude into one list of
// unit ids. The list is neither sorted nor free of duplicates, which the linear search in
// IsCandidate does not need.
template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::GetExcludedUnits(
    const LinguisticItem& item, std::vector<int32>* excluded) {
  if (item.Contains("unit_exclude")) {
    const Val* value = item.Get("unit_exclude");
    if (value->type != Val::INT_LIST) {
      KELVO_LOG_ERROR("Feature 'unit_exclude' is not an integer list");
      return false;
    }
    *excluded = value->AsIntList();
    KELVO_LOG(LogDebug, "unit_exclude = [ %s ]",
              IntVectorToString(*excluded, ", ").c_str());
  }
  if (item.Contains("model_exclude")) {
    const Val* value = item.Get("model_exclude");
    if (value->type != Val::INT_LIST) {
      KELVO_LOG_ERROR("Feature 'model_exclude' is not an integer list");
      return false;
    }
    for (int32 model : value->AsIntList()) {
      if (model < 0 || model >= voice_->NumModels()) {
        KELVO_LOG_ERROR(
            "Requested model number %d does not match any model in index",
            model);
        // An id outside the voice ends the expansion: models named before it stay excluded, later
        // ones are not looked at, and the slot is still built.
        break;
      }
      const int32 first = voice_->ModelFirstUnit(model);
      const int count = voice_->ModelNumUnits(model);
      // The units of a model have consecutive ids. A model whose first unit is 4 and whose count
      // is 3 adds 4, 5 and 6.
      for (int j = 0; j < count; ++j) excluded->push_back(first + j);
    }
  }
  return true;
}

template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::GetIncludedUnits(
    const LinguisticItem& item, std::vector<int32>* included,
    bool* has_include) {
  return ReadIncludedUnits(item, included, has_include);
}

// Builds a slot from the item's unit scores; each remaining unit becomes a candidate with its own
// score as target cost. Neither num_search_units nor model_cutoff is applied here, and nothing is
// added to the lattice statistics.
template <typename T, typename J, typename W>
std::unique_ptr<typename UnitSelectionSearch<T, J, W>::LatticeSlot>
UnitSelectionSearch<T, J, W>::BuildUnitSlot(const LinguisticItem& item,
                                            bool first, int n_best) {
  const Val* name = RequireFeature(item, "name");
  if (name == nullptr) return nullptr;
  if (name->type != Val::STRING) {
    KELVO_LOG_ERROR("Feature 'name' is not a text");
    return nullptr;
  }
  std::unique_ptr<LatticeSlot> slot(new LatticeSlot);
  slot->name = name->AsString();
  int32 fixed;
  if (!GetFixedUnit(item, &fixed)) return nullptr;
  // A fixed unit becomes the only candidate, with target cost 0, and the unit scores are not even
  // required. Between two neighbouring slots that are both fixed, no prosody cost is added either,
  // since both target costs are zero.
  if (fixed != -1) {
    const Unit* unit = UnitOf(fixed, "Fixed");
    if (unit == nullptr) return nullptr;
    AddCandidate(unit, 0.0f, first, n_best, slot.get());
    return slot;
  }
  const ScoreList* scores = RequireScoreList(item, kUnitScoresKey);
  if (scores == nullptr) return nullptr;
  if (scores->empty()) {
    KELVO_LOG_ERROR(
        "No units were passed to lattice for construction for unit \"%s\"",
        slot->name.c_str());
    return nullptr;
  }
  std::vector<int32> excluded, included;
  bool has_include;
  if (!GetExcludedUnits(item, &excluded) ||
      !GetIncludedUnits(item, &included, &has_include)) {
    return nullptr;
  }
  for (const ScorePair& pair : *scores) {
    // Tested before the id is resolved, so a unit that the lists rule out causes no log message.
    if (!IsCandidate(pair.index, excluded, included, has_include)) continue;
    const Unit* unit = UnitOf(pair.index, "Scored");
    if (unit == nullptr) continue;
    AddCandidate(unit, pair.score, first, n_best, slot.get());
  }
  // An empty slot must never enter the lattice: the searches take the first unit of the previous
  // slot without a check.
  if (slot->units.empty()) {
    KELVO_LOG_ERROR("No unit of \"%s\" is left for the lattice",
                    slot->name.c_str());
    return nullptr;
  }
  return slot;
}

// Builds a slot from the item's model scores: the units of each model become candidates that all
// carry the model's score as their target cost. Models are taken in list order until the cut-off
// or the unit limit is reached.
template <typename T, typename J, typename W>
std::unique_ptr<typename UnitSelectionSearch<T, J, W>::LatticeSlot>
UnitSelectionSearch<T, J, W>::BuildModelSlot(const LinguisticItem& item,
                                             bool first, int n_best,
                                             LatticeStats* stats) {
  const Val* name = RequireFeature(item, "name");
  if (name == nullptr) return nullptr;
  if (name->type != Val::STRING) {
    KELVO_LOG_ERROR("Feature 'name' is not a text");
    return nullptr;
  }
  std::unique_ptr<LatticeSlot> slot(new LatticeSlot);
  slot->name = name->AsString();
  // Required even for a fixed unit, whose target cost is looked up in this list.
  const ScoreList* scores = RequireScoreList(item, kModelScoresKey);
  if (scores == nullptr) return nullptr;
  int32 fixed;
  if (!GetFixedUnit(item, &fixed)) return nullptr;
  if (fixed != -1) {
    const Unit* unit = nullptr;
    // A dynamic unit is used only when a fixed unit is set as well. The number in unit_fix then
    // serves just as the switch into this branch and is not used as a voice id.
    if (item.Contains(kDynamicUnitKey)) {
      const Val* value = item.Get(kDynamicUnitKey);
      if (value->type != Val::VOID || value->payload.pointer == nullptr) {
        KELVO_LOG_ERROR("Feature 'dynamic_unit' does not hold a unit");
        return nullptr;
      }
      unit =
          &static_cast<const typename T::DynamicUnit*>(value->payload.pointer)
               ->unit;
    } else {
      unit = UnitOf(fixed, "Fixed");
      if (unit == nullptr) return nullptr;
    }
    // A fixed unit whose model is not in the score list is given target cost 0.
    float score = 0.0f;
    const int32 model = unit->model_id();
    for (const ScorePair& pair : *scores) {
      if (pair.index == model) {
        score = pair.score;
        break;
      }
    }
    AddCandidate(unit, score, first, n_best, slot.get());
    return slot;
  }
  std::vector<int32> excluded, included;
  bool has_include;
  if (!GetExcludedUnits(item, &excluded) ||
      !GetIncludedUnits(item, &included, &has_include)) {
    return nullptr;
  }
  if (scores->empty()) {
    KELVO_LOG_ERROR(
        "No models were passed to lattice for construction for unit \"%s\"",
        slot->name.c_str());
    return nullptr;
  }
  size_t m = scores->size();
  // The cut-off counts models from the front of the list: with 20 scored models a cut-off of 5
  // leaves 5, and one of 50 leaves 20. A cut-off of 0 leaves none, so the fallback below supplies
  // a single unit. An include list switches the cut-off off, since an included unit may belong to
  // a model further down.
  if (item.Contains("model_cutoff") && !has_include) {
    const Val* cutoff = item.Get("model_cutoff");
    if (cutoff->type != Val::INT) {
      KELVO_LOG_ERROR("Feature 'model_cutoff' is not an integer");
      return nullptr;
    }
    // Taken unsigned: a negative cut-off means every model.
    m = std::min<uint64>(m, static_cast<uint32>(cutoff->AsInt()));
  }
  const int num_models = voice_->NumModels();
  bool stopped = false;
  // The flag is needed because the break below leaves only the inner loop.
  for (size_t k = 0; k < m && !stopped; ++k) {
    const ScorePair& pair = (*scores)[k];
    if (pair.index < 0 || pair.index >= num_models) {
      KELVO_LOG_ERROR("Scored model %d is not a model of the voice (%d models)",
                      pair.index, num_models);
      continue;
    }
    // Counts models that were looked at, including those whose units are all refused. Such a model
    // enters the minimum below with 0 units.
    ++stats->total_models;
    uint32 added = 0;
    const int32 first_unit = voice_->ModelFirstUnit(pair.index);
    const int count = voice_->ModelNumUnits(pair.index);
    for (int j = 0; j < count; ++j) {
      const int32 id = first_unit + j;
      if (!IsCandidate(id, excluded, included, has_include)) continue;
      const Unit* unit = UnitOf(id, "Model");
      if (unit == nullptr) continue;
      AddCandidate(unit, pair.score, first, n_best, slot.get());
      ++added;
      // Testing for equality is enough because candidates are added one at a time. With a limit of
      // 100 and models of 60 units each, the first gives 60, the second 40, and the remaining
      // models are not visited.
      if (hard_prune_search_units_ && num_search_units_ > 0 &&
          slot->units.size() == static_cast<size_t>(num_search_units_)) {
        stopped = true;
        break;
      }
    }
    // Strict comparisons keep the earlier model when two have the same count. For the model at
    // which the limit struck, the count covers only the units taken so far.
    if (added < stats->min_units_per_model) {
      stats->min_units_per_model = added;
      stats->min_model_id = pair.index;
    }
    if (added > stats->max_units_per_model) {
      stats->max_units_per_model = added;
      stats->max_model_id = pair.index;
    }
  }
  // Keeps the search going when the exclusions leave a slot empty. As a result an excluded unit
  // can still be chosen, for instance in the later passes of SearchDistinctNBest.
  if (slot->units.empty()) {
    // The first unit of the best model, whatever the lists say; a best
    // model without units (or outside the voice) leaves nothing to take.
    const ScorePair& best = scores->front();
    if (best.index >= 0 && best.index < num_models &&
        voice_->ModelNumUnits(best.index) > 0) {
      const Unit* unit = UnitOf(voice_->ModelFirstUnit(best.index), "Model");
      if (unit != nullptr) {
        AddCandidate(unit, best.score, first, n_best, slot.get());
      }
    }
  }
  if (slot->units.empty()) {
    KELVO_LOG_ERROR("No unit of \"%s\" is left for the lattice",
                    slot->name.c_str());
    return nullptr;
  }
  // Reached only by slots built from models; a slot with a fixed unit has returned earlier and is
  // not in the unit total.
  stats->total_units += static_cast<uint32>(slot->units.size());
  return slot;
}

// The first step of the searches. Any earlier lattice is dropped before the arguments are checked,
// so after a failure no old slots remain to be mistaken for the new utterance's.
template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::BuildLattice(LinguisticUtterance* utterance,
                                                int n_best) {
  ClearLattice();
  if (n_best < 1) {
    KELVO_LOG_ERROR("A lattice needs at least one path per unit, not %d",
                    n_best);
    return false;
  }
  LinguisticStream* stream = utterance->Specification();
  if (stream->head() == nullptr) {
    KELVO_LOG_ERROR("No specification items to search");
    return false;
  }
  // The cost set has to know the targets of this utterance before any pair is costed, because its
  // cost functions are given a slot number and not the item.
  if (!costs_.SetTargets(*utterance, *params_)) return false;
  LatticeStats stats;
  stats.number_of_slots = stream->size();
  // Decides for the whole utterance whether candidates come from unit scores or from model scores;
  // the two kinds of slot are not mixed.
  const bool unit_scoring = IsTrue("unit_scoring");
  bool first = true;
  for (const LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    std::unique_ptr<LatticeSlot> slot =
        unit_scoring ? BuildUnitSlot(*item, first, n_best)
                     : BuildModelSlot(*item, first, n_best, &stats);
    // One slot that cannot be built fails the whole lattice, because a path needs a unit for every
    // item.
    if (slot == nullptr) {
      KELVO_LOG_ERROR("Failed to fill lattice slots!");
      ClearLattice();
      return false;
    }
    slots_.push_back(std::move(slot));
    first = false;
  }
  // Written with either kind of scoring. With unit scoring only the number of slots has been
  // filled in.
  utterance->features()->Set(
      "lattice_stats", new Val(Val::MakeString(FormatLatticeStats(stats))));
  return true;
}

// ---------------------------------------------------------------------------
// Costs between candidates.

template <typename T, typename J, typename W>
float UnitSelectionSearch<T, J, W>::JoinCostWithDiagnostics(
    float base_type_cost, const Unit* left, const Unit* right, int slot,
    TreeMap* diagnostics) {
  // Both units are dereferenced here, so neither may be null. Passing null for diagnostics asks
  // for the cost alone, which is what the inner loops of the searches do.
  return costs_.JoinCostWithDiagnostics(base_type_cost, *left, *right, slot,
                                        diagnostics);
}

template <typename T, typename J, typename W>
float UnitSelectionSearch<T, J, W>::ProsodyCostWithDiagnostics(
    const Unit* left, const Unit* right, int slot, TreeMap* diagnostics) {
  return costs_.ProsodyCostWithDiagnostics(*left, *right, slot, diagnostics);
}

// ---------------------------------------------------------------------------
// Diagnostics of a chosen unit.

template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::WriteSelectedDiagnostics(
    LinguisticItem* item, TreeMap* path, const LatticeUnit& unit, int slot,
    int rank) {
  // The selected set is created before the scores are checked, so it exists on the path even when
  // this method returns false.
  TreeMap* selected = FeatureSet(path, "selected");
  const ScoreList* scores = RequireScoreList(*item, kModelScoresKey);
  if (scores == nullptr) return false;
  TreeMap* models = FeatureSet(item, "models");
  // Every scored model of the item is listed under its id, not only the chosen one.
  for (const ScorePair& pair : *scores) {
    models->Set(StringPrintf("%d", pair.index),
                new Val(Val::MakeFloat(pair.score)));
  }
  // Scaled copies of a record's per-feature costs.
  auto write_costs = [](const TreeMap* costs, float scale, TreeMap* set) {
    // An absent or empty cost set leaves no score_costs entry behind, because the target set is
    // created only after this test.
    if (costs == nullptr || costs->size() == 0) return;
    TreeMap* out = FeatureSet(set, "score_costs");
    for (const auto& entry : costs->map()) {
      // Entries that are not numbers are skipped. The others are multiplied by the scale factor,
      // because the records hold them unscaled: a cost of 0.5 with factor 2 is written as 1.
      float value;
      if (entry.second == nullptr || !NumberOf(*entry.second, &value)) continue;
      out->Set(entry.first, new Val(Val::MakeFloat(value * scale)));
    }
  };
  if (item->Contains(kModelScoresDiagKey)) {
    const Val* value = item->Get(kModelScoresDiagKey);
    const ModelScoreDiagList* records =
        value->type == Val::VOID
            ? static_cast<const ModelScoreDiagList*>(value->payload.pointer)
            : nullptr;
    const int32 model_id = unit.unit->model_id();
    const int32 unit_id = unit.unit->id();
    // Bounded by both lists, as the diagnostics may be shorter or longer than the scores. A null
    // list ends the loop at once, so an item with unusable diagnostics still gets its path costs
    // below.
    for (size_t k = 0;
         records != nullptr && k < scores->size() && k < records->size(); ++k) {
      const ModelScoreDiag& record = (*records)[k];
      if (record.model_id != model_id) continue;
      TreeMap* model_set = FeatureSet(path, "selected_model");
      model_set->Set("score", new Val(Val::MakeFloat(record.score)));
      model_set->Set("model_scale_factor",
                     new Val(Val::MakeFloat(record.model_scale_factor)));
      write_costs(record.score_costs, record.model_scale_factor, model_set);
      // Model records can come without unit records; then only selected_model is written.
      if (record.unit_diagnostics == nullptr) continue;
      for (const UnitScoreDiag& unit_record : *record.unit_diagnostics) {
        if (unit_record.unit_id != unit_id) continue;
        TreeMap* unit_set = FeatureSet(path, "selected_unit");
        unit_set->Set("score", new Val(Val::MakeFloat(unit_record.score)));
        unit_set->Set("model_scale_factor",
                      new Val(Val::MakeFloat(unit_record.model_scale_factor)));
        write_costs(unit_record.score_costs, unit_record.model_scale_factor,
                    unit_set);
      }
    }
  }
  WritePathCostDiagnostics(path, unit, slot, rank);
  costs_.AddFilenameId(selected, *unit.unit);
  return true;
}

// Writes the costs that the search stored for this unit and rank, then computes the costs of the
// pair once more to get their breakdown. The search itself asks for no breakdown in most of its
// calls, which keeps the inner loops short.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::WritePathCostDiagnostics(
    TreeMap* path, const LatticeUnit& unit, int slot, int rank) {
  const PathEntry& entry = unit.paths[rank];
  TreeMap* selected = FeatureSet(path, "selected");
  selected->Set("target_cost", new Val(Val::MakeFloat(unit.target_cost)));
  selected->Set("score", new Val(Val::MakeFloat(entry.score)));
  selected->Set("join_cost", new Val(Val::MakeFloat(entry.join_cost)));
  selected->Set("prosody_cost", new Val(Val::MakeFloat(entry.prosody_cost)));
  selected->Set("unit_id", new Val(Val::MakeInt(unit.unit->id())));
  selected->Set("model_id", new Val(Val::MakeInt(unit.unit->model_id())));
  // Created before the early returns below, so the three sets are present, though empty, for a
  // unit of the first slot.
  TreeMap* join_unit = FeatureSet(path, "join_unit");
  TreeMap* prosody_unit = FeatureSet(path, "prosody_unit");
  TreeMap* join_basetype = FeatureSet(path, "join_basetype");
  const LatticeUnit* prev = entry.prev;
  if (prev == nullptr) return;
  float base_type_cost = 0.0f;
  if (!costs_.GetBaseTypeJoinCost(BaseTypeNameOf(*unit.unit),
                                  &base_type_cost)) {
    return;
  }
  JoinCostWithDiagnostics(base_type_cost, prev->unit, unit.unit, slot,
                          join_unit);
  // The same condition as in the searches: no prosody breakdown is written for a pair whose
  // prosody cost was skipped.
  if (!(unit.target_cost == 0.0f && prev->target_cost == 0.0f)) {
    ProsodyCostWithDiagnostics(prev->unit, unit.unit, slot, prosody_unit);
  }
  join_basetype->Set("splice_cost", new Val(Val::MakeFloat(base_type_cost)));
}

// Only units with a visit count above zero are passed on. The call to the cost set is made even
// when there are none, so each slot is reported.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::CollectVisitedUnits(int slot,
                                                       void* context) {
  std::vector<const Unit*> units;
  for (const auto& candidate : slots_[slot]->units) {
    if (candidate->visits == 0) continue;
    KELVO_LOG(LogDebug, "  unit %d", candidate->unit->id());
    units.push_back(candidate->unit);
  }
  costs_.CollectSlotContext(units, context);
}

// ---------------------------------------------------------------------------
// Plain search.

template <typename T, typename J, typename W>
typename UnitSelectionSearch<T, J, W>::LatticeUnit*
UnitSelectionSearch<T, J, W>::BestEnd(bool visited_only) const {
  // Reads only the first path entry. A score must lie below kNoPathScore to be taken, so null
  // means that no path reached the last slot.
  if (slots_.empty()) return nullptr;
  LatticeUnit* best_unit = nullptr;
  float best = kNoPathScore;
  for (const auto& candidate : slots_.back()->units) {
    // The multi-pass search needs this filter: its final pass can skip unvisited units, which then
    // still hold a score from an earlier pass that is not comparable.
    if (visited_only && candidate->visits == 0) continue;
    if (candidate->paths[0].score < best) {
      best = candidate->paths[0].score;
      best_unit = candidate.get();
    }
  }
  return best_unit;
}

template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::Search(LinguisticUtterance* utterance,
                                          int32 pass_tag) {
  PlainSearch(utterance, StringPrintf("%d", pass_tag),
              IsTrue("unit_pruning") || IsTrue("file_pruning"));
}

// Finds the cheapest path with one entry per candidate. It keeps every finished slot sorted by
// score, so that the loop over predecessors can stop early. The lattice is empty again on every
// way out, so slots() shows nothing after this search.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::PlainSearch(LinguisticUtterance* utterance,
                                               const std::string& score_key,
                                               bool write_score) {
  if (!BuildLattice(utterance, 1)) return;
  // Ascending by score; equal scores keep their order.
  auto by_score = [](const std::unique_ptr<LatticeUnit>& a,
                     const std::unique_ptr<LatticeUnit>& b) {
    return a->paths[0].score < b->paths[0].score;
  };
  // The first slot has to be sorted here because the loop below sorts each slot only after scoring
  // it.
  std::stable_sort(slots_[0]->units.begin(), slots_[0]->units.end(), by_score);
  const int n = static_cast<int>(slots_.size());
  for (int i = 1; i < n; ++i) {
    LatticeSlot& previous = *slots_[i - 1];
    LatticeSlot& current = *slots_[i];
    float base_type_cost;
    if (!costs_.GetBaseTypeJoinCost(current.name, &base_type_cost)) {
      ClearLattice();
      return;
    }
    for (auto& c : current.units) {
      PathEntry& entry = c->paths[0];
      // A default in case no predecessor gives a valid total. The score then stays at kNoPathScore
      // and the candidate is not extended.
      entry.prev = previous.units[0].get();
      float best = kNoPathScore;
      for (auto& p : previous.units) {
        const float previous_score = p->paths[0].score;
        // Costs are never negative and the predecessors are in ascending order, so none from here
        // on can beat best. With scores 1, 2 and 5 and totals of 4 and 3.5 for the first two, the
        // third is never costed, as 5 is above 3.5. A negative cost would break this shortcut.
        if (!(previous_score < best)) break;
        const float join = JoinCostWithDiagnostics(base_type_cost, p->unit,
                                                   c->unit, i, nullptr);
        float total = previous_score + join;
        // Spares the prosody cost when the join cost alone already makes the predecessor no
        // better. This too relies on costs that are not negative.
        if (!(total < best)) continue;
        const float prosody =
            c->target_cost == 0.0f && p->target_cost == 0.0f
                ? 0.0f
                : ProsodyCostWithDiagnostics(p->unit, c->unit, i, nullptr);
        total = total + prosody;
        if (total < best) {
          // The candidate's own target cost is left out of best, since it is the same for every
          // predecessor. With a total of 3.5 and a target cost of 0.5 the entry gets the score 4.
          entry.score = c->target_cost + total;
          entry.join_cost = join;
          entry.prosody_cost = prosody;
          entry.prev = p.get();
          best = total;
        }
      }
    }
    // Restores the order that the next slot's early stop depends on. The stable sort makes the
    // result for equal scores repeatable.
    std::stable_sort(current.units.begin(), current.units.end(), by_score);
  }
  LatticeUnit* unit = BestEnd(false);
  if (unit == nullptr) {
    KELVO_LOG_ERROR("No path through the lattice");
    ClearLattice();
    return;
  }
  const bool diag = IsTrue("diag");
  // Taken before the walk, because unit moves towards the first slot. Every item is given the
  // total of the whole path, not the partial sum at its slot.
  const float final_score = unit->paths[0].score;
  LinguisticItem* item = utterance->Specification()->tail();
  // Slot, item and unit go back in step. The walk ends at the first slot, whose units have no
  // prev.
  for (int slot = n - 1; unit != nullptr && item != nullptr; --slot) {
    TreeMap* path = FeatureSet(item, "path_0");
    if (write_score) {
      path->Set(score_key, new Val(Val::MakeFloat(final_score)));
    }
    DescribeUnit(*unit->unit, path);
    if (!diag) {
      TreeMap* selected = FeatureSet(path, "selected");
      selected->Set("join_cost",
                    new Val(Val::MakeFloat(unit->paths[0].join_cost)));
      selected->Set("target_cost", new Val(Val::MakeFloat(unit->target_cost)));
    } else {
      WriteSelectedDiagnostics(item, path, *unit, slot, 0);
    }
    unit = unit->paths[0].prev;
    item = item->prev();
  }
  ClearLattice();
}

// ---------------------------------------------------------------------------
// N-best searches.

namespace unit_selection_internal {

// A min-heap in a 1-based array whose order among equal keys follows fixed
// rules: a pushed element stops below a parent of equal key; on pop, of two
// children of equal key the right one rises.
template <typename Element>
class NBestHeap {
 public:
  // One more than the capacity, for the unused element at index 0 that makes the children of
  // position p sit at 2p and 2p + 1.
  explicit NBestHeap(size_t capacity) { elements_.reserve(capacity + 1); }
  // Holds both for a new heap with no elements and for a cleared one that has only the unused
  // front element.
  bool empty() const { return elements_.size() <= 1; }
  // Keeps the vector's storage, so a heap that is reused for many candidates does not allocate
  // again.
  void Clear() { elements_.assign(1, Element()); }
  void Push(const Element& element) {
    if (elements_.empty()) elements_.push_back(Element());
    elements_.push_back(element);
    size_t position = elements_.size() - 1;
    // Moves larger parents down and writes the new element once, at its final place. The strict
    // comparison stops it below an equal parent.
    while (position >= 2 && elements_[position / 2].total > element.total) {
      elements_[position] = elements_[position / 2];
      position /= 2;
    }
    elements_[position] = element;
  }
  // The heap must not be empty. The last element fills the gap at the top and sinks until neither
  // child is smaller.
  Element Pop() {
    const Element top = elements_[1];
    const Element moved = elements_.back();
    elements_.pop_back();
    const size_t count = elements_.size() - 1;
    if (count == 0) return top;
    size_t position = 1;
    while (2 * position <= count) {
      size_t child = 2 * position;
      // The negated comparison picks the right child on equal keys. The choice decides which of
      // several equally cheap paths is ranked first, so changing it can change the order of n-best
      // results.
      if (child < count &&
          !(elements_[child].total < elements_[child + 1].total)) {
        ++child;
      }
      if (!(elements_[child].total < moved.total)) break;
      elements_[position] = elements_[child];
      position = child;
    }
    elements_[position] = moved;
    return top;
  }

 private:
  std::vector<Element> elements_;
};

}  // namespace unit_selection_internal

// Extends the plain search to several entries per candidate. For each candidate, all entries of
// all predecessors go through a heap and the cheapest are kept, each from a different predecessor
// unit. A second heap ranks the ends, and each end is then followed back to the first slot.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::SearchNBest(LinguisticUtterance* utterance,
                                               int n_best) {
  if (n_best < 1 || n_best > kMaxNBestPaths) {
    KELVO_LOG_ERROR("Cannot search for %d paths (1 to %d)", n_best,
                    kMaxNBestPaths);
    return;
  }
  if (!BuildLattice(utterance, n_best)) return;
  struct Element {
    LatticeUnit* prev = nullptr;
    float join_cost = 0.0f;
    float prosody_cost = 0.0f;
    float total = 0.0f;
    int32 rank = 0;
  };
  const int n = static_cast<int>(slots_.size());
  for (int i = 1; i < n; ++i) {
    LatticeSlot& previous = *slots_[i - 1];
    LatticeSlot& current = *slots_[i];
    const size_t num_previous = previous.units.size();
    // Sized for one candidate, with n_best entries from each predecessor; it is cleared and reused
    // for every candidate of the slot.
    unit_selection_internal::NBestHeap<Element> heap(num_previous * n_best);
    float base_type_cost;
    if (!costs_.GetBaseTypeJoinCost(current.name, &base_type_cost)) {
      ClearLattice();
      return;
    }
    for (auto& c : current.units) {
      heap.Clear();
      for (auto& p : previous.units) {
        // Costed for every pair, without the early stop of the plain search, because a more
        // expensive predecessor may still supply one of the lower ranks.
        const float join = JoinCostWithDiagnostics(base_type_cost, p->unit,
                                                   c->unit, i, nullptr);
        const float prosody =
            c->target_cost == 0.0f && p->target_cost == 0.0f
                ? 0.0f
                : ProsodyCostWithDiagnostics(p->unit, c->unit, i, nullptr);
        // The pair's costs do not depend on the rank, so they are computed once and combined with
        // the score of each entry of the predecessor.
        for (int r = 0; r < n_best; ++r) {
          Element element;
          element.prev = p.get();
          element.join_cost = join;
          element.prosody_cost = prosody;
          element.total = p->paths[r].score + (join + prosody);
          element.rank = r;
          heap.Push(element);
        }
      }
      std::unordered_set<int32> used;
      int m = 0;
      while (!heap.empty() && m < n_best) {
        const Element element = heap.Pop();
        // Entries that no path reached never rank.
        if (!(element.total < kNoPathScore)) continue;
        const int32 id = element.prev->unit->id();
        // Pops come in ascending order, so the first one for a unit id is its cheapest and the
        // rest are dropped. The entries of a candidate thus lead back to different units, which
        // keeps the n-best paths from differing only far back.
        if (!used.insert(id).second) continue;
        PathEntry& entry = c->paths[m];
        entry.score = element.total + c->target_cost;
        entry.join_cost = element.join_cost;
        entry.prosody_cost = element.prosody_cost;
        entry.prev = element.prev;
        ++m;
      }
      // A slot with fewer predecessors than n_best cannot fill every entry. With 2 predecessors
      // and n_best 4, entries 0 and 1 are searched and entries 2 and 3 become copies of entry 1.
      // The lower bound of 1 keeps the index k - 1 valid.
      if (num_previous >= 1 && num_previous < static_cast<size_t>(n_best)) {
        for (int k = static_cast<int>(num_previous); k < n_best; ++k) {
          c->paths[k] = c->paths[k - 1];
        }
      }
    }
  }
  // Rank every entry of the last slot.
  LatticeSlot& last = *slots_.back();
  unit_selection_internal::NBestHeap<Element> heap(last.units.size() * n_best);
  heap.Clear();
  for (auto& u : last.units) {
    for (int r = 0; r < n_best; ++r) {
      Element element;
      element.prev = u.get();
      element.join_cost = u->paths[r].join_cost;
      element.prosody_cost = u->paths[r].prosody_cost;
      element.total = u->paths[r].score;
      element.rank = r;
      heap.Push(element);
    }
  }
  // Several ends may belong to one unit of the last slot with different ranks. Entries that were
  // never reached are popped and dropped.
  std::vector<Element> ends;
  while (!heap.empty() && static_cast<int>(ends.size()) < n_best) {
    const Element element = heap.Pop();
    if (element.total < kNoPathScore) ends.push_back(element);
  }
  const bool diag = IsTrue("diag");
  for (size_t k = 0; k < ends.size(); ++k) {
    const std::string name = StringPrintf("path_%d", static_cast<int>(k));
    LatticeUnit* unit = ends[k].prev;
    LinguisticItem* item = utterance->Specification()->tail();
    for (int slot = n - 1; unit != nullptr && item != nullptr; --slot) {
      int rank;
      if (slot == n - 1) {
        rank = ends[k].rank;
      } else {
        // In the last slot the rank comes from the heap. Further back it is the number of earlier
        // paths that went through the unit: the first path uses entry 0, the second entry 1. It is
        // capped at the last entry.
        rank = std::min<int>(unit->visits, n_best - 1);
        // The counter has 8 bits; without the limit it would wrap to 0 and the ranks would start
        // over.
        if (unit->visits < 255) ++unit->visits;
      }
      TreeMap* path = FeatureSet(item, name);
      DescribeUnit(*unit->unit, path);
      if (diag) WriteSelectedDiagnostics(item, path, *unit, slot, rank);
      unit = unit->paths[rank].prev;
      item = item->prev();
    }
  }
}

// Each pass is a plain search whose units are then barred from all later passes. The exclusion
// lists are kept here and written to the items before each repeat; after the last pass the items
// keep the lists they were given for it.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::SearchDistinctNBest(
    LinguisticUtterance* utterance, int n_best) {
  if (n_best < 1 || n_best > kMaxNBestPaths) {
    KELVO_LOG_ERROR("Cannot search for %d paths (1 to %d)", n_best,
                    kMaxNBestPaths);
    return;
  }
  LinguisticStream* stream = utterance->Specification();
  std::vector<std::vector<int32>> exclusions;
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    // Added before the test, so the lists stay aligned with the items, including those that have
    // none.
    exclusions.emplace_back();
    if (item->Contains("unit_exclude") &&
        item->Get("unit_exclude")->type == Val::INT_LIST) {
      exclusions.back() = item->Get("unit_exclude")->AsIntList();
    }
  }
  // Moves the feature set `from` of the item to `to`.
  auto rename = [](LinguisticItem* item, const std::string& from,
                   const std::string& to) {
    if (!item->Contains(from)) return;
    const TreeMap* source = FeatureSetOfValue(item->Get(from));
    if (source != nullptr) {
      // The old target set goes first, since a merge into it would mix two paths. The source set
      // is erased last because the merge still reads from it.
      item->Erase(to);
      FeatureSet(item, to)->Merge(*source);
    }
    item->Erase(from);
  };
  for (int pass = 0; pass < n_best; ++pass) {
    // The first pass runs with the items' own lists untouched.
    if (pass > 0) {
      size_t i = 0;
      for (LinguisticItem* item = stream->head(); item != nullptr;
           item = item->next(), ++i) {
        item->Set("unit_exclude", new Val(Val::MakeIntList(exclusions[i])));
      }
    }
    Search(utterance, -1);
    for (LinguisticItem* item = stream->head(); item != nullptr;
         item = item->next()) {
      int64 unit_id;
      if (!IntAtPath(*item, "path_0.unit_id", &unit_id)) {
        KELVO_LOG_ERROR("Could not find value for %s", "path_0.unit_id");
      } else {
        // Put on every item's list and not just on this one's, so that a later pass cannot use the
        // unit at another position either.
        for (auto& list : exclusions) {
          list.push_back(static_cast<int32>(unit_id));
        }
      }
      // Every plain search writes to path_0, so the first result is parked as path_-1 until the
      // passes are over. With n_best 3 the passes end as path_-1, path_1 and path_2, and the loop
      // after the passes moves the first back to path_0.
      rename(
          item, "path_0",
          pass == 0 ? std::string("path_-1") : StringPrintf("path_%d", pass));
    }
  }
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    rename(item, "path_-1", "path_0");
  }
}

// ---------------------------------------------------------------------------
// Multi-pass search.

template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::SearchMultiPass(
    LinguisticUtterance* utterance, const TreeMap& npass) {
  const Val* passes_value = RequireFeature(npass, "nr_passes");
  if (passes_value == nullptr) return;
  if (passes_value->type != Val::INT) {
    KELVO_LOG_ERROR("Feature 'nr_passes' is not an integer");
    return;
  }
  const int64 nr_passes = passes_value->AsInt();
  // The limit is tested on the 64-bit value before any lattice is built.
  if (nr_passes > kMaxSearchPasses) {
    KELVO_LOG_ERROR("Cannot run %lld search passes (at most %d)",
                    static_cast<long long>(nr_passes), kMaxSearchPasses);
    return;
  }
  // The longest run of recorded neighbours whose units are still frozen after a pass has chosen
  // them. Units in longer runs keep competing.
  int64 chunk_size_th = 1;
  float prosody_cost_weight = 1.0f;
  // With this default the target cost has no part in the final pass; it only guides the passes
  // before it.
  float target_cost_weight = 0.0f;
  bool limit_final_pass = true;
  if (npass.Contains("chunk_size_th") &&
      npass.Get("chunk_size_th")->type == Val::INT) {
    chunk_size_th = npass.Get("chunk_size_th")->AsInt();
  }
  if (npass.Contains("prosody_cost_weight")) {
    NumberOf(*npass.Get("prosody_cost_weight"), &prosody_cost_weight);
  }
  if (npass.Contains("target_cost_weight")) {
    NumberOf(*npass.Get("target_cost_weight"), &target_cost_weight);
  }
  if (npass.Contains("limit_final_pass")) {
    limit_final_pass = npass.PathIsTrue("limit_final_pass");
  }
  if (!BuildLattice(utterance, 1)) return;
  const int n = static_cast<int>(slots_.size());
  // Whether `later` follows `earlier` directly in one recording.
  auto linked = [](const LatticeUnit& earlier, const LatticeUnit& later) {
    // Both conditions are needed: the link to the previous unit's id, and the same file on both
    // sides.
    return later.unit->prev_unit_id() == earlier.unit->id() &&
           later.unit->filename_id() == earlier.unit->filename_id();
  };
  // All passes work on the same lattice. What a pass leaves for the next are the visit counts and
  // the chunk lengths; the scores are computed again, except in the first slot.
  for (int64 pass = 0; pass < nr_passes; ++pass) {
    for (int i = 1; i < n; ++i) {
      LatticeSlot& previous = *slots_[i - 1];
      LatticeSlot& current = *slots_[i];
      float base_type_cost;
      if (!costs_.GetBaseTypeJoinCost(current.name, &base_type_cost)) {
        return;
      }
      for (auto& c : current.units) {
        PathEntry& entry = c->paths[0];
        entry.prev = previous.units[0].get();
        // From the second pass on, a unit that was already chosen gets a fixed score instead of a
        // search, so that other candidates can win. With a threshold of 1, a unit chosen on its
        // own is frozen, whereas one in a slot with a run of 3 is scored again. The first slot is
        // outside this loop, so its units are never frozen.
        if (pass > 0 && c->visits > 0 &&
            current.chunk_length <= chunk_size_th) {
          entry.score = kFrozenUnitScore;
          entry.join_cost = kFrozenUnitScore;
          continue;
        }
        // Clears the score of the previous pass, which would otherwise survive if no predecessor
        // gave a valid total.
        entry.score = kNoPathScore;
        float best = kNoPathScore;
        // All predecessors are tried: this search does not sort its slots, so the early stop of
        // the plain search would be wrong here. The pair's prosody cost is not part of these
        // totals.
        for (auto& p : previous.units) {
          const float join = JoinCostWithDiagnostics(base_type_cost, p->unit,
                                                     c->unit, i, nullptr);
          const float total = p->paths[0].score + join;
          if (total < best) {
            entry.prev = p.get();
            entry.score = c->target_cost + total;
            entry.join_cost = join;
            best = total;
          }
        }
      }
    }
    LatticeUnit* unit = BestEnd(false);
    if (unit == nullptr) continue;
    // Walk back, counting the runs of units recorded one after the other.
    std::vector<int> chunk;
    LatticeUnit* later = nullptr;
    for (int slot = n - 1; unit != nullptr && slot >= 0; --slot) {
      if (unit->visits < 255) ++unit->visits;
      // The walk goes backwards, so later is the unit handled just before this one. A missing link
      // closes the run collected so far.
      if (later != nullptr && !linked(*unit, *later)) {
        for (int s : chunk) {
          slots_[s]->chunk_length = static_cast<int32>(chunk.size());
        }
        chunk.clear();
      }
      chunk.push_back(slot);
      later = unit;
      unit = unit->paths[0].prev;
    }
    // The last run has no missing link to close it. If slots 4 and 3 are linked, 3 and 2 are not,
    // and 2 to 0 are, the loop sets slots 4 and 3 to 2, and this step sets slots 2, 1 and 0 to 3.
    for (int s : chunk)
      slots_[s]->chunk_length = static_cast<int32>(chunk.size());
  }
  // Final pass among the units that some pass chose.
  TreeMap context;
  for (int i = 0; i < n; ++i) {
    // The visited units of a slot are collected before any candidate of that slot is costed, so
    // the context already includes them. One context object is carried through all slots in order.
    CollectVisitedUnits(i, &context);
    LatticeSlot& current = *slots_[i];
    if (i == 0) {
      for (auto& c : current.units) {
        if (c->visits == 0) continue;
        const float u =
            costs_.SlotContextCost(*c->unit, &context) * prosody_cost_weight;
        c->unit_prosody_cost = u;
        // For example, a target cost of 2 with weight 0.5 and a weighted context cost of 0.3 give
        // the score 1.3.
        c->paths[0].score = c->target_cost * target_cost_weight + u;
      }
      continue;
    }
    LatticeSlot& previous = *slots_[i - 1];
    float base_type_cost;
    if (!costs_.GetBaseTypeJoinCost(current.name, &base_type_cost)) {
      return;
    }
    for (auto& c : current.units) {
      PathEntry& entry = c->paths[0];
      entry.prev = previous.units[0].get();
      // A skipped unit keeps the score of an earlier pass. That is why the predecessors are
      // filtered in the same way below and why BestEnd is asked for visited units only.
      if (limit_final_pass && c->visits == 0) continue;
      entry.score = kNoPathScore;
      const float u =
          costs_.SlotContextCost(*c->unit, &context) * prosody_cost_weight;
      float best = kNoPathScore;
      for (auto& p : previous.units) {
        if (limit_final_pass && p->visits == 0) continue;
        const float join = JoinCostWithDiagnostics(base_type_cost, p->unit,
                                                   c->unit, i, nullptr);
        const float total = p->paths[0].score + join;
        if (total < best) {
          entry.prev = p.get();
          // Target and context cost belong to the candidate and are the same for every
          // predecessor, so best compares the totals without them.
          entry.score = (c->target_cost * target_cost_weight + total) + u;
          entry.join_cost = join;
          c->unit_prosody_cost = u;
          best = total;
        }
      }
    }
  }
  LatticeUnit* unit = BestEnd(true);
  if (unit == nullptr) {
    KELVO_LOG_ERROR("No path through the lattice");
    return;
  }
  const bool diag = IsTrue("diag");
  LinguisticItem* item = utterance->Specification()->tail();
  for (int slot = n - 1; unit != nullptr && item != nullptr; --slot) {
    TreeMap* path = FeatureSet(item, "path_0");
    DescribeUnit(*unit->unit, path);
    if (diag) WriteSelectedDiagnostics(item, path, *unit, slot, 0);
    unit = unit->paths[0].prev;
    item = item->prev();
  }
}

// ---------------------------------------------------------------------------
// Pruned search.

template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::SearchWithPruning(
    LinguisticUtterance* utterance) {
  // The base path comes first, then one plain search per excluded recording or unit. These runs
  // overwrite both path_0 and the exclusion lists, so both are saved beforehand and put back at
  // the end.
  LinguisticStream* stream = utterance->Specification();
  // Every item's own exclusion list, restored at the end.
  std::vector<std::unique_ptr<Val>> own_exclusions;
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    // A null entry records that the item had no list, so that the restore can erase the feature
    // and not leave an empty one.
    own_exclusions.emplace_back(item->Contains("unit_exclude")
                                    ? new Val(*item->Get("unit_exclude"))
                                    : nullptr);
  }
  auto restore_exclusions = [&]() {
    size_t i = 0;
    for (LinguisticItem* item = stream->head(); item != nullptr;
         item = item->next(), ++i) {
      if (own_exclusions[i] != nullptr) {
        item->Set("unit_exclude", new Val(*own_exclusions[i]));
      } else {
        item->Erase("unit_exclude");
      }
    }
  };
  // The total of the path just found, read from the head item.
  auto read_score = [&](const std::string& key, float* score) {
    // The head item is enough, because the plain search writes the total of the path to every
    // item.
    const LinguisticItem* head = stream->head();
    if (head == nullptr || !head->ContainsPath("path_0." + key)) return false;
    const Val* value = head->GetPath("path_0." + key);
    return value != nullptr && NumberOf(*value, score);
  };
  PlainSearch(utterance, "-1", true);
  float base;
  // Nothing has been changed on the exclusion lists yet, so this return needs no restore.
  if (!read_score("-1", &base)) return;
  // The base path's records, restored after the runs without units.
  std::vector<std::unique_ptr<TreeMap>> records;
  // A set, so a unit used at several positions is tested once, and the runs come in ascending
  // order of id.
  std::set<int32> chosen_units;
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next()) {
    records.emplace_back(new TreeMap);
    if (item->Contains("path_0")) {
      const TreeMap* record = FeatureSetOfValue(item->Get("path_0"));
      // A deep copy, since the following runs write into the item's own path_0.
      if (record != nullptr) records.back()->DeepCopy(*record);
    }
    int64 unit_id;
    if (IntAtPath(*item, "path_0.unit_id", &unit_id)) {
      chosen_units.insert(static_cast<int32>(unit_id));
    }
  }
  // (score key, total) of every run that found a path.
  std::vector<std::pair<std::string, float>> totals;
  auto run_without = [&](const std::vector<int32>& exclusion,
                         const std::string& key) {
    for (LinguisticItem* item = stream->head(); item != nullptr;
         item = item->next()) {
      // The given list takes the place of the item's own for this run, at every position of the
      // utterance.
      item->Set("unit_exclude", new Val(Val::MakeIntList(exclusion)));
    }
    PlainSearch(utterance, key, true);
    float total;
    // A run without a path leaves the path_0 of an earlier run in place. The key, such as unit_17,
    // is unique to the run, so an old total cannot be read as the new one.
    if (read_score(key, &total)) totals.emplace_back(key, total);
  };
  if (params_->Contains("file_pruning")) {
    std::set<int32> files;
    for (int32 unit : chosen_units) {
      // The id of a dynamic unit need not be one of the voice's, so it is checked before the voice
      // is asked for the record.
      if (unit >= 0 && unit < voice_->NumUnits()) {
        files.insert(voice_->UnitHead(unit).filename_id);
      }
    }
    for (int32 file : files) {
      std::vector<int> ids = voice_->GetFileUnits(file);
      run_without(std::vector<int32>(ids.begin(), ids.end()),
                  StringPrintf("file_%d", file));
    }
  }
  if (params_->Contains("unit_pruning")) {
    for (int32 unit : chosen_units) {
      run_without({unit}, StringPrintf("unit_%d", unit));
    }
  }
  size_t i = 0;
  for (LinguisticItem* item = stream->head(); item != nullptr;
       item = item->next(), ++i) {
    // Removes what the runs have left, then rebuilds the set from the base record with the totals
    // added. With a base total of 10 and 12.5 without unit 17, the delta under unit_17 is 2.5, the
    // price of doing without it.
    item->Erase("path_0");
    TreeMap* path = FeatureSet(item, "path_0");
    path->Merge(*records[i]);
    for (const auto& total : totals) {
      path->Set(total.first, new Val(Val::MakeFloat(total.second)));
      FeatureSet(path, "deltas")
          ->Set(total.first, new Val(Val::MakeFloat(total.second - base)));
    }
  }
  restore_exclusions();
}

// ---------------------------------------------------------------------------
// Dynamic weighting search.

template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::ReadDynamicWeightingParameters(
    DynamicWeightingParameters* out) {
  // The target sub-costs come from the items' diagnostic records, so the mode requires the
  // diagnostics switch.
  if (!IsTrue("diag")) {
    KELVO_LOG_ERROR("Diag must be set to run DynamicWeightingSearchLattice.");
    return false;
  }
  const Val* set_value =
      RequireFeature(*params_, "dynamic_weighting_parameters");
  if (set_value == nullptr) return false;
  const TreeMap* set = FeatureSetOfValue(set_value);
  if (set == nullptr) {
    KELVO_LOG_ERROR("Feature 'dynamic_weighting_parameters' is not a set");
    return false;
  }
  // Filled locally and handed over only at the end, so the caller's object is unchanged after an
  // error.
  DynamicWeightingParameters p;
  if (set->PathIsTrue("max_norm")) {
    KELVO_LOG(LogWarn, "!!! THIS MODE HAS BEEN DISABLED.");
  }
  if (set->PathIsTrue("set_weights_to_one")) {
    p.set_weights_to_one = true;
    KELVO_LOG(LogInfo, "Overriding weights and setting them to one.");
  }
  if (set->PathIsTrue("clamp_negative_weights_to_zero")) {
    p.clamp_negative_weights_to_zero = true;
    KELVO_LOG(LogInfo, "Clamping negative weights to zero.");
  }
  if (!set->Contains("join_features") ||
      set->Get("join_features")->type != Val::STRING_LIST) {
    KELVO_LOG_ERROR(
        "Missing parameter: dynamic_weighting_parameters.join_features");
    return false;
  }
  p.join_features = set->Get("join_features")->AsStringList();
  if (!set->Contains("target_features") ||
      set->Get("target_features")->type != Val::STRING_LIST) {
    KELVO_LOG_ERROR(
        "Missing parameter: dynamic_weighting_parameters.target_features.");
    return false;
  }
  p.target_features = set->Get("target_features")->AsStringList();
  if (set->Contains("cumulative_eigenvalues_ratio")) {
    NumberOf(*set->Get("cumulative_eigenvalues_ratio"),
             &p.cumulative_eigenvalues_ratio);
  }
  if (set->Contains("K") && set->Get("K")->type == Val::INT) {
    const int64 k = set->Get("K")->AsInt();
    // A value below 1 only causes a warning and leaves K at -1, which selects the ratio mode. The
    // upper bound keeps the 64-bit value within int; EstimateDynamicWeights later lowers it to the
    // number of features.
    if (k >= 1) {
      p.K = static_cast<int>(std::min<int64>(k, 1 << 30));
    } else {
      KELVO_LOG(LogWarn,
                "K must be >= 1. Running cumulative eigenvalue ratio "
                "mode instead.");
    }
  }
  if (p.K == -1) {
    KELVO_LOG(LogInfo, "%s",
              ("K will be automatically estimated to include " +
               StringPrintf("%f", p.cumulative_eigenvalues_ratio) +
               " of the sum of all the eigenvalues.")
                  .c_str());
  }
  if (set->PathIsTrue("use_cov_weights")) {
    p.use_cov_weights = true;
    KELVO_LOG(LogInfo,
              "Using full covariance weight matrix to compute total score.");
  }
  *out = std::move(p);
  return true;
}

// Appends one cost per name, in the order of the names, and compares their scaled sum with the
// unit's target cost. Values appended before an error stay in the vector, so the caller must not
// use it when this returns false.
template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::CollectTargetSubCosts(
    const LinguisticItem& item, const LatticeUnit& unit,
    const std::vector<std::string>& names, std::vector<float>* values) {
  const Val* value = RequireFeature(item, kModelScoresDiagKey);
  if (value == nullptr) return false;
  const ModelScoreDiagList* records =
      value->type == Val::VOID
          ? static_cast<const ModelScoreDiagList*>(value->payload.pointer)
          : nullptr;
  if (records == nullptr) {
    KELVO_LOG_ERROR("Feature '%s' holds no diagnostics", kModelScoresDiagKey);
    return false;
  }
  // The row has room for the costs of exactly one model record.
  const ModelScoreDiag* match = nullptr;
  int matches = 0;
  for (const ModelScoreDiag& record : *records) {
    if (record.model_id != unit.unit->model_id()) continue;
    match = &record;
    ++matches;
  }
  if (matches != 1) {
    KELVO_LOG_ERROR("Unit %d has %d target cost records for model %d, not 1",
                    unit.unit->id(), matches, unit.unit->model_id());
    return false;
  }
  float sum = 0.0f;
  for (const std::string& name : names) {
    float cost;
    // A target cost that is missing is an error, unlike a missing join cost, which counts as 0.
    if (match->score_costs == nullptr ||
        !match->score_costs->ContainsPath(name) ||
        !NumberOf(*match->score_costs->GetPath(name), &cost)) {
      KELVO_LOG_ERROR("Feature '%s' not defined!", name.c_str());
      return false;
    }
    values->push_back(cost);
    sum += cost;
  }
  // The stored costs are unscaled; the target cost carries the record's
  // scale factor.
  const float scaled = sum * match->model_scale_factor;
  // For example, costs of 1 and 0.5 with a scale factor of 2 should match a target cost of 3. A
  // difference is only logged here, and the row receives the unscaled values.
  if (std::fabs(static_cast<double>(scaled - unit.target_cost)) >
      kCostTolerance) {
    KELVO_LOG(LogWarn, "%s",
              ("Target cost doesn't match: " + StringPrintf("%f", scaled) +
               " " + StringPrintf("%f", unit.target_cost))
                  .c_str());
  }
  return true;
}

// Computes the join cost with its breakdown and picks the named parts. The sum check fails the
// search if the names do not cover all of the cost, since the weights would then be learned from
// incomplete rows.
template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::CollectJoinSubCosts(
    float base_type_cost, const Unit* left, const Unit* right, int slot,
    const std::vector<std::string>& names, std::vector<float>* values) {
  TreeMap diagnostics;
  const float join =
      JoinCostWithDiagnostics(base_type_cost, left, right, slot, &diagnostics);
  float sum = 0.0f;
  for (const std::string& name : names) {
    float cost = 0.0f;
    if (diagnostics.ContainsPath(name)) {
      const Val* value = diagnostics.GetPath(name);
      if (value == nullptr || !NumberOf(*value, &cost)) cost = 0.0f;
    }
    values->push_back(cost);
    sum += cost;
  }
  if (std::fabs(static_cast<double>(sum - join)) > kCostTolerance) {
    KELVO_LOG_ERROR(
        "%s", ("Join cost doesn't match: " + StringPrintf("%f", sum) + " " +
               StringPrintf("%f", join))
                  .c_str());
    return false;
  }
  return true;
}

// The row of a pair is the candidate's index times the number of predecessors, plus the
// predecessor's index. With 4 predecessors, candidate 1 and predecessor 2 are in row 6. The rows
// map records this by unit ids, so that the caller can verify it.
template <typename T, typename J, typename W>
std::unique_ptr<Eigen::MatrixXf>
UnitSelectionSearch<T, J, W>::BuildCostFeatureMatrix(
    const DynamicWeightingParameters& parameters, const LinguisticItem& item,
    int slot, std::unordered_map<std::string, int>* rows) {
  const LatticeSlot& current = *slots_[slot];
  const int num_join = static_cast<int>(parameters.join_features.size());
  const int num_features =
      num_join + static_cast<int>(parameters.target_features.size());
  // The first slot has no predecessors and gets one row per candidate.
  const size_t num_previous = slot == 0 ? 1 : slots_[slot - 1]->units.size();
  const size_t num_rows = current.units.size() * num_previous;
  if (num_rows == 0 || num_features == 0) {
    KELVO_LOG_ERROR("No sub-costs to weight in slot %d", slot);
    return nullptr;
  }
  std::unique_ptr<Eigen::MatrixXf> matrix(
      new Eigen::MatrixXf(Eigen::MatrixXf::Constant(
          static_cast<Eigen::Index>(num_rows), num_features, -1.0f)));
  float base_type_cost;
  if (!costs_.GetBaseTypeJoinCost(current.name, &base_type_cost)) {
    return nullptr;
  }
  int row = 0;
  for (const auto& u : current.units) {
    std::vector<float> target;
    if (!CollectTargetSubCosts(item, *u, parameters.target_features, &target)) {
      return nullptr;
    }
    auto fill = [&](const std::vector<float>& join) {
      for (int f = 0; f < num_join; ++f) {
        (*matrix)(row, f) = join.empty() ? 0.0f : join[f];
      }
      for (size_t f = 0; f < target.size(); ++f) {
        (*matrix)(row, num_join + static_cast<int>(f)) = target[f];
      }
    };
    // There is no join in the first slot, so its join columns are filled with 0.
    if (slot == 0) {
      (*rows)[StringPrintf("%d", u->unit->id())] = row;
      fill({});
      ++row;
      continue;
    }
    for (const auto& p : slots_[slot - 1]->units) {
      std::vector<float> join;
      if (!CollectJoinSubCosts(base_type_cost, p->unit, u->unit, slot,
                               parameters.join_features, &join)) {
        return nullptr;
      }
      // The matrix has no column for a prosody cost. One that is not zero would be lost from the
      // score, so it ends the search.
      if (u->target_cost != 0.0f || p->target_cost != 0.0f) {
        const float prosody =
            ProsodyCostWithDiagnostics(p->unit, u->unit, slot, nullptr);
        if (prosody != 0.0f) {
          KELVO_LOG_ERROR("%s", ("Prosody cost expected to be zero: " +
                                 StringPrintf("%f", prosody))
                                    .c_str());
          return nullptr;
        }
      }
      (*rows)[StringPrintf("%d %d", u->unit->id(), p->unit->id())] = row;
      fill(join);
      ++row;
    }
  }
  return matrix;
}

template <typename T, typename J, typename W>
std::unique_ptr<Eigen::VectorXf>
UnitSelectionSearch<T, J, W>::EstimateDynamicWeights(
    float ratio, const Eigen::MatrixXf& features, int K, bool clamp,
    Eigen::MatrixXf* projection) {
  // Averages the products of the feature columns over all rows, without subtracting the means, and
  // keeps the strongest eigenvectors of that matrix. The weights are the projection of a vector of
  // ones onto the space they span; keeping every direction would give weights of 1.
  const Eigen::Index m = features.rows();
  const Eigen::Index d = features.cols();
  if (m == 0 || d == 0) {
    KELVO_LOG_ERROR("No sub-costs to weight");
    return nullptr;
  }
  const float scale = static_cast<float>(1.0 / static_cast<double>(m));
  const Eigen::MatrixXf moments = (features.transpose() * features) * scale;
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXf> solver(
      moments, Eigen::ComputeEigenvectors);
  if (solver.info() != Eigen::Success) {
    KELVO_LOG_ERROR("%s", ("Eigen solver failed: " +
                           StringPrintf("%d", static_cast<int>(solver.info())))
                              .c_str());
    return nullptr;
  }
  const Eigen::VectorXf& values = solver.eigenvalues();
  if (K == -1) {
    const float total = values.sum();
    // Happens when all sub-costs of the slot are 0, where a ratio of the sum would mean nothing.
    if (values.size() == 0 || !(total > 0.0f)) {
      K = 1;
    } else {
      // A ratio that the running sum never exceeds keeps every direction.
      K = static_cast<int>(d);
      float running = 0.0f;
      for (Eigen::Index k = 0; k < d; ++k) {
        // Eigen returns the eigenvalues in ascending order, so the largest are read from the end.
        // For 0.5, 1.5 and 8 with ratio 0.9 the running sum must exceed 9: 8 does not, 8 + 1.5
        // does, so K is 2.
        running += values(d - 1 - k);
        if (running > total * ratio) {
          K = static_cast<int>(k + 1);
          break;
        }
      }
    }
    KELVO_LOG(LogInfo, "Including: %d eigenvector subspace.", K);
  }
  // Brings a K from the parameters into the range 1 to d, as rightCols must not be asked for more
  // columns than there are.
  K = std::max(1, std::min<int>(K, static_cast<int>(d)));
  const Eigen::MatrixXf v = solver.eigenvectors().rightCols(K);
  *projection = v * v.transpose();
  std::unique_ptr<Eigen::VectorXf> weights(
      new Eigen::VectorXf(*projection * Eigen::VectorXf::Ones(d)));
  // Applies to the weight vector only. The projection matrix keeps its negative entries, so
  // clamping has no effect on ScoreWithWeightMatrix.
  if (clamp) *weights = weights->cwiseMax(0.0f);
  return weights;
}

// Scores one pair as the weighted sum of its sub-costs plus the predecessor's score, and stores
// the result in the unit if it beats best. The caller sets best to kNoPathScore for each candidate
// and then offers every predecessor in turn.
template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::ScoreWithWeights(
    const Eigen::VectorXf& weights, const Eigen::VectorXf& features,
    int num_join, int num_target, float* best, LatticeUnit* unit,
    LatticeUnit* prev) {
  const Eigen::Index size = features.size();
  float join = 0.0f;
  for (int i = 0; i < num_join; ++i) join += weights(i) * features(i);
  float target = 0.0f;
  for (int i = 0; i < num_target; ++i) {
    // Target features are addressed from the end, as they fill the last columns of the row.
    target += weights(weights.size() - num_target + i) *
              features(size - num_target + i);
  }
  float total = 0.0f;
  for (Eigen::Index i = 0; i < size; ++i) total += weights(i) * features(i);
  if (std::fabs(static_cast<double>((total - join) - target)) >
      kCostTolerance) {
    KELVO_LOG(LogWarn, "%s",
              ("Total score unequal join score plus target score: " +
               StringPrintf("%f", total) + " != " + StringPrintf("%f", join) +
               " + " + StringPrintf("%f", target))
                  .c_str());
  }
  const float previous = prev == nullptr ? 0.0f : prev->paths[0].score;
  const float score = (join + target) + previous;
  // On equal scores the earlier predecessor stays. The target cost is overwritten with its
  // weighted form, so that the diagnostics written later match the score.
  if (score < *best) {
    *best = score;
    PathEntry& entry = unit->paths[0];
    if (prev != nullptr) entry.prev = prev;
    entry.score = score;
    entry.join_cost = join;
    entry.prosody_cost = 0.0f;
    unit->target_cost = target;
  }
}

// Uses the full projection matrix instead of one weight per feature: the total is r times the
// matrix times r, where r holds the square roots of the sub-costs. With the identity matrix this
// is the plain sum, for instance 4 + 9 = 13 from the roots 2 and 3.
template <typename T, typename J, typename W>
bool UnitSelectionSearch<T, J, W>::ScoreWithWeightMatrix(
    const Eigen::MatrixXf& projection, const Eigen::VectorXf& features,
    float* best, LatticeUnit* unit, LatticeUnit* prev) {
  Eigen::VectorXf roots(features.size());
  for (Eigen::Index i = 0; i < features.size(); ++i) {
    // The square root below needs a value that is not negative.
    if (features(i) < 0.0f) {
      KELVO_LOG_ERROR(
          "%s", ("c has a negative value:" + StringPrintf("%f", features(i)))
                    .c_str());
      return false;
    }
    roots(i) = std::sqrt(features(i));
  }
  const float total = roots.dot(projection * roots);
  if (total < 0.0f) {
    KELVO_LOG_ERROR(
        "%s",
        ("Total score is negative: " + StringPrintf("%f", total)).c_str());
    return false;
  }
  const float previous = prev == nullptr ? 0.0f : prev->paths[0].score;
  const float score = total + previous;
  if (score < *best) {
    *best = score;
    PathEntry& entry = unit->paths[0];
    if (prev != nullptr) entry.prev = prev;
    entry.score = score;
    // The total of the matrix form does not split into a join and a target part, so both are
    // marked with -1.
    entry.join_cost = -1.0f;
    entry.prosody_cost = 0.0f;
    unit->target_cost = -1.0f;
  }
  return true;
}

template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::DynamicWeightingSearchLattice(
    LinguisticUtterance* utterance) {
  // Goes through the slots once. For each it builds the matrix, estimates the weights and scores
  // the candidates; the scores build on those of the slot before. An error on the way ends the
  // search before anything is written to path_0.
  DynamicWeightingParameters parameters;
  if (!ReadDynamicWeightingParameters(&parameters)) return;
  if (!BuildLattice(utterance, 1)) return;
  const int n = static_cast<int>(slots_.size());
  const int num_join = static_cast<int>(parameters.join_features.size());
  const int num_target = static_cast<int>(parameters.target_features.size());
  const int d = num_join + num_target;
  // One column of weights per slot, kept until the chosen path is written out, where they are
  // reported per item.
  Eigen::MatrixXf slot_weights = Eigen::MatrixXf::Constant(d, n, -1.0f);
  const LinguisticItem* item = utterance->Specification()->head();
  for (int s = 0; s < n; ++s, item = item->next()) {
    std::unordered_map<std::string, int> rows;
    // Must come before the slot is scored: scoring overwrites target_cost, which the matrix
    // builder compares with the diagnostic records.
    std::unique_ptr<Eigen::MatrixXf> features =
        BuildCostFeatureMatrix(parameters, *item, s, &rows);
    if (features == nullptr) return;
    Eigen::MatrixXf projection;
    std::unique_ptr<Eigen::VectorXf> weights = EstimateDynamicWeights(
        parameters.cumulative_eigenvalues_ratio, *features, parameters.K,
        parameters.clamp_negative_weights_to_zero, &projection);
    if (weights == nullptr) return;
    // Replaces the estimate for either kind of scoring: with weights of 1, or with the identity as
    // matrix, a score is the plain sum of the sub-costs.
    if (parameters.set_weights_to_one) {
      weights->setOnes();
      projection = Eigen::MatrixXf::Identity(d, d);
    }
    slot_weights.col(s) = *weights;
    LatticeSlot& current = *slots_[s];
    const int num_previous =
        s == 0 ? 1 : static_cast<int>(slots_[s - 1]->units.size());
    // The row at which the current candidate's pairs begin. It grows by 1 per candidate in the
    // first slot and by the number of predecessors in the others.
    int c = 0;
    // Scores one (candidate, predecessor) pair with the row `row`.
    auto score = [&](int row, float* best, LatticeUnit* u, LatticeUnit* p) {
      const Eigen::VectorXf x = features->row(row).transpose();
      if (parameters.use_cov_weights) {
        return ScoreWithWeightMatrix(projection, x, best, u, p);
      }
      ScoreWithWeights(*weights, x, num_join, num_target, best, u, p);
      return true;
    };
    for (auto& u : current.units) {
      float best = kNoPathScore;
      if (s == 0) {
        const auto found = rows.find(StringPrintf("%d", u->unit->id()));
        const int mapped = found == rows.end() ? -1 : found->second;
        if (mapped != c) {
          KELVO_LOG_ERROR(
              "%s", ("Row doesn't match: " + StringPrintf("%d %d", c, mapped))
                        .c_str());
        }
        if (!score(c, &best, u.get(), nullptr)) return;
        ++c;
        continue;
      }
      int j = 0;
      for (auto& p : slots_[s - 1]->units) {
        const int expected = c + j;
        const auto found =
            rows.find(StringPrintf("%d %d", u->unit->id(), p->unit->id()));
        const int mapped = found == rows.end() ? -1 : found->second;
        // Matrix and loops must go through the pairs in the same order. A unit that occurs twice
        // in a slot is noticed here as well, since its key maps to the later row.
        if (mapped != expected) {
          KELVO_LOG_ERROR("%s", ("Rows don't match: " +
                                 StringPrintf("%d %d", expected, mapped))
                                    .c_str());
          return;
        }
        if (!score(expected, &best, u.get(), p.get())) return;
        ++j;
      }
      c += num_previous;
    }
  }
  LatticeUnit* unit = BestEnd(false);
  if (unit == nullptr) {
    KELVO_LOG_ERROR("No path through the lattice");
    return;
  }
  LinguisticItem* target = utterance->Specification()->tail();
  for (int slot = n - 1; unit != nullptr && target != nullptr; --slot) {
    TreeMap* path = FeatureSet(target, "path_0");
    DescribeUnit(*unit->unit, path);
    // The stored target cost is the weighted one by now, so selected reports weighted costs, while
    // selected_model is taken from the records.
    WriteSelectedDiagnostics(target, path, *unit, slot, 0);
    TreeMap* weights_set = FeatureSet(path, "dynamic_weights");
    for (int f = 0; f < num_join; ++f) {
      weights_set->Set(parameters.join_features[f],
                       new Val(Val::MakeFloat(slot_weights(f, slot))));
    }
    for (int f = 0; f < num_target; ++f) {
      // The target weights follow the join weights in the column, hence the offset by num_join.
      weights_set->Set(
          parameters.target_features[f],
          new Val(Val::MakeFloat(slot_weights(num_join + f, slot))));
    }
    unit = unit->paths[0].prev;
    target = target->prev();
  }
}

// ---------------------------------------------------------------------------
// Choice of the search.

template <typename T, typename J, typename W>
void UnitSelectionSearch<T, J, W>::RunSearch(LinguisticUtterance* utterance,
                                             int num_paths) {
  // The order of these tests sets the precedence: a request for several paths wins over the
  // multi-pass search, that over dynamic weighting, and that over pruning.
  if (num_paths >= 2) {
    const bool distinct =
        params_->Contains("nbest_algorithm") &&
        params_->Get("nbest_algorithm")->type == Val::STRING &&
        params_->Get("nbest_algorithm")->AsString() == "distinct";
    if (distinct) {
      SearchDistinctNBest(utterance, num_paths);
    } else {
      SearchNBest(utterance, num_paths);
    }
    return;
  }
  // An npass that is missing or is no feature set leaves the number of passes at 1, so the
  // multi-pass search is not chosen.
  const TreeMap* npass = params_->Contains("npass")
                             ? FeatureSetOfValue(params_->Get("npass"))
                             : nullptr;
  int64 nr_passes = 1;
  if (npass != nullptr && npass->Contains("nr_passes") &&
      npass->Get("nr_passes")->type == Val::INT) {
    nr_passes = npass->Get("nr_passes")->AsInt();
  }
  if (nr_passes >= 2) {
    SearchMultiPass(utterance, *npass);
    return;
  }
  if (IsTrue("dynamic_weighting")) {
    DynamicWeightingSearchLattice(utterance);
    return;
  }
  // When file_pruning is present it decides alone. With file_pruning false and unit_pruning true,
  // the plain search runs.
  const bool pruning = params_->Contains("file_pruning")
                           ? IsTrue("file_pruning")
                           : IsTrue("unit_pruning");
  if (pruning) {
    SearchWithPruning(utterance);
  } else {
    Search(utterance, -1);
  }
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_INL_H_
