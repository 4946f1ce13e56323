// A shim for tests that run a program whose threads cannot all be started
// (LD_PRELOAD): from the THREAD_FAIL_AT-th call of pthread_create on
// (counted from the first, on every thread), every call fails with EAGAIN,
// as when a thread's stack cannot be mapped or the user's limit of threads
// is reached; std::thread, which calls it, throws then. With
// THREAD_FAIL_COUNT set, the count of calls is written to standard error
// when the program exits ("thread_fail_shim: N threads").
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*),
                         void*);

unsigned long long calls = 0;

__attribute__((destructor)) void Report() {
  if (getenv("THREAD_FAIL_COUNT") == nullptr) return;
  char line[64];
  const int n =
      snprintf(line, sizeof(line), "thread_fail_shim: %llu threads\n", calls);
  if (n > 0) (void)!write(2, line, static_cast<size_t>(n));
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*body)(void*), void* arg) {
  static const CreateFn real_create =
      reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  static const unsigned long long fail_at = [] {
    const char* const at = getenv("THREAD_FAIL_AT");
    return at == nullptr ? 0ull : strtoull(at, nullptr, 10);
  }();
  const unsigned long long n = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
  if (fail_at != 0 && n >= fail_at) return EAGAIN;
  return real_create(thread, attr, body, arg);
}
