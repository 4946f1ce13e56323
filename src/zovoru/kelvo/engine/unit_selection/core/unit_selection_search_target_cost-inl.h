// The target costs of the lattice columns: before the search builds its
// lattice, every specification item gets the models of its base type scored
// and sorted ("model_scores"), the number of best models that give enough
// candidate units ("model_cutoff"), with unit scoring the scores of those
// models' units ("unit_scores") and with `diag` the per-feature costs
// ("model_scores_diag").
//
// The class is a template over the voice traits and the cost functions,
// which supply
//
//   static bool FeatureCost(const Voice& voice, const LinguisticItem& item,
//                           int model, const TreeMap& params,
//                           TreeMap* costs_or_null, float* cost);
//   static bool ProsodyCost(const Voice& voice, const TreeMap& uf,
//                           const Unit& unit, const TreeMap& params,
//                           TreeMap* costs_or_null, float* cost);
//
// (unscaled costs; false after an error).
//
// Each item's base type is the one named by its "name"; a name the voice
// lacks is replaced by a diphone fallback (when configured) or by the
// voice's first base type, and then the unit is muted.
//
// Everything stored on the items is a VOID value owning what it points to
// until the voice's ReleaseUtteranceData; values from an earlier computation
// on the same items are released when they are replaced.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_TARGET_COST_INL_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_TARGET_COST_INL_H_

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"
#include "zovoru/kelvo/engine/unit_selection/core/diphone_fallback.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"
#include "zovoru/kelvo/engine/unit_selection/core/specialized_unit_selection_voice-inl.h"
#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search.h"

namespace zovoru {
namespace kelvo {

template <typename Traits, typename Costs>
class ManhattanTargetCost {
 public:
  typedef SpecializedUnitSelectionVoice<Traits> Voice;
  typedef std::decay_t<
      decltype(std::declval<const typename Traits::ModelContainer&>()[0])>
      Model;
  typedef std::decay_t<
      decltype(std::declval<const typename Traits::UnitContainer&>()[0])>
      Unit;

  // The voice must hold at least one base type; neither pointer is owned.
  ManhattanTargetCost(const Voice* voice, const TreeMap* params)
      : voice_(voice), params_(params), diphone_fallback_(params) {
    const BaseType* first = voice_->GetBaseType(0);
    if (first != nullptr) default_basetype_name_ = first->GetName();
    diphone_fallback_.Initialize();
  }

  // Scores every specification item. False (after an error) when a needed
  // parameter or item feature is missing; items before the failing one keep
  // their scores.
  bool ComputeTargetCosts(LinguisticUtterance* utterance);
  bool ComputeModelScores(LinguisticItem* item, const BaseType& base_type,
                          float scale, ModelScoreDiagList* diagnostics);
  bool ComputeUnitScores(LinguisticItem* item, float scale,
                         ModelScoreDiagList* diagnostics);

  const std::string& default_basetype_name() const {
    return default_basetype_name_;
  }

 private:
  // The first base type named `name`, or null.
  const BaseType* FindBaseType(const std::string& name) const {
    for (int i = 0; i < voice_->NumBaseTypes(); ++i) {
      const BaseType* base_type = voice_->GetBaseType(i);
      if (base_type != nullptr && base_type->GetName() == name) {
        return base_type;
      }
    }
    return nullptr;
  }

