// Nested feature sets of a feature tree: the lookup that tolerates a missing
// set and the one that makes it. The unit-selection search, its cost
// functions, voice modification and the concatenative wave synthesis all
// read and write their per-item records through these.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FEATURE_SETS_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FEATURE_SETS_H_

#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {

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

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_FEATURE_SETS_H_
