// Helpers shared by the compact FST stores and compactors: little-endian
// scalars, the bytes a stream still holds, bounded region reads, and the
// checks that make a store read from a file safe to traverse.
//
// A compact store read from a file is used without further checks by
// OpenFst's algorithms, which index arrays with the offsets, labels and next
// states it yields. So every count read from a file is bounded by the bytes
// that remain before anything is allocated or looped over, and every store
// is checked once after reading: offsets ascend within the element count, a
// final-weight element comes first in its state, every arc expands to
// non-negative labels and a next state below the state count, and the arc
// count of the header matches.
#ifndef ZOVORU_PORTABLE_FST_COMPACT_STORE_UTIL_H_
#define ZOVORU_PORTABLE_FST_COMPACT_STORE_UTIL_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/fst.h>
#include <fst/mapped-file.h>

#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "base/integral_types.h"

namespace nlp_fst {

// Number of bytes between the read position and the end of the stream, or
// -1 when the stream cannot tell. Leaves the read position where it was.
int64 BytesLeft(std::istream& strm);

template <class T>
bool ReadLittleEndian(std::istream& strm, T* value) {
  char bytes[sizeof(T)];
  if (!strm.read(bytes, sizeof(T))) return false;
  std::memcpy(value, bytes, sizeof(T));
  return true;
}

template <class T>
void WriteLittleEndian(std::ostream& strm, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  strm.write(bytes, sizeof(T));
}

// Reads `size` bytes into a 16-byte aligned block owned by the result, or
// maps them from the file `source` when `memory_map` is set, the stream
// sits at a multiple of 16 and that file holds the bytes there. A size
// larger than what the stream still holds is refused before anything is
// allocated; a stream that cannot tell its size is read in chunks, so the
// allocation grows only with the bytes really read. On failure writes an
// ERROR record naming `source` and returns null.
std::unique_ptr<fst::MappedFile> ReadRegionBytes(std::istream& strm,
                                                 uint64 size, bool memory_map,
                                                 const std::string& source);

// Largest state count a compact store holds: state ids are 32-bit signed
// and the offsets array has one entry more than states.
constexpr int64 kMaxCompactStates = (int64{1} << 31) - 2;

// Checks the counts of a compact FST header before a store is read:
// 0 <= states <= kMaxCompactStates, start -1 or a state, arcs in 0..2^32-1.
// On failure sets *error and returns false.
bool CheckCompactHeader(const fst::FstHeader& hdr, std::string* error);

// Checks a variable out-degree store of `nstates` states and `ncompacts`
// elements as described at the top of this file. offset(i) gives entry i
// of the offsets (0 <= i <= nstates), element(i) element i. On failure sets
// *error and returns false.
template <class ArcCompactor, class OffsetFn, class ElementFn>
bool CheckCompacts(const ArcCompactor& compactor, uint64 nstates,
                   uint64 ncompacts, uint64 narcs, OffsetFn offset,
                   ElementFn element, std::string* error) {
  using Arc = typename ArcCompactor::Arc;
  using StateId = typename Arc::StateId;
  uint64 begin = offset(0);
  if (begin != 0) {
    *error = "offsets do not start at 0";
    return false;
  }
  uint64 nfinals = 0;
  for (uint64 s = 0; s < nstates; ++s) {
    const uint64 end = offset(s + 1);
    if (end < begin || end > ncompacts) {
      *error = "offset of state " + std::to_string(s + 1) + " out of order";
      return false;
    }
    for (uint64 i = begin; i < end; ++i) {
      const auto compact = element(i);
      if (!compactor.ValidElement(compact)) {
        *error = "element " + std::to_string(i) +
                 " has a label code outside "
                 "the compactor's lists";
        return false;
      }
      const Arc arc = compactor.Expand(static_cast<StateId>(s), compact);
      if (arc.ilabel == fst::kNoLabel) {
        if (i != begin) {
          *error = "final weight of state " + std::to_string(s) +
                   " is not its first element";
          return false;
        }
        ++nfinals;
      } else if (arc.ilabel < 0 || arc.olabel < 0 || arc.nextstate < 0 ||
                 static_cast<uint64>(arc.nextstate) >= nstates) {
        *error = "arc " + std::to_string(i) + " of state " + std::to_string(s) +
                 " has a negative label or a next state out of range";
        return false;
      }
    }
    begin = end;
  }
  if (begin != ncompacts || ncompacts - nfinals != narcs) {
    *error = std::to_string(ncompacts) + " elements with " +
             std::to_string(nfinals) + " final weights do not make " +
             std::to_string(narcs) + " arcs";
    return false;
  }
  return true;
}

}  // namespace nlp_fst

#endif  // ZOVORU_PORTABLE_FST_COMPACT_STORE_UTIL_H_
