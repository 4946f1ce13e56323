/*
 * Keeps deep copies of feature trees for a text voice, in one class together with a name and a
 * phone-position pair. Copying goes through CopyInto, which also reports whether the target tree
 * was empty beforehand. The LinguisticAttributes arguments are ignored.
 */
#include "zovoru/kelvo/engine/unit_selection/core/manhattan_target_features.h"

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/val.h"

namespace zovoru {
namespace kelvo {
namespace {

// DeepCopy refuses to append to a tree that holds anything.
bool CopyInto(const TreeMap& source, TreeMap* target) {
  // Read before the copy, as the size afterwards would no longer tell.
  const bool empty = target->size() == 0;
  target->DeepCopy(source);
  return empty;
}

}  // namespace

void ManhattanTargetFeaturesFlexible::SetFeatures(const LinguisticAttributes*,
                                                  const TreeMap& features) {
  CopyInto(features, features_.get());
  const Val* name = features.Contains("name") ? features.Get("name") : nullptr;
  if (name == nullptr || name->type != Val::STRING) {
    KELVO_LOG_ERROR("Model features do not contain a name");
    return;
  }
  name_ = name->AsString();
  PhonPos::ReadPair(&phon_pos, name_.find('-') != std::string::npos, features);
}

void ManhattanTargetFeaturesFlexible::GetFeatures(const LinguisticAttributes*,
                                                  TreeMap* out) const {
  // Copied first, because the Set call below would leave the target non-empty.
  CopyInto(*features_, out);
  // The name is empty until SetFeatures has met a string "name"; no positions are written in that
  // case.
  if (name_.empty()) {
    KELVO_LOG_ERROR("Model features do not contain a name");
    return;
  }
  out->Set("name", new Val(Val::MakeString(name_)));
  PhonPos::WritePair(phon_pos, name_.find('-') != std::string::npos, out);
}

FlexibleFeatureTree::FlexibleFeatureTree(const FlexibleFeatureTree& other)
    : tree_(new TreeMap) {
  if (!CopyInto(*other.tree_, tree_.get())) {
    KELVO_LOG_ERROR("Failed deepcopy");
  }
}

FlexibleFeatureTree& FlexibleFeatureTree::operator=(
    const FlexibleFeatureTree& other) {
  // Self-assignment must stop here, since the reset below would destroy the source tree. The new
  // tree gives the copy an empty target.
  if (this == &other) return *this;
  tree_.reset(new TreeMap);
  if (!CopyInto(*other.tree_, tree_.get())) {
    KELVO_LOG_ERROR("Failed deepcopy");
  }
  return *this;
}

bool FlexibleFeatureTree::SetFeatures(const LinguisticAttributes*,
                                      const TreeMap& features) {
  // The result is false when this tree already held something before the call.
  return CopyInto(features, tree_.get());
}

bool FlexibleFeatureTree::GetFeatures(const LinguisticAttributes*,
                                      TreeMap* out) const {
  return CopyInto(*tree_, out);
}

}  // namespace kelvo
}  // namespace zovoru
