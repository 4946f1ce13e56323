/*
 * Blocks threads on a pthread condition variable until a flag guarded by a mutex is set. Notify
 * sets the flag and wakes the waiters; the first to retake the mutex clears it, and the others go
 * back to sleep. Timed waits sleep until the wall-clock deadline from EventDeadline.
 */
#include "zarvelclient/ime/yarlo/base/unnamed_event.h"

#include <errno.h>
#include <sys/time.h>

#include "base/logging.h"

namespace yarlo {

UnnamedEvent::UnnamedEvent() {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_cond_init(&cond_, nullptr);
}

UnnamedEvent::~UnnamedEvent() {
  pthread_mutex_destroy(&mutex_);
  pthread_cond_destroy(&cond_);
}

bool UnnamedEvent::Notify() {
  pthread_mutex_lock(&mutex_);
  notified_ = true;
  pthread_mutex_unlock(&mutex_);
  pthread_cond_broadcast(&cond_);
  return true;
}

struct timespec EventDeadline(int64 now_sec, int64 now_usec, int32 msec) {
  struct timespec deadline;
  deadline.tv_sec = now_sec + msec / 1000;
  // The leftover milliseconds plus the current microseconds can exceed one second, hence the
  // carry: 10 s 900000 us plus 1250 ms gives 11 s and 1150000000 ns, then 12 s and 150000000 ns.
  int64 nsec = ((msec % 1000) * 1000 + now_usec) * 1000;
  while (nsec >= 1000000000) {
    nsec -= 1000000000;
    ++deadline.tv_sec;
  }
  deadline.tv_nsec = static_cast<long>(nsec);  // NOLINT: timespec's type
  return deadline;
}

bool UnnamedEvent::Wait(int32 msec) {
  pthread_mutex_lock(&mutex_);
  if (!notified_) {
    if (msec < 0) {
      while (!notified_) pthread_cond_wait(&cond_, &mutex_);
    } else {
      struct timeval now;
      if (gettimeofday(&now, nullptr) != 0) {
        LOG(ERROR) << "Failed to take the current time: " << errno;
        pthread_mutex_unlock(&mutex_);
        return false;
      }
      const struct timespec deadline =
          EventDeadline(now.tv_sec, now.tv_usec, msec);
      int result = 0;
      while (result == 0 && !notified_) {
        result = pthread_cond_timedwait(&cond_, &mutex_, &deadline);
      }
      if (result != 0) {
        pthread_mutex_unlock(&mutex_);
        return false;
      }
      CHECK(notified_);
    }
  }
  notified_ = false;
  pthread_mutex_unlock(&mutex_);
  return true;
}

}  // namespace yarlo
