// An auto-reset event: Wait blocks until Notify; one successful Wait
// consumes one notification (notifications do not count up).
#ifndef ZARVELCLIENT_IME_YARLO_BASE_UNNAMED_EVENT_H_
#define ZARVELCLIENT_IME_YARLO_BASE_UNNAMED_EVENT_H_

#include <pthread.h>

#include "base/integral_types.h"

namespace yarlo {

class UnnamedEvent {
 public:
  UnnamedEvent();
  virtual ~UnnamedEvent();
  UnnamedEvent(const UnnamedEvent&) = delete;
  UnnamedEvent& operator=(const UnnamedEvent&) = delete;

  static bool IsUsable() { return true; }
  bool Notify();
  // Waits up to `msec` milliseconds (without limit when negative); true
  // when a notification was consumed.
  bool Wait(int32 msec);

 private:
  pthread_cond_t cond_;
  pthread_mutex_t mutex_;
  bool notified_ = false;
};

// The absolute deadline of a wait of `msec` from now (seconds and
// microseconds of the wall clock).
struct timespec EventDeadline(int64 now_sec, int64 now_usec, int32 msec);

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_UNNAMED_EVENT_H_
