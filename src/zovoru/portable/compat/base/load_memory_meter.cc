#include "zovoru/portable/compat/base/load_memory_meter.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace zovoru {
namespace {

// The meter's thread-locals are read on every allocation of the program:
// the initial-exec model reads them at a fixed offset from the thread
// pointer, where the library's position-independent code would otherwise
// call the runtime's lookup each time. The meter is linked into programs,
// whose thread-locals are all laid out when they start.
#define LOAD_METER_THREAD_LOCAL \
  thread_local __attribute__((tls_model("initial-exec")))

// The innermost scope open on this thread. A plain pointer, initialized to
// null before anything runs, so that reading it costs one load.
LOAD_METER_THREAD_LOCAL LoadMemoryScope* current_scope = nullptr;
// While positive, refusals are suspended on this thread (the counting goes
// on): the meter's own records are written while a load is refused.
LOAD_METER_THREAD_LOCAL int refusals_suspended = 0;
// How many more bytes every open scope admits for sure: the least of their
// bounds less what each holds, or less when a block was freed since it was
// worked out (negative while a scope has refused). An allocation within it
// is admitted without a walk of the scopes; one past it walks them and
// works it out anew.
LOAD_METER_THREAD_LOCAL int64_t headroom = 0;
// The first request admitted past a bound only because refusals were
// suspended, since RunWithoutRefusals last looked (0: none).
LOAD_METER_THREAD_LOCAL int64_t passed_while_suspended = 0;

using SuspendRefusals = LoadRefusalsSuspended;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  return a > INT64_MAX - b ? INT64_MAX : a + b;
}

int64_t SaturatingMul(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > INT64_MAX / b ? INT64_MAX : a * b;
}

}  // namespace

// The allocation functions' side of the scopes.
struct LoadMemoryMeterAccess {
  // The least room that the scopes open on this thread have left (-1 when
  // one of them has refused). Only the innermost scope counts the blocks of
  // its thread; each scope's bytes are its own count and those of the
  // scopes open inside it, added up on the walk out.
  static int64_t LeastRoom() {
    int64_t held = 0;
    int64_t least = INT64_MAX;
    for (const LoadMemoryScope* scope = current_scope; scope != nullptr;
         scope = scope->outer_) {
      held += scope->live_;
      const int64_t counted = held > 0 ? held : 0;
      const int64_t room = scope->refused_ ? -1 : scope->limit_ - counted;
      if (room < least) least = room;
    }
    return least;
  }

  // Whether `bytes` more may be allocated on this thread; on a refusal the
  // scope whose bound it would pass is marked.
  static bool Admit(size_t bytes) {
    const int64_t request = bytes > static_cast<size_t>(INT64_MAX)
                                ? INT64_MAX
                                : static_cast<int64_t>(bytes);
    if (request <= headroom) return true;
    headroom = LeastRoom();
    if (request <= headroom) return true;
    headroom = -1;
    // A load that unwinds frees what it took; its clean-up may need a
    // little memory on the way.
    if (refusals_suspended > 0) {
      if (passed_while_suspended == 0) passed_while_suspended = request;
      return true;
    }
    if (std::uncaught_exceptions() > 0) return true;
    int64_t held = 0;
    for (LoadMemoryScope* scope = current_scope; scope != nullptr;
         scope = scope->outer_) {
      held += scope->live_;
      const int64_t counted = held > 0 ? held : 0;
      if (scope->refused_) return false;
      if (SaturatingAdd(counted, request) <= scope->limit_) continue;
      scope->refused_ = true;
      scope->refused_request_ = request;
      // The load inside names itself when it closes.
      if (scope != current_scope) scope->refused_inside_ = current_scope;
      return false;
    }
    return false;
  }

  // Works the headroom out anew (a scope opened, closed or noted a file),
  // refusing nothing.
  static void RenewHeadroom() { headroom = LeastRoom(); }

  static void Charge(void* block) {
    const int64_t size = static_cast<int64_t>(malloc_usable_size(block));
    LoadMemoryScope* const scope = current_scope;
    scope->live_ += size;
    if (scope->live_ > scope->peak_) scope->peak_ = scope->live_;
    headroom -= size;
  }