  const Voice* voice_;
  const TreeMap* params_;
  std::string default_basetype_name_;
  DiphoneFallback diphone_fallback_;
};

namespace target_cost_internal {

// Releases the VOID value under `key` (created as T) and removes it.
template <typename T>
void Release(LinguisticItem* item, const char* key) {
  if (!item->Contains(key)) return;
  const Val* value = item->Get(key);
  if (value->type == Val::VOID) delete static_cast<T*>(value->payload.pointer);
  item->Erase(key);
}

inline void ReleaseDiagnostics(LinguisticItem* item) {
  if (!item->Contains(kModelScoresDiagKey)) return;
  const Val* value = item->Get(kModelScoresDiagKey);
  if (value->type == Val::VOID) {
    DeleteModelScoreDiagList(
        static_cast<ModelScoreDiagList*>(value->payload.pointer));
  }
  item->Erase(kModelScoresDiagKey);
}

}  // namespace target_cost_internal

template <typename Traits, typename Costs>
bool ManhattanTargetCost<Traits, Costs>::ComputeTargetCosts(
    LinguisticUtterance* utterance) {
  const BaseType* default_basetype = FindBaseType(default_basetype_name_);
  const Val* scale_value = RequireFeature(*params_, "target_distance_scale");
  float scale;
  if (scale_value == nullptr) return false;
  if (!NumberOf(*scale_value, &scale)) {
    KELVO_LOG_ERROR("Feature 'target_distance_scale' is not a number");
    return false;
  }
  const bool suppress =
      params_->PathIsTrue("suppress_missing_basetype_warning");
  const bool diag = params_->PathIsTrue("diag");
  const bool unit_scoring = params_->PathIsTrue("unit_scoring");
  for (LinguisticItem* item = utterance->Specification()->head();
       item != nullptr; item = item->next()) {
    const Val* name_value = RequireFeature(*item, "name");
    if (name_value == nullptr) return false;
    if (name_value->type != Val::STRING) {
      KELVO_LOG_ERROR("Feature 'name' is not a text");
      return false;
    }
    const std::string name = name_value->AsString();
    const BaseType* base_type = FindBaseType(name);
    if (base_type == nullptr && diphone_fallback_.active()) {
      std::vector<std::string> fallbacks;
      if (!diphone_fallback_.GetFallbackDiphones(name, &fallbacks)) {
        KELVO_LOG(LogWarn, "Diphone fallback failed");
      } else {
        for (const std::string& fallback : fallbacks) {
          base_type = FindBaseType(fallback);
          if (base_type == nullptr) continue;
          if (!suppress) {
            KELVO_LOG(LogWarn,
                      "Trying to get Basetype %s, not in voice, using "
                      "fallback %s instead",
                      name.c_str(), fallback.c_str());
          }
          break;
        }
      }
    }
    bool mute = name == "sil-sil";
    if (base_type == nullptr) {
      if (!suppress) {
        KELVO_LOG(LogWarn,
                  "Trying to get Basetype %s, not in voice, using %s instead",
                  name.c_str(), default_basetype_name_.c_str());
      }
      base_type = default_basetype;
      mute = true;
    }
    if (base_type == nullptr) {
      KELVO_LOG_ERROR("The voice has no base type to score \"%s\" with",
                      name.c_str());
      return false;
    }
    if (mute) {
      if (item->Contains("voicemod_command") &&
          item->Get("voicemod_command")->type != Val::FEATS) {
        KELVO_LOG_ERROR("Feature 'voicemod_command' is not a feature set");
        return false;
      }
      FeatureSet(item, "voicemod_command")
          ->Set("mute", new Val(Val::MakeBool(true)));
    }
    std::unique_ptr<ModelScoreDiagList, void (*)(ModelScoreDiagList*)>
        diagnostics(diag ? new ModelScoreDiagList : nullptr,
                    &DeleteModelScoreDiagList);
    if (!ComputeModelScores(item, *base_type, scale, diagnostics.get())) {
      return false;
    }
    if (unit_scoring && !ComputeUnitScores(item, scale, diagnostics.get())) {
      return false;
    }
    target_cost_internal::ReleaseDiagnostics(item);
    if (diagnostics != nullptr) {
      item->Set(kModelScoresDiagKey, new Val(Val::VOID, diagnostics.release()));
    }
  }
  return true;
}

template <typename Traits, typename Costs>
bool ManhattanTargetCost<Traits, Costs>::ComputeModelScores(
    LinguisticItem* item, const BaseType& base_type, float scale,
    ModelScoreDiagList* diagnostics) {
  // A cut-off of an earlier computation must not outlive its scores.
  item->Erase("model_cutoff");
  target_cost_internal::Release<ScoreList>(item, kModelScoresKey);
  ScoreList* scores = new ScoreList;
  item->Set(kModelScoresKey, new Val(Val::VOID, scores));
  const int num_models = voice_->NumModels();
  for (int32 id : base_type.model_ids) {
    if (id < 0 || id >= num_models) {
      KELVO_LOG_ERROR("Base type %s lists model %d of %d",
                      base_type.GetName().c_str(), id, num_models);
      return false;
    }
    TreeMap* costs = nullptr;
    if (diagnostics != nullptr) {
      diagnostics->emplace_back();
      ModelScoreDiag& record = diagnostics->back();
      record.model_id = voice_->ModelId(id);
      record.score_costs = new TreeMap;
      record.model_scale_factor = scale;
      costs = record.score_costs;
    }
    float cost;
    if (!Costs::FeatureCost(*voice_, *item, id, *params_, costs, &cost)) {
      return false;
    }
    if (diagnostics != nullptr) diagnostics->back().score = cost * scale;
    scores->push_back({voice_->ModelId(id), cost * scale});
  }
  std::stable_sort(
      scores->begin(), scores->end(),
      [](const ScorePair& a, const ScorePair& b) { return a.score < b.score; });
  int64 budget = 100;
  if (params_->Contains("num_search_units") &&
      params_->Get("num_search_units")->type == Val::INT) {
    budget = params_->Get("num_search_units")->AsInt();
  }
  int64 total = 0;
  for (size_t i = 0; i < scores->size(); ++i) {
    total += voice_->ModelNumUnits((*scores)[i].index);
    if (total > budget) {
      item->Set("model_cutoff",
                new Val(Val::MakeInt(static_cast<int64>(i) + 1)));
      break;
    }
  }
  return true;
}

template <typename Traits, typename Costs>
bool ManhattanTargetCost<Traits, Costs>::ComputeUnitScores(
    LinguisticItem* item, float scale, ModelScoreDiagList* diagnostics) {
  std::vector<int32> include;
  bool has_include;
  if (!ReadIncludedUnits(*item, &include, &has_include)) return false;
  const TreeMap* uf = nullptr;
  if (item->Contains("uf")) {
    uf = FeatureSetOfValue(item->Get("uf"));
    if (uf == nullptr) {
      KELVO_LOG_ERROR("Feature 'uf' is not a feature set");
      return false;
    }
  }
  target_cost_internal::Release<ScoreList>(item, kUnitScoresKey);
  ScoreList* unit_scores = new ScoreList;
  item->Set(kUnitScoresKey, new Val(Val::VOID, unit_scores));
  const ScoreList* model_scores = RequireScoreList(*item, kModelScoresKey);
  if (model_scores == nullptr) return false;
  size_t m = model_scores->size();
  if (item->Contains("model_cutoff") && !has_include &&
      item->Get("model_cutoff")->type == Val::INT) {
    m = std::min<uint64>(m, static_cast<uint64>(std::max<int64>(
                                0, item->Get("model_cutoff")->AsInt())));
  }
  const int num_models = voice_->NumModels();
  const int num_units = voice_->NumUnits();
  for (size_t k = 0; k < m; ++k) {
    const ScorePair pair = (*model_scores)[k];
    if (pair.index < 0 || pair.index >= num_models) {
      KELVO_LOG_ERROR("Scored model %d is not a model of the voice",
                      pair.index);
      return false;
    }
    const int32 first = voice_->ModelFirstUnit(pair.index);
    const int count = voice_->ModelNumUnits(pair.index);
    std::vector<UnitScoreDiag> records(diagnostics != nullptr ? count : 0);
    for (int u = 0; u < count; ++u) {
      const int32 index = first + u;
      if (has_include &&
          std::find(include.begin(), include.end(), index) == include.end()) {
        continue;
      }
      if (index < 0 || index >= num_units) {
        KELVO_LOG_ERROR("Model %d names unit %d of %d", pair.index, index,
                        num_units);
        for (UnitScoreDiag& record : records) delete record.score_costs;
        return false;
      }
      TreeMap* costs = nullptr;
      if (diagnostics != nullptr) {
        records[u].score_costs = new TreeMap;
        costs = records[u].score_costs;
      }
      float prosody = 0.0f;
      if (uf != nullptr &&
          !Costs::ProsodyCost(*voice_, *uf, voice_->units()[index], *params_,
                              costs, &prosody)) {
        for (UnitScoreDiag& record : records) delete record.score_costs;
        return false;
      }
      prosody = prosody * scale;
      unit_scores->push_back({index, pair.score + prosody});
      if (diagnostics != nullptr) {
        records[u].model_scale_factor = scale;
        records[u].score = prosody;
        records[u].unit_id = index;
      }
    }
    if (diagnostics == nullptr) continue;
    // Every record of the model owns its own copy of the unit records.
    bool given = false;
    for (ModelScoreDiag& record : *diagnostics) {
      if (record.model_id != pair.index) continue;
      std::vector<UnitScoreDiag>* copy =
          new std::vector<UnitScoreDiag>(records);
      if (given) {
        for (UnitScoreDiag& unit : *copy) {
          if (unit.score_costs == nullptr) continue;
          TreeMap* tree = new TreeMap;
          tree->DeepCopy(*unit.score_costs);
          unit.score_costs = tree;
        }
      }
      given = true;
      if (record.unit_diagnostics != nullptr) {
        for (UnitScoreDiag& unit : *record.unit_diagnostics) {
          delete unit.score_costs;
        }
        delete record.unit_diagnostics;
      }
      record.unit_diagnostics = copy;
    }
    if (!given) {
      for (UnitScoreDiag& unit : records) delete unit.score_costs;
    }
  }
  return true;
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_TARGET_COST_INL_H_
