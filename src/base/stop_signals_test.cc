#include "base/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Whether `signal_number` is pending for this process (sent, not yet taken
// by any of its threads).
bool Pending(int signal_number) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, 7, "ShdPnd:") == 0) {
      return ((std::strtoull(line.c_str() + 7, nullptr, 16) >>
               (signal_number - 1)) &
              1) != 0;
    }
  }
  return false;
}

// A program that watches its stop signals, sent one while it holds a hold
// and given back the hold once the watcher has taken the signal, ends by
// that signal whatever it does next: its end (which would be status 0),
// another hold (the code after it never runs); one whose hold is never
// given back (a write that does not end) ends by the signal all the same,
// after the wait, and says so. Without a signal its status is its own.
TEST(StopSignalsTest, ASignalTakenEndsTheProgramByIt) {
  enum class Then { kEnd, kHoldAgain, kHoldOn, kNoSignal };
  const struct {
    Then then;
    int signal_number;
  } kCases[] = {{Then::kEnd, SIGTERM},      {Then::kEnd, SIGINT},
                {Then::kHoldAgain, SIGINT}, {Then::kHoldAgain, SIGTERM},
                {Then::kHoldOn, SIGTERM},   {Then::kNoSignal, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.then)) + ", signal " +
                 std::to_string(c.signal_number));
    // Of a run 20 times, any may fall on another interleaving.
    const int runs = c.then == Then::kHoldOn ? 1 : 20;
    for (int run = 0; run < runs; ++run) {
      int after[2];
      ASSERT_EQ(pipe(after), 0);
      const std::string log = ::testing::TempDir() + "/stderr.txt";
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(after[0]);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        std::string error;
        if (!WatchStopSignals("stop_test", &error)) _exit(100);
        if (c.then == Then::kNoSignal) _exit(StatusUnlessStopped(3));
        {
          const StopSignalHold hold;
          kill(getpid(), c.signal_number);
          while (Pending(c.signal_number)) usleep(1000);
          if (c.then == Then::kHoldOn) {
            for (;;) pause();
          }
        }
        if (c.then == Then::kHoldAgain) {
          const StopSignalHold again;
          (void)!write(after[1], "x", 1);
          _exit(0);
        }
        _exit(StatusUnlessStopped(0));
      }
      close(after[1]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      char byte;
      EXPECT_EQ(read(after[0], &byte, 1), 0) << "went on after the hold";
      close(after[0]);
      std::ifstream file(log);
      const std::string said((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
      if (c.then == Then::kNoSignal) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        continue;
      }
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
      EXPECT_EQ(said, c.then == Then::kHoldOn
                          ? "stop_test: stopped by SIGTERM while a write went "
                            "on for more than 2 seconds; the file it wrote "
                            "may not be whole\n"
                          : "");
    }
  }
}

}  // namespace
}  // namespace base
