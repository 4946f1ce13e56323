// A shim for tests that run a program with some of its allocations failing
// (LD_PRELOAD): the ALLOC_FAIL_AT-th allocation of the C library's malloc,
// calloc, realloc, posix_memalign or aligned_alloc (counted from the first,
// on every thread) and the ALLOC_FAIL_RUN - 1 after it fail, the way a
// process sees memory run out for a moment; operator new, which calls
// malloc, fails with them. With ALLOC_FAIL_COUNT set, the count of
// allocations is written to standard error when the program exits
// ("alloc_fail_shim: N allocations").
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  const char* const at = getenv("ALLOC_FAIL_AT");
  const char* const run = getenv("ALLOC_FAIL_RUN");
  if (at != nullptr) fail_at = strtoull(at, nullptr, 10);
  if (run != nullptr) fail_run = strtoull(run, nullptr, 10);
  ready = true;
  starting = false;
}

bool Fails() {
  const unsigned long long n = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED);
  return fail_at != 0 && n >= fail_at && n < fail_at + fail_run;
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
