// Definitions behind compact_grammar_types.h; included only by the files
// that instantiate one width code each.
#ifndef ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_INL_H_
#define ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_INL_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/compact-fst.h>
#include <fst/const-fst.h>

#include <istream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "zovoru/portable/fst/default_compact_store.h"
#include "zovoru/portable/fst/fst_stream_check.h"
#include "zovoru/portable/fst/low_order_compactor.h"
#include "zovoru/portable/grm/compact_grammar_types.h"
#include "zovoru/portable/grm/compact_label_lookahead_relabeler.h"
#include "zovoru/portable/grm/grammar_compact_fst.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {
namespace {

// A matcher FST made from an implementation at hand: the expansion of a
// look-ahead grammar (a matcher FST over a const FST that shares the
// grammar's data and reports the grammar's type name), or a grammar just
// read. Building one relabels nothing; everything else is the matcher FST's.
template <class Base>
class AlterMatcherFst : public Base {
 public:
  explicit AlterMatcherFst(std::shared_ptr<typename Base::Impl> impl)
      : Base(std::move(impl)) {}
};

// Reads the FST header and symbol tables of an add-on FST of type `type`.
class AddOnHeaderReader : public fst::internal::FstImpl<StdArc> {
 public:
  explicit AddOnHeaderReader(const std::string& type) { SetType(type); }

