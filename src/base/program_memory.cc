// A program's answer for want of memory (a failed allocation, a thread
// that cannot be started): one line and status 1, from before the first
// static initializer (of the program and of the shared libraries it loads)
// to its end. Only the programs link this file (the
// build's program_memory library), so the answer is installed in programs
// and in no test or fuzz target, which report an uncaught exception as the
// C++ library does.

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <typeinfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/program_memory.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace base {
namespace {

const char* failed_allocation_program = "program";

// Set on a thread while its uncaught exception is thrown again to learn
// its type: a terminate within that (the throw found no memory) aborts.
thread_local bool telling_type = false;

// What an uncaught exception is to the program's answer.
enum class Shortage { kNone, kMemory, kThread };

// The thread that could not be started, when that is the shortage.
thread_local const std::system_error* thread_shortage = nullptr;

// What the exception of type `type` is short of: a type that the
// allocation functions throw is known at once, without memory; any other
// is thrown again and caught as a std::bad_alloc, as a std::system_error
// of a thread that cannot be started (kept in thread_shortage) or as
// neither.
Shortage ShortageOf(const std::type_info& type) {
  if (zovoru::IsAllocationFailureType(type) || type == typeid(std::bad_alloc) ||
      type == typeid(std::bad_array_new_length)) {
    return Shortage::kMemory;
  }
  if (telling_type) return Shortage::kNone;
  telling_type = true;
  Shortage shortage = Shortage::kNone;
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::bad_alloc&) {
    shortage = Shortage::kMemory;
  } catch (const std::system_error& error) {
    if (IsThreadShortage(error)) {
      // Still held by the C++ library as the thread's current exception.
      thread_shortage = &error;
      shortage = Shortage::kThread;
    }
  } catch (...) {
  }
  telling_type = false;
  return shortage;
}

// Ends the program that an exception left uncaught: a failed allocation
// or a thread that cannot be started with one line and status 1, any
// other as the C++ library would. A terminate with no exception while the
// allocation functions were making the exception of a failed allocation
// is one too: not even the exception could be had.
[[noreturn]] void EndOnUncaughtException() {
  const std::type_info* const type = abi::__cxa_current_exception_type();
  const Shortage shortage =
      type == nullptr ? (zovoru::AllocationFailureUnthrown() ? Shortage::kMemory
                                                             : Shortage::kNone)
                      : ShortageOf(*type);
  if (shortage == Shortage::kMemory) {
    NotEnoughMemory(failed_allocation_program);
    std::_Exit(1);
  }
  if (shortage == Shortage::kThread) {
    NoThreadToStart(failed_allocation_program, *thread_shortage);
    std::_Exit(1);
  }
  std::abort();
}

// Runs before every static initializer, those of the shared libraries
// too (the program's .preinit_array): a failed allocation there, where no
// main has yet begun to catch it, is answered as one in main is. The
// program is named by its file's name until main names it.
void AnswerBeforeInitializers(int argc, char** argv, char** /*environment*/) {
  if (argc > 0 && argv[0] != nullptr) {
    const char* const slash = std::strrchr(argv[0], '/');
    failed_allocation_program = slash != nullptr ? slash + 1 : argv[0];
  }
  std::set_terminate(EndOnUncaughtException);
  // A write past the limit on the size of a file the program writes fails
  // (EFBIG) as a write to a full disk does, so that the program answers it
  // in one line and removes the file it cut, rather than ending by SIGXFSZ.
  signal(SIGXFSZ, SIG_IGN);
}

using PreinitFunction = void (*)(int, char**, char**);
__attribute__((used, section(".preinit_array")))
PreinitFunction answer_before_initializers = AnswerBeforeInitializers;

// The C library loads the unwinder that an exception passing through its
// own functions (pthread_once, under std::call_once) needs the first time
// one does, and ends the program when that load finds no memory; a
// backtrace loads it before the program's own static initializers, once
// the shared libraries (the C library among them) have been initialized:
// a load any earlier would run before the C library is ready. A backtrace
// of no frames loads it and walks no stack: a walk would make some 0.4 MB
// of the unwinder's and the program's tables resident for good.
__attribute__((constructor(101))) void LoadUnwinder() {
  void* frame = nullptr;
  backtrace(&frame, 0);
}

// Writes the `count` texts to standard error, one after the other, without
// allocating: memory has run out.
void WriteLine(const char* const* texts, int count) {
  for (int k = 0; k < count; ++k) {
    if (write(STDERR_FILENO, texts[k], std::strlen(texts[k])) < 0) return;
  }
}

}  // namespace

void NotEnoughMemory(const char* program) {
  const char* const texts[] = {
      program, ": there is not enough memory to go on; nothing more is done\n"};
  WriteLine(texts, 2);
}

bool IsThreadShortage(const std::system_error& error) {
  return error.code() == std::errc::resource_unavailable_try_again;
}

void NoThreadToStart(const char* program, const std::system_error& error) {
  const char* const texts[] = {program, ": a thread cannot be started (",
                               error.what(), "); nothing more is done\n"};
  WriteLine(texts, 4);
}

void ReleaseFreeHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void AnswerFailedAllocations(const char* program) {
  failed_allocation_program = program;
  std::set_terminate(EndOnUncaughtException);
}

}  // namespace base
