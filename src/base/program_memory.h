// A program's answer for want of memory: a failed allocation, or a thread
// that cannot be started (its stack cannot be mapped, or the user may run
// no more threads), ends the program with one line on standard error and
// status 1, never with the C++ library's abort.
//
//   int main(int argc, char** argv) {
//     return base::RunWithinMemory("program",
//                                  [argc, argv] { return Main(argc, argv); });
//   }
//
// Defined in program_memory.cc, which only programs link (the build's
// program_memory library, which every program target is made with): it
// gives the same answer from before the first static initializer (the
// program's own and its shared libraries'), naming the program by its file
// until main names it; tests and fuzz targets keep the C++ library's abort.
#ifndef BASE_PROGRAM_MEMORY_H_
#define BASE_PROGRAM_MEMORY_H_

#include <new>
#include <system_error>

namespace base {

// A program's answer to a failed allocation: one line on standard error,
// "PROGRAM: there is not enough memory to go on; nothing more is done",
// written without allocating.
void NotEnoughMemory(const char* program);

// Whether `error` is what std::thread throws for a thread that the system
// cannot start for want of resources (EAGAIN: no memory for its stack, or
// the user's limit of threads reached).
bool IsThreadShortage(const std::system_error& error);

// A program's answer to a thread that cannot be started: one line on
// standard error, "PROGRAM: a thread cannot be started (REASON); nothing
// more is done", written without allocating.
void NoThreadToStart(const char* program, const std::system_error& error);

// Makes an exception that no code catches (a failed allocation or a
// thread that cannot be started, on any thread, or one thrown through a
// function that may not throw) end the program `program` with
// NotEnoughMemory or NoThreadToStart and status 1, rather than with the
// C++ library's abort. Called first thing in main, with RunWithinMemory
// around the rest.
void AnswerFailedAllocations(const char* program);

// Gives the free pages of the heap back to the system (malloc_trim), as a
// program's main has ended and before the exit handlers and the
// destructors of static objects run: the code those run, which nothing
// ran before (the protocol buffers' default messages among them, some
// 0.6 MB of the program's and the libraries' pages), is then made
// resident where the heap's pages were, and a program's peak is that of
// its work, not of its end.
void ReleaseFreeHeap();

// Runs `body` (a program's main) and returns its status, the free heap
// given back (ReleaseFreeHeap); a failed allocation or a thread that
// cannot be started that reaches it, once the destructors on its way have
// run, gives its one line and status 1.
template <typename Body>
int RunWithinMemory(const char* program, Body body) {
  AnswerFailedAllocations(program);
  int status = 1;
  try {
    status = body();
  } catch (const std::bad_alloc&) {
    NotEnoughMemory(program);
  } catch (const std::system_error& error) {
    if (!IsThreadShortage(error)) throw;
    NoThreadToStart(program, error);
  }
  ReleaseFreeHeap();
  return status;
}

}  // namespace base

#endif  // BASE_PROGRAM_MEMORY_H_
