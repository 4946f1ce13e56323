#include "zovoru/tts/engine/controller/utils/session_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace zovoru {
namespace tts {

void PrepareHeapForSessions() {
#if defined(__GLIBC__)
  // The allocator's limits are the process's; the resident pages are those
  // of the calling thread's arena.
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kSessionHeapBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kSessionHeapBytes));
  });
  thread_local bool prepared = false;
  if (prepared) return;
  prepared = true;
  void* block = std::malloc(kSessionHeapBytes);
  if (block == nullptr) return;
  // The whole pages inside the block, made resident and writable at once
  // (kernels without the call leave them to be faulted in as before).
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(block) + kSessionHeapBytes) & ~(page - 1);
  if (end > begin) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  }
  std::free(block);
#endif
}

}  // namespace tts
}  // namespace zovoru
