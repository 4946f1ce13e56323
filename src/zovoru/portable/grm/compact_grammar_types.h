// The operations of the compact grammar FST types of one width code, as
// plain function pointers, so that the code dispatching on type names does
// not instantiate the types itself. Each width code's types are instantiated
// in a file of their own (compact_grammar_types_<code>.cc).
#ifndef ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_H_
#define ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>
#include <fst/register.h>

#include <string>

#include "base/integral_types.h"

namespace nlp_fst {
namespace grm_utils {
namespace internal {

// A look-ahead compact grammar type.
struct LookAheadGrammarType {
  std::string name;
  fst::FstRegisterEntry<fst::StdArc> entry;
  // Relabels `fst` with `grammar` (a grammar of this type or an expansion of
  // one, which the caller found by name); false when `grammar` is neither or
  // has no reachability data.
  bool (*relabel)(const fst::Fst<fst::StdArc>& grammar,
                  fst::MutableFst<fst::StdArc>* fst);
  // The labels of `fst` on the looked-ahead side from the grammar's
  // numbers back to its labels; false with `*error` when a label is none of
  // its numbers.
  bool (*restore)(const fst::Fst<fst::StdArc>& grammar,
                  fst::MutableFst<fst::StdArc>* fst, std::string* error);
  // The const-FST expansion of `grammar`, or null as for relabel.
  fst::Fst<fst::StdArc>* (*expand)(const fst::Fst<fst::StdArc>& grammar);
};

// The two look-ahead types of one width code: input-label codes of type I,
// output-label codes of type O. (The plain label-densifying types register
// themselves where they are instantiated.)
struct WidthCodeTypes {
  LookAheadGrammarType ilabel_lookahead;
  LookAheadGrammarType olabel_lookahead;
};

template <class I, class O>
WidthCodeTypes GetWidthCodeTypes();

extern template WidthCodeTypes GetWidthCodeTypes<uint8, uint8>();
extern template WidthCodeTypes GetWidthCodeTypes<uint8, uint16>();
extern template WidthCodeTypes GetWidthCodeTypes<uint16, uint8>();
extern template WidthCodeTypes GetWidthCodeTypes<uint16, uint16>();
extern template WidthCodeTypes GetWidthCodeTypes<uint32, uint32>();

}  // namespace internal
}  // namespace grm_utils
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_COMPACT_GRAMMAR_TYPES_H_
