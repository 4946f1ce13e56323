/*
 * Hands a status from one thread to another under a single mutex; done_ is never cleared, so a
 * wait begun after Set returns at once.
 */
#include "zovoru/vrella3/core/future.h"

#include <sys/time.h>

namespace vrella {

Future::Future() : done_(false), result_(new Res) {}

Future::~Future() = default;

void Future::Set(const Res& result) {
  mutex_.Lock();
  *result_ = result;
  done_ = true;
  cond_.Signal();
  mutex_.Unlock();
}

Res Future::Wait() {
  mutex_.Lock();
  while (!done_) cond_.Wait(&mutex_);
  const Res result = *result_;
  mutex_.Unlock();
  return result;
}

bool Future::WaitFor(int64 timeout_ms, Res* result) {
  timeval start;
  gettimeofday(&start, nullptr);
  const int64 start_ms =
      static_cast<int64>(start.tv_sec) * 1000 + start.tv_usec / 1000;
  mutex_.Lock();
  while (!done_) {
    timeval now;
    gettimeofday(&now, nullptr);
    const int64 now_ms =
        static_cast<int64>(now.tv_sec) * 1000 + now.tv_usec / 1000;
    // Worked out again after each wakeup, so an early one does not restart the limit: with
    // timeout_ms 100 and 30 ms gone, 70 are left.
    const int64 left_ms = timeout_ms - (now_ms - start_ms);
    if (left_ms <= 0) break;
    cond_.TimedWait(&mutex_, left_ms);
  }
  const bool done = done_;
  if (done) *result = *result_;
  mutex_.Unlock();
  return done;
}

}  // namespace vrella
