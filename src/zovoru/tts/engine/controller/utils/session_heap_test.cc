#include "zovoru/tts/engine/controller/utils/session_heap.h"

#include <thread>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/controller/utils/session_heap_testutil.h"

namespace zovoru {
namespace tts {
namespace {

// After the preparation (a second call changes nothing), a block as big as
// the first session's buffers comes from heap pages that are already
// resident: the session writes them without page faults. On a thread of its
// own, as a session's worker is: the first call on the test's main thread
// may have come long before, from another test, and a voice's load since
// (which gives every heap's free pages back to the system) undone it.
TEST(SessionHeapTest, BlocksOfTheFirstSessionFindResidentPages) {
  size_t pages = 0;
  size_t resident = 0;
  std::thread session_thread([&] {
    PrepareHeapForSessions();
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
