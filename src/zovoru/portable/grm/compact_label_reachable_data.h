// Label-reachability data of the compact look-ahead grammar FSTs.
//
// OpenFst's LabelReachable keeps, for each state of an FST, the set of
// relabeled look-ahead labels that can be read next from that state (after
// epsilons) as an interval set, plus the relabeling map from the FST's labels
// to those numbers. CompactLabelReachableData holds exactly that in memory
// (every bound a full Label), and differs from OpenFst's own data class only
// in its stored form: interval counts and bounds are written in the narrow
// unsigned AlphaType, and the per-set element count is not stored.
//
// Stored form (little-endian, no padding; A = sizeof(AlphaType)):
//   uint8 reach_input, uint8 keep_relabel_data,
//   [int64 n, n x (int32 label, int32 number)]   when keep_relabel_data,
//   int32 final_label, int64 N (interval sets, one per state),
//   N x (A count m, m x (A begin, A end)).
//
// Reading checks every count against the bytes left in the stream, the flags
// and the intervals (non-empty, sorted, disjoint); damaged data give an ERROR
// record, a failed stream and no object. Writing refuses data whose numbers do
// not fit the AlphaType.
#ifndef ZOVORU_PORTABLE_GRM_COMPACT_LABEL_REACHABLE_DATA_H_
#define ZOVORU_PORTABLE_GRM_COMPACT_LABEL_REACHABLE_DATA_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/interval-set.h>
#include <fst/util.h>

#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/portable/fst/compact_store_util.h"

namespace nlp_fst {

using fst::FstReadOptions;
using fst::FstWriteOptions;
using fst::IntervalSet;
using fst::kNoLabel;

namespace grm_utils {
namespace internal {

// True when `count` items of at least `item_bytes` bytes each can still be in
// a stream that holds `bytes_left` more bytes (-1: unknown, then only a
// negative count fails).
inline bool CountFitsStream(int64 count, int64 item_bytes, int64 bytes_left) {
  if (count < 0) return false;
  if (bytes_left < 0) return true;
  return count <= bytes_left / item_bytes;
}

template <typename L, typename AlphaType>
class CompactLabelReachableData {
 public:
  static_assert(std::is_unsigned<AlphaType>::value &&
                    sizeof(AlphaType) <= sizeof(uint32),
                "AlphaType is an unsigned type of 1, 2 or 4 bytes");

  using Label = L;
  using LabelIntervalSet = IntervalSet<Label>;
  using Interval = typename LabelIntervalSet::Interval;

  explicit CompactLabelReachableData(bool reach_input,
                                     bool keep_relabel_data = true)
      : reach_input_(reach_input),
        keep_relabel_data_(keep_relabel_data),
        have_relabel_data_(true),
        final_label_(kNoLabel) {}

  bool ReachInput() const { return reach_input_; }
  bool KeepRelabelData() const { return keep_relabel_data_; }
  bool HaveRelabelData() const { return have_relabel_data_; }

  std::vector<LabelIntervalSet>* MutableIntervalSets() {
    return &interval_sets_;
  }

  const LabelIntervalSet& GetIntervalSet(int s) const {
    return interval_sets_[s];
  }

  int NumIntervalSets() const { return interval_sets_.size(); }

  std::unordered_map<Label, Label>* MutableLabel2Index() {
    CheckRelabelData();
    return &label2index_;
  }

  const std::unordered_map<Label, Label>* Label2Index() const {
    CheckRelabelData();
    return &label2index_;
  }

  void SetFinalLabel(Label final_label) { final_label_ = final_label; }
  Label FinalLabel() const { return final_label_; }

  // Reads the stored form; null after an ERROR record when the data are
  // truncated or damaged. The caller owns the result.
  static CompactLabelReachableData* Read(std::istream& strm,
                                         const FstReadOptions& opts);

  // Writes the stored form. A set with more intervals than AlphaType can
  // count ends the process; a number that AlphaType cannot hold gives an
  // ERROR record, nothing written, a failed stream and false.
  bool Write(std::ostream& strm, const FstWriteOptions& opts) const;

 private:
  static constexpr uint64 kAlphaMax = std::numeric_limits<AlphaType>::max();

  CompactLabelReachableData()
      : reach_input_(false),
        keep_relabel_data_(false),
        have_relabel_data_(false),
        final_label_(kNoLabel) {}

  void CheckRelabelData() const {
    if (!have_relabel_data_) {
      LOG(FATAL) << "CompactLabelReachableData: no relabeling data";
    }
  }

