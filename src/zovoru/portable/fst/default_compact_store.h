// The plain compact store of the engine's compact FSTs (store type
// "compact", so it adds nothing to an FST type name): per-state offsets and
// the compacted elements, each in one array. It has the file layout of
// OpenFst's own compact store for variable out-degree compactors:
//
//   [zero bytes to a multiple of 16 when aligned]
//   (nstates + 1) x Unsigned offsets; offset nstates is the element count
//   [zero bytes to a multiple of 16 when aligned]
//   ncompacts x Element, each exactly as laid out in memory
//
// Elements of state s are those at offsets[s] .. offsets[s + 1] - 1; a final
// state's final weight comes first, as the element of the pseudo-arc
// (kNoLabel, kNoLabel, weight, kNoStateId).
//
// Unlike OpenFst's store, reading bounds both arrays by the bytes the stream
// still holds and checks the elements before the store is used (see
// compact_store_util.h), so a damaged file gives an ERROR record and no
// FST. The arrays are shared, read-only, by every copy of a store; a copy
// costs O(1).
#ifndef ZOVORU_PORTABLE_FST_DEFAULT_COMPACT_STORE_H_
#define ZOVORU_PORTABLE_FST_DEFAULT_COMPACT_STORE_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/compact-fst.h>
#include <fst/fst.h>
#include <fst/mapped-file.h>
#include <fst/util.h>

#include <algorithm>
#include <cstddef>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "base/integral_types.h"
#include "util/coding/kept_mapped_file.h"
#include "zovoru/portable/fst/compact_store_util.h"

namespace nlp_fst {

template <class E, class U>
class DefaultCompactStore {
 public:
  using Element = E;
  using Unsigned = U;

  DefaultCompactStore() = default;
  DefaultCompactStore(const DefaultCompactStore&) = default;

  // Compacts every state of `fst`: its final weight when it is not Zero,
  // then its arcs in arc-iterator order. An element count that differs from
  // what the first pass counted is an FST error.
  template <class Arc, class ArcCompactor>
  DefaultCompactStore(const fst::Fst<Arc>& fst,
                      const ArcCompactor& arc_compactor);

  // Takes compacted elements: for every state, its final-weight element
  // (also for non-final states, with weight Zero) followed by its arcs.
  template <class Iterator, class ArcCompactor>
  DefaultCompactStore(Iterator begin, Iterator end,
                      const ArcCompactor& arc_compactor);

  // Reads the store part of a file whose header is `hdr`; null after an
  // ERROR record on failure.
  template <class ArcCompactor>
  static DefaultCompactStore* Read(std::istream& strm,
                                   const fst::FstReadOptions& opts,
                                   const fst::FstHeader& hdr,
                                   const ArcCompactor& arc_compactor);

  bool Write(std::ostream& strm, const fst::FstWriteOptions& opts) const;

  // Index of state i's first element; States(NumStates()) == NumCompacts().
  Unsigned States(ssize_t i) const { return states_[i]; }
  const Element& Compacts(size_t i) const { return compacts_[i]; }
  // The element array (null when empty).
  const Element* CompactData() const { return compacts_; }

  size_t NumStates() const { return nstates_; }
  size_t NumCompacts() const { return ncompacts_; }
  size_t NumArcs() const { return narcs_; }
  ssize_t Start() const { return start_; }
  bool Error() const { return error_; }

  static const std::string& Type() {
    static const std::string* const type = new std::string("compact");
    return *type;
  }

 private:
  // Allocates both arrays for the current counts.
  void Allocate() {
    states_region_.reset(util_coding::AllocateMappedFileKept(
        sizeof(Unsigned) * (nstates_ + 1), alignof(Unsigned)));
    states_ = static_cast<Unsigned*>(states_region_->mutable_data());
    compacts_region_.reset(util_coding::AllocateMappedFileKept(
        sizeof(Element) * ncompacts_, alignof(Element)));
    compacts_ = static_cast<Element*>(compacts_region_->mutable_data());
    states_[nstates_] = ncompacts_;
  }

