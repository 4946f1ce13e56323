/*
 * Turns parameter subtrees into cost lookups and computes the small distances between MFCC
 * vectors. Both table classes load through ReadTable, which delivers a scale and entries sorted by
 * key; one spreads them over a dense matrix indexed by value, the other keeps a list of patterns
 * that each lookup searches from front to back. Costs are stored unscaled and multiplied by the
 * scale on lookup, so a table has to be read before it is asked. The free distance functions keep
 * no state.
 */
#include "zovoru/kelvo/engine/unit_selection/core/cost_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/tree_map_features.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/unit_selection/core/voice_records.h"

namespace zovoru {
namespace kelvo {
namespace {

// The scale and the entries of a table subtree, entries sorted by key.
bool ReadTable(const TreeMap& tree, float* scale,
               std::vector<std::pair<std::string, float>>* entries) {
  // The order of the tests matters: presence is checked before Get is dereferenced, and the type
  // before AsFeats is called.
  if (!tree.Contains("scale") || !tree.Contains("sub") ||
      !NumberOfValue(*tree.Get("scale"), scale) ||
      tree.Get("sub")->type != Val::FEATS ||
      tree.Get("sub")->AsFeats() == nullptr) {
    KELVO_LOG_ERROR("A cost table needs a number \"scale\" and a set \"sub\"");
    return false;
  }
  const TreeMap* sub = tree.Get("sub")->AsFeats();
  if (sub->size() > 0) {
    for (const auto& entry : sub->map()) {
      float number;
      // A value that is not a number drops only its own entry; the rest of the table still loads
      // and the read succeeds.
      if (!NumberOfValue(*entry.second, &number)) {
        KELVO_LOG_ERROR("Cost table entry %s is not a number",
                        entry.first.c_str());
        continue;
      }
      entries->emplace_back(entry.first, number);
    }
  }
  // Sorting fixes the order in which PhonPosCostTable::Cost meets its patterns, and with it which
  // of two equally near ones wins.
  std::sort(entries->begin(), entries->end());
  return true;
}

// The distance of a pattern position from a context position.
float Distance(const PhonPos& p, const PhonPos& q) {
  // Within one type the mismatches of the other three codes add up: 1 where the pattern holds the
  // lenient code (2 for a boundary, 0 for the number), otherwise 5, so at most 15. Leniency is
  // read from p alone, so pattern and context must not be swapped.
  if (p.phone_type == q.phone_type) {
    float d = 0.0f;
    if (p.phone_boundary_before != q.phone_boundary_before) {
      d += p.phone_boundary_before == 2 ? 1.0f : 5.0f;
    }
    if (p.phone_boundary_after != q.phone_boundary_after) {
      d += p.phone_boundary_after == 2 ? 1.0f : 5.0f;
    }
    if (p.phone_pos_number != q.phone_pos_number) {
      d += p.phone_pos_number == 0 ? 1.0f : 5.0f;
    }
    return d;
  }
  // Across types the boundaries and the number are ignored. Pattern type 4 meets context type 2 or
  // 3 for 1; other unequal types cost 20, more than the worst mismatch within a type.
  return p.phone_type == 4 && (q.phone_type == 2 || q.phone_type == 3) ? 1.0f
                                                                       : 20.0f;
}

// Strict equality of all four codes; the lenient codes of Distance have no special meaning here.
bool SameCodes(const PhonPos& a, const PhonPos& b) {
  return a.phone_boundary_before == b.phone_boundary_before &&
         a.phone_type == b.phone_type &&
         a.phone_pos_number == b.phone_pos_number &&
         a.phone_boundary_after == b.phone_boundary_after;
}

// Splits "x-y" at its first '-'.
void SplitPair(const std::string& text, PhonPosPair* pair) {
  // Without a dash, substr(0, npos) gives the whole text to the left side and the right side
  // parses an empty string.
  const size_t dash = text.find('-');
  pair->left.Parse(text.substr(0, dash));
  pair->right.Parse(dash == std::string::npos ? std::string()
                                              : text.substr(dash + 1));
}

}  // namespace

bool SubstitutionCostTable::Read(const TreeMap& tree,
                                 const BidirectionalMap<short>& values) {
  std::vector<std::pair<std::string, float>> entries;
  if (!ReadTable(tree, &scale, &entries)) return false;
  // The default needs a pass of its own because the matrix is filled with it before any listed
  // pair is stored. Without a "default" entry, default_cost keeps the value it had.
  for (const auto& entry : entries) {
    if (entry.first == "default") default_cost = entry.second;
  }
  const int n = values.Size();
  matrix = Eigen::MatrixXf::Constant(n, n, default_cost);
  for (const auto& entry : entries) {
    if (entry.first == "default") continue;
    // Only the first underscore separates, so "a_b_c" means a against b_c. A first value whose own
    // name has an underscore cannot be written this way.
    const size_t split = entry.first.find('_');
    const std::string a_name = entry.first.substr(0, split);
    const std::string b_name =
        split == std::string::npos ? "" : entry.first.substr(split + 1);
    const int a = values.GetIndex(a_name);
    const int b = values.GetIndex(b_name);
    if (a < 0 || b < 0 || a >= n || b >= n) {
      KELVO_LOG_ERROR("Skipping substitution cost %s of unknown values",
                      entry.first.c_str());
      continue;
    }
    // One direction only: a_b sets (a, b) and leaves (b, a) at the default.
    matrix(a, b) = entry.second;
  }
  return true;
}

float SubstitutionCostTable::UnscaledCost(int16 a, int16 b) const {
  // Equality is tested before the range, so two equal indexes cost 0 even when both are -1, and a
  // listed a_a entry has no effect.
  if (a == b) return 0.0f;
  if (a < 0 || b < 0 || a >= matrix.rows() || b >= matrix.cols()) {
    return default_cost;
  }
  return matrix(a, b);
}

float SubstitutionCostTable::Cost(int16 a, int16 b) const {
  return UnscaledCost(a, b) * scale;
}

bool PhonPosCostTable::Read(const TreeMap& tree) {
  std::vector<std::pair<std::string, float>> read;
  if (!ReadTable(tree, &scale, &read)) return false;
  // Cleared only after ReadTable succeeded, so a failed read keeps the old patterns and a repeated
  // one does not add to them.
  entries.clear();
  for (const auto& entry : read) {
    if (entry.first == "default") {
      default_cost = entry.second;
      continue;
    }
    PhonPosCostEntry pattern;
    // The text before '%' is the pattern for the first context pair, the text after it for the
    // second. For "#i11-v%#i11-v" each half is then split at its dash.
    const size_t percent = entry.first.find('%');
    SplitPair(entry.first.substr(0, percent), &pattern.first);
    SplitPair(percent == std::string::npos ? std::string()
                                           : entry.first.substr(percent + 1),
              &pattern.second);
    pattern.cost = entry.second;
    entries.push_back(pattern);
  }
  return true;
}

float PhonPosCostTable::Cost(const PhonPosPair& first,
                             const PhonPosPair& second) const {
  // Equal contexts are free whatever the patterns say, even if one of them matches both exactly.
  if (SameCodes(first.left, second.left) &&
      SameCodes(first.right, second.right)) {
    return 0.0f;
  }
  if (entries.empty()) return default_cost * scale;
  // The four distances sum to at most 80, so the first pattern always replaces this start value.
  float best = std::numeric_limits<float>::max();
  const PhonPosCostEntry* winner = &entries.front();
  for (const PhonPosCostEntry& e : entries) {
    float total = Distance(e.first.left, first.left);
    total += Distance(e.first.right, first.right);
    total += Distance(e.second.left, second.left);
    total += Distance(e.second.right, second.right);
    // Strictly less, so a later pattern at the same distance does not displace an earlier one. The
    // distance only selects the winner; the result is the winner's own cost.
    if (total < best) {
      best = total;
      winner = &e;
    }
  }
  return winner->cost * scale;
}

float MfccEuclideanDistance(const float* a, const float* b) {
  float sum = 0.0f;
  for (int k = 0; k < kNumMfc; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(sum);
}

float MfccEuclideanDistance(const std::vector<float>& a,
                            const std::vector<float>& b) {
  // A vector with fewer than kNumMfc values yields 0, the same as identical vectors; values past
  // kNumMfc are ignored.
  if (a.size() < kNumMfc || b.size() < kNumMfc) return 0.0f;
  return MfccEuclideanDistance(a.data(), b.data());
}

float NormalizedMfccDistance(const float* a, const float* b, const float* s) {
  float sum = 0.0f;
  for (int k = 0; k < kNumMfc; ++k) {
    // A coefficient whose spread is not positive enters undivided, which avoids a division by
    // zero.
    const float t = s[k] > 0 ? (a[k] - b[k]) / s[k] : a[k] - b[k];
    sum += t * t;
  }
  return std::sqrt(sum);
}

float NormalizedMfccDistance(const std::vector<float>& a,
                             const std::vector<float>& b,
                             const std::vector<float>& s) {
  if (a.size() < kNumMfc || b.size() < kNumMfc || s.size() < kNumMfc) {
    return 0.0f;
  }
  return NormalizedMfccDistance(a.data(), b.data(), s.data());
}

float RelativeDeviation(float x, float r, float s) {
  // A positive s is the unit of the deviation; otherwise r is. x = 3, r = 2 gives 0.5 with s = 2
  // and also 0.5 with s = 0. With r as divisor the result takes the sign of r.
  if (s > 0) return std::fabs(x - r) / s;
  if (r == 0) return 0.0f;
  return std::fabs(x - r) / r;
}

float MfccDistanceDeviation(const float* a, const float* b, const float* s,
                            float r, float spread) {
  const float d = NormalizedMfccDistance(a, b, s);
  // Identical vectors count as no deviation. Without this exit, d = 0 with r = 1 and spread = 1
  // would give 1.
  if (d == 0) return 0.0f;
  return std::fabs(RelativeDeviation(d, r, spread));
}

}  // namespace kelvo
}  // namespace zovoru
