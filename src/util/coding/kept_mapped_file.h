// OpenFst's fst::MappedFile::Allocate and Map take the block of the region
// and then the object that owns it: when that second allocation throws (a
// load bound's refusal, zovoru/portable/compat/base/load_memory_meter.h),
// the block is owned by nobody. These ask the load bound for both first,
// then make them with no refusal in between, so that a region either is
// made whole or refused before anything is taken.
#ifndef UTIL_CODING_KEPT_MAPPED_FILE_H_
#define UTIL_CODING_KEPT_MAPPED_FILE_H_

// clang-format off
#include "base/logging.h"  // before any OpenFst header
// clang-format on

#include <fst/mapped-file.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace util_coding {

// About what a region's object and the heap's words beside its blocks
// take.
constexpr int64_t kMappedFileObjectBytes = 256;

// As fst::MappedFile::Allocate(size, align).
inline fst::MappedFile* AllocateMappedFileKept(
    size_t size, size_t align = fst::MappedFile::kArchAlignment) {
  zovoru::ReserveLoadBytes(static_cast<int64_t>(size) +
                           static_cast<int64_t>(align) +
                           kMappedFileObjectBytes);
  zovoru::LoadRefusalsSuspended suspended;
  return fst::MappedFile::Allocate(size, align);
}

// As fst::MappedFile::Map(strm, memory_map, source, size): `size` must be
// no more than the stream holds. The bound is asked for a block of `size`
// even when the region is to be mapped, as a mapping that fails is read
// into one.
inline fst::MappedFile* MapMappedFileKept(std::istream* strm, bool memory_map,
                                          const std::string& source,
                                          size_t size) {
  zovoru::ReserveLoadBytes(
      static_cast<int64_t>(size) +
      static_cast<int64_t>(fst::MappedFile::kArchAlignment) +
      kMappedFileObjectBytes);
  zovoru::LoadRefusalsSuspended suspended;
  return fst::MappedFile::Map(strm, memory_map, source, size);
}

}  // namespace util_coding

#endif  // UTIL_CODING_KEPT_MAPPED_FILE_H_
