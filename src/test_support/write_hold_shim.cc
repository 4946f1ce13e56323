// A shim for tests that stop a program while it writes a file back
// (LD_PRELOAD): the WRITE_HOLD_AT-th pwrite into a file whose name (the link
// of its descriptor in /proc/self/fd) holds WRITE_HOLD_NAME waits for the
// test. It makes the file WRITE_HOLD_FIFO.held, so that the test sees it
// wait, and is made once it has read a byte from the named pipe
// WRITE_HOLD_FIFO (which the test makes and writes when it lets the write
// go on). Every other write is made at once; without the settings, all are.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_support/shim_file_name.h"

namespace {

using WriteAtFn = ssize_t (*)(int, const void*, size_t, off_t);

std::atomic<long> writes{0};  // NOLINT(runtime/int)

// Waits for the test when this write into `fd` is the one to hold.
void MaybeHold(int fd) {
  static const char* const part = getenv("WRITE_HOLD_NAME");
  static const char* const at = getenv("WRITE_HOLD_AT");
  static const char* const fifo = getenv("WRITE_HOLD_FIFO");
  if (part == nullptr || at == nullptr || fifo == nullptr || part[0] == '\0' ||
      !test_support::FileNameHolds(fd, part) || ++writes != std::atol(at)) {
    return;
  }
  const int saved = errno;
  char held[4096];
  std::snprintf(held, sizeof(held), "%s.held", fifo);
  const int mark = open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0) close(mark);
  int go;
  do {
    go = open(fifo, O_RDONLY | O_CLOEXEC);
  } while (go < 0 && errno == EINTR);
  if (go >= 0) {
    char byte;
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    close(go);
  }
  errno = saved;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const WriteAtFn real =
      reinterpret_cast<WriteAtFn>(dlsym(RTLD_NEXT, "pwrite"));
  MaybeHold(fd);
  return real(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size,
                            off_t offset) {
  static const WriteAtFn real =
      reinterpret_cast<WriteAtFn>(dlsym(RTLD_NEXT, "pwrite64"));
  MaybeHold(fd);
  return real(fd, data, size, offset);
}
