// Compact FSTs for transducers whose labels fit one byte, and the loading of
// an FST of any registered type from a file resource.
//
// Two compact FST types over the standard arc store every arc and final
// weight as an 8-byte low-order element (input and output label 0..254,
// half-float weight, 32-bit next state; see low_order_compactor.h):
//
//   "compact_low_order_1124"               the plain compact store
//   "compact_low_order_1124_shrunk_array"  the bit-packed store
//
// Their files carry no compactor part. Both are instantiated once in
// compact_fst.cc and registered there at start-up (plain store first), each
// with its reader and a converter for FSTs whose labels fit.
#ifndef ZOVORU_TTS_ENGINE_NLP_FST_COMPACT_FST_H_
#define ZOVORU_TTS_ENGINE_NLP_FST_COMPACT_FST_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/arc.h>
#include <fst/cache.h>
#include <fst/compact-fst.h>
#include <fst/fst.h>

#include <istream>
#include <string>

#include "base/integral_types.h"
#include "zovoru/portable/fst/compact_fst_instance.h"
#include "zovoru/portable/fst/default_compact_store.h"
#include "zovoru/portable/fst/heap_cache_store.h"
#include "zovoru/portable/fst/low_order_compactor.h"
#include "zovoru/portable/fst/shrunk_array_fst_data.h"

namespace zovoru {
namespace tts {

class FileResource;

// The most a read of an FST of the vector type holds for each byte it
// reads, beside a fixed allowance: a state (12 bytes of the stream: its
// final weight and arc count) holds at most 80 (its object, the heap's words
// beside it and its place in the list of states, which may double), an arc
// (16 bytes) at most 32 (the arcs of a state are reserved at their count;
// the heap rounds a small block up), a symbol of a symbol table (at least
// 13 bytes) at most about 64.
constexpr int64 kVectorFstReadBytesPerByte = 8;
constexpr int64 kVectorFstReadAllowance = 64 << 10;
// A state and an arc of a const FST as its reader holds them: as they are
// stored.
constexpr int64 kConstFstStateBytes = 20;
constexpr int64 kConstFstArcBytes = 16;

// Reads one FST over the standard arc, of any registered type, from `strm`
// at its read position, as fst::Fst<fst::StdArc>::Read does, naming
// `source` in its records; the FST's bytes end by offset `end` of the
// stream, whose header was checked (nlp_fst::CheckFstStream). OpenFst's
// readers of the vector and const types lose what they made when an
// allocation throws (a load bound's refusal,
// zovoru/portable/compat/base/load_memory_meter.h): the vector type a
// state's arcs, the const type an array's block, made before the object
// that owns it. Such a read is asked of the bound whole before it starts,
// and is then counted but never refused halfway: a vector FST's at most
// kVectorFstReadBytesPerByte times the bytes left, and the allowance; a
// const FST's its two arrays as stored, and its header and symbol tables as
// a vector FST's.
fst::Fst<fst::StdArc>* ReadFstOfAnyType(std::istream* strm, int64 end,
                                        const std::string& source);

// Reads one FST over the standard arc, of any registered type, from
// `resource` at its current position. The resource stays open and owned by
// the caller; its position may end past the FST, since it is read in
// blocks (a resource held in memory ends at its end). Null after ERROR records
// (OpenFst's or the store's, then "Failed to load FST from " and the path in
// double quotes) on failure.
fst::Fst<fst::StdArc>* ReadFstFromFileResource(FileResource* resource);

}  // namespace tts
}  // namespace zovoru

namespace nlp_fst {

using LowOrder1124Compactor =
    LowOrderCompactor<fst::StdArc, uint8, uint8, uint16, uint32>;

template <template <class, class> class Store>
using LowOrder1124CompactFst = fst::CompactFst<
    fst::StdArc,
    fst::CompactArcCompactor<LowOrder1124Compactor, uint32,
                             Store<LowOrder1124Compactor::Element, uint32>>,
    HeapCacheStore<fst::StdArc>>;

// "compact_low_order_1124".
using CompactLowOrder1124Fst = LowOrder1124CompactFst<DefaultCompactStore>;
// "compact_low_order_1124_shrunk_array".
using CompactLowOrder1124ShrunkArrayFst =
    LowOrder1124CompactFst<ShrunkArrayFstData>;

}  // namespace nlp_fst

NLP_FST_COMPACT_FST_INSTANCE(extern, ::nlp_fst::LowOrder1124Compactor,
                             DefaultCompactStore);
NLP_FST_COMPACT_FST_INSTANCE(extern, ::nlp_fst::LowOrder1124Compactor,
                             ShrunkArrayFstData);

#endif  // ZOVORU_TTS_ENGINE_NLP_FST_COMPACT_FST_H_
