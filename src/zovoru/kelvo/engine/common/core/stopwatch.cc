#include "zovoru/kelvo/engine/common/core/stopwatch.h"

#include <sys/time.h>

namespace zovoru {
namespace kelvo {

void Stopwatch::WallClock(int64* seconds, int32* microseconds) {
  struct timeval now = {0, 0};
  gettimeofday(&now, nullptr);
  *seconds = static_cast<int64>(now.tv_sec);
  *microseconds = static_cast<int32>(now.tv_usec);
}

int64 Stopwatch::IntervalMs(int64 start_seconds, int32 start_microseconds,
                            int64 stop_seconds, int32 stop_microseconds) {
  const int64 whole = (stop_seconds - start_seconds) * 1000;
  // The dividend stays positive, so the division rounds a negative
  // microsecond difference down by borrowing a whole millisecond.
  const int32 part =
      (stop_microseconds - start_microseconds + 1000000) / 1000 - 1000;
  return whole + part;
}

void Stopwatch::Start() {
  if (running_) return;
  running_ = true;
  clock_(&start_seconds_, &start_microseconds_);
}

void Stopwatch::Stop() {
  if (running_) {
    int64 seconds = 0;
    int32 microseconds = 0;
    clock_(&seconds, &microseconds);
    elapsed_ms_ += static_cast<double>(
        IntervalMs(start_seconds_, start_microseconds_, seconds, microseconds));
  }
  running_ = false;
}

}  // namespace kelvo
}  // namespace zovoru
