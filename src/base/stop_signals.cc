#include "base/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace base {
namespace {

// What the watcher and the program's threads share. Never destroyed: the
// watcher may still wait on its locks while the process ends.
struct Watch {
  // Held by a StopSignalHold; taken by the stop before the program ends.
  std::timed_mutex hold;
  // A signal is read from `fd` only under it, and the flag set with it, so
  // that a signal read is always seen as taken by whoever takes the lock
  // after: the program's end takes it and keeps it.
  std::mutex take;
  // The stop signal taken, 0 before.
  std::atomic<int> taken{0};
  // The stop signals watched, read without waiting; -1 while unwatched.
  std::atomic<int> fd{-1};
  // Whether WatchStopSignals has been called (it does its work once).
  bool started = false;
  // Whether a thread ends the process by the signal (one that holds the
  // hold, whose files are whole, among them).
  std::atomic<bool> ending{false};
  // The program's name, set before the watcher starts.
  const char* program = "";
};

Watch& TheWatch() {
  static Watch* const watch = new Watch;
  return *watch;
}

// The stop signals, each with the name that the watcher's line gives it.
constexpr struct {
  int number;
  const char* name;
} kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

const char* StopSignalName(int signal_number) {
  for (const auto& stop : kStopSignals) {
    if (stop.number == signal_number) return stop.name;
  }
  return "a signal";
}

// The stop signals whose action is not to ignore them, as the program was
// started: one that its caller set to be ignored (a background job of a
// script, nohup, trap '') stays ignored, as it would be without the
// watcher (a blocked signal is queued for the descriptor even when its
// action is to ignore it).
sigset_t StopSignalsNotIgnored() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const auto& stop : kStopSignals) {
    struct sigaction action;
    if (sigaction(stop.number, nullptr, &action) == 0 &&
        (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN) {
      continue;
    }
    sigaddset(&signals, stop.number);
  }
  return signals;
}

// The stop signal pending, read from the watch's descriptor (take held);
// 0 when none is.
int ReadStopSignal(int fd) {
  signalfd_siginfo info;
  ssize_t got;
  do {
    got = read(fd, &info, sizeof(info));
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof(info))
             ? static_cast<int>(info.ssi_signo)
             : 0;
}

// Ends the process by `signal_number`, its default action, on this thread.
[[noreturn]] void EndBySignal(int signal_number) {
  TheWatch().ending.store(true);
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

// Ends the process by `signal_number` once no hold is held (waiting at
// most kStopWaitSeconds, and then saying so, unless the holder is itself
// ending it); the hold is kept, never given back.
[[noreturn]] void EndWhenWhole(int signal_number) {
  Watch& watch = TheWatch();
  if (!watch.hold.try_lock_for(std::chrono::seconds(kStopWaitSeconds)) &&
      !watch.ending.load()) {
    // Without taking memory: the process ends however short of it.
    char line[512];
    const int size = std::snprintf(
        line, sizeof(line),
        "%s: stopped by %s while a write went on for more than %d seconds; "
        "the file it wrote may not be whole\n",
        watch.program, StopSignalName(signal_number), kStopWaitSeconds);
    if (size > 0) {
      (void)!write(STDERR_FILENO, line,
                   std::min(static_cast<size_t>(size), sizeof(line) - 1));
    }
  }
  EndBySignal(signal_number);
}

// The watcher: waits for a stop signal, takes it (the flag set as it is
// read), then ends the process by it.
void WatchForStop(int fd) {
  Watch& watch = TheWatch();
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      // Interrupted, or out of kernel memory for a moment: asked again.
      if (errno != EINTR) usleep(10000);
      continue;
    }
    int taken = 0;
    {
      std::lock_guard<std::mutex> lock(watch.take);
      taken = ReadStopSignal(fd);
      if (taken != 0) watch.taken.store(taken);
    }
    if (taken != 0) EndWhenWhole(taken);
  }
}

}  // namespace

bool WatchStopSignals(const char* program, std::string* error) {
  Watch& watch = TheWatch();
  if (watch.started) return true;
  watch.program = program;
  const sigset_t signals = StopSignalsNotIgnored();
  // Every stop signal ignored: nothing to watch, no thread.
  bool any = false;
  for (const auto& stop : kStopSignals) {
    any = any || sigismember(&signals, stop.number) == 1;
  }
  if (!any) {
    watch.started = true;
    return true;
  }
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &signals, &before);
  const int fd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {
    const int reason = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (reason == ENOMEM) throw std::bad_alloc();
    *error = std::string("the stop signals cannot be watched (") +
             std::strerror(reason) + ")";
    return false;
  }
  try {
    std::thread([fd] { WatchForStop(fd); }).detach();
  } catch (...) {
    close(fd);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  watch.fd.store(fd);
  watch.started = true;
  return true;
}

StopSignalHold::StopSignalHold() {
  Watch& watch = TheWatch();
  watch.hold.lock();
  const int taken = watch.taken.load();
  if (taken != 0) EndBySignal(taken);
}

StopSignalHold::~StopSignalHold() { TheWatch().hold.unlock(); }

int StatusUnlessStopped(int status) {
  Watch& watch = TheWatch();
  const int fd = watch.fd.load();
  if (fd < 0) return status;
  // Kept: the watcher takes no signal from here on.
  watch.take.lock();
  if (watch.taken.load() != 0) {
    // Taken by the watcher, which ends the program once no writer holds
    // the hold: so does this thread if it has the hold first.
    watch.hold.lock();
    EndBySignal(watch.taken.load());
  }
  const int taken = ReadStopSignal(fd);
  if (taken != 0) {
    watch.taken.store(taken);
    EndWhenWhole(taken);
  }
  return status;
}

}  // namespace base
