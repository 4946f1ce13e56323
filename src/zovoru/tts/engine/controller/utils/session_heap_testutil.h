// What tests of the session heap look at: how much of a new block as large
// as a session's buffers is resident.
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_SESSION_HEAP_TESTUTIL_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_SESSION_HEAP_TESTUTIL_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zovoru/tts/engine/controller/utils/session_heap.h"

// The sanitizers replace glibc's allocator, whose settings the preparation
// makes: there the block's pages are not checked.
#if defined(__SANITIZE_ADDRESS__)
#define TTS_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TTS_OWN_ALLOCATOR 1
#endif
#endif

namespace zovoru {
namespace tts {

// How many of the whole pages inside [block, block + bytes) are resident.
inline size_t ResidentPages(const void* block, size_t bytes, size_t* pages) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  *pages = end > begin ? (end - begin) / page : 0;
  if (*pages == 0) return 0;
  std::vector<unsigned char> resident(*pages);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) !=
      0) {
    return 0;
  }
  size_t count = 0;
  for (const unsigned char r : resident) count += r & 1;
  return count;
}

// Allocates a block as large as the first session's buffers on the calling
// thread and tells how many of its whole pages (`pages`) are resident.
inline size_t ResidentPagesOfASessionBlock(size_t* pages) {
  const size_t bytes = kSessionHeapBytes / 2;
  void* block = std::malloc(bytes);
  if (block == nullptr) {
    *pages = 0;
    return 0;
  }
  const size_t resident = ResidentPages(block, bytes, pages);
  std::free(block);
  return resident;
}

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_SESSION_HEAP_TESTUTIL_H_