  static void Credit(void* block) {
    const int64_t size = static_cast<int64_t>(malloc_usable_size(block));
    LoadMemoryScope* const scope = current_scope;
    // A scope inside another may give back what the outer one took (the
    // sum of the two stays right); the outermost counts no less than
    // nothing.
    scope->live_ -= size;
    if (scope->outer_ == nullptr && scope->live_ < 0) scope->live_ = 0;
  }

  static void NoteFile(const std::string& path, int64_t bytes) {
    for (LoadMemoryScope* scope = current_scope; scope != nullptr;
         scope = scope->outer_) {
      NoteFileIn(scope, path, bytes);
    }
    RenewHeadroom();
  }

  static void NoteFileIn(LoadMemoryScope* scope, const std::string& path,
                         int64_t bytes) {
    if (scope->file_count_ == 0) scope->first_file_ = path;
    ++scope->file_count_;
    scope->file_bytes_ = SaturatingAdd(scope->file_bytes_, bytes);
    scope->limit_ = scope->bound_.BytesFor(scope->file_bytes_);
  }
};

LoadRefusalsSuspended::LoadRefusalsSuspended() { ++refusals_suspended; }

LoadRefusalsSuspended::~LoadRefusalsSuspended() { --refusals_suspended; }

const char* LoadMemoryRefused::what() const noexcept {
  return "the load passed its memory bound";
}

namespace {

// The figures of ScopedLoadBoundForTesting; a negative allowance: none.
std::atomic<int64_t> testing_allowance{-1};
std::atomic<int64_t> testing_per_file_byte{0};
std::atomic<int64_t> testing_ceiling{0};

LoadBound DefaultBound(std::string what) {
  LoadBound bound;
  bound.what = std::move(what);
  const int64_t allowance = testing_allowance.load();
  if (allowance >= 0) {
    bound.allowance = allowance;
    bound.per_file_byte = testing_per_file_byte.load();
    bound.ceiling = testing_ceiling.load();
  }
  return bound;
}

}  // namespace

ScopedLoadBoundForTesting::ScopedLoadBoundForTesting(int64_t allowance,
                                                     int64_t per_file_byte,
                                                     int64_t ceiling) {
  testing_per_file_byte = per_file_byte;
  testing_ceiling = ceiling;
  testing_allowance = allowance;
}

ScopedLoadBoundForTesting::~ScopedLoadBoundForTesting() {
  testing_allowance = -1;
}

LoadBound LoadBound::ForFiles(std::string what) {
  return DefaultBound(std::move(what));
}

LoadBound LoadBound::ForOpenFile(std::string what, std::string path,
                                 int64_t bytes) {
  LoadBound bound = DefaultBound(std::move(what));
  bound.open_file = std::move(path);
  bound.open_file_bytes = bytes;
  return bound;
}

int64_t LoadBound::BytesFor(int64_t file_bytes) const {
  const int64_t bound =
      SaturatingAdd(allowance, SaturatingMul(per_file_byte, file_bytes));
  return bound < ceiling ? bound : ceiling;
}

LoadBound LoadBound::Fixed(std::string what, int64_t bytes) {
  LoadBound bound;
  bound.what = std::move(what);
  bound.allowance = bytes;
  bound.per_file_byte = 0;
  bound.ceiling = bytes;
  return bound;
}

LoadMemoryScope::LoadMemoryScope(LoadBound bound)
    : bound_(std::move(bound)), outer_(current_scope) {
  limit_ = bound_.BytesFor(0);
  if (!bound_.open_file.empty() && bound_.open_file_bytes >= 0) {
    LoadMemoryMeterAccess::NoteFileIn(this, bound_.open_file,
                                      bound_.open_file_bytes);
  }
  current_scope = this;
  LoadMemoryMeterAccess::RenewHeadroom();
}

LoadMemoryScope::~LoadMemoryScope() { Close(); }

