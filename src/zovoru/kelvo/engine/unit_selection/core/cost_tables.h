// The cost tables of the Manhattan target cost, read from subtrees of the
// engine parameters:
//
//   <feature>.scale 10 ;
//   <feature>.sub.default 70 ;         (optional)
//   <feature>.sub.a_b 3 ;              substitution: value a meeting value b
//   <feature>.sub.#i11-v%#i11-v 2 ;    phone position: pattern pair, cost
//
// A phone-position cost is that of the listed pattern nearest to the pair
// of contexts, "*" marks, "**" numbers and "c" types matching cheaply.
// Entries are taken in key order, so that equal distances always resolve
// the same way. Also the small distance functions of the join and target
// costs.
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_COST_TABLES_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_COST_TABLES_H_

#include <vector>

#include "Eigen/Core"
#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/bidirectional_map-inl.h"
#include "zovoru/kelvo/engine/common/core/tree_map.h"
#include "zovoru/kelvo/engine/unit_selection/core/phon_pos.h"

namespace zovoru {
namespace kelvo {

class SubstitutionCostTable {
 public:
  // Reads the table; false (with an error) without "scale" or "sub".
  // Entries naming a value the map lacks are reported and skipped.
  bool Read(const TreeMap& tree, const BidirectionalMap<short>& values);
  // 0 for equal values; the listed cost x scale; default x scale for a
  // pair not listed or an index outside the table (-1, 255 for a value
  // missing from a record).
  float Cost(int16 a, int16 b) const;
  float UnscaledCost(int16 a, int16 b) const;

  float scale = 0.0f;
  float default_cost = 70.0f;
  Eigen::MatrixXf matrix;
};

struct PhonPosCostEntry {
  PhonPosPair first;
  PhonPosPair second;
  float cost = 0.0f;
};

class PhonPosCostTable {
 public:
  // Reads the table; false (with an error) without "scale" or "sub".
  bool Read(const TreeMap& tree);
  // 0 for equal contexts; else the cost of the nearest pattern (the
  // earliest of equally near ones) x scale; default x scale when the table
  // lists no pattern.
  float Cost(const PhonPosPair& first, const PhonPosPair& second) const;

  std::vector<PhonPosCostEntry> entries;
  float scale = 0.0f;
  float default_cost = 0.0f;
};

float MfccEuclideanDistance(const float* a, const float* b);
float MfccEuclideanDistance(const std::vector<float>& a,
                            const std::vector<float>& b);
float NormalizedMfccDistance(const float* a, const float* b, const float* s);
float NormalizedMfccDistance(const std::vector<float>& a,
                             const std::vector<float>& b,
                             const std::vector<float>& s);
float RelativeDeviation(float x, float r, float s);
float MfccDistanceDeviation(const float* a, const float* b, const float* s,
                            float r, float spread);
inline float ManhattanDistance(float x, float y) {
  return x > y ? x - y : y - x;
}
inline float SelectWeight(bool flag, float value, float w_true, float w_false) {
  return (flag ? w_true : w_false) * value;
}
inline float NonZeroIndicator(int i, int j) {
  return i == 0 && j == 0 ? 0.0f : 1.0f;
}

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_CORE_COST_TABLES_H_
