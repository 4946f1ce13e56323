#include "zovoru/tts/engine/controller/utils/session_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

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
namespace {

// How many of the whole pages inside [block, block + bytes) are resident.
size_t ResidentPages(const void* block, size_t bytes, size_t* pages) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin =
      (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end =
      (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  *pages = (end - begin) / page;
  std::vector<unsigned char> resident(*pages);
  if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) !=
      0) {
    return 0;
  }
  size_t count = 0;
  for (const unsigned char r : resident) count += r & 1;
  return count;
}

// After the preparation (a second call changes nothing), a block as big as
// the first session's buffers comes from heap pages that are already
// resident: the session writes them without page faults.
TEST(SessionHeapTest, BlocksOfTheFirstSessionFindResidentPages) {
  PrepareHeapForSessions();
  PrepareHeapForSessions();
  const size_t bytes = kSessionHeapBytes / 2;
  void* block = std::malloc(bytes);
  ASSERT_NE(block, nullptr);
  size_t pages = 0;
  const size_t resident = ResidentPages(block, bytes, &pages);
  std::free(block);
  ASSERT_GT(pages, 0u);
#if defined(__GLIBC__) && !defined(TTS_OWN_ALLOCATOR)
  EXPECT_EQ(resident, pages);
#else
  (void)resident;
#endif
}

// Each thread has a heap of its own: a thread that prepares after another
// one did finds its own block's pages resident too.
TEST(SessionHeapTest, EachThreadPreparesItsOwnHeap) {
  PrepareHeapForSessions();
  size_t pages = 0;
  size_t resident = 0;
  std::thread session_thread([&] {
    PrepareHeapForSessions();
    const size_t bytes = kSessionHeapBytes / 2;
    void* block = std::malloc(bytes);
    if (block == nullptr) return;
    resident = ResidentPages(block, bytes, &pages);
    std::free(block);
  });
  session_thread.join();
  ASSERT_GT(pages, 0u);
#if defined(__GLIBC__) && !defined(TTS_OWN_ALLOCATOR)
  EXPECT_EQ(resident, pages);
#else
  (void)resident;
#endif
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
