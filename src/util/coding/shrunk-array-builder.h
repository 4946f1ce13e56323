// The builder behind ShrunkArray::Build. It lives for one call: it gathers
// statistics of the values, computes the exact size in bits of several
// candidate encodings, keeps the smallest (the first one examined among
// equal sizes) and writes the words and the two descriptor words.
//
// Candidates, in the order examined:
//   1. fixed width: one profile of the width of the largest value;
//   2. (complexity 2 and 3) a single profile coded through a sub-lexicon;
//   3. (complexity 2 and 3) four direct profiles with a profile bitmap;
//   4. (complexity 3) lexicons of the most frequent values for the first
//      profiles, then direct profiles, then a sub-lexicon, with a bitmap.
#ifndef UTIL_CODING_SHRUNK_ARRAY_BUILDER_H_
#define UTIL_CODING_SHRUNK_ARRAY_BUILDER_H_

#include <array>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"

template <typename T>
class ShrunkArrayBuilder {
 public:
  // Bit lengths run from 0 to 64.
  static constexpr int kNumWidths = 65;

  // The builder reads values[0..n-1], writes descriptor[0..1] and appends to
  // *out; all must outlive it.
  ShrunkArrayBuilder(const T* values, uint32 n, int complexity,
                     uint64* descriptor, std::vector<uint64>* out);
  ShrunkArrayBuilder(const ShrunkArrayBuilder&) = delete;
  ShrunkArrayBuilder& operator=(const ShrunkArrayBuilder&) = delete;

  // Chooses the encoding and writes it. Call once.
  void Build();

 private:
  struct ValueFreq {
    T value;
    int64 freq;
  };

  // Statistics of the top k values of the repeated-value list R.
  struct PrefixRecord {
    int64 freq_cumulative;  // frequencies of R[0..k-1]
    T value_max_prior;      // the largest of R[0..k-1], 0 for k = 0
    int width_max_prior;    // its bit length
    // Number of the width-count snapshot of k, or -1 when k has more than
    // three bits set (no sum of three lexicon sizes gives it).
    int64 values_remaining_rank;
  };

  using WidthCounts = std::array<int64, kNumWidths>;

  // A choice for the last `r` profiles, as the profile search returns it.
  struct Solution {
    int64 bits_main = 0;
    int64 bits_lex = 0;
    int width_main[4] = {-1, -1, -1, -1};
    int width_lex[7] = {-1, -1, -1, -1, -1, -1, -1};
  };

  // Statistics (complexity 2 and 3).
  void CollectStatistics();
  const WidthCounts& Snapshot(int64 k) const;

  // Direct cost tables over the histogram `counts` (by bit length).
  void PrepareDirectCosts(const int64* counts);
  // Cheapest cost of the values up to length w with L + 2 profiles, the top
  // one of width w; returns the cost and sets *split to the next width.
  int64 BestSplit(int p, int w, int* split) const;

  // Table bits of a sub-lexicon of n values whose bit lengths are counted
  // in g; field_widths receives the widths of its four fields.
  int64 SublexiconCost(int64 n, const WidthCounts& g, int* field_widths) const;

  // The cheapest choice for the last `profiles_remaining` profiles when the
  // top `values_covered` repeated values are in earlier lexicons, with
  // lexicons of at least 2^min_exponent entries, costing less than
  // `budget` bits. Returns false when there is none.
  bool FindBestProfiles(int profiles_remaining, int min_exponent,
                        int64 values_covered, int64 budget, Solution* solution);

  // Output of the chosen encoding.
  void Output();
  void Put(uint64 data, int width);
  int Classify(T value, uint64* raw) const;

  // Inputs.
  const T* values_;
  int64 positions_;
  int complexity_;
  uint64* descriptor_;
  std::vector<uint64>* out_;

  // Value statistics.
  int64 padded_positions_ = 0;
  std::unordered_map<T, int64> freq_;
  int64 values_repeated_ = 0;
  int64 values_distinct_ = 0;
  std::vector<ValueFreq> repeated_;  // R: by frequency, then value
  int width_min_ = 0;
  int width_max_ = 0;
  int64 positions_by_width_[kNumWidths] = {};
  int64 distinct_by_width_[kNumWidths] = {};
  int64 singletons_by_width_[kNumWidths] = {};
  std::vector<PrefixRecord> prefix_;
  std::vector<WidthCounts> snapshots_;

  // Direct cost tables T0, T1, T2 by width, and the split widths of T1, T2.
  int64 direct_cost_[3][kNumWidths] = {};
  int direct_split_[3][kNumWidths] = {};
  const int64* direct_counts_ = nullptr;

  // The chosen solution.
  bool multi_profile_ = false;
  int64 best_bits_main_ = 0;
  int64 best_bits_lex_ = 0;
  int64 best_bits_bitmap_ = 0;
  int best_width_main_[4] = {-1, -1, -1, -1};
  int best_width_lex_[7] = {-1, -1, -1, -1, -1, -1, -1};

  // Output state.
  uint64 bit_buffer_ = 0;
  int bits_buffered_ = 0;
  uint64 offset_base_ = 0;
  std::unordered_map<T, uint64> codes_;  // value -> (raw << 2) | profile
  int direct_begin_ = 0;
  int direct_last_ = 0;
  uint64 direct_max_[4] = {};
};

#endif  // UTIL_CODING_SHRUNK_ARRAY_BUILDER_H_
