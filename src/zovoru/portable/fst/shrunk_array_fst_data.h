// A compact FST store (store type "shrunk_array") that holds the per-state
// offsets and each field of the low-order elements in its own compressed
// integer array (ShrunkArray, util/coding/shrunk-array.h): five regions,
//
//   states      nstates + 1 offsets (Unsigned); entry nstates = element count
//   ilabels     the input-label field of every element (8, 16 or 32 bits)
//   olabels     the output-label field of every element
//   weights     the 16-bit half-float weight of every element
//   next states the 32-bit next-state field of every element
//
// in that order in files, each in ShrunkArray's stored form (byte count,
// two descriptor words, packed words; aligned to 16 bytes when the FST
// header says so). Elements of state s are those at States(s) ..
// States(s + 1) - 1, a final state's final-weight element first.
//
// The store is built once, from an FST or from a file, and never changes.
// Its regions and one bound reader per region are shared by every copy of
// the store (copies cost O(1)); random access goes through those readers'
// const lookups, which may run on any number of threads at once. Arc
// iteration (the ArcIterator specialisation below) binds five readers of its
// own, whose lookups are fastest for forward scans.
//
// Reading checks every region against the bytes that remain, every count
// against what its region's words hold at its own bit width (a region of one
// repeated value takes no bits: another region that holds as many values in
// bits bears its count; a count that none bears is taken from the budget of
// the file being read, see unbacked_value_budget.h), and the whole store
// before it is used (see compact_store_util.h): a damaged file gives ERROR
// records and no FST, never a crash later.
#ifndef ZOVORU_PORTABLE_FST_SHRUNK_ARRAY_FST_DATA_H_
#define ZOVORU_PORTABLE_FST_SHRUNK_ARRAY_FST_DATA_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/compact-fst.h>
#include <fst/fst.h>

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/integral_types.h"
#include "util/coding/shrunk-array.h"
#include "zovoru/portable/fst/compact_store_util.h"
#include "zovoru/portable/fst/default_compact_store.h"

namespace nlp_fst {

// Writes one region; false after an ERROR record when the stream cannot be
// aligned or written.
bool WriteShrunkArrayRegion(const ShrunkArray& region, std::ostream& strm,
                            const fst::FstWriteOptions& opts);

// Reads one region that must hold `num_elements` values, aligned when the
// header carries the aligned flag and memory-mapped when the options ask for
// it and the file allows. Lengths are bounded by the bytes that remain and
// the array is validated; false after an ERROR record on failure.
bool ReadShrunkArrayRegion(ShrunkArray* region, std::istream& strm,
                           const fst::FstReadOptions& opts,
                           const fst::FstHeader& hdr, uint64 num_elements);

// Makes a reader in an empty slot, then binds it to the region.
void BindShrunkArrayReader(std::unique_ptr<ShrunkArray::Reader>* reader,
                           const ShrunkArray& region);

// Packs values[0 .. count - 1] into the region (most thorough encoding).
void BuildShrunkArrayRegion(ShrunkArray* region, const uint8* values,
                            uint32 count);
void BuildShrunkArrayRegion(ShrunkArray* region, const uint16* values,
                            uint32 count);
void BuildShrunkArrayRegion(ShrunkArray* region, const uint32* values,
                            uint32 count);

namespace internal {

// The five regions of a store, in file order.
enum ShrunkArrayRegionIndex {
  kStatesRegion = 0,
  kILabelsRegion,
  kOLabelsRegion,
  kWeightsRegion,
  kNextStatesRegion,
  kNumShrunkArrayRegions
};

// The regions of one store and a bound reader for each; shared by every
// copy of the store and never changed once made.
struct ShrunkArrayRegions {
  // Binds the readers; called once the regions are filled.
  void BindReaders();

  ShrunkArray regions[kNumShrunkArrayRegions];
  std::unique_ptr<const ShrunkArray::Reader> readers[kNumShrunkArrayRegions];
};

// Reads the five regions of a store of `nstates` states; the element count
// comes from the last offset. Counts that no region with bits bears are
// taken from UnbackedValueBudget::Current() (or, without one, from a budget
// of this store's own). False after ERROR records on failure.
bool ReadShrunkArrayRegions(std::istream& strm, const fst::FstReadOptions& opts,
                            const fst::FstHeader& hdr, uint64 nstates,
                            ShrunkArrayRegions* regions, uint64* ncompacts);

// Writes the five regions and checks the stream.
bool WriteShrunkArrayRegions(const ShrunkArrayRegions& regions,
                             std::ostream& strm,
                             const fst::FstWriteOptions& opts);

}  // namespace internal

template <class E, class U>
class ShrunkArrayFstData {
 public:
  using Element = E;
  using Unsigned = U;

  // No states: five empty regions, start -1.
  ShrunkArrayFstData();
  // Shares the regions: O(1) and safe for use on another thread.
  ShrunkArrayFstData(const ShrunkArrayFstData&) = default;

