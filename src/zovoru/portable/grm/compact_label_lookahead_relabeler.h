// The ten look-ahead compact grammar FST types.
//
// Each bundles a label-densifying compact FST over bit-packed arrays
// (GrammarCompactFst of one width code) with the label-reachability data of
// one of its sides (CompactLabelReachableData), as an OpenFst MatcherFst
// whose matcher is a LabelLookAheadMatcher over the compact arcs. A grammar
// of an input-side type (name ending in _ilabel_lookahead) looks ahead on its
// input labels and is the right operand of a composition; an output-side
// grammar looks ahead on its output labels and is the left operand. On the
// looked-ahead side the grammar's labels are already in the numbering of the
// data; the other operand is renumbered with the grammar's data before the
// composition (CompactLabelLookAheadRelabeler::Relabel).
//
// File layout (OpenFst's add-on layout): FST header with the look-ahead type
// name, the add-on magic number 0x1A9FD15A, the contained compact FST with
// its own header, one byte telling whether the add-on follows, then the pair
// of data (a presence byte before each of them).
//
// This header instantiates heavy OpenFst templates: include it only from the
// few files that define the types' operations (grm_utils.h has the entry
// points the rest of the engine uses).
#ifndef ZOVORU_PORTABLE_GRM_COMPACT_LABEL_LOOKAHEAD_RELABELER_H_
#define ZOVORU_PORTABLE_GRM_COMPACT_LABEL_LOOKAHEAD_RELABELER_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/accumulator.h>
#include <fst/add-on.h>
#include <fst/arc.h>
#include <fst/compact-fst.h>
#include <fst/const-fst.h>
#include <fst/label-reachable.h>
#include <fst/lookahead-matcher.h>
#include <fst/matcher-fst.h>
#include <fst/matcher.h>
#include <fst/vector-fst.h>

#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "base/integral_types.h"
#include "zovoru/portable/grm/compact_label_reachable_data.h"
#include "zovoru/portable/grm/grammar_compact_fst.h"
#include "zovoru/portable/grm/label_densifying_compactor.h"

namespace nlp_fst {

using fst::StdArc;

namespace grm_utils {
namespace internal {

// The look-ahead type names of a grammar compact FST type.
template <class F>
struct LookAheadCompactFstHelper;

#define NLP_FST_LOOKAHEAD_COMPACT_NAMES_(I, O, CODE)                  \
  template <>                                                         \
  struct LookAheadCompactFstHelper<GrammarCompactFst<StdArc, I, O>> { \
    static constexpr char ilabel_lookahead_name[] =                   \
        "compact_low_order_label_densifying_" CODE                    \
        "_shrunk_array_ilabel_lookahead";                             \
    static constexpr char olabel_lookahead_name[] =                   \
        "compact_low_order_label_densifying_" CODE                    \
        "_shrunk_array_olabel_lookahead";                             \
  }

NLP_FST_LOOKAHEAD_COMPACT_NAMES_(uint8, uint8, "1124");
NLP_FST_LOOKAHEAD_COMPACT_NAMES_(uint8, uint16, "1224");
NLP_FST_LOOKAHEAD_COMPACT_NAMES_(uint16, uint8, "2124");
NLP_FST_LOOKAHEAD_COMPACT_NAMES_(uint16, uint16, "2224");
NLP_FST_LOOKAHEAD_COMPACT_NAMES_(uint32, uint32, "4424");

#undef NLP_FST_LOOKAHEAD_COMPACT_NAMES_

// Renumbers FSTs with the label-reachability data of a look-ahead compact
// grammar whose compactor is C; AlphaType is the stored width of the data.
//
// As a MatcherFst initialiser it runs when a look-ahead type is built from a
// compact FST: it relabels the grammar's own looked-ahead side into the
// numbering of its data and compacts it again with label lists that hold the
// new numbers.
template <class C, class AlphaType>
class CompactLabelLookAheadRelabeler {
 public:
  using Compactor = C;
  using Arc = typename C::Arc;
  using Label = typename Arc::Label;
  using Data = CompactLabelReachableData<Label, AlphaType>;

  template <class Impl>
  explicit CompactLabelLookAheadRelabeler(std::shared_ptr<Impl>* impl);

