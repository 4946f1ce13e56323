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
#include <memory>
#include <set>

#include "zovoru/portable/fst/default_compact_store.h"
#include "zovoru/portable/fst/low_order_compactor.h"
#include "zovoru/portable/grm/compact_grammar_types.h"
#include "zovoru/portable/grm/compact_label_lookahead_relabeler.h"
#include "zovoru/portable/grm/grammar_compact_fst.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {
namespace {

// The expansion of a look-ahead grammar: a matcher FST over a const FST that
// shares the grammar's data and reports the grammar's type name. Building
// one relabels nothing; everything else is the matcher FST's.
template <class Base>
class AlterMatcherFst : public Base {
 public:
  explicit AlterMatcherFst(std::shared_ptr<typename Base::Impl> impl)
      : Base(std::move(impl)) {}
};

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

template <class CompactFst>
fst::Fst<StdArc>* ReadCompact(std::istream& strm,
                              const fst::FstReadOptions& opts) {
  return CompactFst::Read(strm, opts);
}

// The same entry as the compact FST library registers for the type.
template <class CompactFst>
CompactGrammarType MakeCompactType() {
  return {CompactFst::Compactor::Type(),
          fst::FstRegisterEntry<StdArc>(&ReadCompact<CompactFst>,
                                        &ConvertToLabelDensifying<CompactFst>)};
}

// Checks the data of a look-ahead FST against its FST: the data of the
// looked-ahead side must be there, and every data present must describe its
// own side with one interval set per state.
template <class Types, class LookAheadFst>
bool CheckLookAheadData(const LookAheadFst& fst, const std::string& source) {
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
  }
  return true;
}

template <class Types>
fst::Fst<StdArc>* ReadLookAhead(std::istream& strm,
                                const fst::FstReadOptions& opts) {
  std::unique_ptr<typename Types::Fst> fst(Types::Fst::Read(strm, opts));
  if (fst == nullptr) return nullptr;
  if (!strm) {
    LOG(ERROR) << fst->Type() << ": Read failed: " << opts.source;
    return nullptr;
  }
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
          &RelabelWith<Types>, &ExpandWith<Types>};
}

}  // namespace

template <class I, class O>
WidthCodeTypes GetWidthCodeTypes() {
  using DefaultStoreFst =
      LabelDensifyingCompactFst<StdArc, I, O, DefaultCompactStore>;
  using Input = LookAheadCompactTypes<I, O, true>;
  using Output = LookAheadCompactTypes<I, O, false>;
  return {MakeCompactType<GrammarCompactFst<StdArc, I, O>>(),
          MakeCompactType<DefaultStoreFst>(), MakeLookAheadType<Input, I, O>(),
          MakeLookAheadType<Output, I, O>()};
}

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_INL_H_
