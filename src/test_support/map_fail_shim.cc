// A shim for tests that run a program whose files cannot all be mapped
// (LD_PRELOAD): every mmap of a file whose name (the link of its
// descriptor in /proc/self/fd) holds MAP_FAIL_NAME fails with ENODEV, as on
// a file system that maps no file; other maps, the heap's among them, are
// made. Without MAP_FAIL_NAME every map is made.
#include <dlfcn.h>
#include <errno.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_support/shim_file_name.h"

namespace {

using MapFn = void* (*)(void*, size_t, int, int, int, off_t);

}  // namespace

extern "C" void* mmap(void* address, size_t length, int protection, int flags,
                      int fd, off_t offset) {
  static const MapFn real_map =
      reinterpret_cast<MapFn>(dlsym(RTLD_NEXT, "mmap"));
  static const char* const part = getenv("MAP_FAIL_NAME");
  if (part != nullptr && part[0] != '\0' && fd >= 0 &&
      (flags & MAP_ANONYMOUS) == 0 && test_support::FileNameHolds(fd, part)) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  return real_map(address, length, protection, flags, fd, offset);
}
