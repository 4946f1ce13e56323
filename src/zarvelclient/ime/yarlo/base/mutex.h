// Locks and once-only initialisation of the Japanese analyzer.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_MUTEX_H_
#define ZARVELCLIENT_IME_YARLO_BASE_MUTEX_H_

#include <pthread.h>

#include "base/integral_types.h"

namespace yarlo {

// A recursive mutex: the owning thread may lock it again, each lock needing
// its own unlock.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { pthread_mutex_lock(&mutex_); }
  void Unlock() { pthread_mutex_unlock(&mutex_); }
  bool TryLock() { return pthread_mutex_trylock(&mutex_) == 0; }
  pthread_mutex_t* NativeHandle() { return &mutex_; }

 private:
  pthread_mutex_t mutex_;
};

class ScopedLock {
 public:
  explicit ScopedLock(Mutex* mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~ScopedLock() { mutex_->Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Mutex* mutex_;
};

// One plain mutex: readers get no concurrency, and a thread must not take
// it twice.
class ReaderWriterLock {
 public:
  ReaderWriterLock() { pthread_mutex_init(&mutex_, nullptr); }
  ~ReaderWriterLock() { pthread_mutex_destroy(&mutex_); }
  ReaderWriterLock(const ReaderWriterLock&) = delete;
  ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

  void ReaderLock() { pthread_mutex_lock(&mutex_); }
  void WriterLock() { pthread_mutex_lock(&mutex_); }
  void ReaderUnlock() { pthread_mutex_unlock(&mutex_); }
  void WriterUnlock() { pthread_mutex_unlock(&mutex_); }
  static bool SupportsConcurrentReaders() { return false; }

 private:
  pthread_mutex_t mutex_;
};

// The record of one once-only action; zero-initialise it statically.
struct OnceState {
  volatile int32 done;
  volatile int32 started;
};

// Runs `func` the first time it is called for `once`, process-wide; later
// callers return once it has completed (a caller arriving while it runs
// waits for it).
void CallOnce(OnceState* once, void (*func)());
// Returns the record to its initial state, so the action runs again.
void ResetOnce(OnceState* once);

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_MUTEX_H_