  // Builds the store through a plain compact store of `fst`. A compactor
  // that does not fit the FST is an FST error.
  template <class Arc, class ArcCompactor>
  ShrunkArrayFstData(const fst::Fst<Arc>& fst,
                     const ArcCompactor& arc_compactor)
      : ShrunkArrayFstData() {
    BuildFrom(DefaultCompactStore<E, U>(fst, arc_compactor));
  }

  // Builds the store from compacted elements (see DefaultCompactStore).
  template <class Iterator, class ArcCompactor>
  ShrunkArrayFstData(Iterator begin, Iterator end,
                     const ArcCompactor& arc_compactor)
      : ShrunkArrayFstData() {
    BuildFrom(DefaultCompactStore<E, U>(begin, end, arc_compactor));
  }

  // Reads the store part of a file whose header is `hdr`; null after ERROR
  // records on failure.
  template <class ArcCompactor>
  static ShrunkArrayFstData* Read(std::istream& strm,
                                  const fst::FstReadOptions& opts,
                                  const fst::FstHeader& hdr,
                                  const ArcCompactor& arc_compactor);

  bool Write(std::ostream& strm, const fst::FstWriteOptions& opts) const {
    return internal::WriteShrunkArrayRegions(*regions_, strm, opts);
  }

  Unsigned States(ssize_t i) const {
    return static_cast<Unsigned>(
        regions_->readers[internal::kStatesRegion]->Get(
            static_cast<uint32>(i)));
  }

  Element Compacts(size_t i) const {
    Element element;
    Fill(regions_->readers, i, &element);
    return element;
  }

  size_t NumStates() const { return nstates_; }
  size_t NumCompacts() const { return ncompacts_; }
  size_t NumArcs() const { return narcs_; }
  ssize_t Start() const { return start_; }
  bool Error() const { return error_; }

  static const std::string& Type() {
    static const std::string* const type = new std::string("shrunk_array");
    return *type;
  }

  // Sequential access with readers of its own, for arc iterators and
  // whole-store scans. Valid while the store lives.
  class Cursor {
   public:
    explicit Cursor(const ShrunkArrayFstData& store) {
      for (int r = 0; r < internal::kNumShrunkArrayRegions; ++r) {
        BindShrunkArrayReader(&readers_[r], store.regions_->regions[r]);
      }
    }
    Unsigned States(uint64 i) {
      return static_cast<Unsigned>(readers_[internal::kStatesRegion]->Get(i));
    }
    Element Compacts(uint64 i) {
      Element element;
      Fill(readers_, i, &element);
      return element;
    }

   private:
    std::unique_ptr<ShrunkArray::Reader>
        readers_[internal::kNumShrunkArrayRegions];
  };

 private:
  using ILabelType = typename E::ILabelType;
  using OLabelType = typename E::OLabelType;
  using WeightType = typename E::WeightType;
  using StateType = typename E::StateType;

  // Assembles element i from the four field readers (const or not).
  template <class ReaderPtr>
  static void Fill(ReaderPtr (&readers)[internal::kNumShrunkArrayRegions],
                   uint64 i, Element* element) {
    const uint32 index = static_cast<uint32>(i);
    element->ilabel =
        static_cast<ILabelType>(readers[internal::kILabelsRegion]->Get(index));
    element->olabel =
        static_cast<OLabelType>(readers[internal::kOLabelsRegion]->Get(index));
    element->weight =
        static_cast<WeightType>(readers[internal::kWeightsRegion]->Get(index));
    element->nextstate = static_cast<StateType>(
        readers[internal::kNextStatesRegion]->Get(index));
  }

  void BuildFrom(const DefaultCompactStore<E, U>& store);

