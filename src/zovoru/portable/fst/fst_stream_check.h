// Checks that make an FST read from outside bytes safe to hand to OpenFst.
//
// OpenFst's readers trust what a file stores: string lengths and symbol
// counts size allocations, a vector FST's state count (-1: "read to the end
// of the stream") and arc counts size reservations, a const FST's arc ranges
// and every next state index arrays without a check, and the property bits
// of the header are taken as facts that later computations must agree with
// (a disagreement ends the process). So an FST from outside is walked
// before OpenFst reads it (CheckFstStream) and its stored properties are
// compared with its data afterwards (CheckStoredProperties).
#ifndef ZOVORU_PORTABLE_FST_FST_STREAM_CHECK_H_
#define ZOVORU_PORTABLE_FST_FST_STREAM_CHECK_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/fst.h>
#include <fst/properties.h>

#include <functional>
#include <istream>
#include <string>

#include "base/integral_types.h"

namespace nlp_fst {

// Walks one FST over the standard arc in OpenFst's stream format from the
// read position, without allocating anything the stream does not hold:
// header strings and symbol tables, the state and arc counts, and for the
// vector and const types every state's arc range, label and next state. The
// FST's bytes must end by offset `end` of the stream; a vector FST that
// stores -1 states (read to the end of the stream) is taken only when `end`
// is the end of the stream. Only the types the grammar code loads are
// accepted: "vector", "const" and the engine's compact types
// ("compact_low_order_..."), whose stores check their own bodies; for the
// look-ahead forms of these the contained FST's header is walked too. Any
// other type is refused, so that OpenFst's register never looks for a
// shared object named after a type from a file. Returns an empty string
// when everything fits, else what does not. Leaves the read position where
// it was.
std::string CheckFstStream(std::istream* stream, int64 end);

// The part of CheckFstStream that reads the header and the symbol tables,
// for a reader that checks the body itself; when they fit, `*header_bytes`
// (if not null) is set to the bytes they take.
std::string CheckFstStreamHeader(std::istream* stream, int64 end,
                                 int64* header_bytes = nullptr);

// A const FST whose header counts more arcs than fit after its states may
// be one whose state count is wrong: when fewer of the stored states, one
// after another with their arcs (each one's first arc where the arcs of
// those before it end), hold just the `num_arcs` arcs that the header
// counts, and those arcs fit after them, it is the state count that is
// wrong, and this says so ("state count N is more than the S states stored
// before the A arcs"). Empty otherwise. `state(s, &first_arc, &arcs)` gives
// stored state s (asked for s = 0, 1, ... in turn; false where the bytes
// end); `fits(states, arcs)` says whether that many arcs fit after that many
// states. Both the stream check and the in-place reader of const FSTs say
// it in these words.
std::string ConstStateCountLie(
    int64 num_states, int64 num_arcs,
    const std::function<bool(int64 s, uint32* first_arc, uint32* arcs)>& state,
    const std::function<bool(int64 states, int64 arcs)>& fits);

// Compares the property bits `fst` stores as known with the properties
// computed from its states and arcs (ComputeFstProperties; without a start
// state, only those that need no search from it). Returns an empty string
// when they agree, else the names of the disagreeing properties, that the
// stored properties carry the error bit, or the arc that leads out of the
// FST.
std::string CheckStoredProperties(const fst::Fst<fst::StdArc>& fst);

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_FST_STREAM_CHECK_H_
