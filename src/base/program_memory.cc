// A program's answer to a failed allocation: one line and status 1, from
// before the first static initializer (of the program and of the shared
// libraries it loads) to its end. Only the programs link this file (the
// build's program_memory library), so the answer is installed in programs
// and in no test or fuzz target, which report an uncaught exception as the
// C++ library does.

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "base/program_files.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace base {
namespace {

const char* failed_allocation_program = "program";

// Set on a thread while its uncaught exception is thrown again to learn
// its type: a terminate within that (the throw found no memory) aborts.
thread_local bool telling_type = false;

// Whether the exception of type `type` is a failed allocation: a type
// that the allocation functions throw is known at once, without memory;
// any other is thrown again and caught as a std::bad_alloc or not.
bool IsFailedAllocation(const std::type_info& type) {
  if (zovoru::IsAllocationFailureType(type) || type == typeid(std::bad_alloc) ||
      type == typeid(std::bad_array_new_length)) {
    return true;
  }
  if (telling_type) return false;
  telling_type = true;
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
  }
  telling_type = false;
  return false;
}

// Ends the program that an exception left uncaught: a failed allocation
// with one line and status 1, any other as the C++ library would. A
// terminate with no exception while the allocation functions were making
// the exception of a failed allocation is one too: not even the exception
// could be had.
[[noreturn]] void EndOnUncaughtException() {
  const std::type_info* const type = abi::__cxa_current_exception_type();
  if (type == nullptr ? zovoru::AllocationFailureUnthrown()
                      : IsFailedAllocation(*type)) {
    NotEnoughMemory(failed_allocation_program);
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

}  // namespace

void NotEnoughMemory(const char* program) {
  // Written without allocating: memory has run out.
  const size_t size = std::strlen(program);
  static const char kLine[] =
      ": there is not enough memory to go on; nothing more is done\n";
  if (write(STDERR_FILENO, program, size) < 0 ||
      write(STDERR_FILENO, kLine, sizeof(kLine) - 1) < 0) {
    return;
  }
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
