// Position arithmetic shared by the kinds that serve their bytes from one
// block in memory (the mapped and the in-memory kinds). Internal to this
// directory.
#ifndef ZOVORU_TTS_ENGINE_FILE_MEMORY_BLOCK_H_
#define ZOVORU_TTS_ENGINE_FILE_MEMORY_BLOCK_H_

#include <cstring>
#include <limits>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {
namespace memory_block {

// Clamps a wide value into int64 for messages.
inline int64 Saturate(__int128 value) {
  if (value > std::numeric_limits<int64>::max()) {
    return std::numeric_limits<int64>::max();
  }
  return static_cast<int64>(value);
}

// Computes the target of Seek(origin, offset) in a block of `length` bytes
// positioned at `position`. An origin other than 0, 1, 2 keeps the position.
// A target past the end or before the start is refused with an ERROR record.
// The sum is taken wide, so no offset can wrap around into the block.
inline bool SeekTarget(int64 length, int64 position, int32 origin, int64 offset,
                       int64* target) {
  __int128 base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = position;
      break;
    case 2:
      base = length;
      break;
    default:
      *target = position;
      return true;
  }
  const __int128 wanted = base + offset;
  if (wanted > length) {
    LOG(ERROR) << "Attempt to seek beyond buffer end (by "
               << Saturate(wanted - length) << " bytes)!";
    return false;
  }
  if (wanted < 0) {
    LOG(ERROR) << "Attempt to seek before buffer start (by "
               << Saturate(-wanted) << " bytes)!";
    return false;
  }
  *target = static_cast<int64>(wanted);
  return true;
}

// Copies up to `count` whole elements from the block at `position` and
// returns how many were copied; the caller advances by that many elements.
// A read that fits no whole element copies nothing and logs. With
// `log_truncation` a read that does not fit whole logs before copying what
// fits. Negative sizes or counts are refused; a size × count product beyond
// 64 bits simply does not fit.
inline int64 Read(const char* start, int64 length, int64 position,
                  void* destination, int64 sizeof_element, int64 count,
                  bool log_truncation) {
  if (sizeof_element == 0 || count == 0) return 0;
  if (sizeof_element < 0 || count < 0) {
    LOG(ERROR) << "Invalid read of " << count << " elements of "
               << sizeof_element << " bytes";
    return 0;
  }
  const int64 left = start == nullptr ? 0 : length - position;
  int64 bytes;
  if (!__builtin_mul_overflow(count, sizeof_element, &bytes) && bytes <= left) {
    std::memcpy(destination, start + position, static_cast<size_t>(bytes));
    return count;
  }
  if (log_truncation) {
    LOG(ERROR) << "Attempt to read over buffer boundary, truncating read!";
  }
  const int64 fit = left / sizeof_element;
  if (fit > 0) {
    std::memcpy(destination, start + position,
                static_cast<size_t>(fit * sizeof_element));
    return fit;
  }
  LOG(ERROR) << "Attempt to read beyond buffer, length = " << length
             << ", cur_pos_ = " << position
             << ", sizeof_element = " << sizeof_element
             << ", count = " << count;
  return 0;
}

// fgets over the resource's virtual Getc: bytes up to and including a
// newline, or count - 1 bytes, then a terminating zero. Null (buffer
// untouched) when the end came before any byte, or when count is below 1
// and there is no room even for the terminator.
inline char* Gets(FileResource* resource, char* buffer, int count) {
  if (count < 1) return nullptr;
  int stored = 0;
  while (count >= 2) {
    const int c = resource->Getc();
    if (c == -1) {
      if (stored == 0) return nullptr;
      break;
    }
    buffer[stored++] = static_cast<char>(c);
    --count;
    if (c == '\n') break;
  }
  buffer[stored] = '\0';
  return buffer;
}

}  // namespace memory_block
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_MEMORY_BLOCK_H_