  std::shared_ptr<fst::MappedFile> states_region_;
  std::shared_ptr<fst::MappedFile> compacts_region_;
  // Point into the regions.
  Unsigned* states_ = nullptr;
  Element* compacts_ = nullptr;
  size_t nstates_ = 0;
  size_t ncompacts_ = 0;
  size_t narcs_ = 0;
  ssize_t start_ = fst::kNoStateId;
  bool error_ = false;
};

template <class E, class U>
template <class Arc, class ArcCompactor>
DefaultCompactStore<E, U>::DefaultCompactStore(
    const fst::Fst<Arc>& fst, const ArcCompactor& arc_compactor) {
  using Weight = typename Arc::Weight;
  CHECK(arc_compactor.Size() == -1) << "variable out-degree compactors only";
  start_ = fst.Start();
  size_t nfinals = 0;
  for (fst::StateIterator<fst::Fst<Arc>> siter(fst); !siter.Done();
       siter.Next()) {
    ++nstates_;
    const auto s = siter.Value();
    narcs_ += fst.NumArcs(s);
    if (fst.Final(s) != Weight::Zero()) ++nfinals;
  }
  ncompacts_ = narcs_ + nfinals;
  Allocate();
  // Counts every element produced but stores only those that fit.
  size_t pos = 0;
  for (size_t s = 0; s < nstates_; ++s) {
    states_[s] = std::min(pos, ncompacts_);
    const Weight final_weight = fst.Final(s);
    if (final_weight != Weight::Zero()) {
      const Element element = arc_compactor.Compact(
          s, Arc(fst::kNoLabel, fst::kNoLabel, final_weight, fst::kNoStateId));
      if (pos < ncompacts_) compacts_[pos] = element;
      ++pos;
    }
    for (fst::ArcIterator<fst::Fst<Arc>> aiter(fst, s); !aiter.Done();
         aiter.Next()) {
      const Element element = arc_compactor.Compact(s, aiter.Value());
      if (pos < ncompacts_) compacts_[pos] = element;
      ++pos;
    }
  }
  if (pos != ncompacts_) {
    FSTERROR() << "DefaultCompactStore: Compactor incompatible with Fst";
    error_ = true;
  }
}

template <class E, class U>
template <class Iterator, class ArcCompactor>
DefaultCompactStore<E, U>::DefaultCompactStore(
    Iterator begin, Iterator end, const ArcCompactor& arc_compactor) {
  using Weight = typename ArcCompactor::Arc::Weight;
  CHECK(arc_compactor.Size() == -1) << "variable out-degree compactors only";
  if (begin == end) return;
  size_t i = 0;
  for (Iterator it = begin; it != end; ++it, ++i) {
    const auto arc = arc_compactor.Expand(i, *it);
    if (arc.ilabel != fst::kNoLabel) {
      ++narcs_;
      ++ncompacts_;
    } else {
      ++nstates_;
      if (arc.weight != Weight::Zero()) ++ncompacts_;
    }
  }
  start_ = 0;
  Allocate();
  size_t pos = 0;
  size_t s = 0;
  i = 0;
  for (Iterator it = begin; it != end; ++it, ++i) {
    const auto arc = arc_compactor.Expand(i, *it);
    if (arc.ilabel != fst::kNoLabel) {
      if (s == 0) break;  // arcs before the first state's final weight
      compacts_[pos++] = *it;
    } else {
      states_[s++] = pos;
      if (arc.weight != Weight::Zero()) compacts_[pos++] = *it;
    }
  }
  if (s != nstates_ || pos != ncompacts_) {
    FSTERROR() << "DefaultCompactStore: Ill-formed input container";
    error_ = true;
  }
}

template <class E, class U>
template <class ArcCompactor>
DefaultCompactStore<E, U>* DefaultCompactStore<E, U>::Read(
    std::istream& strm, const fst::FstReadOptions& opts,
    const fst::FstHeader& hdr, const ArcCompactor& arc_compactor) {
  std::string error;
  if (!CheckCompactHeader(hdr, &error)) {
    LOG(ERROR) << "DefaultCompactStore::Read: " << error << ": " << opts.source;
    return nullptr;
  }
  std::unique_ptr<DefaultCompactStore> data(new DefaultCompactStore);
  data->start_ = hdr.Start();
  data->nstates_ = hdr.NumStates();
  data->narcs_ = hdr.NumArcs();
  const bool aligned = hdr.GetFlags() & fst::FstHeader::IS_ALIGNED;
  const bool memory_map = opts.mode == fst::FstReadOptions::MAP;
  if (aligned && !fst::AlignInput(strm)) {
    LOG(ERROR) << "DefaultCompactStore::Read: Alignment failed: "
               << opts.source;
    return nullptr;
  }
  data->states_region_ = ReadRegionBytes(
      strm, (data->nstates_ + 1) * sizeof(Unsigned), memory_map, opts.source);
  if (data->states_region_ == nullptr) {
    LOG(ERROR) << "DefaultCompactStore::Read: Read failed: " << opts.source;
    return nullptr;
  }
  data->states_ = static_cast<Unsigned*>(data->states_region_->mutable_data());
  data->ncompacts_ = data->states_[data->nstates_];
  if (aligned && !fst::AlignInput(strm)) {
    LOG(ERROR) << "DefaultCompactStore::Read: Alignment failed: "
               << opts.source;
    return nullptr;
  }
  data->compacts_region_ = ReadRegionBytes(
      strm, data->ncompacts_ * sizeof(Element), memory_map, opts.source);
  if (data->compacts_region_ == nullptr) {
    LOG(ERROR) << "DefaultCompactStore::Read: Read failed: " << opts.source;
    return nullptr;
  }
  data->compacts_ =
      static_cast<Element*>(data->compacts_region_->mutable_data());
  const DefaultCompactStore& store = *data;
  if (!CheckCompacts(
          arc_compactor, store.nstates_, store.ncompacts_, store.narcs_,
          [&store](uint64 i) { return store.states_[i]; },
          [&store](uint64 i) { return store.compacts_[i]; }, &error)) {
    LOG(ERROR) << "DefaultCompactStore::Read: Corrupt compact data: " << error
               << ": " << opts.source;
    return nullptr;
  }
  return data.release();
}

template <class E, class U>
bool DefaultCompactStore<E, U>::Write(std::ostream& strm,
                                      const fst::FstWriteOptions& opts) const {
  if (opts.align && !fst::AlignOutput(strm)) {
    LOG(ERROR) << "DefaultCompactStore::Write: Alignment failed: "
               << opts.source;
    return false;
  }
  strm.write(reinterpret_cast<const char*>(states_),
             (nstates_ + 1) * sizeof(Unsigned));
  if (opts.align && !fst::AlignOutput(strm)) {
    LOG(ERROR) << "DefaultCompactStore::Write: Alignment failed: "
               << opts.source;
    return false;
  }
  if (ncompacts_ > 0) {
    strm.write(reinterpret_cast<const char*>(compacts_),
               ncompacts_ * sizeof(Element));
  }
  strm.flush();
  if (!strm) {
    LOG(ERROR) << "DefaultCompactStore::Write: Write failed: " << opts.source;
    return false;
  }
  return true;
}

}  // namespace nlp_fst