  std::shared_ptr<const internal::ShrunkArrayRegions> regions_;
  size_t nstates_ = 0;
  size_t ncompacts_ = 0;
  size_t narcs_ = 0;
  ssize_t start_ = fst::kNoStateId;
  bool error_ = false;
};

template <class E, class U>
ShrunkArrayFstData<E, U>::ShrunkArrayFstData() {
  // An empty store still has a states region, with the single offset 0.
  static const std::shared_ptr<const internal::ShrunkArrayRegions> empty = [] {
    auto regions = std::make_shared<internal::ShrunkArrayRegions>();
    const U zero = 0;
    BuildShrunkArrayRegion(&regions->regions[internal::kStatesRegion], &zero,
                           1);
    regions->BindReaders();
    return std::shared_ptr<const internal::ShrunkArrayRegions>(
        std::move(regions));
  }();
  regions_ = empty;
}

template <class E, class U>
void ShrunkArrayFstData<E, U>::BuildFrom(
    const DefaultCompactStore<E, U>& store) {
  if (store.Error()) {
    FSTERROR() << "ShrunkArrayFstData: failed to construct compact data";
    error_ = true;
    return;
  }
  nstates_ = store.NumStates();
  ncompacts_ = store.NumCompacts();
  narcs_ = store.NumArcs();
  start_ = store.Start();
  auto regions = std::make_shared<internal::ShrunkArrayRegions>();
  {
    std::vector<U> offsets(nstates_ + 1);
    for (size_t s = 0; s <= nstates_; ++s) offsets[s] = store.States(s);
    BuildShrunkArrayRegion(&regions->regions[internal::kStatesRegion],
                           offsets.data(), offsets.size());
  }
  std::vector<ILabelType> ilabels(ncompacts_);
  std::vector<OLabelType> olabels(ncompacts_);
  std::vector<WeightType> weights(ncompacts_);
  std::vector<StateType> nextstates(ncompacts_);
  for (size_t i = 0; i < ncompacts_; ++i) {
    const Element& element = store.Compacts(i);
    ilabels[i] = element.ilabel;
    olabels[i] = element.olabel;
    weights[i] = element.weight;
    nextstates[i] = element.nextstate;
  }
  BuildShrunkArrayRegion(&regions->regions[internal::kILabelsRegion],
                         ilabels.data(), ncompacts_);
  BuildShrunkArrayRegion(&regions->regions[internal::kOLabelsRegion],
                         olabels.data(), ncompacts_);
  BuildShrunkArrayRegion(&regions->regions[internal::kWeightsRegion],
                         weights.data(), ncompacts_);
  BuildShrunkArrayRegion(&regions->regions[internal::kNextStatesRegion],
                         nextstates.data(), ncompacts_);
  regions->BindReaders();
  regions_ = std::move(regions);
}

template <class E, class U>
template <class ArcCompactor>
ShrunkArrayFstData<E, U>* ShrunkArrayFstData<E, U>::Read(
    std::istream& strm, const fst::FstReadOptions& opts,
    const fst::FstHeader& hdr, const ArcCompactor& arc_compactor) {
  std::string error;
  if (!CheckCompactHeader(hdr, &error)) {
    LOG(ERROR) << "ShrunkArrayFstData::Read: " << error << ": " << opts.source;
    return nullptr;
  }
  std::unique_ptr<ShrunkArrayFstData> data(new ShrunkArrayFstData);
  data->start_ = hdr.Start();
  data->nstates_ = hdr.NumStates();
  data->narcs_ = hdr.NumArcs();
  auto regions = std::make_shared<internal::ShrunkArrayRegions>();
  uint64 ncompacts;
  if (!internal::ReadShrunkArrayRegions(strm, opts, hdr, data->nstates_,
                                        regions.get(), &ncompacts)) {
    return nullptr;
  }
  data->ncompacts_ = ncompacts;
  data->regions_ = std::move(regions);
  Cursor cursor(*data);
  if (!CheckCompacts(
          arc_compactor, data->nstates_, data->ncompacts_, data->narcs_,
          [&cursor](uint64 i) { return cursor.States(i); },
          [&cursor](uint64 i) { return cursor.Compacts(i); }, &error)) {
    LOG(ERROR) << "ShrunkArrayFstData::Read: Corrupt compact data: " << error
               << ": " << opts.source;
    return nullptr;
  }
  return data.release();
}

}  // namespace nlp_fst

namespace fst {

// Arc iteration over the bit-packed store: five readers bound once per
// iterator; every value decodes all four fields of the element, whatever
// the flags ask for.
template <class Arc, class AC, class U, class E, class CacheStore>
class ArcIterator<CompactFst<
    Arc, CompactArcCompactor<AC, U, nlp_fst::ShrunkArrayFstData<E, U>>,
    CacheStore>> {
 public:
  using StateId = typename Arc::StateId;
  using FST =
      CompactFst<Arc,
                 CompactArcCompactor<AC, U, nlp_fst::ShrunkArrayFstData<E, U>>,
                 CacheStore>;

  ArcIterator(const FST& fst, StateId s)
      : arc_compactor_(fst.GetCompactor()->GetArcCompactor()),
        cursor_(*fst.GetCompactor()->GetCompactStore()),
        s_(s) {
    offset_ = cursor_.States(s);
    num_arcs_ = cursor_.States(s + 1) - offset_;
    if (num_arcs_ > 0 &&
        arc_compactor_->Expand(s, cursor_.Compacts(offset_), kArcILabelValue)
                .ilabel == kNoLabel) {
      ++offset_;
      --num_arcs_;
    }
  }

  bool Done() const { return pos_ >= num_arcs_; }

  const Arc& Value() const {
    arc_ = arc_compactor_->Expand(s_, cursor_.Compacts(offset_ + pos_));
    return arc_;
  }

  void Next() { ++pos_; }
  size_t Position() const { return pos_; }
  void Reset() { pos_ = 0; }
  void Seek(size_t pos) { pos_ = pos; }
  uint8 Flags() const { return flags_; }
  void SetFlags(uint8 flags, uint8 mask) {
    flags_ &= ~mask;
    flags_ |= (flags & kArcValueFlags);
  }

 private:
  const AC* arc_compactor_;
  // Decoding moves the readers' caches, also for a const Value.
  mutable typename nlp_fst::ShrunkArrayFstData<E, U>::Cursor cursor_;
  StateId s_;
  size_t offset_ = 0;
  size_t pos_ = 0;
  size_t num_arcs_ = 0;
  mutable Arc arc_;
  uint8 flags_ = kArcValueFlags;
};

}  // namespace fst

#endif  // ZOVORU_PORTABLE_FST_SHRUNK_ARRAY_FST_DATA_H_