void LoadMemoryScope::Close() {
  if (!open_) return;
  // Scopes close in the reverse order of their opening; one closed out of
  // order would leave the thread's chain pointing at it.
  if (current_scope != this) std::abort();
  for (LoadMemoryScope* scope = outer_; scope != nullptr;
       scope = scope->outer_) {
    if (scope->refused_inside_ != this) continue;
    SuspendRefusals suspended;
    scope->refused_inside_ = nullptr;
    scope->refused_while_ = bound_.what;
    if (file_count_ > 0) scope->refused_while_ += " (\"" + first_file_ + "\")";
  }
  // What this scope held counts in the one around it from now on, and its
  // peak on top of what that one held when this one opened.
  if (outer_ != nullptr) {
    if (outer_->live_ + peak_ > outer_->peak_) {
      outer_->peak_ = outer_->live_ + peak_;
    }
    outer_->live_ += live_;
    if (outer_->outer_ == nullptr && outer_->live_ < 0) outer_->live_ = 0;
  }
  current_scope = outer_;
  open_ = false;
  LoadMemoryMeterAccess::RenewHeadroom();
}

int64_t LoadMemoryScope::bound_bytes() const { return limit_; }

int64_t LoadMemoryScope::live_bytes() const {
  int64_t held = live_;
  if (open_) {
    for (const LoadMemoryScope* scope = current_scope;
         scope != nullptr && scope != this; scope = scope->outer_) {
      held += scope->live_;
    }
  }
  return held > 0 ? held : 0;
}

std::string LoadMemoryScope::RefusalText() const {
  SuspendRefusals suspended;
  std::string text = "The load of " + bound_.what;
  if (file_count_ > 0) {
    text += " (\"" + first_file_ + "\"";
    if (file_count_ > 1) {
      text += " and " + std::to_string(file_count_ - 1) + " more file";
      if (file_count_ > 2) text += "s";
    }
    text += ", " + std::to_string(file_bytes_) + " bytes)";
  }
  if (!refused_while_.empty()) {
    text += ", while loading " + refused_while_ + ",";
  }
  text += " is refused: it would hold more than " +
          std::to_string(bound_bytes()) + " bytes in memory";
  if (bound_.per_file_byte > 0) {
    text += ", its bound of " + std::to_string(bound_.allowance) +
            " bytes plus " + std::to_string(bound_.per_file_byte) +
            " times the bytes of its files, at most " +
            std::to_string(bound_.ceiling);
  } else {
    text += ", its bound";
  }
  text += " (" + std::to_string(peak_bytes()) + " bytes held, " +
          std::to_string(refused_request_) + " more asked for)";
  return text;
}

LoadMemoryScope* LoadMemoryScope::Current() { return current_scope; }

void NoteLoadedFile(const std::string& path, int64_t bytes) {
  if (current_scope == nullptr || bytes < 0) return;
  SuspendRefusals suspended;
  LoadMemoryMeterAccess::NoteFile(path, bytes);
}

void ReserveLoadBytes(int64_t bytes) {
  if (current_scope == nullptr || bytes <= 0) return;
  if (!LoadMemoryMeterAccess::Admit(static_cast<size_t>(bytes))) {
    throw LoadMemoryRefused();
  }
}

bool LoadBytesFit(int64_t bytes) {
  if (current_scope == nullptr) return true;
  return bytes <= LoadMemoryMeterAccess::LeastRoom();
}

void RunWithoutRefusals(const std::function<void()>& work,
                        const std::function<void()>& undo) {
  if (current_scope == nullptr) {
    work();
    return;
  }
  // The work inside an outer one tells the outer one what it passed.
  const int64_t outer_passed = passed_while_suspended;
  passed_while_suspended = 0;
  {
    LoadRefusalsSuspended suspended;
    work();
  }
  const int64_t passed = passed_while_suspended;
  passed_while_suspended = outer_passed != 0 ? outer_passed : passed;
  if (passed == 0 && LoadMemoryMeterAccess::LeastRoom() >= 0) return;
  {
    // What frees may allocate a little on the way.
    LoadRefusalsSuspended suspended;
    undo();
  }
  // Refused where the work began, as at the request that passed the bound
  // (a scope that refused before has no room at all).
  const int64_t room = LoadMemoryMeterAccess::LeastRoom();
  ReserveLoadBytes(std::max(passed, room < 0 ? 1 : room + 1));
  // Should the undone work have left room for that, still refused.
  ReserveLoadBytes(INT64_MAX);
}

