#include "zovoru/tts/engine/controller/utils/session_heap.h"

#include <thread>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/utils/session_heap_testutil.h"

namespace zovoru {
namespace tts {
namespace {

// After the preparation (a second call changes nothing), a block as big as
// the first session's buffers comes from heap pages that are already
// resident: the session writes them without page faults.
TEST(SessionHeapTest, BlocksOfTheFirstSessionFindResidentPages) {
  PrepareHeapForSessions();
  PrepareHeapForSessions();
  size_t pages = 0;
  const size_t resident = ResidentPagesOfASessionBlock(&pages);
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
    resident = ResidentPagesOfASessionBlock(&pages);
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
