// A shim for tests that stop a program while it writes a file back
// (LD_PRELOAD): the WRITE_HOLD_AT-th pwrite into a file whose name (the link
// of its descriptor in /proc/self/fd) holds WRITE_HOLD_NAME waits for the
// test. It makes the file WRITE_HOLD_FIFO.held, so that the test sees it
// wait, and is made once it has read a byte from the named pipe
// WRITE_HOLD_FIFO (which the test makes and writes when it lets the write
// go on). Every other write is made at once; without the settings, all are.
//
// With WRITE_HOLD_CALL=open it holds an open instead: the WRITE_HOLD_AT-th
// open that empties a file (open with O_TRUNC, fopen for writing) whose name
// holds WRITE_HOLD_NAME waits the same way, once the file is open and
// emptied, and then returns it; the writes are all made at once. With
// WRITE_HOLD_CALL=signals a wait of poll on a signal descriptor (a stop
// signal watcher's) never returns: the signals sent are never taken there.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_support/shim_file_name.h"

namespace {

using WriteAtFn = ssize_t (*)(int, const void*, size_t, off_t);

std::atomic<long> calls{0};  // NOLINT(runtime/int)

// The calls that the shim holds (WRITE_HOLD_CALL): pwrite (the default),
// open, or the wait for signals.
enum class Held { kWrite, kOpen, kSignals };

Held HeldCall() {
  static const char* const call = getenv("WRITE_HOLD_CALL");
  static const Held held = call == nullptr                     ? Held::kWrite
                           : std::strcmp(call, "open") == 0    ? Held::kOpen
                           : std::strcmp(call, "signals") == 0 ? Held::kSignals
                                                               : Held::kWrite;
  return held;
}

// Waits for the test when this call on `fd` (a write, or an open that
// emptied the file, as `open` tells) is the one to hold.
void MaybeHold(int fd, bool open_call) {
  static const char* const part = getenv("WRITE_HOLD_NAME");
  static const char* const at = getenv("WRITE_HOLD_AT");
  static const char* const fifo = getenv("WRITE_HOLD_FIFO");
  if (fd < 0 || HeldCall() != (open_call ? Held::kOpen : Held::kWrite) ||
      part == nullptr || at == nullptr || fifo == nullptr || part[0] == '\0' ||
      !test_support::FileNameHolds(fd, part) || ++calls != std::atol(at)) {
    return;
  }
  const int saved = errno;
  char held[4096];
  std::snprintf(held, sizeof(held), "%s.held", fifo);
  using OpenFn = int (*)(const char*, int, ...);
  static const OpenFn real_open =
      reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
  // The pipe is open for reading before the mark is made: once the test
  // sees the mark, its open of the pipe for writing (without waiting) finds
  // a reader, however slowly this thread goes on.
  int go;
  do {
    go = real_open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (go < 0 && errno == EINTR);
  const int mark = real_open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0) close(mark);
  if (go >= 0) {
    // Until the test's byte comes (or it closes the pipe without one): a
    // pipe that no writer has opened yet reports nothing to poll.
    for (;;) {
      pollfd ready = {go, POLLIN, 0};
      if (poll(&ready, 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      char byte;
      if (read(go, &byte, 1) < 0 && (errno == EAGAIN || errno == EINTR)) {
        continue;
      }
      break;
    }
    close(go);
  }
  errno = saved;
}

// The mode argument of an open, when it takes one.
mode_t ModeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, int))
             : 0;
}

// Opens as `name` (open or open64) does, and holds an open that empties.
int OpenAndMaybeHold(const char* name, const char* path, int flags,
                     mode_t mode) {
  using OpenFn = int (*)(const char*, int, ...);
  const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
  const int fd = real(path, flags, mode);
  if ((flags & O_TRUNC) != 0) MaybeHold(fd, true);
  return fd;
}

// Opens as `name` (fopen or fopen64) does, and holds one that writes.
FILE* FopenAndMaybeHold(const char* name, const char* path, const char* how) {
  using FopenFn = FILE* (*)(const char*, const char*);
  const FopenFn real = reinterpret_cast<FopenFn>(dlsym(RTLD_NEXT, name));
  FILE* const stream = real(path, how);
  if (stream != nullptr && how != nullptr && how[0] == 'w') {
    MaybeHold(fileno(stream), true);
  }
  return stream;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static const WriteAtFn real =
      reinterpret_cast<WriteAtFn>(dlsym(RTLD_NEXT, "pwrite"));
  MaybeHold(fd, false);
  return real(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size,
                            off_t offset) {
  static const WriteAtFn real =
      reinterpret_cast<WriteAtFn>(dlsym(RTLD_NEXT, "pwrite64"));
  MaybeHold(fd, false);
  return real(fd, data, size, offset);
}

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAndMaybeHold("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenAndMaybeHold("open64", path, flags, mode);
}

extern "C" FILE* fopen(const char* path, const char* how) {
  return FopenAndMaybeHold("fopen", path, how);
}

extern "C" FILE* fopen64(const char* path, const char* how) {
  return FopenAndMaybeHold("fopen64", path, how);
}

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  using PollFn = int (*)(struct pollfd*, nfds_t, int);
  static const PollFn real = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "poll"));
  if (HeldCall() == Held::kSignals && count == 1 &&
      test_support::FileNameHolds(fds[0].fd, "[signalfd]")) {
    for (;;) pause();
  }
  return real(fds, count, timeout);
}
