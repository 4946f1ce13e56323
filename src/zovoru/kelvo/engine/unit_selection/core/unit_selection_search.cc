#include "zovoru/kelvo/engine/unit_selection/core/unit_selection_search.h"

#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

std::string FormatLatticeStats(const LatticeStats& stats) {
  const double slots = stats.number_of_slots;
  const double units = stats.total_units;
  const double models = stats.total_models;
  return StringPrintf(
      "___                    number_of_slots: %d\n"
      "___ average_num_units_per_lattice_slot: %f\n"
      "___       average_num_units_per_model : %f\n"
      "___        total_num_models_in_lattice: %d\n"
      "___           min_num_units_per_model : %d [model id: %d]\n"
      "___           max_num_units_per_model : %d [model id: %d]",
      stats.number_of_slots, units / slots, units / models,
      static_cast<int>(stats.total_models),
      static_cast<int>(stats.min_units_per_model), stats.min_model_id,
      static_cast<int>(stats.max_units_per_model), stats.max_model_id);
}

std::string IntVectorToString(const std::vector<int32>& values,
                              const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += separator;
    text += StringPrintf("%d", values[i]);
  }
  return text;
}

const Val* RequireFeature(const TreeMap& tree, const std::string& key) {
  if (!tree.Contains(key)) {
    KELVO_LOG_ERROR("Feature '%s' not defined!", key.c_str());
    return nullptr;
  }
  return tree.Get(key);
}

bool NumberOf(const Val& value, float* number) {
  if (value.type == Val::INT) {
    *number = static_cast<float>(value.AsInt());
    return true;
  }
  if (value.type == Val::FLOAT) {
    *number = value.AsFloat();
    return true;
  }
  return false;
}

const ScoreList* RequireScoreList(const TreeMap& item, const char* key) {
  const Val* value = RequireFeature(item, key);
  if (value == nullptr) return nullptr;
  if (value->type != Val::VOID || value->payload.pointer == nullptr) {
    KELVO_LOG_ERROR("Feature '%s' does not hold a score list", key);
    return nullptr;
  }
  return static_cast<const ScoreList*>(value->payload.pointer);
}

TreeMap* FeatureSet(TreeMap* tree, const std::string& name) {
  tree->AddFeatureSet(name);
  Val* value = tree->Get(name);
  if (value->type != Val::FEATS || value->AsFeats() == nullptr) {
    tree->Set(name, new Val(Val::MakeFeats()));
    value = tree->Get(name);
  }
  return value->AsFeats();
}

bool ReadIncludedUnits(const TreeMap& item, std::vector<int32>* included,
                       bool* has_include) {
  *has_include = false;
  if (!item.Contains("unit_include")) return true;
  const Val* value = item.Get("unit_include");
  if (value->type != Val::INT_LIST) {
    KELVO_LOG_ERROR("Feature 'unit_include' is not an integer list");
    return false;
  }
  *included = value->AsIntList();
  *has_include = true;
  KELVO_LOG(LogDebug, "unit_include = [ %s ]",
            IntVectorToString(*included, ", ").c_str());
  return true;
}

const TreeMap* FeatureSetOfValue(const Val* value) {
  if (value == nullptr || value->type != Val::FEATS) return nullptr;
  return value->AsFeats();
}

bool IntAtPath(const TreeMap& tree, const std::string& path, int64* value) {
  if (!tree.ContainsPath(path)) return false;
  const Val* found = tree.GetPath(path);
  if (found == nullptr || found->type != Val::INT) return false;
  *value = found->AsInt();
  return true;
}

}  // namespace kelvo
}  // namespace zovoru
