// Helpers of the unit-selection search that do not depend on the voice
// layout: the lattice statistics, the feature lookups that the search makes
// on the target items and its parameter switches.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_H_

#include <limits>
#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/search_data.h"

namespace zovoru {
namespace kelvo {

// The score of a path entry that no path has reached yet.
constexpr float kNoPathScore = std::numeric_limits<float>::max();
// Score and join cost of a unit that the multi-pass search freezes.
constexpr float kFrozenUnitScore = 1000.0f;
// Largest number of paths an n-best search produces and of passes a
// multi-pass search runs; larger requests are refused.
constexpr int kMaxNBestPaths = 4096;
constexpr int kMaxSearchPasses = 1000;
// Tolerance of the consistency checks of the dynamic weighting search.
constexpr double kCostTolerance = 0.001;

// Counters of one lattice build, stored in the utterance as "lattice_stats".
struct LatticeStats {
  int32 number_of_slots = 0;
  uint32 total_units = 0;
  uint32 total_models = 0;
  uint32 min_units_per_model = 0xFFFFFFFFu;
  int32 min_model_id = -1;
  uint32 max_units_per_model = 0;
  int32 max_model_id = -1;
};

// The six-line text of the statistics (no newline at the end).
std::string FormatLatticeStats(const LatticeStats& stats);

// The values in decimal joined by `separator`; "" for none.
std::string IntVectorToString(const std::vector<int32>& values,
                              const std::string& separator);

// The value under `key`, or null after the error "Feature '%s' not
// defined!" when the tree has none.
const Val* RequireFeature(const TreeMap& tree, const std::string& key);

// The number held by an INT or FLOAT value, as a float; false for other
// kinds.
bool NumberOf(const Val& value, float* number);

// The score list stored under `key` (a VOID value); null after an error
// when the item has none or holds another kind of value there.
const ScoreList* RequireScoreList(const TreeMap& item, const char* key);

// The feature set `name` of `tree`, created when absent; a value of
// another kind under that name is replaced by an empty set.
TreeMap* FeatureSet(TreeMap* tree, const std::string& name);

// The item's "unit_include" list in `*included` and whether it has one
// (an empty list counts); false (after an error) for a value of another
// kind.
bool ReadIncludedUnits(const TreeMap& item, std::vector<int32>* included,
                       bool* has_include);

// The tree of a feature-set value; null for other kinds.
const TreeMap* FeatureSetOfValue(const Val* value);

// The integer at the dotted `path`, false when it is absent or of another
// kind.
bool IntAtPath(const TreeMap& tree, const std::string& path, int64* value);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_UNIT_SELECTION_SEARCH_H_
