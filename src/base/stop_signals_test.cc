#include "base/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// The time on the clock that timed waits count by, in nanoseconds.
int64_t Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Whether `signal_number` is pending for this process (sent, blocked, not
// yet taken by any of its threads).
bool Pending(int signal_number) {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, signal_number);
}

// A program that watches its stop signals (SIGINT, SIGTERM, SIGHUP), sent
// one while it holds a hold and given back the hold once the watcher has
// taken the signal, ends by that signal whatever it does next: its end
// (which would be status 0), another hold (the code after it never runs);
// one whose hold is never given back (a write that does not end) ends by
// the signal all the same, after the wait, and says so. Without a signal
// its status is its own, and so it is when the signal sent was ignored as
// the program started (the others are still watched). A hold given back
// more than the wait after the signal was sent (a child starved of the
// processor on a busy machine) may have met the end of the wait: such a
// run is judged as one whose hold is never given back.
TEST(StopSignalsTest, ASignalTakenEndsTheProgramByIt) {
  enum class Then { kEnd, kHoldAgain, kHoldOn, kNoSignal };
  const struct {
    Then then;
    int signal_number;
    // The signal ignored as the child starts (0: none; -1: all three).
    int ignored;
  } kCases[] = {{Then::kEnd, SIGTERM, 0},       {Then::kEnd, SIGINT, 0},
                {Then::kEnd, SIGHUP, 0},        {Then::kHoldAgain, SIGINT, 0},
                {Then::kHoldAgain, SIGTERM, 0}, {Then::kHoldAgain, SIGHUP, 0},
                {Then::kHoldOn, SIGTERM, 0},    {Then::kHoldOn, SIGHUP, 0},
                {Then::kNoSignal, 0, 0},        {Then::kEnd, SIGTERM, SIGINT},
                {Then::kEnd, SIGINT, SIGINT},   {Then::kEnd, SIGHUP, SIGHUP},
                {Then::kHoldAgain, SIGTERM, -1}};
  // What the child tells of its run: when it sent the signal, and when it
  // had given its hold back (0 until then).
  struct Times {
    std::atomic<int64_t> sent;
    std::atomic<int64_t> given_back;
  };
  void* shared = mmap(nullptr, sizeof(Times), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  Times* const times = new (shared) Times;
  int set_aside = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.then)) + ", signal " +
                 std::to_string(c.signal_number) + ", ignored " +
                 std::to_string(c.ignored));
    const bool ignored =
        c.ignored == -1 || (c.ignored != 0 && c.ignored == c.signal_number);
    // Of a run 20 times, any may fall on another interleaving (a signal
    // ignored is dropped as it is sent: one run tells it).
    const int runs = c.then == Then::kHoldOn || ignored ? 1 : 20;
    for (int run = 0; run < runs; ++run) {
      times->sent = 0;
      times->given_back = 0;
      int after[2];
      ASSERT_EQ(pipe(after), 0);
      const std::string log = ::testing::TempDir() + "/stderr.txt";
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(after[0]);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        // Each as the row sets it, whatever the test was started with (a
        // background job of a script ignores SIGINT).
        for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
          signal(stop,
                 c.ignored == -1 || c.ignored == stop ? SIG_IGN : SIG_DFL);
        }
        std::string error;
        if (!WatchStopSignals("stop_test", &error)) _exit(100);
        if (c.then == Then::kNoSignal) _exit(StatusUnlessStopped(3));
        {
          const StopSignalHold hold;
          times->sent = Now();
          kill(getpid(), c.signal_number);
          while (!ignored && Pending(c.signal_number)) usleep(1000);
          if (c.then == Then::kHoldOn) {
            for (;;) pause();
          }
        }
        times->given_back = Now();
        if (c.then == Then::kHoldAgain) {
          const StopSignalHold again;
          (void)!write(after[1], "x", 1);
          _exit(ignored ? 3 : 0);
        }
        _exit(StatusUnlessStopped(ignored ? 3 : 0));
      }
      close(after[1]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      char byte;
      const bool went_on = read(after[0], &byte, 1) == 1;
      close(after[0]);
      std::ifstream file(log);
      const std::string said((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
      if (c.then == Then::kNoSignal || ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        EXPECT_EQ(said, "");
        continue;
      }
      EXPECT_FALSE(went_on) << "went on after the hold";
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
      const std::string name = c.signal_number == SIGINT    ? "SIGINT"
                               : c.signal_number == SIGTERM ? "SIGTERM"
                                                            : "SIGHUP";
      const std::string waited =
          "stop_test: stopped by " + name +
          " while a write went on for more than 2 seconds; the file it "
          "wrote may not be whole\n";
      // The wait began once the watcher had read the signal, after it was
      // sent: a hold given back within the wait of the sending was given
      // back before the wait ended.
      const int64_t given_back = times->given_back;
      const bool in_time =
          given_back != 0 &&
          given_back - times->sent < int64_t{kStopWaitSeconds} * 1000000000;
      if (c.then == Then::kHoldOn || !in_time) {
        if (c.then != Then::kHoldOn && said.empty()) continue;
        if (c.then != Then::kHoldOn) ++set_aside;
        EXPECT_EQ(said, waited);
      } else {
        EXPECT_EQ(said, "");
      }
    }
  }
  RecordProperty("given_back_too_late", set_aside);
  munmap(shared, sizeof(Times));
}

}  // namespace
}  // namespace base