  bool Read(std::istream& strm, const fst::FstReadOptions& opts,
            fst::FstHeader* hdr) {
    return ReadHeader(strm, opts, /*min_version=*/1, hdr);
  }
};

// Reads a presence byte of the add-on layout: 0 or 1.
bool ReadPresence(std::istream& strm, const fst::FstReadOptions& opts,
                  bool* present) {
  uint8 byte = 0;
  if (!fst::ReadType(strm, &byte)) {
    LOG(ERROR) << "AddOnImpl::Read: Read failed: " << opts.source;
    return false;
  }
  if (byte > 1) {
    LOG(ERROR) << "AddOnImpl::Read: Bad add-on presence flag "
               << static_cast<int>(byte) << ": " << opts.source;
    return false;
  }
  *present = byte;
  return true;
}

// Whether the codes of `fst`'s labels fit the types I and O.
template <class I, class O>
bool LabelsFitCodes(const fst::Fst<StdArc>& fst) {
  std::set<int> ilabels;
  std::set<int> olabels;
  for (fst::StateIterator<fst::Fst<StdArc>> siter(fst); !siter.Done();
       siter.Next()) {
    for (fst::ArcIterator<fst::Fst<StdArc>> aiter(fst, siter.Value());
         !aiter.Done(); aiter.Next()) {
      ilabels.insert(aiter.Value().ilabel);
      olabels.insert(aiter.Value().olabel);
    }
  }
  if (ilabels.size() >= nlp_fst::internal::Unsigned<I>::kReserved ||
      olabels.size() >= nlp_fst::internal::Unsigned<O>::kReserved) {
    LOG(ERROR) << "Compact grammar conversion: " << ilabels.size()
               << " input and " << olabels.size()
               << " output labels do not fit codes of " << sizeof(I) << " and "
               << sizeof(O) << " bytes";
    return false;
  }
  return true;
}

// Checks the data of a look-ahead FST against its FST: the data of the
// looked-ahead side must be there, every data present must describe its own
// side with one interval set per state and hold its relabeling map, and the
// stored properties must agree with the states and arcs.
template <class Types, class LookAheadFst>
bool CheckLookAheadData(const LookAheadFst& fst, const std::string& source) {
  // Later computations check the properties they find against the stored
  // ones and end the process on a contradiction. (This comes first: with
  // the error bit stored, the FST reports no states.)
  const std::string problem = CheckStoredProperties(fst);
  if (!problem.empty()) {
    LOG(ERROR) << fst.Type() << ": " << problem << ": " << source;
    return false;
  }
  const auto* pair = fst.GetAddOn();
  const auto* own = pair == nullptr ? nullptr
                    : Types::kInput ? pair->First()
                                    : pair->Second();
  if (own == nullptr) {
    LOG(ERROR) << fst.Type() << ": no label-reachability data: " << source;
    return false;
  }
  for (const auto* data : {pair->First(), pair->Second()}) {
    if (data == nullptr) continue;
    if (data->ReachInput() != (data == pair->First()) ||
        data->NumIntervalSets() != fst.NumStates()) {
      LOG(ERROR) << fst.Type() << ": label-reachability data of "
                 << data->NumIntervalSets() << " states do not match the "
                 << fst.NumStates() << " states of the FST: " << source;
      return false;
    }
    // Relabeling the other operand of a composition needs the map; these
    // types always store it.
    if (!data->HaveRelabelData()) {
      LOG(ERROR) << fst.Type()
                 << ": label-reachability data without their relabeling map: "
                 << source;
      return false;
    }
  }
  // Expanding the grammar computes its properties, which OpenFst cannot do
  // for states without a start state.
  if (fst.Start() == fst::kNoStateId && fst.NumStates() > 0) {
    LOG(ERROR) << fst.Type() << ": " << fst.NumStates()
               << " states but no start state: " << source;
    return false;
  }
  return true;
}

// Reads a look-ahead grammar in the add-on layout. Unlike OpenFst's own
// reader it checks the presence bytes (OpenFst reads them into bools as they
// are), refuses a stream that fails on the way, and checks the data against
// the FST before anything uses them.
template <class Types>
fst::Fst<StdArc>* ReadLookAhead(std::istream& strm,
                                const fst::FstReadOptions& opts) {
  using Data = typename Types::Data;
  fst::FstReadOptions nopts(opts);
  fst::FstHeader hdr;
  if (nopts.header == nullptr) {
    if (!hdr.Read(strm, nopts.source)) return nullptr;
    nopts.header = &hdr;
  }
  if (!AddOnHeaderReader(Types::kName).Read(strm, nopts, &hdr)) {
    return nullptr;
  }
  int32 magic_number = 0;
  fst::ReadType(strm, &magic_number);
  if (!strm || magic_number != fst::kAddOnMagicNumber) {
    LOG(ERROR) << "AddOnImpl::Read: Bad add-on header: " << opts.source;
    return nullptr;
  }
  // The contained FST's header lengths are trusted by OpenFst's header
  // reader: check them against the bytes present first.
  if (BytesLeft(strm) >= 0) {
    const std::string problem =
        CheckFstStream(&strm, std::numeric_limits<int64>::max());
    if (!problem.empty()) {
      LOG(ERROR) << "AddOnImpl::Read: contained FST: " << problem << ": "
                 << opts.source;
      return nullptr;
    }
  }
  fst::FstReadOptions fopts(opts);
  fopts.header = nullptr;  // The contained FST has its own header.
  std::unique_ptr<typename Types::CompactFst> compact(
      Types::CompactFst::Read(strm, fopts));
  if (compact == nullptr) return nullptr;
  bool have_addon = false;
  if (!ReadPresence(strm, opts, &have_addon)) return nullptr;
  std::shared_ptr<Data> first;
  std::shared_ptr<Data> second;
  if (have_addon) {
    bool have_first = false;
    if (!ReadPresence(strm, opts, &have_first)) return nullptr;
    if (have_first) {
      first.reset(Data::Read(strm, fopts));
      if (first == nullptr) return nullptr;
    }
    bool have_second = false;
    if (!ReadPresence(strm, opts, &have_second)) return nullptr;
    if (have_second) {
      second.reset(Data::Read(strm, fopts));
      if (second == nullptr) return nullptr;
    }
  }
  std::unique_ptr<typename Types::Fst> fst(
      new AlterMatcherFst<typename Types::Fst>(
          std::make_shared<typename Types::Fst::Impl>(
              *compact, Types::kName,
              have_addon ? std::make_shared<typename Types::AddOn>(
                               std::move(first), std::move(second))
                         : nullptr)));
  if (!CheckLookAheadData<Types>(*fst, opts.source)) return nullptr;
  return fst.release();
}

template <class Types, class I, class O>
fst::Fst<StdArc>* ConvertToLookAhead(const fst::Fst<StdArc>& fst) {
  using CompactFst = typename Types::CompactFst;
  if (!LabelsFitCodes<I, O>(fst)) return nullptr;
  fst::CompactFstOptions options;
  options.gc = true;
  options.gc_limit = 0;
  std::unique_ptr<CompactFst> compact(MakeCompactFst<CompactFst>(
      fst, CompactFst::Compactor::ArcCompactor::FromFst(fst), options));
  return new typename Types::Fst(*compact);
}

// The add-on of a grammar of the look-ahead type `Types`, or of an expansion
// of one; null for any other FST.
template <class Types>
std::shared_ptr<typename Types::AddOn> LookAheadAddOn(
    const fst::Fst<StdArc>& grammar) {
  if (const auto* fst = dynamic_cast<const typename Types::Fst*>(&grammar)) {
    return fst->GetSharedAddOn();
  }
  if (const auto* fst =
          dynamic_cast<const typename Types::ConstLookAheadFst*>(&grammar)) {
    return fst->GetSharedAddOn();
  }
  return nullptr;
}

template <class Types>
bool RelabelWith(const fst::Fst<StdArc>& grammar,
                 fst::MutableFst<StdArc>* fst) {
  if (const auto* la = dynamic_cast<const typename Types::Fst*>(&grammar)) {
    return Types::Relabeler::Relabel(fst, *la, !Types::kInput);
  }
  if (const auto* la =
          dynamic_cast<const typename Types::ConstLookAheadFst*>(&grammar)) {
    return Types::Relabeler::Relabel(fst, *la, !Types::kInput);
  }
  return false;
}

template <class Types>
bool RestoreWith(const fst::Fst<StdArc>& grammar, fst::MutableFst<StdArc>* fst,
                 std::string* error) {
  const auto pair = LookAheadAddOn<Types>(grammar);
  const auto* data = pair == nullptr ? nullptr
                     : pair->First() ? pair->First()
                                     : pair->Second();
  if (data == nullptr || !data->HaveRelabelData()) {
    *error = "the look-ahead rule has no relabeling map";
    return false;
  }
  // Numbers to labels; where a (damaged) map gives two labels one number,
  // the smaller label.
  std::unordered_map<int, int> labels;
  for (const auto& entry : *data->Label2Index()) {
    const auto inserted = labels.emplace(entry.second, entry.first);
    if (!inserted.second && entry.first < inserted.first->second) {
      inserted.first->second = entry.first;
    }
  }
  for (fst::StateIterator<fst::MutableFst<StdArc>> siter(*fst); !siter.Done();
       siter.Next()) {
    for (fst::MutableArcIterator<fst::MutableFst<StdArc>> aiter(fst,
                                                                siter.Value());
         !aiter.Done(); aiter.Next()) {
      StdArc arc = aiter.Value();
      int& label = Types::kInput ? arc.ilabel : arc.olabel;
      if (label == 0) continue;
      const auto it = labels.find(label);
      if (it == labels.end()) {
        *error = std::string("its ") + (Types::kInput ? "input" : "output") +
                 " label " + std::to_string(label) +
                 " is not in its relabeling map";
        return false;
      }
      label = it->second;
      aiter.SetValue(arc);
    }
  }
  return true;
}

template <class Types>
fst::Fst<StdArc>* ExpandWith(const fst::Fst<StdArc>& grammar) {
  auto pair = LookAheadAddOn<Types>(grammar);
  if (pair == nullptr) return nullptr;
  using Expanded = typename Types::ConstLookAheadFst;
  const typename Types::ConstFst copy(grammar);
  return new AlterMatcherFst<Expanded>(
      std::make_shared<typename Expanded::Impl>(copy, grammar.Type(),
                                                std::move(pair)));
}

template <class Types, class I, class O>
LookAheadGrammarType MakeLookAheadType() {
  return {Types::kName,
          fst::FstRegisterEntry<StdArc>(&ReadLookAhead<Types>,
                                        &ConvertToLookAhead<Types, I, O>),
          &RelabelWith<Types>, &RestoreWith<Types>, &ExpandWith<Types>};
}

}  // namespace

template <class I, class O>
WidthCodeTypes GetWidthCodeTypes() {
  using Input = LookAheadCompactTypes<I, O, true>;
  using Output = LookAheadCompactTypes<I, O, false>;
  return {MakeLookAheadType<Input, I, O>(), MakeLookAheadType<Output, I, O>()};
}

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_INL_H_
