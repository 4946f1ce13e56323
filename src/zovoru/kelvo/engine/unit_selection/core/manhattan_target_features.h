// The text voice's target record of one segment: its phone-position pair,
// its name and a private copy of its model features. The voice stores one
// on every target item under "fast_mf" before the search.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_MANHATTAN_TARGET_FEATURES_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_MANHATTAN_TARGET_FEATURES_H_

#include <memory>
#include <string>

#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"
#include "zovoru/kelvo/engine/unit_selection/core/phon_pos.h"

namespace zovoru {
namespace kelvo {

class ManhattanTargetFeaturesFlexible {
 public:
  ManhattanTargetFeaturesFlexible() : features_(new TreeMap) {}
  ManhattanTargetFeaturesFlexible(const ManhattanTargetFeaturesFlexible&) =
      delete;
  ManhattanTargetFeaturesFlexible& operator=(
      const ManhattanTargetFeaturesFlexible&) = delete;

  // Copies `features`, then takes the name and (a diphone when the name
  // holds '-') the phone positions; without a "name" an error, and name and
  // positions stay.
  void SetFeatures(const LinguisticAttributes* attributes,
                   const TreeMap& features);
  // Writes the copy, the name and the phone positions into `out`.
  void GetFeatures(const LinguisticAttributes* attributes, TreeMap* out) const;

  PhonPosPair phon_pos;
  const TreeMap& features() const { return *features_; }
  const std::string& name() const { return name_; }

 private:
  std::unique_ptr<TreeMap> features_;
  std::string name_;
};

// An owned deep copy of a feature tree.
class FlexibleFeatureTree {
 public:
  FlexibleFeatureTree() : tree_(new TreeMap) {}
  FlexibleFeatureTree(const FlexibleFeatureTree& other);
  FlexibleFeatureTree& operator=(const FlexibleFeatureTree& other);

  bool SetFeatures(const LinguisticAttributes* attributes,
                   const TreeMap& features);
  bool GetFeatures(const LinguisticAttributes* attributes, TreeMap* out) const;
  const TreeMap& tree() const { return *tree_; }

 private:
  std::unique_ptr<TreeMap> tree_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_MANHATTAN_TARGET_FEATURES_H_
