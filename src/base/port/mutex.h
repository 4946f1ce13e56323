// Thin wrappers over the POSIX mutex and condition variable.
//
// Every failing platform call is a fatal check; the wrappers never return an
// error. Mutex::TryLock reports a busy mutex through its result and
// CondVar::TimedWait reports a time-out through its result.
//
// The wrappers add nothing to the platform's semantics: no recursion, no
// fairness, no ordering. Waits may wake without a signal, so callers wait in a
// loop that re-tests their condition:
//
//   mu.Lock();
//   while (!ready) cv.Wait(&mu);
//   mu.Unlock();
#ifndef BASE_PORT_MUTEX_H_
#define BASE_PORT_MUTEX_H_

#include <pthread.h>
#include <sys/time.h>
#include <time.h>

#include "base/integral_types.h"

namespace base {
// Tag for mutexes with static storage duration, which are destroyed at
// process exit. It has no effect on the mutex.
enum LinkerInitialized { LINKER_INITIALIZED };
}  // namespace base

// The success result of a platform call.
const int kNoError = 0;

class CondVar;

class Mutex {
 public:
  Mutex();
  explicit Mutex(base::LinkerInitialized);
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex();

  void Lock();
  void Unlock();
  // True when the mutex was taken (the caller must then Unlock it); false
  // when it is busy. Never waits and never fails fatally.
  bool TryLock();

 private:
  friend class CondVar;

  pthread_mutex_t mutex_;
};

// Holds a mutex for the lifetime of a scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mu) : mu_(mu) { mu_->Lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { mu_->Unlock(); }

 private:
  Mutex* const mu_;
};

class CondVar {
 public:
  CondVar();
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;
  ~CondVar();

  // Releases mu (held by the caller) while waiting and holds it again on
  // return.
  void Wait(Mutex* mu);
  // Like Wait, but gives up after timeout_ms milliseconds (a negative
  // timeout counts as 0). True when the time ran out, false when woken.
  bool TimedWait(Mutex* mu, int64 timeout_ms);
  // Wakes one waiter / every waiter; nothing happens without waiters.
  void Signal();
  void SignalAll();

 private:
  pthread_cond_t cv_;
};

// The absolute wall-clock deadline timeout_ms milliseconds after now, as
// TimedWait passes it to the platform. A negative timeout counts as 0.
timespec TimedWaitDeadline(const timeval& now, int64 timeout_ms);

#endif  // BASE_PORT_MUTEX_H_
