/*
 * Answers class tests and case mappings for a rune by binary search in sorted tables. Each public
 * function hands one table to HasProperty or MapRune, which try up to three lists in turn: solid
 * ranges, runs that hold every second rune, and single runes. All these lookups rest on
 * LastAtMost, so each list must be sorted by its first value, and its ranges must not overlap
 * because only one candidate is examined.
 */
#include "i18n/utf8/rune_properties.h"

#include "i18n/utf8/rune_tables.h"

namespace rune_tables {

namespace {

// The last of the n entries whose first value is at most rune, or null.
template <typename Entry, typename First>
const Entry* LastAtMost(const Entry* entries, int n, int rune, First first) {
  int lo = 0, hi = n;  // The answer's index + 1 lies in [lo, hi].
  while (lo < hi) {
    // Rounding up keeps mid above lo, so lo = mid makes progress. With first values 10, 20, 30 and
    // rune 25, mid is 2 (20 fits, lo = 2), then 3 (30 is too big, hi = 2), and entries[1] is
    // returned.
    const int mid = lo + (hi - lo + 1) / 2;
    if (first(entries[mid - 1]) <= rune) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo == 0 ? nullptr : &entries[lo - 1];
}

template <typename Range>
const Range* FindRange(const Range* ranges, int n, int rune) {
  const Range* e =
      LastAtMost(ranges, n, rune, [](const Range& r) { return r.lo; });
  return e != nullptr && rune <= e->hi ? e : nullptr;
}

template <typename Range>
const Range* FindAlternating(const Range* ranges, int n, int rune) {
  const Range* e = FindRange(ranges, n, rune);
  // FindRange ensures rune >= lo, so the remainder is 0 or 1: in a run from 0x100, 0x102 belongs
  // and 0x101 does not.
  return e != nullptr && (rune - e->lo) % 2 == 0 ? e : nullptr;
}

}  // namespace

bool HasProperty(const RunePropertyTable& table, int rune) {
  if (FindRange(table.ranges, table.num_ranges, rune) != nullptr) return true;
  if (FindAlternating(table.alternating, table.num_alternating, rune) !=
      nullptr) {
    return true;
  }
  const int32* single = LastAtMost(table.singletons, table.num_singletons, rune,
                                   [](int32 r) { return r; });
  return single != nullptr && *single == rune;
}

int MapRune(const RuneMappingTable& table, int rune) {
  const RuneRangeDelta* e = FindRange(table.ranges, table.num_ranges, rune);
  if (e == nullptr) {
    e = FindAlternating(table.alternating, table.num_alternating, rune);
  }
  // The stored delta has kRuneTableBias added: the shift of -0x20 from U+03B1 to U+0391 is held as
  // kRuneTableBias - 0x20.
  if (e != nullptr) return rune + e->delta - kRuneTableBias;
  const RuneDelta* single =
      LastAtMost(table.singletons, table.num_singletons, rune,
                 [](const RuneDelta& d) { return d.rune; });
  // LastAtMost yields the nearest entry at or below rune, so equality must still be tested.
  if (single != nullptr && single->rune == rune) {
    return rune + single->delta - kRuneTableBias;
  }
  return rune;
}

}  // namespace rune_tables

int IsIdeographicRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kIdeographicTable, rune);
}
int IsSpaceRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kSpaceTable, rune);
}
int IsDigitRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kDigitTable, rune);
}
int IsAlphaRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kAlphaTable, rune);
}
int IsUpperRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kUpperTable, rune);
}
int IsLowerRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kLowerTable, rune);
}
int IsTitleRune(int rune) {
  return rune_tables::HasProperty(rune_tables::kTitleTable, rune);
}

int ToUpperRune(int rune) {
  return rune_tables::MapRune(rune_tables::kToUpperTable, rune);
}
int ToLowerRune(int rune) {
  return rune_tables::MapRune(rune_tables::kToLowerTable, rune);
}
int ToTitleRune(int rune) {
  return rune_tables::MapRune(rune_tables::kToTitleTable, rune);
}
