// Helpers shared by the binary stored forms of this directory (bit vectors,
// rank indexes, byte tables, packed value storage): complete writes, reads
// of single little-endian values, and the checks a loader makes before it
// trusts a count read from a file.
//
// A stored count is never trusted: before a loader allocates, maps or skips
// the bytes a count describes, it asks HasBytes whether the resource still
// holds them.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_H_

#include <algorithm>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {
namespace stored_form {

// Bytes between the cursor and the end of the resource; -1 when the
// resource cannot tell its size or position.
int64 BytesLeft(tts::FileResource* resource);

// True when the resource holds at least `bytes` more bytes after its cursor
// (or cannot tell, in which case the reads that follow are checked instead).
// Otherwise logs that `what` is truncated and returns false.
bool HasBytes(tts::FileResource* resource, uint64 bytes, const char* what);

// Writes `count` elements of `size` bytes; true when all were written. A
// count of 0 writes nothing and succeeds.
bool WriteAll(tts::FileResource* resource, const void* data, int64 size,
              int64 count);

template <typename T>
bool WriteValue(tts::FileResource* resource, const T& value) {
  return WriteAll(resource, &value, sizeof(T), 1);
}

// Reads one little-endian value without byte swapping; true when it arrived
// whole.
template <typename T>
bool ReadValue(tts::FileResource* resource, T* value) {
  return resource->SafeRead(value, 1, false) == 1;
}

// Moves the cursor `bytes` forward, after checking with HasBytes that they
// are there; true when the cursor moved.
bool Skip(tts::FileResource* resource, uint64 bytes, const char* what);

// Reads `count` values (without byte swapping) into *values; true when all
// of them arrived. A resource that can tell its size was checked for the
// bytes by the caller (HasBytes); one that cannot is read in bounded pieces,
// so that storage grows with the values that actually arrive rather than
// with an unchecked count.
template <typename T>
bool ReadValues(tts::FileResource* resource, uint64 count,
                std::vector<T>* values) {
  values->clear();
  const uint64 piece = BytesLeft(resource) >= 0 ? count : (1 << 18) / sizeof(T);
  while (values->size() < count) {
    const size_t done = values->size();
    const uint64 want = std::min<uint64>(piece, count - done);
    values->resize(done + want);
    if (resource->SafeRead(values->data() + done, static_cast<int64>(want),
                           false) != static_cast<int64>(want)) {
      values->clear();
      return false;
    }
  }
  return true;
}

// Zero bytes that bring `bytes` up to a multiple of 4.
inline uint32 PaddingTo4(uint64 bytes) {
  return static_cast<uint32>((4 - bytes % 4) % 4);
}

}  // namespace stored_form
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_H_