bool RunWithinLoadBound(LoadBound bound, const std::function<void()>& load,
                        std::string* refusal) {
  LoadMemoryScope scope(std::move(bound));
  try {
    load();
  } catch (const LoadMemoryRefused&) {
    // Another scope's refusal goes on to the load that opened it.
    if (!scope.refused()) throw;
  }
  scope.Close();
  if (!scope.refused()) return true;
  if (refusal != nullptr) *refusal = scope.RefusalText();
  return false;
}

}  // namespace zovoru

// The program's allocation functions: the standard behaviour (the new
// handler called until it gives up, then std::bad_alloc or null), with the
// load scopes' count and refusal in front.
namespace {

void* AllocateBlock(size_t bytes, size_t alignment) {
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* block = nullptr;
  return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void* Allocate(size_t bytes, size_t alignment, bool nothrow) {
  if (bytes == 0) bytes = 1;
  if (zovoru::current_scope != nullptr &&
      !zovoru::LoadMemoryMeterAccess::Admit(bytes)) {
    if (nothrow) return nullptr;
    throw zovoru::LoadMemoryRefused();
  }
  while (true) {
    void* block = AllocateBlock(bytes, alignment);
    if (block != nullptr) {
      if (zovoru::current_scope != nullptr) {
        zovoru::LoadMemoryMeterAccess::Charge(block);
      }
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    if (!nothrow) {
      handler();
      continue;
    }
    try {
      handler();
    } catch (...) {
      return nullptr;
    }
  }
}

// Charges `block` to the innermost scope and returns it. Out of line, so
// that the allocation functions that end in it keep no block of their own
// across the call that sizes it.
__attribute__((noinline)) void* Charged(void* block) {
  zovoru::LoadMemoryMeterAccess::Charge(block);
  return block;
}

// The common case of Allocate, without alignment beyond malloc's: a block
// had at once, within the headroom of the open scopes when there are any.
// Everything else (a request past the headroom, which may be refused, or a
// failed malloc, which calls the new handler) goes the whole way.
inline __attribute__((always_inline)) void* AllocateDefault(size_t bytes,
                                                            bool nothrow) {
  const size_t request = bytes == 0 ? 1 : bytes;
  if (zovoru::current_scope == nullptr) {
    void* const block = std::malloc(request);
    if (__builtin_expect(block != nullptr, 1)) return block;
  } else if (static_cast<int64_t>(request) >= 0 &&
             static_cast<int64_t>(request) <= zovoru::headroom) {
    void* const block = std::malloc(request);
    if (__builtin_expect(block != nullptr, 1)) return Charged(block);
  }
  return Allocate(bytes, 0, nothrow);
}

// Credits `block` to the innermost scope and frees it. Out of line, as
// Charged is.
__attribute__((noinline)) void CreditedFree(void* block) noexcept {
  if (block == nullptr) return;
  zovoru::LoadMemoryMeterAccess::Credit(block);
  std::free(block);
}

inline __attribute__((always_inline)) void Release(void* block) noexcept {
  if (zovoru::current_scope != nullptr) {
    CreditedFree(block);
    return;
  }
  std::free(block);  // nothing for null
}

}  // namespace

void* operator new(size_t bytes) { return AllocateDefault(bytes, false); }
void* operator new[](size_t bytes) { return AllocateDefault(bytes, false); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return AllocateDefault(bytes, true);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  return AllocateDefault(bytes, true);
}
void* operator new(size_t bytes, std::align_val_t alignment) {
  return Allocate(bytes, static_cast<size_t>(alignment), false);
}
void* operator new[](size_t bytes, std::align_val_t alignment) {
  return Allocate(bytes, static_cast<size_t>(alignment), false);
}
void* operator new(size_t bytes, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return Allocate(bytes, static_cast<size_t>(alignment), true);
}
void* operator new[](size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return Allocate(bytes, static_cast<size_t>(alignment), true);
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete(void* block, size_t) noexcept { Release(block); }
void operator delete[](void* block, size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  Release(block);
}
void operator delete(void* block, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  Release(block);
}
