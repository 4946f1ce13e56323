// The properties of an FST computed from its states and arcs, as OpenFst's
// internal::ComputeProperties computes them, by a computation that frees all
// it took when an allocation throws on the way.
//
// OpenFst finds the properties that need a depth-first search (cyclicity,
// accessibility, coaccessibility, weighted cycles) with its component
// visitor, which frees its tables only when the search finishes, and with a
// pool of search states whose arc iterators are never destroyed on the way
// out: an allocation refused inside that search (a load past its bound)
// loses them. Here the search is a walk of our own whose tables and
// iterators all belong to objects on the stack; the other properties are
// OpenFst's own scan of the states and arcs, which holds nothing on the
// heap that outlives it.
#ifndef ZOVORU_PORTABLE_FST_FST_PROPERTIES_H_
#define ZOVORU_PORTABLE_FST_FST_PROPERTIES_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/properties.h>

#include <string>

#include "base/integral_types.h"

namespace nlp_fst {

// The properties that OpenFst computes with a depth-first search from the
// start state, and the cycle weights it finds from the components of that
// search.
constexpr uint64 kDepthFirstSearchProperties =
    fst::kCyclic | fst::kAcyclic | fst::kInitialCyclic | fst::kInitialAcyclic |
    fst::kAccessible | fst::kNotAccessible | fst::kCoAccessible |
    fst::kNotCoAccessible | fst::kWeightedCycles | fst::kUnweightedCycles;

// The properties of `fst` that `mask` asks for (and those OpenFst computes
// with them), the stored binary ones among them, with `*known` (if not
// null) set to those the result knows: the same bits as
// fst::internal::ComputeProperties(fst, mask, known). Two differences, for
// FSTs OpenFst cannot take:
// - Without a start state, the properties of the search from it are left
//   unknown (OpenFst's computation then indexes an empty component table).
// - An arc to a state that is not one of the FST's leaves them unknown too,
//   and `*stray_arc` (if not null) says which arc it is; it is cleared
//   otherwise.
uint64 ComputeFstProperties(const fst::Fst<fst::StdArc>& fst, uint64 mask,
                            uint64* known, std::string* stray_arc = nullptr);

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_FST_PROPERTIES_H_