  // Renumbers the output labels (relabel_input false) or input labels of
  // `fst` for composition with the look-ahead grammar `mfst`, sorts its arcs
  // by that side and drops that side's symbol table. Labels the grammar does
  // not know get numbers above all of the grammar's, so they never match.
  // False, after an ERROR record and without a change, when the grammar has
  // no reachability data or no relabeling map.
  template <class LFST>
  static bool Relabel(fst::MutableFst<Arc>* fst, const LFST& mfst,
                      bool relabel_input) {
    const auto* pair = mfst.GetAddOn();
    if (pair == nullptr || (!pair->First() && !pair->Second())) {
      LOG(ERROR) << "CompactLabelLookAheadRelabeler: " << mfst.Type()
                 << " has no label-reachability data";
      return false;
    }
    const auto data =
        pair->First() ? pair->SharedFirst() : pair->SharedSecond();
    if (!data->HaveRelabelData()) {
      LOG(ERROR) << "CompactLabelLookAheadRelabeler: " << mfst.Type()
                 << " has no relabeling map";
      return false;
    }
    fst::LabelReachable<Arc, fst::DefaultAccumulator<Arc>, Data> reachable(
        data);
    reachable.Relabel(fst, relabel_input);
    return true;
  }
};

// Every type of one width code and one looked-ahead side.
template <class I, class O, bool kInputSide>
struct LookAheadCompactTypes {
  static constexpr bool kInput = kInputSide;
  using CompactFst = GrammarCompactFst<StdArc, I, O>;
  using ArcCompactor = LabelDensifyingCompactor<StdArc, I, O, uint16, uint32>;
  using AlphaType = typename std::conditional<kInput, I, O>::type;
  using Data = CompactLabelReachableData<int, AlphaType>;
  using AddOn = fst::AddOnPair<Data, Data>;
  using Accumulator = fst::FastLogAccumulator<StdArc>;
  using Reachable = fst::LabelReachable<StdArc, Accumulator, Data>;
  using Relabeler = CompactLabelLookAheadRelabeler<ArcCompactor, AlphaType>;

  static constexpr uint32 kFlags =
      kInput ? fst::ilabel_lookahead_flags : fst::olabel_lookahead_flags;
  static constexpr const char* kName =
      kInput ? LookAheadCompactFstHelper<CompactFst>::ilabel_lookahead_name
             : LookAheadCompactFstHelper<CompactFst>::olabel_lookahead_name;

  // The registered type: keeps the relabeling map of data it builds.
  using Matcher =
      fst::LabelLookAheadMatcher<fst::SortedMatcher<CompactFst>,
                                 kFlags | fst::kLookAheadKeepRelabelData,
                                 Accumulator, Reachable>;
  using Fst = fst::MatcherFst<CompactFst, Matcher, kName, Relabeler, AddOn>;
  static_assert(Matcher::kFlags == (kInput ? 0xED0 : 0xEE0),
                "look-ahead flags of the registered types");

  // The expansion over a const FST that shares a grammar's data.
  using ConstFst = fst::ConstFst<StdArc, uint32>;
  using ConstMatcher =
      fst::LabelLookAheadMatcher<fst::SortedMatcher<ConstFst>, kFlags,
                                 Accumulator, Reachable>;
  using ConstLookAheadFst =
      fst::MatcherFst<ConstFst, ConstMatcher, kName,
                      fst::NullMatcherFstInit<ConstMatcher>, AddOn>;
  static_assert(ConstMatcher::kFlags == (kInput ? 0x6D0 : 0x6E0),
                "look-ahead flags of the expansions");
};

template <class C, class AlphaType>
template <class Impl>
CompactLabelLookAheadRelabeler<C, AlphaType>::CompactLabelLookAheadRelabeler(
    std::shared_ptr<Impl>* impl) {
  using CompactFst = typename Impl::FstType;
  const auto pair = (*impl)->GetSharedAddOn();
  if (pair == nullptr || (!pair->First() && !pair->Second())) return;
  const std::string name = (*impl)->Type();
  fst::VectorFst<Arc> relabeled((*impl)->GetFst());
  const bool relabel_input = pair->First() != nullptr;
  fst::LabelReachable<Arc, fst::FastLogAccumulator<Arc>, Data> reachable(
      relabel_input ? pair->SharedFirst() : pair->SharedSecond());
  reachable.Relabel(&relabeled, relabel_input);
  // The new lists hold the labels the relabeled copy uses on each side: the
  // data's numbers on the looked-ahead side, the labels themselves on the
  // other.
  fst::CompactFstOptions options;
  options.gc = true;
  options.gc_limit = 0;
  std::unique_ptr<CompactFst> compact(
      MakeCompactFst<CompactFst>(relabeled, C::FromFst(relabeled), options));
  *impl = std::make_shared<Impl>(*compact, name);
  (*impl)->SetAddOn(pair);
}

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_COMPACT_LABEL_LOOKAHEAD_RELABELER_H_
