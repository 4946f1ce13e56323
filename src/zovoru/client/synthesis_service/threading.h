// Threads and locks of the synthesis service.
//
// The service and its ring buffer never create threads or locks themselves:
// they ask a Threading factory, which hands out objects behind the small
// interfaces below (implemented here over POSIX threads). The caller owns
// everything the factory returns.
//
// Timed waits run on the monotonic clock with 64-bit arithmetic, so a change
// of the time of day neither stretches nor cuts them short. Signal wakes one
// waiter and SignalAll every waiter: code that lets waiters of different
// conditions share one condition variable must use SignalAll, or a wake-up
// meant for one kind of waiter can be taken by another and lost.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_THREADING_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_THREADING_H_

#include <pthread.h>
#include <time.h>

#include "base/integral_types.h"

namespace zovoru_client_synthesis_service {

// One operation to run: a thread's body, or a completion callback.
class Runnable {
 public:
  virtual ~Runnable() = default;
  virtual void Run() = 0;
};

class Mutex {
 public:
  virtual ~Mutex() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class CondVar {
 public:
  virtual ~CondVar() = default;
  // Waits with `mutex` (locked by the caller) until woken. Wake-ups may be
  // spurious: callers test their condition in a loop.
  virtual void Wait(Mutex* mutex) = 0;
  // As Wait, but returns at the latest `milliseconds` from now (a negative
  // value counts as 0), without telling whether it was woken or timed out.
  virtual void TimedWait(Mutex* mutex, int32 milliseconds) = 0;
  // Wakes one waiter.
  virtual void Signal() = 0;
  // Wakes every waiter.
  virtual void SignalAll() = 0;
};

class Thread {
 public:
  virtual ~Thread() = default;
  // Waits for the thread's body to return. Called at most once.
  virtual void Join() = 0;
};

// Holds the lock of a Mutex for the scope of the holder.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() { mutex_->Unlock(); }

 private:
  Mutex* const mutex_;
};

class PthreadMutex : public Mutex {
 public:
  PthreadMutex();
  PthreadMutex(const PthreadMutex&) = delete;
  PthreadMutex& operator=(const PthreadMutex&) = delete;
  ~PthreadMutex() override;

  void Lock() override;
  void Unlock() override;

  pthread_mutex_t* native() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

// Only works with PthreadMutex.
class PthreadCondVar : public CondVar {
 public:
  PthreadCondVar();
  PthreadCondVar(const PthreadCondVar&) = delete;
  PthreadCondVar& operator=(const PthreadCondVar&) = delete;
  ~PthreadCondVar() override;

  void Wait(Mutex* mutex) override;
  void TimedWait(Mutex* mutex, int32 milliseconds) override;
  void Signal() override;
  void SignalAll() override;

 private:
  pthread_cond_t cond_;
};

class PthreadThread : public Thread {
 public:
  // Takes over a created, joinable thread.
  explicit PthreadThread(pthread_t thread);
  PthreadThread(const PthreadThread&) = delete;
  PthreadThread& operator=(const PthreadThread&) = delete;
  // Neither joins nor detaches the thread.
  ~PthreadThread() override;

  void Join() override;

  // Where the thread's id is kept: a handle is made before its thread, so
  // that no allocation follows a thread that runs (one started without a
  // handle could never be joined).
  pthread_t* native() { return thread_; }

 private:
  pthread_t* thread_;  // Owned; null once joined.
};

class Threading {
 public:
  Threading();
  Threading(const Threading&) = delete;
  Threading& operator=(const Threading&) = delete;
  virtual ~Threading();

  virtual Mutex* NewMutex();
  virtual CondVar* NewCondVar();
  // Starts a thread that calls runnable->Run() (the runnable stays the
  // caller's). Returns null, after an ERROR record, when the thread cannot be
  // created or there is no memory for its handle (nothing then runs).
  virtual Thread* NewThread(Runnable* runnable);
  // Sleeps for at least `milliseconds` on the monotonic clock.
  virtual void SleepMilliseconds(int32 milliseconds);

 private:
  Mutex* mutex_;       // Owned; used only by SleepMilliseconds.
  CondVar* cond_var_;  // Owned; nothing signals it.
};

// The current time of the monotonic clock that timed waits use.
timespec MonotonicNow();

// `now` plus `milliseconds` (negative counts as 0), normalised so that the
// nanoseconds lie in [0, 1e9). 64-bit arithmetic throughout.
timespec DeadlineAfter(const timespec& now, int64 milliseconds);

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_THREADING_H_
