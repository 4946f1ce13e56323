// SIGINT, SIGTERM and SIGHUP, the signals that stop a program, taken by a
// thread of their own, so that a program stopped by one leaves the files it
// writes whole: a file whose parts must agree as it grows (a WAV's header
// counts the audio after it) is never left between a write and the one
// that makes it agree again. A stop signal that was ignored when the
// program started (a background job of a script, nohup, trap '') is not
// watched: it stays ignored, as it would be without the watcher.
//
// A program calls WatchStopSignals before it starts any other thread,
// holds a StopSignalHold over each change that leaves such a file
// disagreeing with itself, and returns its status through
// StatusUnlessStopped. A stop signal taken then ends the program by that
// signal, as it would have ended without the watcher (its exit status tells
// the signal), once no hold is held; and from the moment the watcher has
// taken it, the program never goes on to an end of its own: the next hold
// taken, or its end, ends it by the signal.
#ifndef BASE_STOP_SIGNALS_H_
#define BASE_STOP_SIGNALS_H_

#include <string>

namespace base {

// How long a stop signal taken waits for a hold: a writer that holds one
// longer (a write that does not end) does not keep the program from ending,
// which then says so on standard error, as "PROGRAM: stopped by SIGTERM
// while a write went on for more than 2 seconds; the file it wrote may not
// be whole".
constexpr int kStopWaitSeconds = 2;

// Blocks the stop signals that are not ignored (SIGINT, SIGTERM, SIGHUP)
// on the calling thread, and so on every thread that it starts from then
// on, and starts the thread that takes them for the program `program` (the
// name its lines begin with); with all three ignored, nothing is blocked
// and no thread starts. False with the reason in *error when they cannot
// be watched (the descriptor that they are read from cannot be had: the
// signals are left as they were); a thread that cannot be started throws
// std::system_error, as std::thread does. Called once, before the program
// starts any other thread; a later call does nothing.
bool WatchStopSignals(const char* program, std::string* error);

// Held over a change of a file that leaves it disagreeing with itself.
// Taken after a stop signal has been taken, it ends the program by that
// signal at once (every file agrees with itself then). One at a time on a
// thread: never nested. Without the watcher it only orders the writers.
class StopSignalHold {
 public:
  StopSignalHold();
  ~StopSignalHold();
  StopSignalHold(const StopSignalHold&) = delete;
  StopSignalHold& operator=(const StopSignalHold&) = delete;
};

// The status that a program returns from main: `status`, unless a stop
// signal has been taken (by the watcher, or waiting for it), which ends the
// program by the signal instead. No stop signal is taken after this (one
// that comes later stays pending as the program ends). Called once, with
// no StopSignalHold held on the thread.
int StatusUnlessStopped(int status);

}  // namespace base

#endif  // BASE_STOP_SIGNALS_H_