namespace fst {

// State access over the plain store: reads the offsets once and points at
// the state's elements.
template <class ArcCompactor, class U>
class CompactArcState<
    ArcCompactor, U,
    nlp_fst::DefaultCompactStore<typename ArcCompactor::Element, U>> {
 public:
  using Arc = typename ArcCompactor::Arc;
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;
  using Element = typename ArcCompactor::Element;
  using CompactStore = nlp_fst::DefaultCompactStore<Element, U>;
  using Compactor = CompactArcCompactor<ArcCompactor, U, CompactStore>;

  CompactArcState() = default;

  CompactArcState(const Compactor* compactor, StateId s) { Set(compactor, s); }

  void Set(const Compactor* compactor, StateId s) {
    arc_compactor_ = compactor->GetArcCompactor();
    s_ = s;
    has_final_ = false;
    const CompactStore* store = compactor->GetCompactStore();
    const U offset = store->States(s);
    num_arcs_ = store->States(s + 1) - offset;
    compacts_ = store->CompactData() + offset;
    if (num_arcs_ > 0 &&
        arc_compactor_->Expand(s, *compacts_, kArcILabelValue).ilabel ==
            kNoLabel) {
      ++compacts_;
      --num_arcs_;
      has_final_ = true;
    }
  }

  StateId GetStateId() const { return s_; }

  Weight Final() const {
    if (!has_final_) return Weight::Zero();
    return arc_compactor_->Expand(s_, *(compacts_ - 1), kArcWeightValue).weight;
  }

  size_t NumArcs() const { return num_arcs_; }

  Arc GetArc(size_t i, uint8 flags) const {
    return arc_compactor_->Expand(s_, compacts_[i], flags);
  }

 private:
  const ArcCompactor* arc_compactor_ = nullptr;
  const Element* compacts_ = nullptr;
  StateId s_ = kNoStateId;
  U num_arcs_ = 0;
  bool has_final_ = false;
};

}  // namespace fst

#endif  // ZOVORU_PORTABLE_FST_DEFAULT_COMPACT_STORE_H_
