// A shim for tests that run a program with some of its allocations failing
// (LD_PRELOAD): the ALLOC_FAIL_AT-th allocation of the C library's malloc,
// calloc, realloc, posix_memalign or aligned_alloc (counted from the first,
// on every thread) and the ALLOC_FAIL_RUN - 1 after it fail, the way a
// process sees memory run out for a moment; operator new, which calls
// malloc, fails with them. With ALLOC_FAIL_COUNT set, the count of
// allocations is written to standard error when the program exits
// ("alloc_fail_shim: N allocations").
//
// With ALLOC_FAIL_THREADS=others, only the allocations of threads other than
// the process's first one (its main thread) are counted and failed: for work
// that runs on threads a test cannot reach otherwise, while the main thread
// that drives it keeps its memory. With ALLOC_FAIL_THREADS=main, only the
// main thread's are: the allocations of the other threads, whose count
// varies with their timing, then move no failure point. A program run with
// the shim may read the count so far through alloc_fail_shim_count (found
// with dlsym), so as to tell the counts at which its own steps begin, and
// may set where the failures begin through alloc_fail_shim_fail_after(after,
// run): the after-th allocation counted from then on and the run - 1 after
// it fail, in place of the settings above (for a step whose count from the
// start varies with the timing of what came before it).
//
// The settings are read from /proc/self/environ, the environment that the
// program was started with, at the first allocation: under a sanitizer that
// comes before the C library has set the environment that getenv reads.
// (A sanitizer's runtime wants to come first among the libraries; the shim
// goes in front of it with ASAN_OPTIONS=verify_asan_link_order=0, and calls
// the sanitizer's allocation functions. The sanitizer's operator new takes
// no malloc, so the shim's own operator new and delete, on malloc and free
// as the C++ library's are, stand in for it.)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);
using MemalignFn = int (*)(void**, size_t, size_t);
using AlignedFn = void* (*)(size_t, size_t);

MallocFn real_malloc;
CallocFn real_calloc;
ReallocFn real_realloc;
FreeFn real_free;
MemalignFn real_memalign;
AlignedFn real_aligned;
unsigned long long calls = 0;
unsigned long long fail_at = 0;
unsigned long long fail_run = 1;
// Which threads' allocations count: all of them, or only the main thread's
// or only the others'.
enum Threads { kAllThreads, kMainThread, kOtherThreads };
Threads counted_threads = kAllThreads;
bool ready = false;
bool starting = false;

// What dlsym allocates before the real functions are known.
alignas(16) char early[65536];
size_t early_used = 0;

bool IsEarly(const void* p) {
  return static_cast<const char*>(p) >= early &&
         static_cast<const char*>(p) < early + sizeof(early);
}

void* EarlyBlock(size_t n) {
  void* const p = early + early_used;
  early_used += (n + 15) & ~size_t{15};
  return early_used <= sizeof(early) ? p : nullptr;
}

// The value of the environment variable `name` as the program was started,
// read without allocating; null when it is not set.
const char* StartingEnvironment(const char* name) {
  static char environment[1 << 20];
  static size_t size = 0;
  static bool read_once = false;
  if (!read_once) {
    read_once = true;
    const int fd = open("/proc/self/environ", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      for (;;) {
        const ssize_t n =
            read(fd, environment + size, sizeof(environment) - 1 - size);
        if (n <= 0) break;
        size += static_cast<size_t>(n);
      }
      close(fd);
    }
    environment[size] = '\0';
  }
  const size_t length = strlen(name);
  for (size_t at = 0; at < size; at += strlen(environment + at) + 1) {
    if (strncmp(environment + at, name, length) == 0 &&
        environment[at + length] == '=') {
      return environment + at + length + 1;
    }
  }
  return nullptr;
}

