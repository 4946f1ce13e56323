#include "zovoru/client/synthesis_service/threading.h"

#include <errno.h>
#include <string.h>

#include <cassert>
#include <limits>
#include <new>

#include "base/logging.h"

namespace zovoru_client_synthesis_service {

namespace {

const int64 kNanosPerSecond = 1000000000;

// The entry function of every thread made by the factory.
void* RunRunnable(void* arg) {
  // Nothing may unwind out of a platform thread's body: the process would
  // end.
  try {
    static_cast<Runnable*>(arg)->Run();
  } catch (const std::bad_alloc&) {
    LOG(ERROR) << "No memory to be had: a thread's work ended before it was "
                  "done";
  }
  return nullptr;
}

pthread_mutex_t* NativeMutex(Mutex* mutex) {
  assert(dynamic_cast<PthreadMutex*>(mutex) != nullptr);
  return static_cast<PthreadMutex*>(mutex)->native();
}

}  // namespace

timespec MonotonicNow() {
  timespec now;
  CHECK(clock_gettime(CLOCK_MONOTONIC, &now) == 0);
  return now;
}

timespec DeadlineAfter(const timespec& now, int64 milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  const int64 nanos =
      static_cast<int64>(now.tv_nsec) + (milliseconds % 1000) * 1000000;
  timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(milliseconds / 1000) +
                    static_cast<time_t>(nanos / kNanosPerSecond);
  deadline.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  return deadline;
}

PthreadMutex::PthreadMutex() {
  CHECK(pthread_mutex_init(&mutex_, nullptr) == 0);
}

PthreadMutex::~PthreadMutex() { pthread_mutex_destroy(&mutex_); }

void PthreadMutex::Lock() { CHECK(pthread_mutex_lock(&mutex_) == 0); }

void PthreadMutex::Unlock() { CHECK(pthread_mutex_unlock(&mutex_) == 0); }

PthreadCondVar::PthreadCondVar() {
  pthread_condattr_t attributes;
  CHECK(pthread_condattr_init(&attributes) == 0);
  CHECK(pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0);
  CHECK(pthread_cond_init(&cond_, &attributes) == 0);
  pthread_condattr_destroy(&attributes);
}

PthreadCondVar::~PthreadCondVar() { pthread_cond_destroy(&cond_); }

void PthreadCondVar::Wait(Mutex* mutex) {
  CHECK(pthread_cond_wait(&cond_, NativeMutex(mutex)) == 0);
}

void PthreadCondVar::TimedWait(Mutex* mutex, int32 milliseconds) {
  const timespec deadline = DeadlineAfter(MonotonicNow(), milliseconds);
  const int result =
      pthread_cond_timedwait(&cond_, NativeMutex(mutex), &deadline);
  CHECK(result == 0 || result == ETIMEDOUT) << strerror(result);
}

void PthreadCondVar::Signal() { CHECK(pthread_cond_signal(&cond_) == 0); }

void PthreadCondVar::SignalAll() { CHECK(pthread_cond_broadcast(&cond_) == 0); }

PthreadThread::PthreadThread(pthread_t thread)
    : thread_(new (std::nothrow) pthread_t(thread)) {}

PthreadThread::~PthreadThread() { delete thread_; }

void PthreadThread::Join() {
  assert(thread_ != nullptr);  // Joined at most once.
  if (thread_ == nullptr) return;
  CHECK(pthread_join(*thread_, nullptr) == 0);
  delete thread_;
  thread_ = nullptr;
}

Threading::Threading() : mutex_(NewMutex()), cond_var_(nullptr) {
  // A constructor that throws runs no destructor: the mutex is let go here
  // when no memory is to be had for the condition variable.
  try {
    cond_var_ = NewCondVar();
  } catch (...) {
    delete mutex_;
    throw;
  }
}

Threading::~Threading() {
  delete cond_var_;
  delete mutex_;
}

Mutex* Threading::NewMutex() { return new PthreadMutex; }

CondVar* Threading::NewCondVar() { return new PthreadCondVar; }

Thread* Threading::NewThread(Runnable* runnable) {
  // The handle first: once the thread runs, nothing may fail.
  PthreadThread* handle = new (std::nothrow) PthreadThread(pthread_t());
  if (handle == nullptr || handle->native() == nullptr) {
    delete handle;
    LOG(ERROR) << "Unable to create a thread: no memory to be had for it";
    return nullptr;
  }
  const int result =
      pthread_create(handle->native(), nullptr, RunRunnable, runnable);
  if (result != 0) {
    delete handle;
    LOG(ERROR) << "Unable to create a thread: " << strerror(result);
    return nullptr;
  }
  return handle;
}

void Threading::SleepMilliseconds(int32 milliseconds) {
  // Nothing signals cond_var_, but a wait may still wake early (spuriously),
  // so wait again until the deadline has passed.
  const timespec deadline = DeadlineAfter(MonotonicNow(), milliseconds);
  MutexLock lock(mutex_);
  for (;;) {
    const timespec now = MonotonicNow();
    const int64 left_nanos =
        (static_cast<int64>(deadline.tv_sec) - now.tv_sec) * kNanosPerSecond +
        (deadline.tv_nsec - now.tv_nsec);
    if (left_nanos <= 0) break;
    // Round up so that the wait does not end just short of the deadline.
    const int64 left_millis = (left_nanos + 999999) / 1000000;
    const int64 most = std::numeric_limits<int32>::max();
    cond_var_->TimedWait(
        mutex_, static_cast<int32>(left_millis > most ? most : left_millis));
  }
}

}  // namespace zovoru_client_synthesis_service
