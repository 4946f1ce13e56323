/*
 * Forwards each operation to its pthread call and ends the process through CHECK on failure,
 * except where TryLock and TimedWait return the outcome.
 */
#include "base/port/mutex.h"

#include <errno.h>

#include <cstddef>

#include "base/logging.h"

// Expands its argument before CHECK spells it out, so the record shows the
// call as the compiler sees it.
#define PLATFORM_CHECK(condition) CHECK(condition)

Mutex::Mutex() {
  PLATFORM_CHECK(pthread_mutex_init(&mutex_, NULL) == kNoError);
}

Mutex::Mutex(base::LinkerInitialized) {
  PLATFORM_CHECK(pthread_mutex_init(&mutex_, NULL) == kNoError);
}

Mutex::~Mutex() { CHECK(pthread_mutex_destroy(&mutex_) == kNoError); }

void Mutex::Lock() { CHECK(pthread_mutex_lock(&mutex_) == kNoError); }

void Mutex::Unlock() { CHECK(pthread_mutex_unlock(&mutex_) == kNoError); }

bool Mutex::TryLock() { return pthread_mutex_trylock(&mutex_) == kNoError; }

CondVar::CondVar() {
  PLATFORM_CHECK(pthread_cond_init(&cv_, NULL) == kNoError);
}

CondVar::~CondVar() { CHECK(pthread_cond_destroy(&cv_) == 0); }

void CondVar::Wait(Mutex* mu) {
  CHECK(pthread_cond_wait(&cv_, &mu->mutex_) == kNoError);
}

timespec TimedWaitDeadline(const timeval& now, int64 timeout_ms) {
  // Otherwise the remainder below could make tv_nsec negative.
  if (timeout_ms < 0) timeout_ms = 0;
  timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(timeout_ms / 1000);
  int64 nsec =
      static_cast<int64>(now.tv_usec) * 1000 + (timeout_ms % 1000) * 1000000;
  // Both parts are under one second, so one carry suffices: 900000 us plus 1500 ms gives
  // 1400000000 ns, stored as 400000000 with a second added. pthread_cond_timedwait rejects tv_nsec
  // outside 0 to 999999999.
  if (nsec >= 1000000000) {
    nsec -= 1000000000;
    ++deadline.tv_sec;
  }
  deadline.tv_nsec = static_cast<long>(nsec);  // NOLINT(runtime/int)
  return deadline;
}

bool CondVar::TimedWait(Mutex* mu, int64 timeout_ms) {
  timeval tv;
  // The clock must match cv_, which default attributes tie to CLOCK_REALTIME; setting the system
  // time therefore shifts the wait.
  CHECK(gettimeofday(&tv, nullptr) == kNoError);
  const timespec deadline = TimedWaitDeadline(tv, timeout_ms);
  const int rc = pthread_cond_timedwait(&cv_, &mu->mutex_, &deadline);
  // The mutex is held again here too, so the caller still unlocks it.
  if (rc == ETIMEDOUT) return true;
  CHECK(rc == kNoError);
  return false;
}

void CondVar::Signal() { CHECK(pthread_cond_signal(&cv_) == 0); }

void CondVar::SignalAll() { CHECK(pthread_cond_broadcast(&cv_) == 0); }