void Start() {
  if (ready || starting) return;
  starting = true;
  real_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  real_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  real_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  real_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  real_memalign =
      reinterpret_cast<MemalignFn>(dlsym(RTLD_NEXT, "posix_memalign"));
  real_aligned = reinterpret_cast<AlignedFn>(dlsym(RTLD_NEXT, "aligned_alloc"));
  const char* const at = StartingEnvironment("ALLOC_FAIL_AT");
  const char* const run = StartingEnvironment("ALLOC_FAIL_RUN");
  if (at != nullptr) fail_at = strtoull(at, nullptr, 10);
  if (run != nullptr) fail_run = strtoull(run, nullptr, 10);
  const char* const threads = StartingEnvironment("ALLOC_FAIL_THREADS");
  if (threads != nullptr && strcmp(threads, "main") == 0) {
    counted_threads = kMainThread;
  } else if (threads != nullptr && strcmp(threads, "others") == 0) {
    counted_threads = kOtherThreads;
  }
  ready = true;
  starting = false;
}

bool Fails() {
  if (counted_threads != kAllThreads) {
    // The main thread's id is the process's.
    const bool main = syscall(SYS_gettid) == getpid();
    if (main != (counted_threads == kMainThread)) return false;
  }
  const unsigned long long n = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
  const unsigned long long at = __atomic_load_n(&fail_at, __ATOMIC_ACQUIRE);
  return at != 0 && n >= at &&
         n < at + __atomic_load_n(&fail_run, __ATOMIC_RELAXED);
}

__attribute__((destructor)) void Report() {
  if (getenv("ALLOC_FAIL_COUNT") == nullptr) return;
  char line[64];
  const int n = snprintf(line, sizeof(line),
                         "alloc_fail_shim: %llu allocations\n", calls);
  if (n > 0) (void)!write(2, line, static_cast<size_t>(n));
}

}  // namespace

extern "C" {

unsigned long long alloc_fail_shim_count() {
  return __atomic_load_n(&calls, __ATOMIC_RELAXED);
}

void alloc_fail_shim_fail_after(unsigned long long after,
                                unsigned long long run) {
  __atomic_store_n(&fail_at, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&fail_run, run, __ATOMIC_RELAXED);
  __atomic_store_n(&fail_at, after == 0 ? 0 : alloc_fail_shim_count() + after,
                   __ATOMIC_RELEASE);
}

void* malloc(size_t n) {
  if (!ready) {
    if (starting) return EarlyBlock(n);
    Start();
  }
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_malloc(n);
}

void* calloc(size_t count, size_t size) {
  if (!ready) {
    if (starting) {
      void* const p = EarlyBlock(count * size);
      if (p != nullptr) memset(p, 0, count * size);
      return p;
    }
    Start();
  }
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_calloc(count, size);
}

void* realloc(void* p, size_t n) {
  if (!ready) Start();
  if (IsEarly(p)) {
    void* const q = real_malloc(n);
    if (q != nullptr) memcpy(q, p, n);
    return q;
  }
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_realloc(p, n);
}

void free(void* p) {
  if (p == nullptr || IsEarly(p)) return;
  if (real_free == nullptr) {
    real_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  }
  real_free(p);
}

int posix_memalign(void** out, size_t alignment, size_t n) {
  if (!ready) Start();
  if (Fails()) return ENOMEM;
  return real_memalign(out, alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) {
  if (!ready) Start();
  if (Fails()) {
    errno = ENOMEM;
    return nullptr;
  }
  return real_aligned(alignment, n);
}

}  // extern "C"

// operator new and delete on the functions above, as the C++ library makes
// them (no new-handler is ever set here).
namespace {

void* NewOrThrow(size_t n) {
  void* const p = malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AlignedNew(size_t n, std::align_val_t alignment) {
  void* p = nullptr;
  size_t align = static_cast<size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  if (posix_memalign(&p, align, n == 0 ? 1 : n) != 0) return nullptr;
  return p;
}

}  // namespace

void* operator new(size_t n) { return NewOrThrow(n); }
void* operator new[](size_t n) { return NewOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return malloc(n == 0 ? 1 : n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return malloc(n == 0 ? 1 : n);
}
void* operator new(size_t n, std::align_val_t alignment) {
  void* const p = AlignedNew(n, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n, std::align_val_t alignment) {
  return operator new(n, alignment);
}
void* operator new(size_t n, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return AlignedNew(n, alignment);
}
void* operator new[](size_t n, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return AlignedNew(n, alignment);
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete(void* p, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { free(p); }
