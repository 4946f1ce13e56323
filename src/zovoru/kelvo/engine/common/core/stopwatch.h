// Wall-clock time in milliseconds, summed over intervals opened by Start and
// closed by Stop. A local value object for one thread; it owns nothing and
// locks nothing.
//
//   Stopwatch watch;
//   watch.Start();
//   ...
//   watch.Stop();
//   LogInfo("... in %f ms", watch.ElapsedMs());
//
// Each interval is rounded down to whole milliseconds before it is added.
// The clock is the wall clock (gettimeofday), not a monotonic one: a change
// of the system time inside an interval goes into it, also backwards.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_STOPWATCH_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_STOPWATCH_H_

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

class Stopwatch {
 public:
  // Reads a clock as whole seconds and microseconds within the second.
  typedef void (*Clock)(int64* seconds, int32* microseconds);

  // The wall clock of the C library.
  static void WallClock(int64* seconds, int32* microseconds);

  // Milliseconds from the first reading to the second, rounded down.
  static int64 IntervalMs(int64 start_seconds, int32 start_microseconds,
                          int64 stop_seconds, int32 stop_microseconds);

  // Stopped, reading 0. `clock` is replaced only by tests.
  explicit Stopwatch(Clock clock = &WallClock) : clock_(clock) {}

  // Opens an interval; does nothing while one is open.
  void Start();
  // Closes the open interval and adds it; does nothing when stopped.
  void Stop();
  // The sum of the completed intervals.
  double ElapsedMs() const { return elapsed_ms_; }

 private:
  bool running_ = false;
  double elapsed_ms_ = 0.0;
  int64 start_seconds_ = 0;
  int32 start_microseconds_ = 0;
  Clock clock_;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_STOPWATCH_H_
