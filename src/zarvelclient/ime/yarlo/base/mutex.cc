/*
 * Sets up the recursive mutex and runs once-only actions. `once_mutex` guards the change of
 * `started`, which picks the caller that runs the function. `done` is stored with release order
 * and loaded with acquire order, so a caller that sees it set also sees what the function wrote.
 */
#include "zarvelclient/ime/yarlo/base/mutex.h"

#include <atomic>
#include <thread>

namespace yarlo {
namespace {

pthread_mutex_t once_mutex = PTHREAD_MUTEX_INITIALIZER;

int32 LoadDone(const OnceState* once) {
  return __atomic_load_n(&once->done, __ATOMIC_ACQUIRE);
}

}  // namespace

Mutex::Mutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

void CallOnce(OnceState* once, void (*func)()) {
  if (once == nullptr || func == nullptr) return;
  if (LoadDone(once) != 0) return;
  pthread_mutex_lock(&once_mutex);
  if (once->started != 0) {
    pthread_mutex_unlock(&once_mutex);
    while (LoadDone(once) == 0) std::this_thread::yield();
    return;
  }
  once->started = 1;
  pthread_mutex_unlock(&once_mutex);
  // Runs with once_mutex free, so func may use CallOnce for other records; for its own record it
  // would wait forever.
  func();
  pthread_mutex_lock(&once_mutex);
  if (once->done == 0) __atomic_store_n(&once->done, 1, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&once_mutex);
}

void ResetOnce(OnceState* once) {
  pthread_mutex_lock(&once_mutex);
  if (once->done == 1) once->done = 0;
  pthread_mutex_unlock(&once_mutex);
  pthread_mutex_lock(&once_mutex);
  if (once->started == 1) once->started = 0;
  pthread_mutex_unlock(&once_mutex);
}

}  // namespace yarlo
