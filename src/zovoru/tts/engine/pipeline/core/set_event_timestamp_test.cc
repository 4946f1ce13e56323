/*
 * Checks the stamp by bracketing it between two readings of the same clock.
 */
#include "zovoru/tts/engine/pipeline/core/set_event_timestamp.h"

#include <sys/time.h>

#include "base/integral_types.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

// Drops the microsecond remainder as the stamp does; a finer `before` could exceed a stamp from
// the same millisecond.
int64 NowMillis() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<int64>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}

TEST(SetEventTimestampTest, StampsWallClockMilliseconds) {
  TtsControllerEvent event;
  const int64 before = NowMillis();
  ASSERT_TRUE(SetEventTimestamp(&event));
  const int64 after = NowMillis();
  ASSERT_TRUE(event.has_timestamp());
  // Equality is allowed because all three readings may fall within one millisecond.
  EXPECT_LE(before, event.timestamp());
  EXPECT_LE(event.timestamp(), after);
  // Nothing else is set.
  event.clear_timestamp();
  EXPECT_EQ(event.ByteSizeLong(), 0u);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
