// The label-densifying compact FSTs over the standard tropical arc: five
// width codes (1124, 1224, 2124, 2224, 4424), each with the plain store and
// with the bit-packed store. Their type names are
//
//   "compact_low_order_label_densifying_" + width code            plain
//   "compact_low_order_label_densifying_" + width code + "_shrunk_array"
//
// (OpenFst forms them: "compact", "_" and the compactor type, then "_" and
// the store type unless it is "compact"; offsets are 32-bit, so no size
// follows "compact"). The bit-packed members are the compact grammar family,
// GrammarCompactFst<Arc, I, O>, on which the look-ahead types build.
//
// A file of a member: the FST header (version 1 and the aligned flag when
// written with alignment, else 2), symbol tables if any, the compactor block
// (label lists, see label_densifying_compactor.h), then the store part.
//
// All ten are instantiated once (grammar_compact_fst.cc and
// grammar_compact_fst_plain.cc) and registered in grammar_compact_fst.cc at
// start-up with OpenFst's FST register (reader and converter), so
// the generic FST readers open them by type name. The registered converter
// builds the compactor's label lists from the labels the input FST uses.
#ifndef ZOVORU_PORTABLE_GRM_GRAMMAR_COMPACT_FST_H_
#define ZOVORU_PORTABLE_GRM_GRAMMAR_COMPACT_FST_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/cache.h>
#include <fst/compact-fst.h>
#include <fst/fst.h>

#include <memory>

#include "base/integral_types.h"
#include "zovoru/portable/fst/compact_fst_instance.h"
#include "zovoru/portable/fst/default_compact_store.h"
#include "zovoru/portable/fst/heap_cache_store.h"
#include "zovoru/portable/fst/low_order_compactor.h"
#include "zovoru/portable/fst/shrunk_array_fst_data.h"
#include "zovoru/portable/grm/label_densifying_compactor.h"

namespace nlp_fst {

// The compact FST with the label-densifying compactor of label field types
// I and O (16-bit weights, 32-bit next states), 32-bit offsets and the
// store template Store (DefaultCompactStore or ShrunkArrayFstData).
template <class Arc, class I, class O, template <class, class> class Store>
using LabelDensifyingCompactFst = fst::CompactFst<
    Arc,
    fst::CompactArcCompactor<
        LabelDensifyingCompactor<Arc, I, O, uint16, uint32>, uint32,
        Store<typename LowOrderCompactor<Arc, I, O, uint16, uint32>::Element,
              uint32>>,
    HeapCacheStore<Arc>>;

// Builds a member from `fst` with `arc_compactor`; an FST whose labels (as
// codes) or next states do not fit the widths ends the process.
template <class F>
F* MakeCompactFst(
    const fst::Fst<typename F::Arc>& fst,
    const typename F::Compactor::ArcCompactor& arc_compactor,
    const fst::CompactFstOptions& opts = fst::CompactFstOptions()) {
  using Compactor = typename F::Compactor;
  using ArcCompactor = typename Compactor::ArcCompactor;
  return new F(fst,
               std::make_shared<Compactor>(
                   std::make_shared<ArcCompactor>(arc_compactor), nullptr),
               opts);
}

// Builds a label-densifying member from `fst`, with label lists made of the
// labels that `fst` uses on each side. The registered converter.
template <class F>
fst::Fst<typename F::Arc>* ConvertToLabelDensifying(
    const fst::Fst<typename F::Arc>& fst) {
  return MakeCompactFst<F>(fst, F::Compactor::ArcCompactor::FromFst(fst));
}

namespace grm_utils {
namespace internal {

// The compact grammar FST: label-densifying, bit-packed store.
template <class Arc, class I, class O>
using GrammarCompactFst =
    LabelDensifyingCompactFst<Arc, I, O, ShrunkArrayFstData>;

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst

namespace nlp_fst {
namespace internal {

// The arc compactors of the five widths, named for the instantiations.
using LabelDensifying1124 =
    LabelDensifyingCompactor<fst::StdArc, uint8, uint8, uint16, uint32>;
using LabelDensifying1224 =
    LabelDensifyingCompactor<fst::StdArc, uint8, uint16, uint16, uint32>;
using LabelDensifying2124 =
    LabelDensifyingCompactor<fst::StdArc, uint16, uint8, uint16, uint32>;
using LabelDensifying2224 =
    LabelDensifyingCompactor<fst::StdArc, uint16, uint16, uint16, uint32>;
using LabelDensifying4424 =
    LabelDensifyingCompactor<fst::StdArc, uint32, uint32, uint16, uint32>;

}  // namespace internal
}  // namespace nlp_fst

// The ten members are instantiated in two source files, so that they
// compile in parallel: the bit-packed ones in grammar_compact_fst.cc, the
// plain ones in grammar_compact_fst_plain.cc.
#define NLP_FST_LABEL_DENSIFYING_SHRUNK_ARRAY_INSTANCES_(KEYWORD)             \
  NLP_FST_COMPACT_FST_INSTANCE(                                               \
      KEYWORD, ::nlp_fst::internal::LabelDensifying1124, ShrunkArrayFstData); \
  NLP_FST_COMPACT_FST_INSTANCE(                                               \
      KEYWORD, ::nlp_fst::internal::LabelDensifying1224, ShrunkArrayFstData); \
  NLP_FST_COMPACT_FST_INSTANCE(                                               \
      KEYWORD, ::nlp_fst::internal::LabelDensifying2124, ShrunkArrayFstData); \
  NLP_FST_COMPACT_FST_INSTANCE(                                               \
      KEYWORD, ::nlp_fst::internal::LabelDensifying2224, ShrunkArrayFstData); \
  NLP_FST_COMPACT_FST_INSTANCE(                                               \
      KEYWORD, ::nlp_fst::internal::LabelDensifying4424, ShrunkArrayFstData)

#define NLP_FST_LABEL_DENSIFYING_PLAIN_INSTANCES_(KEYWORD)                     \
  NLP_FST_COMPACT_FST_INSTANCE(                                                \
      KEYWORD, ::nlp_fst::internal::LabelDensifying1124, DefaultCompactStore); \
  NLP_FST_COMPACT_FST_INSTANCE(                                                \
      KEYWORD, ::nlp_fst::internal::LabelDensifying1224, DefaultCompactStore); \
  NLP_FST_COMPACT_FST_INSTANCE(                                                \
      KEYWORD, ::nlp_fst::internal::LabelDensifying2124, DefaultCompactStore); \
  NLP_FST_COMPACT_FST_INSTANCE(                                                \
      KEYWORD, ::nlp_fst::internal::LabelDensifying2224, DefaultCompactStore); \
  NLP_FST_COMPACT_FST_INSTANCE(                                                \
      KEYWORD, ::nlp_fst::internal::LabelDensifying4424, DefaultCompactStore)

NLP_FST_LABEL_DENSIFYING_SHRUNK_ARRAY_INSTANCES_(extern);
NLP_FST_LABEL_DENSIFYING_PLAIN_INSTANCES_(extern);

#endif  // ZOVORU_PORTABLE_GRM_GRAMMAR_COMPACT_FST_H_
