// Typed lookups in a feature tree that tolerate a missing or mistyped
// feature: required values, numbers and nested feature sets (found, or made
// when absent). The HMM synthesizer, the unit-selection search and its cost
// functions, voice modification and the concatenative wave synthesis read and
// write their per-item records through these.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_TREE_MAP_FEATURES_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_TREE_MAP_FEATURES_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {

// The value under `name`, or null after the error "Feature '<name>' not
// defined!" when the tree has none.
inline const Val* RequireFeature(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name)) {
    KELVO_LOG_ERROR("Feature '%s' not defined!", name.c_str());
    return nullptr;
  }
  return tree.Get(name);
}

// The number an INT or FLOAT value holds, as a float; false (and `*number`
// untouched) for other kinds.
inline bool NumberOfValue(const Val& value, float* number) {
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

// The number under `name` as a float (an integer converts); false (and
// `*value` untouched) when it is absent or not a number.
inline bool NumberFeature(const TreeMap& tree, const std::string& name,
                          float* value) {
  return tree.Contains(name) && NumberOfValue(*tree.Get(name), value);
}

// Whether the feature under `name` is a number (INT or FLOAT).
inline bool HasNumberFeature(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name)) return false;
  const int type = tree.Get(name)->type;
  return type == Val::INT || type == Val::FLOAT;
}

// The number a value holds, as a float: an integer converts and any other
// kind is read as a float, so the caller checks the kind first.
inline float NumberValue(const Val& value) {
  if (value.type == Val::INT) {
    return static_cast<float>(value.payload.int_value);
  }
  return value.payload.float_value;
}

// NumberValue of the feature under `name`, which must be present.
inline float NumberFeatureValue(const TreeMap& tree, const std::string& name) {
  return NumberValue(*tree.Get(name));
}

// The feature set under `name`, or null when absent or of another kind.
inline TreeMap* FindFeatureSet(const TreeMap& tree, const std::string& name) {
  if (!tree.Contains(name)) return nullptr;
  const Val* value = tree.Get(name);
  if (value->type != Val::FEATS) return nullptr;
  return value->AsFeats();
}

// The feature set under `name`, created when absent; a value of another
// kind under that name is replaced by an empty set.
inline TreeMap* EnsureFeatureSet(TreeMap* tree, const std::string& name) {
  tree->AddFeatureSet(name);
  Val* value = tree->Get(name);
  if (value->type != Val::FEATS || value->AsFeats() == nullptr) {
    tree->Set(name, new Val(Val::MakeFeats()));
    value = tree->Get(name);
  }
  return value->AsFeats();
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_TREE_MAP_FEATURES_H_