  bool reach_input_;
  bool keep_relabel_data_;
  bool have_relabel_data_;
  Label final_label_;
  std::unordered_map<Label, Label> label2index_;
  std::vector<LabelIntervalSet> interval_sets_;
};

template <typename L, typename A>
CompactLabelReachableData<L, A>* CompactLabelReachableData<L, A>::Read(
    std::istream& strm, const FstReadOptions& opts) {
  // The stream is left failed, so the reader of the surrounding FST stops
  // there too.
  const auto fail = [&strm, &opts](const char* what) {
    LOG(ERROR) << "CompactLabelReachableData::Read: " << what << ": "
               << opts.source;
    strm.setstate(std::ios_base::failbit);
    return nullptr;
  };
  const int64 bytes_left = BytesLeft(strm);
  const std::streampos start =
      bytes_left < 0 ? std::streampos(-1) : strm.tellg();
  // Bytes still unread, or -1 when the stream cannot tell.
  const auto left = [&]() -> int64 {
    if (bytes_left < 0) return -1;
    return bytes_left - static_cast<int64>(strm.tellg() - start);
  };

  std::unique_ptr<CompactLabelReachableData> data(
      new CompactLabelReachableData());
  uint8 reach_input = 0;
  uint8 keep_relabel_data = 0;
  fst::ReadType(strm, &reach_input);
  fst::ReadType(strm, &keep_relabel_data);
  if (!strm) return fail("Truncated header");
  if (reach_input > 1 || keep_relabel_data > 1) return fail("Bad flags");
  data->reach_input_ = reach_input;
  data->keep_relabel_data_ = keep_relabel_data;
  data->have_relabel_data_ = keep_relabel_data;

  if (data->keep_relabel_data_) {
    int64 n = 0;
    fst::ReadType(strm, &n);
    if (!strm) return fail("Truncated relabeling map");
    if (!CountFitsStream(n, 2 * sizeof(int32), left())) {
      return fail("Relabeling map longer than the data");
    }
    for (int64 i = 0; i < n; ++i) {
      int32 label = 0;
      int32 number = 0;
      fst::ReadType(strm, &label);
      fst::ReadType(strm, &number);
      if (!strm) return fail("Truncated relabeling map");
      data->label2index_.emplace(label, number);  // The first entry stays.
    }
  }

  int32 final_label = kNoLabel;
  fst::ReadType(strm, &final_label);
  data->final_label_ = final_label;

  int64 nsets = 0;
  fst::ReadType(strm, &nsets);
  if (!strm) return fail("Truncated interval sets");
  if (!CountFitsStream(nsets, sizeof(A), left())) {
    return fail("Interval-set count larger than the data");
  }
  // Grows with the data actually read, so a stream that cannot tell its
  // length still cannot make it allocate more than it holds.
  for (int64 s = 0; s < nsets; ++s) {
    A count = 0;
    fst::ReadType(strm, &count);
    if (!strm) return fail("Truncated interval sets");
    if (!CountFitsStream(count, 2 * sizeof(A), left())) {
      return fail("Interval count larger than the data");
    }
    data->interval_sets_.emplace_back();
    auto* intervals = data->interval_sets_.back().MutableIntervals();
    int64 previous_end = 0;
    for (uint64 i = 0; i < count; ++i) {
      A begin = 0;
      A end = 0;
      fst::ReadType(strm, &begin);
      fst::ReadType(strm, &end);
      if (!strm) return fail("Truncated interval sets");
      if (begin >= end || begin < previous_end ||
          end > static_cast<uint64>(std::numeric_limits<Label>::max())) {
        return fail("Bad interval");
      }
      previous_end = end;
      intervals->emplace_back(static_cast<Label>(begin),
                              static_cast<Label>(end));
    }
  }
  return data.release();
}

template <typename L, typename A>
bool CompactLabelReachableData<L, A>::Write(std::ostream& strm,
                                            const FstWriteOptions& opts) const {
  // Everything is checked before the first byte goes out.
  for (const auto& set : interval_sets_) {
    if (static_cast<uint64>(set.Size()) > kAlphaMax) {
      LOG(FATAL) << "Can't fit interval set into an AlphaType.";
    }
    for (const auto& interval : set) {
      if (interval.begin < 0 || static_cast<uint64>(interval.end) > kAlphaMax) {
        LOG(ERROR) << "CompactLabelReachableData::Write: interval ["
                   << interval.begin << ", " << interval.end
                   << ") does not fit an AlphaType of " << sizeof(A)
                   << " bytes: " << opts.source;
        strm.setstate(std::ios_base::failbit);
        return false;
      }
    }
  }
  fst::WriteType(strm, static_cast<uint8>(reach_input_));
  fst::WriteType(strm, static_cast<uint8>(keep_relabel_data_));
  if (keep_relabel_data_) {
    fst::WriteType(strm, static_cast<int64>(label2index_.size()));
    for (const auto& kv : label2index_) {
      fst::WriteType(strm, static_cast<int32>(kv.first));
      fst::WriteType(strm, static_cast<int32>(kv.second));
    }
  }
  fst::WriteType(strm, static_cast<int32>(final_label_));
  fst::WriteType(strm, static_cast<int64>(interval_sets_.size()));
  for (const auto& set : interval_sets_) {
    fst::WriteType(strm, static_cast<A>(set.Size()));
    for (const auto& interval : set) {
      fst::WriteType(strm, static_cast<A>(interval.begin));
      fst::WriteType(strm, static_cast<A>(interval.end));
    }
  }
  return true;
}

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_COMPACT_LABEL_REACHABLE_DATA_H_
