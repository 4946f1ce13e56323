// Entry points of the grammar code for the compact look-ahead grammar types.
//
//   RegisterCompactGrammarTypes();  // once, at start-up (done by the library)
//   fst::StdVectorFst input = ...;
//   if (RelabelForLookAhead(*grammar, &input)) ... compose input with grammar
//
// The types (names "compact_low_order_label_densifying_<code>" with or
// without "_shrunk_array", and the ten look-ahead forms that add
// "_ilabel_lookahead" or "_olabel_lookahead" to the shrunk-array names, for
// the width codes 1124, 1224, 2124, 2224 and 4424) are read by OpenFst's
// generic FST reader once registered.
#ifndef ZOVORU_PORTABLE_GRM_GRM_UTILS_H_
#define ZOVORU_PORTABLE_GRM_GRM_UTILS_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>

#include <string>

namespace nlp_fst {
namespace grm_utils {

// Registers the 20 compact grammar FST types with OpenFst's FST register for
// the standard arc: the five label-densifying shrunk-array types, the five
// on the default store, then the ten look-ahead types. Runs at start-up;
// calling it again changes nothing.
void RegisterCompactGrammarTypes();

// Renumbers `fst` for composition with `grammar`, a compact look-ahead
// grammar or an expansion of one: the output labels (input-side grammar,
// `fst` is the left operand) or input labels (output-side grammar) take the
// grammar's numbering, the arcs are sorted by that side and its symbol table
// is dropped. False, without a change, for any other grammar type.
bool RelabelForLookAhead(const fst::Fst<fst::StdArc>& grammar,
                         fst::MutableFst<fst::StdArc>* fst);

// The side whose labels a grammar looks ahead on (and stores renumbered):
// kNone for a grammar that is not of a compact look-ahead type or an
// expansion of one.
enum class LookAheadSide { kNone, kInput, kOutput };
LookAheadSide GetLookAheadSide(const fst::Fst<fst::StdArc>& grammar);

// For a look-ahead grammar (or an expansion of one): the labels of `fst` on
// the side that the grammar looks ahead on, which carry the grammar's
// numbers, back to the labels that those numbers stand for. `fst` is a copy
// of the grammar, or (for an output-side grammar) a composition with the
// grammar on the right, whose output labels are the grammar's. False, with
// `*error` saying why, when a label is none of the grammar's numbers
// (`fst` then half changed). True, without a change, for any other grammar.
bool RestoreLookAheadLabels(const fst::Fst<fst::StdArc>& grammar,
                            fst::MutableFst<fst::StdArc>* fst,
                            std::string* error);

// A look-ahead FST over a const copy of `grammar`'s states and arcs that
// shares the grammar's reachability data and reports its type name; owned by
// the caller. Null for any grammar that is not of a compact look-ahead type
// or an expansion of one.
fst::Fst<fst::StdArc>* ExpandLookAheadFst(const fst::Fst<fst::StdArc>& grammar);

}  // namespace grm_utils
}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_GRM_GRM_UTILS_H_
