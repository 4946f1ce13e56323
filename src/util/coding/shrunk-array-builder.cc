/*
 * Packs an array of unsigned integers into 64-bit words appended to a vector, with a two-word
 * descriptor of the layout. Build gathers statistics, prices several encodings in bits and keeps
 * the cheapest, which Output then writes. A value is stored either directly in a few bits or as an
 * index into a table of distinct values. Up to four such profiles can be mixed, a two-bit code per
 * element telling which applies. The choice passes to Output through the best_ members, so the
 * widths priced must be exactly the widths written.
 */
#include "util/coding/shrunk-array-builder.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "util/coding/shrunk-array.h"

namespace {

constexpr int64 kint64max = std::numeric_limits<int64>::max();
constexpr int64 kint64one = 1;
// Largest bit position of the stored form (51-bit offsets).
constexpr uint64 kOffsetMax = (uint64{1} << 51) - 1;
// Largest distance between the two anchors of a block (13-bit field).
constexpr uint64 kHalfBlockSizeMax = 4096;
// Bits of a profile code; a table index leaves room for it in a 64-bit code.
constexpr int kProfileBits = 2;

// Number of bits of v, 0 for 0.
inline int BitLength(uint64 v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

// Index width of a table of n >= 1 entries.
inline int IndexWidth(int64 n) { return BitLength(static_cast<uint64>(n - 1)); }

// Descriptor fields: a 7-bit width (0 for none) and a 6-bit width minus 1.
inline uint64 Width7(int w) { return w >= 1 ? static_cast<uint64>(w) : 0; }
// Width 1 and an absent width both store 0 here, and 64 stores 63. Whether a sub-lexicon exists
// shows in the 7-bit width of its first field.
inline uint64 Width6(int w) { return w >= 2 ? static_cast<uint64>(w - 1) : 0; }

}  // namespace

template <typename T>
ShrunkArrayBuilder<T>::ShrunkArrayBuilder(const T* values, uint32 n,
                                          int complexity, uint64* descriptor,
                                          std::vector<uint64>* out)
    : values_(values),
      positions_(n),
      complexity_(complexity),
      descriptor_(descriptor),
      out_(out) {}

// Tries candidates from simple to complex, each replacing the best so far only when strictly
// cheaper. Complexity 1 needs just the largest value, 2 adds a lone sub-lexicon and the direct
// profiles, and 3 adds the lexicon profiles. An empty array gets a zero descriptor and appends
// nothing.
template <typename T>
void ShrunkArrayBuilder<T>::Build() {
  CHECK(complexity_ >= 1);
  CHECK(complexity_ <= 3);
  if (positions_ == 0) {
    descriptor_[0] = descriptor_[1] = 0;
    return;
  }
  if (complexity_ == 1) {
    T value_max = 0;
    for (int64 i = 0; i < positions_; ++i) {
      value_max = std::max(value_max, values_[i]);
    }
    width_max_ = BitLength(value_max);
  } else {
    CollectStatistics();
  }
  if (width_max_ > 0) {
    CHECK(positions_ <= kint64max / width_max_)
        << ": ShrunkArray raw input too big";
  }

  // Candidate 1: fixed width.
  best_bits_main_ = width_max_ * positions_;
  // The single-profile forms use slot 3; Output starts its direct range there when multi_profile_
  // is false.
  best_width_main_[3] = width_max_;

  if (complexity_ >= 2) {
    // Candidate 2: every element through a sub-lexicon.
    Solution sublex;
    if (FindBestProfiles(1, 0, 0, best_bits_main_, &sublex)) {
      best_bits_main_ = sublex.bits_main;
      best_bits_lex_ = sublex.bits_lex;
      best_width_main_[3] = sublex.width_main[3];
      for (int j = 3; j < 7; ++j) best_width_lex_[j] = sublex.width_lex[j];
    }

    // Candidate 3: four direct profiles. The bitmap costs M bits, and up to
    // 63 bits may pad the tables to a word boundary.
    const int64 bitmap_bits =
        64 * ((positions_ + 127) / 128) + 2 * padded_positions_;
    // Multi-profile costs are compared without the bitmap, so its price and the worst padding come
    // off the budget first. For 100 elements the bitmap takes 64 + 200 = 264 bits. A negative
    // budget rules these forms out, as no cost is below 0.
    int64 budget = best_bits_main_ + best_bits_lex_ - 63 - bitmap_bits;
    PrepareDirectCosts(positions_by_width_);
    int s2;
    const int64 cost = BestSplit(2, width_max_, &s2);
    if (cost < budget) {
      multi_profile_ = true;
      best_bits_main_ = cost;
      best_bits_lex_ = 0;
      best_bits_bitmap_ = bitmap_bits;
      for (int j = 0; j < 7; ++j) best_width_lex_[j] = -1;
      best_width_main_[3] = width_max_;
      // Follow the recorded splits downwards: s2 is the width of profile 2, and each table gives
      // the next narrower profile for the width above it.
      best_width_main_[2] = s2;
      best_width_main_[1] = direct_split_[2][s2];
      best_width_main_[0] = direct_split_[1][best_width_main_[1]];
      // Still without the bitmap, which costs candidate 4 just as much.
      budget = cost;
    }

    // Candidate 4: lexicon profiles.
    if (complexity_ == 3) {
      // With lexicons, every repeated value is in some table and only singletons can be direct, so
      // the costs are rebuilt from singletons. This overwrites direct_split_, which is why
      // candidate 3 has copied its widths out already.
      PrepareDirectCosts(singletons_by_width_);
      Solution profiles;
      if (FindBestProfiles(4, 0, 0, budget, &profiles)) {
        multi_profile_ = true;
        best_bits_main_ = profiles.bits_main;
        best_bits_lex_ = profiles.bits_lex;
        best_bits_bitmap_ = bitmap_bits;
        for (int p = 0; p < 4; ++p)
          best_width_main_[p] = profiles.width_main[p];
        for (int j = 0; j < 7; ++j) best_width_lex_[j] = profiles.width_lex[j];
      }
    }
  }
  Output();
}

template <typename T>
void ShrunkArrayBuilder<T>::CollectStatistics() {
  // Padded position count of the multi-profile form: groups 0 and 2 must be
  // complete up to their end.
  const int64 halves = (positions_ + 63) / 64;
  // 10 elements end in the first half of a block and are padded to 64; 70 end in group 2 and are
  // padded to 96; 100 end in group 3, which may stay partial, so they remain 100.
  if (halves % 2 == 1) {
    padded_positions_ = 64 * halves;
  } else {
    const int64 groups = (positions_ + 31) / 32;
    padded_positions_ = groups % 2 == 1 ? 32 * groups : positions_;
  }

  T value_min = values_[0];
  T value_max = values_[0];
  for (int64 i = 0; i < positions_; ++i) {
    const T v = values_[i];
    value_min = std::min(value_min, v);
    value_max = std::max(value_max, v);
    // Each value is counted once, at its second occurrence.
    if (++freq_[v] == 2) ++values_repeated_;
  }
  width_min_ = BitLength(value_min);
  width_max_ = BitLength(value_max);
  values_distinct_ = static_cast<int64>(freq_.size());

  repeated_.reserve(values_repeated_);
  for (const auto& entry : freq_) {
    const ValueFreq vf = {entry.first, entry.second};
    CHECK(vf.freq >= 1);
    if (vf.freq == 1) {
      ++singletons_by_width_[BitLength(vf.value)];
    } else {
      repeated_.push_back(vf);
    }
  }
  const int64 i = static_cast<int64>(repeated_.size());
  CHECK(i == values_repeated_);
  // The most frequent values come first, so that each lexicon is a contiguous run of this list.
  // Breaking ties by value makes the order independent of how the map is iterated.
  std::sort(repeated_.begin(), repeated_.end(),
            [](const ValueFreq& a, const ValueFreq& b) {
              return a.freq != b.freq ? a.freq > b.freq : a.value < b.value;
            });

  // Prefix records of the top k repeated values.
  const int64 num_prefixes = complexity_ == 3 ? values_repeated_ : 0;
  prefix_.resize(num_prefixes + 1);
  prefix_[0] = {0, 0, 0, 0};
  int64 num_snapshots = 1;
  for (int64 k = 1; k <= num_prefixes; ++k) {
    const PrefixRecord& prior = prefix_[k - 1];
    const ValueFreq& vf = repeated_[k - 1];
    PrefixRecord& record = prefix_[k];
    record.freq_cumulative = prior.freq_cumulative + vf.freq;
    record.value_max_prior = std::max(prior.value_max_prior, vf.value);
    record.width_max_prior = BitLength(record.value_max_prior);
    // The search reaches k only as a sum of at most three powers of two, the sizes of up to three
    // lexicons, so other prefixes need no snapshot. Thus 0 to 14 get ranks 0 to 14, 15 gets -1 and
    // 16 gets 15.
    record.values_remaining_rank =
        __builtin_popcountll(static_cast<uint64>(k)) > 3 ? -1 : num_snapshots++;
  }

  // Snapshots of the distinct counts of R[k..] by bit length, and the
  // position and distinct counts of all values.
  snapshots_.resize(num_snapshots);
  // Going down, the counts cover exactly R[k..] at the moment of the copy, because R[k-1] is added
  // after it. Singletons stay out of the snapshots, and the search adds those it needs.
  for (int64 k = values_repeated_; k >= 0; --k) {
    if (k <= num_prefixes && prefix_[k].values_remaining_rank >= 0) {
      std::copy(distinct_by_width_, distinct_by_width_ + kNumWidths,
                snapshots_[prefix_[k].values_remaining_rank].begin());
    }
    if (k > 0) {
      const ValueFreq& vf = repeated_[k - 1];
      const int b = BitLength(vf.value);
      positions_by_width_[b] += vf.freq;
      ++distinct_by_width_[b];
    }
  }
  for (int b = 0; b < kNumWidths; ++b) {
    positions_by_width_[b] += singletons_by_width_[b];
    distinct_by_width_[b] += singletons_by_width_[b];
  }
}

// k must lie within the prefix records and have at most three set bits; otherwise its rank is -1
// and there is no snapshot to return.
template <typename T>
const typename ShrunkArrayBuilder<T>::WidthCounts&
ShrunkArrayBuilder<T>::Snapshot(int64 k) const {
  return snapshots_[prefix_[k].values_remaining_rank];
}

// Fills direct_cost_[level][w] with the fewest bits that hold all counted values of length up to w
// in level + 1 direct profiles, the widest having w bits. Each level reads the one before it. The
// pointer to the counts is kept for later BestSplit calls, so the array must outlive them.
template <typename T>
void ShrunkArrayBuilder<T>::PrepareDirectCosts(const int64* counts) {
  direct_counts_ = counts;
  int64 covered = 0;
  for (int w = width_min_; w <= width_max_; ++w) {
    covered += counts[w];
    direct_cost_[0][w] = w * covered;
  }
  for (int level = 1; level < 3; ++level) {
    for (int w = width_min_; w <= width_max_; ++w) {
      direct_cost_[level][w] =
          BestSplit(level - 1, w, &direct_split_[level][w]);
    }
  }
}

// Prices w as the widest of p + 2 direct profiles: lengths up to s go to the narrower ones and the
// rest take w bits each. With 10 values of length 1 and 2 of length 8, w = 8 and p = 0, the cost
// falls from 96 at s = 8 to 10 + 16 = 26 at s = 1. On a tie the larger s stays, as it is tried
// first.
template <typename T>
int64 ShrunkArrayBuilder<T>::BestSplit(int p, int w, int* split) const {
  CHECK(p >= 0);
  CHECK(w >= width_min_);
  int64 best = kint64max;
  int64 above = 0;  // values of lengths s + 1 to w
  for (int s = w; s >= width_min_; --s) {
    const int64 cost = direct_cost_[p][s] + w * above;
    if (cost < best) {
      best = cost;
      *split = s;
    }
    above += direct_counts_[s];
  }
  return best;
}

// g must count exactly n values by length. For n = 5 and lengths 2, 3, 3, 4, 6 the parts hold 2,
// 1, 1 and 1 values, the widths are 3, 3, 4 and 6, and the table takes 6 + 3 + 4 + 6 = 19 bits.
// Output must split its sorted values the same way.
template <typename T>
int64 ShrunkArrayBuilder<T>::SublexiconCost(int64 n, const WidthCounts& g,
                                            int* field_widths) const {
  // The values, in ascending order, fill fields 0 to 3 in four consecutive
  // parts; each field is as wide as the largest value of its part.
  int w = width_min_;
  int64 consumed = g[w];
  int64 end = 0;
  int64 table_bits = 0;
  for (int j = 0; j < 4; ++j) {
    const int64 size = (n + 3 - j) / 4;
    end += size;
    while (consumed < end && w < kNumWidths - 1) consumed += g[++w];
    // Even a part holding just the value 0 gets 1 bit, since a width of 0 means no sub-lexicon in
    // the descriptor.
    field_widths[j] = std::max(w, 1);
    table_bits += size * field_widths[j];
  }
  const int64 values_pending = n - consumed;
  CHECK(values_pending == 0);
  CHECK(w <= width_max_);
  return table_bits;
}

// Spreads the values from R[values_covered] on, and the singletons, over the last
// profiles_remaining profiles, recursing once per lexicon. It succeeds only with a cost strictly
// below budget and touches *solution only then. Just the slots from `first` on are filled; the
// caller sets its own. Exponents never fall from one call to the next, so more frequent values
// never get longer indexes than later lexicons use.
template <typename T>
bool ShrunkArrayBuilder<T>::FindBestProfiles(int profiles_remaining,
                                             int min_exponent,
                                             int64 values_covered, int64 budget,
                                             Solution* solution) {
  CHECK(profiles_remaining >= 1);
  CHECK(values_covered <= values_repeated_);
  const PrefixRecord* vi = &prefix_[values_covered];
  CHECK(vi->values_remaining_rank >= 0);
  const int r = profiles_remaining;
  const int first = 4 - r;  // the profile this call decides first
  const int64 k = values_covered;
  const int64 distinct_left = values_distinct_ - k;
  const int64 singletons = values_distinct_ - values_repeated_;

  if (r == 1) {
    // The last profile: a sub-lexicon of every remaining value.
    WidthCounts g = Snapshot(k);
    for (int b = 0; b < kNumWidths; ++b) g[b] += singletons_by_width_[b];
    // A single remaining value needs no index bits at all; 5 values need 3.
    const int index_width = IndexWidth(distinct_left);
    const int64 bits_main = index_width * (positions_ - vi->freq_cumulative);
    int fields[4];
    const int64 bits_lex = SublexiconCost(distinct_left, g, fields);
    if (bits_main + bits_lex >= budget) return false;
    solution->bits_main = bits_main;
    solution->bits_lex = bits_lex;
    solution->width_main[3] = index_width;
    for (int j = 0; j < 4; ++j) solution->width_lex[3 + j] = fields[j];
    return true;
  }

  int64 best = budget;
  bool found = false;

  // Direct-cap scan: singletons up to length w go to r - 1 direct profiles,
  // everything else to the sub-lexicon.
  int best_cap = -1;
  int best_index_width = 0;
  int best_fields[4] = {};
  int64 best_main = 0;
  int64 best_lex = 0;
  {
    // c counts the sub-lexicon's entries and q the positions that refer to them. Both start with
    // the repeated values alone; singletons of length w join only after w has been tried as the
    // cap, so that lengths up to w are still direct in that step.
    int64 c = values_repeated_ - k;
    int64 q = positions_ - vi->freq_cumulative - singletons;
    WidthCounts g = Snapshot(k);
    for (int w = width_max_; w >= width_min_; --w) {
      // Keeps the last table at least as large as the lexicon before it, and c above 0 as
      // IndexWidth needs.
      if (c >= (kint64one << min_exponent)) {
        int64 v = IndexWidth(c) * q;
        // c and q only grow as w falls, so this part never gets cheaper and no smaller cap can
        // win.
        if (v >= best) break;
        v += direct_cost_[r - 2][w];
        if (v < best) {
          int fields[4];
          const int64 t = SublexiconCost(c, g, fields);
          if (v + t < best) {
            best = v + t;
            found = true;
            best_cap = w;
            best_index_width = IndexWidth(c);
            std::copy(fields, fields + 4, best_fields);
            best_main = v;
            best_lex = t;
          }
        }
      }
      c += singletons_by_width_[w];
      q += singletons_by_width_[w];
      g[w] += singletons_by_width_[w];
    }
  }

  // Lexicon sizes: this profile holds the next 2^e repeated values.
  Solution best_inner;
  int best_exponent = -1;
  int best_entry_width = -1;
  for (int e = min_exponent; (kint64one << e) <= values_repeated_ - k; ++e) {
    const int64 size = kint64one << e;
    // Only while more than one and a half times its size of values remain.
    if (size + size / 2 >= distinct_left) break;
    const int64 k2 = k + size;
    const int64 v = (prefix_[k2].freq_cumulative - vi->freq_cumulative) * e;
    if (v >= best) continue;
    const PrefixRecord* next_vi = &prefix_[k2];
    int try_width_lex = next_vi->width_max_prior;
    CHECK(vi->value_max_prior <= next_vi->value_max_prior);
    if (vi->value_max_prior == next_vi->value_max_prior) {
      // The largest of R[0..k2-1] lies in an earlier lexicon: find the
      // largest length among R[k..k2-1] from the snapshots.
      CHECK(next_vi->values_remaining_rank >= 0);
      const WidthCounts& before = Snapshot(k);
      const WidthCounts& after = Snapshot(k2);
      // A length with equal counts in both snapshots has no value in R[k..k2-1], so the first
      // difference from the top is the entry width.
      while (try_width_lex >= 0 &&
             before[try_width_lex] == after[try_width_lex]) {
        --try_width_lex;
      }
    }
    CHECK(try_width_lex >= width_min_);
    const int64 t = size * try_width_lex;
    const int64 rest = best - v - t;
    if (rest <= 0) continue;
    Solution inner;
    // The inner call may spend only what is left after this lexicon's own bits, so any success
    // beats the best so far.
    if (FindBestProfiles(r - 1, e, k2, rest, &inner)) {
      const int64 best_bits_total = best;
      const int64 best_bits_main = v + inner.bits_main;
      const int64 best_bits_lex = t + inner.bits_lex;
      CHECK(best_bits_total > best_bits_main + best_bits_lex);
      best = best_bits_main + best_bits_lex;
      found = true;
      // Drops the result of the direct-cap scan: a lexicon now leads.
      best_cap = -1;
      best_inner = inner;
      best_exponent = e;
      best_entry_width = try_width_lex;
      best_main = best_bits_main;
      best_lex = best_bits_lex;
    }
  }

  if (!found) return false;
  if (best_cap >= 0) {
    // Direct profiles first..2 below the sub-lexicon.
    solution->width_main[2] = best_cap;
    // With one direct profile best_cap is its width. Two take the narrower width from
    // direct_split_[1]; three take the middle one from direct_split_[2] and then the narrowest
    // from direct_split_[1].
    if (r == 3) {
      solution->width_main[1] = direct_split_[1][best_cap];
    } else if (r == 4) {
      solution->width_main[1] = direct_split_[2][best_cap];
      solution->width_main[0] = direct_split_[1][solution->width_main[1]];
    }
    for (int p = first; p < 3; ++p) solution->width_lex[p] = -1;
    solution->width_main[3] = best_index_width;
    for (int j = 0; j < 4; ++j) solution->width_lex[3 + j] = best_fields[j];
  } else {
    for (int p = first + 1; p < 4; ++p) {
      solution->width_main[p] = best_inner.width_main[p];
    }
    for (int j = first + 1; j < 7; ++j) {
      solution->width_lex[j] = best_inner.width_lex[j];
    }
    // A lexicon of 2^e entries is indexed with e bits.
    solution->width_main[first] = best_exponent;
    solution->width_lex[first] = best_entry_width;
  }
  solution->bits_main = best_main;
  solution->bits_lex = best_lex;
  return true;
}

// Appends the low width bits of data, filling each word from its lowest bit up. Data with higher
// bits set fails the check, as they would spill into the next field. Between calls the buffer
// holds fewer than 64 bits.
template <typename T>
void ShrunkArrayBuilder<T>::Put(uint64 data, int width) {
  CHECK(width >= 0);
  CHECK(width <= 64);
  if (width < 64) CHECK(0 == data >> width);
  CHECK(bits_buffered_ < 64);
  if (width == 0) return;
  bit_buffer_ |= data << bits_buffered_;
  const int fitting = 64 - bits_buffered_;
  bits_buffered_ += width;
  if (bits_buffered_ >= 64) {
    out_->push_back(bit_buffer_);
    bits_buffered_ -= 64;
    // Keeps the part that did not fit: with 60 bits buffered and a width of 10, 4 bits complete
    // the word and 6 remain. When the buffer was empty the whole word went out, and a shift by 64
    // would be undefined.
    bit_buffer_ = fitting >= 64 ? 0 : data >> fitting;
  }
}

// Finds a value's profile and, if asked, the bits to store: the table index for a value in codes_,
// else the value itself. It works only after Output has set the direct range and written the
// tables, which fill codes_.
template <typename T>
int ShrunkArrayBuilder<T>::Classify(T value, uint64* raw) const {
  const auto it = codes_.find(value);
  if (it != codes_.end()) {
    if (raw != nullptr) *raw = it->second >> 2;
    return static_cast<int>(it->second & 3);
  }
  // A value in no table needs a direct profile. The narrowest that holds it is taken; the last is
  // not compared, so a value too long for it fails later in Put.
  CHECK(direct_begin_ <= direct_last_);
  int p = direct_begin_;
  while (p < direct_last_ && value > direct_max_[p]) ++p;
  if (raw != nullptr) *raw = value;
  return p;
}

// Writes tables, bitmap and values in that order, since each part's position follows from the
// sizes of those before it. The tables must come first for another reason too: writing them fills
// codes_, which Classify needs for the other two.
template <typename T>
void ShrunkArrayBuilder<T>::Output() {
  // 1. Padding below the tables, so that they end on a word boundary in the
  // multi-profile form, and the position of their top.
  const int padding =
      multi_profile_ ? static_cast<int>((-best_bits_lex_) & 63) : 0;
  CHECK(out_->size() <= (kOffsetMax - bits_buffered_ - best_bits_lex_) >> 6)
      << ": ShrunkArray capacity exceeded";
  // Bit position just above the tables, counted from the start of out, which may already hold
  // words. 100 table bits get 28 bits of padding below them and so end at 128.
  offset_base_ = padding + best_bits_lex_ + 64 * out_->size();
  bit_buffer_ = 0;
  bits_buffered_ = padding;

  // 2. Direct profiles follow the lexicon profiles.
  const int profile_count = best_width_lex_[3] >= 0 ? 3 : 4;
  // A lone sub-lexicon leaves begin at 3 and last at 2, an empty direct range. Fixed width makes
  // both 3.
  direct_begin_ = multi_profile_ ? 0 : 3;
  while (direct_begin_ < profile_count && best_width_lex_[direct_begin_] >= 0) {
    ++direct_begin_;
  }
  direct_last_ = profile_count - 1;
  for (int p = direct_begin_; p < profile_count; ++p) {
    const int w = best_width_main_[p];
    // Width 64 is handled apart because a shift by 64 is undefined.
    direct_max_[p] = w <= 0 ? 0 : w >= 64 ? ~uint64{0} : (uint64{1} << w) - 1;
  }

  // 3. Table index widths leave room for the profile code.
  int64 values_lex_nonlast = 0;
  for (int p = 0; p < 3; ++p) {
    if (best_width_lex_[p] < 0) continue;
    CHECK(best_width_main_[p] <= 64 - kProfileBits);
    values_lex_nonlast += kint64one << best_width_main_[p];
  }
  if (best_width_lex_[3] >= 0) {
    CHECK(best_width_main_[3] <= 64 - kProfileBits);
  }
  codes_.reserve(values_distinct_);

  // 4. Sub-lexicon: the repeated values outside the lexicons and the
  // singletons too long for the direct profiles.
  if (best_width_lex_[3] >= 0) {
    const int profile = 3;
    CHECK(values_lex_nonlast <= values_repeated_);
    // Without direct profiles the limit lies below every length, so that all singletons enter the
    // sub-lexicon.
    const int width_direct_max = direct_begin_ <= direct_last_
                                     ? best_width_main_[direct_last_]
                                     : width_min_ - 1;
    CHECK(width_direct_max + 1 >= width_min_);
    int64 values_lex_last = values_repeated_ - values_lex_nonlast;
    for (int b = width_direct_max + 1; b < kNumWidths; ++b) {
      values_lex_last += singletons_by_width_[b];
    }
    CHECK(values_lex_last <= kint64one << best_width_main_[profile]);
    std::vector<T> sublex;
    sublex.reserve(values_lex_last);
    for (int64 r = values_lex_nonlast; r < values_repeated_; ++r) {
      sublex.push_back(repeated_[r].value);
    }
    for (const auto& entry : freq_) {
      if (entry.second == 1 && BitLength(entry.first) > width_direct_max) {
        sublex.push_back(entry.first);
      }
    }
    const int64 i = static_cast<int64>(sublex.size());
    CHECK(i == values_lex_last);
    // Ascending order gives each quarter the lengths that SublexiconCost assumed when it set the
    // field widths.
    std::sort(sublex.begin(), sublex.end());
    // Quarter j (field j of every record) holds its values in ascending
    // order; entry s is field s mod 4 of record s div 4.
    int64 part_begin[4];
    int64 i_for_sublex[4];
    int64 begin = 0;
    for (int j = 0; j < 4; ++j) {
      part_begin[j] = begin;
      i_for_sublex[j] = (values_lex_last + 3 - j) / 4;
      begin += i_for_sublex[j];
    }
    // Entries go out from last to first, which leaves entry 0 next to offset_base_. With 10 values
    // the quarters hold 3, 3, 2 and 2 and begin at 0, 3, 6 and 8; entry 9 is the last value of
    // quarter 1, sublex[5], and gets the code 9 * 4 + 3 = 39.
    for (int64 s = values_lex_last - 1; s >= 0; --s) {
      const int j = static_cast<int>(s % 4);
      const T value = sublex[part_begin[j] + --i_for_sublex[j]];
      Put(value, best_width_lex_[3 + j]);
      codes_[value] = (static_cast<uint64>(s) << 2) | 3;
    }
    CHECK(i_for_sublex[0] == 0);
  }

  // 5. Lexicons 2, 1, 0, each from its last entry down to entry 0; lexicon
  // 0 holds the most frequent values.
  {
    // i is the end of the current lexicon's run in repeated_. Going from lexicon 2 to 0, the runs
    // are taken off the back until none is left.
    int64 i = values_lex_nonlast;
    for (int p = 2; p >= 0; --p) {
      if (best_width_lex_[p] < 0) continue;
      const int64 z = kint64one << best_width_main_[p];
      for (int64 k = z - 1; k >= 0; --k) {
        const T value = repeated_[i - z + k].value;
        Put(value, best_width_lex_[p]);
        codes_[value] = (static_cast<uint64>(k) << 2) | p;
      }
      i -= z;
    }
    CHECK(i == 0);
  }

  // 6. Profile bitmap: code words with a rank word in the middle of every
  // block of 128 elements.
  if (multi_profile_) {
    CHECK(bits_buffered_ == 0);
    CHECK(bit_buffer_ == 0);
    CHECK(positions_ >= 1);
    // Where the value stream will start. From here offset runs ahead over the stream, adding up
    // element widths before any value is written.
    uint64 offset = offset_base_ + best_bits_bitmap_;
    uint64 code_word = 0;
    uint64 anchor = 0;
    for (int64 t = 0; t < padded_positions_; ++t) {
      // Padding positions borrow the code of element 0, which is sure to have one. They count in
      // the offsets, but no value is written for them.
      const int code = Classify(values_[t < positions_ ? t : 0], nullptr);
      code_word |= static_cast<uint64>(code) << (2 * (t % 32));
      offset += best_width_main_[code];
      if (t % 32 != 31) continue;
      const int group = static_cast<int>((t % 128) / 32);
      if (group == 0) {
        anchor = offset;
        CHECK(offset <= kOffsetMax) << ": ShrunkArray capacity exceeded";
      } else if (group == 2) {
        // Groups 1 and 2 hold 64 elements of at most 64 bits, so the distance is at most 4096. The
        // rank word goes out before the code word of group 2, which puts it in the middle of the
        // block.
        const uint64 size = offset - anchor;
        CHECK(size <= kHalfBlockSizeMax);
        out_->push_back(anchor << 13 | size);
      }
      out_->push_back(code_word);
      code_word = 0;
    }
    // A last block of only two groups never reaches group 2, so its rank word is added here with
    // distance 0. The bitmap's price counts one for every started block.
    if (padded_positions_ % 128 == 64) out_->push_back(anchor << 13);
    // A partial last group shares its word with the first values: 100 elements leave 4 codes, so
    // the stream starts at bit 8.
    bit_buffer_ = code_word;
    bits_buffered_ = static_cast<int>((2 * padded_positions_) % 64);
  }

  // 7. Value stream.
  for (int64 i = 0; i < positions_; ++i) {
    uint64 raw;
    const int profile = Classify(values_[i], &raw);
    Put(raw, best_width_main_[profile]);
  }

  // 8. Flush.
  if (bits_buffered_ > 0) out_->push_back(bit_buffer_);

  // 9. Descriptor.
  CHECK(offset_base_ << 13 >> 13 == offset_base_);
  for (int p = 0; p < 4; ++p) {
    CHECK(best_width_main_[p] >= -1);
    CHECK(best_width_main_[p] <= 64);
    CHECK(best_width_lex_[p] >= -1);
    CHECK(best_width_lex_[p] <= 64);
  }
  for (int j = 3; j < 7; ++j) {
    // Zero would read as absent in the descriptor, so a sub-lexicon field has at least 1 bit or is
    // -1.
    CHECK(best_width_lex_[j] != 0);
    if (best_width_lex_[3] == -1) {
      CHECK(best_width_lex_[j] == -1);
    } else if (j > 3) {
      CHECK(best_width_lex_[j] <= 64);
      CHECK(best_width_lex_[j] >= 1);
    }
  }
  // From the low end: 7 bits for the index or value width of profile 3, 6 for the last sub-lexicon
  // field, and the offset from bit 13.
  descriptor_[0] = Width7(best_width_main_[3]) |
                   Width6(best_width_lex_[6]) << 7 | offset_base_ << 13;
  // Seven 7-bit widths fill bits 0 to 48 and two 6-bit widths bits 49 to 60; bit 63 marks the
  // multi-profile form.
  descriptor_[1] =
      Width7(best_width_main_[0]) | Width7(best_width_lex_[0]) << 7 |
      Width7(best_width_main_[1]) << 14 | Width7(best_width_lex_[1]) << 21 |
      Width7(best_width_main_[2]) << 28 | Width7(best_width_lex_[2]) << 35 |
      Width7(best_width_lex_[3]) << 42 | Width6(best_width_lex_[4]) << 49 |
      Width6(best_width_lex_[5]) << 55 |
      static_cast<uint64>(multi_profile_ ? 1 : 0) << 63;
}

// The member definitions are in this source file, so a further element type must be instantiated
// here and again for ShrunkArray::Build below.
template class ShrunkArrayBuilder<uint8>;
template class ShrunkArrayBuilder<uint16>;
template class ShrunkArrayBuilder<uint32>;
template class ShrunkArrayBuilder<uint64>;

template <typename T>
void ShrunkArray::Build(const T* values, uint32 n, int complexity,
                        uint64* descriptor, std::vector<uint64>* out) {
  // One builder serves one array, as its counts and tables are gathered for that array alone.
  ShrunkArrayBuilder<T> builder(values, n, complexity, descriptor, out);
  builder.Build();
}

template void ShrunkArray::Build<uint8>(const uint8*, uint32, int, uint64*,
                                        std::vector<uint64>*);
template void ShrunkArray::Build<uint16>(const uint16*, uint32, int, uint64*,
                                         std::vector<uint64>*);
template void ShrunkArray::Build<uint32>(const uint32*, uint32, int, uint64*,
                                         std::vector<uint64>*);
template void ShrunkArray::Build<uint64>(const uint64*, uint32, int, uint64*,
                                         std::vector<uint64>*);
