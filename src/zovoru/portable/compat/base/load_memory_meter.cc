#include "zovoru/portable/compat/base/load_memory_meter.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define LOAD_METER_CHECKS_FORMS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOAD_METER_CHECKS_FORMS 1
#endif
#endif
#ifdef LOAD_METER_CHECKS_FORMS
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
// The sanitizer's allocator: the bytes asked for a block it handed out
// (gcc ships no header that declares it).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace zovoru {
namespace {

// Set on a thread from the moment the allocation functions throw until
// the exception they throw is made: still set at a terminate with no
// exception, there was no memory even for that exception.
thread_local bool allocation_failure_unthrown = false;

// The std::bad_alloc of an allocation that the system could not give.
class AllocationFailure : public std::bad_alloc {
 public:
  AllocationFailure() noexcept { allocation_failure_unthrown = false; }
};

// The throws of the allocation functions (kept out of their common path).
[[noreturn]] __attribute__((noinline, cold)) void ThrowAllocationFailure() {
  allocation_failure_unthrown = true;
  throw AllocationFailure();
}

[[noreturn]] __attribute__((noinline, cold)) void ThrowLoadMemoryRefused() {
  allocation_failure_unthrown = true;
  throw LoadMemoryRefused();
}

}  // namespace

LoadMemoryRefused::LoadMemoryRefused() noexcept {
  allocation_failure_unthrown = false;
}

bool AllocationFailureUnthrown() { return allocation_failure_unthrown; }

bool IsAllocationFailureType(const std::type_info& type) {
  return type == typeid(AllocationFailure) || type == typeid(LoadMemoryRefused);
}

namespace load_meter_internal {

// An account's bytes and its references share one word, so that whoever
// takes it to nothing (the last block freed, the last handle or scope
// dropped) frees it, and no one else can.
constexpr int64_t kReferenceUnit = int64_t{1} << 44;
constexpr int64_t kBytesMask = kReferenceUnit - 1;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  return a > INT64_MAX - b ? INT64_MAX : a + b;
}

int64_t SaturatingMul(int64_t a, int64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > INT64_MAX / b ? INT64_MAX : a * b;
}

struct Account {
  Account(LoadBound bound_in, Account* parent_in)
      : bound(std::move(bound_in)), parent(parent_in) {}

  int64_t Bytes() const {
    return state.load(std::memory_order_relaxed) & kBytesMask;
  }

  const LoadBound bound;
  // Holds a reference; null for an account inside no other.
  Account* const parent;
  // The bytes charged (kBytesMask) and the references (the rest).
  std::atomic<int64_t> state{kReferenceUnit};
  std::atomic<int64_t> limit{0};
  std::atomic<int64_t> peak{0};
  // When the account last refused, on the meter's clock (0: never).
  std::atomic<uint64_t> refused_at{0};
  std::atomic<int64_t> refused_request{0};
  mutable std::mutex mutex;  // guards what follows
  // The load inside this one (and its file) that was loading when this one
  // last refused; set before `refused_at`, so that whoever sees the refusal
  // finds it.
  int64_t file_bytes = 0;
  int64_t file_count = 0;
  std::string first_file;
  std::string refused_while;
};

}  // namespace load_meter_internal

namespace {

using load_meter_internal::Account;
using load_meter_internal::kBytesMask;
using load_meter_internal::kReferenceUnit;
using load_meter_internal::SaturatingAdd;
using load_meter_internal::SaturatingMul;

// The meter's thread-locals are read on every allocation and free of the
// program: the local-exec model reads each at an offset from the thread
// pointer fixed when the program is linked, in one instruction, where the
// library's position-independent code would otherwise look the offset up
// first (or call the runtime's lookup each time). The meter is linked into
// programs only (never into a shared library), whose own thread-locals sit
// at such offsets.
#define LOAD_METER_THREAD_LOCAL \
  thread_local __attribute__((tls_model("local-exec")))

// The innermost scope open on this thread and its account (null when none
// is, or when it joined no account). Plain pointers, initialized to null
// before anything runs, so that reading one costs one load.
LOAD_METER_THREAD_LOCAL LoadMemoryScope* current_scope = nullptr;
LOAD_METER_THREAD_LOCAL Account* current_account = nullptr;
// When the load that the thread runs began (the outermost scope open on it
// opened), on the meter's clock: a refusal of one of its accounts since
// then refuses the rest of that load, one from before was another load's.
LOAD_METER_THREAD_LOCAL uint64_t current_load_began = 0;
// The bytes this thread took from current_account and those around it and
// has not used yet, and the least they came to since the peaks were last
// brought up to date (what the thread held at most since then is the
// accounts' bytes less that).
LOAD_METER_THREAD_LOCAL int64_t reserve = 0;
LOAD_METER_THREAD_LOCAL int64_t low_reserve = 0;
// While positive, refusals are suspended on this thread (the counting goes
// on): the meter's own records are written while a load is refused.
LOAD_METER_THREAD_LOCAL int refusals_suspended = 0;
// While positive, a nothrow allocation that the system cannot give is
// never answered null: it takes the room kept for it, then waits for
// memory (NothrowAllocationsWaitForMemory).
LOAD_METER_THREAD_LOCAL int nothrow_allocations_wait = 0;
// The innermost scope of those that keep room on this thread, or null.
LOAD_METER_THREAD_LOCAL NothrowAllocationsWaitForMemory* kept_room = nullptr;
// The first request admitted past a bound only because refusals were
// suspended, since RunWithoutRefusals last looked (0: none).
LOAD_METER_THREAD_LOCAL int64_t passed_while_suspended = 0;

// The allocation logs open on this thread (AllocationLog) and their record:
// the blocks handed out while one is open, in order, a freed one's entry
// null. The record starts in `log_inline` and grows on the heap through
// malloc (outside the allocation functions); the outermost log's close
// gives that back.
constexpr size_t kLogInline = 128;
LOAD_METER_THREAD_LOCAL int log_depth = 0;
LOAD_METER_THREAD_LOCAL int log_pauses = 0;
LOAD_METER_THREAD_LOCAL void** log_entries = nullptr;
LOAD_METER_THREAD_LOCAL size_t log_size = 0;
LOAD_METER_THREAD_LOCAL size_t log_capacity = 0;
LOAD_METER_THREAD_LOCAL void* log_inline[kLogInline];

// What a thread takes from its accounts at once while they have room, and
// the most it keeps unused (what a free gives back past it goes back to
// the accounts).
constexpr int64_t kReservePiece = int64_t{32} << 10;
constexpr int64_t kMostReserve = 4 * kReservePiece;
// Past what any bound admits, and well inside the accounts' word.
constexpr int64_t kLargestRequest = int64_t{1} << 41;

// The meter's clock: ticks when a load begins and when an account refuses,
// so that a refusal is known to have come during a load or before it.
std::atomic<uint64_t> meter_clock{0};

uint64_t Tick() { return meter_clock.fetch_add(1) + 1; }

// Whether `account` refused during a load that began at `began`.
bool RefusedSince(const Account* account, uint64_t began) {
  return account->refused_at.load(std::memory_order_relaxed) > began;
}

void AtomicMax(std::atomic<int64_t>* value, int64_t candidate) {
  int64_t seen = value->load(std::memory_order_relaxed);
  while (candidate > seen && !value->compare_exchange_weak(
                                 seen, candidate, std::memory_order_relaxed)) {
  }
}

// While one exists, this thread's allocations are charged to no account:
// the meter's own objects, which would otherwise keep their account alive.
class Unmetered {
 public:
  Unmetered() : account_(current_account) { current_account = nullptr; }
  ~Unmetered() { current_account = account_; }

 private:
  Account* const account_;
};

void Destroy(Account* account);

void Unref(Account* account) {
  if (account->state.fetch_sub(kReferenceUnit, std::memory_order_acq_rel) ==
      kReferenceUnit) {
    Destroy(account);
  }
}

void Ref(Account* account) {
  account->state.fetch_add(kReferenceUnit, std::memory_order_relaxed);
}

// Takes `bytes` off `account` and every account around it; an account that
// comes to nothing (no bytes and no references) is freed.
void CreditChain(Account* account, int64_t bytes) {
  while (account != nullptr) {
    Account* const parent = account->parent;
    if (account->state.fetch_sub(bytes, std::memory_order_acq_rel) == bytes) {
      Destroy(account);
    }
    account = parent;
  }
}

void Destroy(Account* account) {
  Account* const parent = account->parent;
  {
    Unmetered unmetered;
    account->~Account();
    std::free(account);
  }
  if (parent != nullptr) Unref(parent);
}

Account* MakeAccount(LoadBound bound, Account* parent) {
  Unmetered unmetered;
  void* const memory = std::malloc(sizeof(Account));
  if (memory == nullptr) ThrowAllocationFailure();
  if (parent != nullptr) Ref(parent);
  Account* const account = new (memory) Account(std::move(bound), parent);
  account->limit.store(account->bound.BytesFor(0), std::memory_order_relaxed);
  return account;
}

bool InCurrentChain(const Account* account) {
  for (const Account* a = current_account; a != nullptr; a = a->parent) {
    if (a == account) return true;
  }
  return false;
}

// Brings the peaks of this thread's accounts up to what the thread held at
// most since they were last brought up to date.
void SyncPeaks() {
  for (Account* a = current_account; a != nullptr; a = a->parent) {
    AtomicMax(&a->peak, a->Bytes() - low_reserve);
  }
  low_reserve = reserve;
}

// Gives this thread's unused bytes back to its accounts.
void GiveBackReserve() {
  if (current_account == nullptr) {
    reserve = low_reserve = 0;
    return;
  }
  SyncPeaks();
  if (reserve > 0) CreditChain(current_account, reserve);
  reserve = low_reserve = 0;
}

// Whether `account` has room for `bytes` more and has not refused during
// this thread's load.
bool HasRoom(const Account* account, int64_t bytes) {
  return !RefusedSince(account, current_load_began) &&
         account->Bytes() + bytes <=
             account->limit.load(std::memory_order_relaxed);
}

// Adds `bytes` to `account` and every account around it. Checked: none
// may pass its bound or have refused, and on the first that would, nothing
// is added and it is returned in *failed. A checked add never takes an
// account past its bound, not even for a moment: what other threads read
// of it (their room, their peaks) is what its blocks and reserves hold.
bool AddToChain(Account* account, int64_t bytes, bool checked,
                Account** failed) {
  if (!checked) {
    for (Account* a = account; a != nullptr; a = a->parent) {
      a->state.fetch_add(bytes, std::memory_order_relaxed);
    }
    return true;
  }
  // Most requests that do not fit are known so before any account changes.
  for (Account* a = account; a != nullptr; a = a->parent) {
    if (!HasRoom(a, bytes)) {
      *failed = a;
      return false;
    }
  }
  for (Account* a = account; a != nullptr; a = a->parent) {
    int64_t seen = a->state.load(std::memory_order_relaxed);
    bool added = false;
    while (!RefusedSince(a, current_load_began) &&
           (seen & kBytesMask) + bytes <=
               a->limit.load(std::memory_order_relaxed)) {
      if (a->state.compare_exchange_weak(seen, seen + bytes,
                                         std::memory_order_relaxed)) {
        added = true;
        break;
      }
    }
    if (!added) {
      // Another thread took the room since: back out of those inside.
      for (Account* b = account; b != a; b = b->parent) {
        b->state.fetch_sub(bytes, std::memory_order_relaxed);
      }
      *failed = a;
      return false;
    }
  }
  return true;
}

// The least room the accounts of this thread have, its reserve aside (-1
// when one of them has refused during the thread's load).
int64_t LeastRoom() {
  int64_t least = INT64_MAX;
  for (const Account* a = current_account; a != nullptr; a = a->parent) {
    const int64_t room =
        RefusedSince(a, current_load_began)
            ? -1
            : a->limit.load(std::memory_order_relaxed) - a->Bytes();
    least = std::min(least, room);
  }
  return least;
}

// Marks `account` refused now, for `request` bytes, with the load inside it
// that asked. An account that refused during this thread's load keeps that
// refusal's record; one that refused only before (another load's refusal)
// refuses anew.
void MarkRefused(Account* account, int64_t request) {
  if (RefusedSince(account, current_load_began)) return;
  // The load inside names itself, with its first file.
  std::string inside;
  Account* const current = current_account;
  if (current != nullptr && current != account) {
    Unmetered unmetered;
    std::lock_guard<std::mutex> lock(current->mutex);
    inside = current->bound.what;
    if (current->file_count > 0) {
      inside += " (\"" + current->first_file + "\")";
    }
  }
  Unmetered unmetered;
  std::lock_guard<std::mutex> lock(account->mutex);
  if (RefusedSince(account, current_load_began)) return;
  account->refused_while = std::move(inside);
  account->refused_request.store(request, std::memory_order_relaxed);
  account->refused_at.store(Tick());
}

}  // namespace

// The allocation functions' side of the accounts.
struct LoadMemoryMeterAccess {
  // Gives back the room of the innermost scope that keeps room on this
  // thread; false when none does.
  static bool GiveBackRoom() {
    NothrowAllocationsWaitForMemory* const scope = kept_room;
    if (scope == nullptr) return false;
    munmap(scope->room_, scope->room_bytes_);
    scope->room_ = nullptr;
    kept_room = scope->outer_room_;
    return true;
  }

  // Takes `bytes` for a block on this thread: from its reserve, or from its
  // accounts when they have room. False when a bound refuses it (the
  // account whose bound it would pass is marked, and the thread's reserve
  // goes back).
  static bool Take(int64_t bytes) {
    if (bytes <= reserve) {
      reserve -= bytes;
      if (reserve < low_reserve) low_reserve = reserve;
      return true;
    }
    return Refill(bytes);
  }

  __attribute__((noinline)) static bool Refill(int64_t bytes) {
    SyncPeaks();
    const int64_t need = bytes - reserve;
    int64_t piece = SaturatingAdd(need, kReservePiece);
    // A load that unwinds frees what it took; its clean-up may need a
    // little memory on the way.
    const bool forced =
        refusals_suspended > 0 || std::uncaught_exceptions() > 0;
    if (need > kLargestRequest) {
      // No bound admits it (and it would not fit the accounts' word): the
      // innermost account refuses it whatever else holds.
      if (!forced) MarkRefused(current_account, bytes);
      return false;
    }
    if (forced) {
      const bool fits = need <= LeastRoom();
      AddToChain(current_account, piece, false, nullptr);
      if (!fits && refusals_suspended > 0 && passed_while_suspended == 0) {
        passed_while_suspended = bytes;
      }
    } else {
      Account* failed = nullptr;
      if (!AddToChain(current_account, piece, true, &failed)) {
        piece = need;
        if (!AddToChain(current_account, piece, true, &failed)) {
          MarkRefused(failed, bytes);
          // The thread's next allocation asks the accounts again, and hears
          // the refusal.
          GiveBackReserve();
          return false;
        }
      }
    }
    reserve += piece - bytes;
    low_reserve = reserve;
    return true;
  }

  // Takes `bytes` more for a block had already (what the heap gave it past
  // what was asked), never refused: false, and nothing taken, when the
  // accounts have no room for them, so that the heap's rounding of a block
  // admitted near the bound does not take the count past it. While a load
  // may not be refused, they are taken whatever the room, as all its
  // requests are.
  static bool TakeIfRoom(int64_t bytes) {
    if (bytes <= reserve) {
      reserve -= bytes;
      if (reserve < low_reserve) low_reserve = reserve;
      return true;
    }
    const bool forced =
        refusals_suspended > 0 || std::uncaught_exceptions() > 0;
    SyncPeaks();
    Account* failed = nullptr;
    if (!AddToChain(current_account, bytes - reserve, !forced, &failed)) {
      return false;
    }
    reserve = low_reserve = 0;
    return true;
  }

  // Gives back `bytes` charged to `account`.
  static void Credit(Account* account, int64_t bytes) {
    if (account != current_account) {
      CreditChain(account, bytes);
      return;
    }
    reserve += bytes;
    if (reserve > kMostReserve) {
      SyncPeaks();
      CreditChain(current_account, reserve - kReservePiece);
      reserve = low_reserve = kReservePiece;
    }
  }

  static void NoteFile(const std::string& path, int64_t bytes) {
    Account* const chain = current_account;
    Unmetered unmetered;
    for (Account* a = chain; a != nullptr; a = a->parent) {
      NoteFileIn(a, path, bytes);
    }
  }

  static void NoteFileIn(Account* account, const std::string& path,
                         int64_t bytes) {
    std::lock_guard<std::mutex> lock(account->mutex);
    if (account->file_count == 0) account->first_file = path;
    ++account->file_count;
    account->file_bytes = SaturatingAdd(account->file_bytes, bytes);
    account->limit.store(account->bound.BytesFor(account->file_bytes),
                         std::memory_order_relaxed);
  }

  static void Enter(LoadMemoryScope* scope) {
    GiveBackReserve();
    current_scope = scope;
    current_account = scope->account_;
    current_load_began = scope->load_began_;
  }

  static void Leave(LoadMemoryScope* scope) {
    GiveBackReserve();
    current_scope = scope->outer_;
    current_account =
        current_scope != nullptr ? current_scope->account_ : nullptr;
    current_load_began =
        current_scope != nullptr ? current_scope->load_began_ : 0;
  }

  // When the load of a scope opened now on this thread began: the open
  // scope's load, or a new one.
  static uint64_t LoadBeganForNewScope() {
    return current_scope != nullptr ? current_scope->load_began_ : Tick();
  }

  static std::string RefusalText(const Account* account) {
    LoadRefusalsSuspended suspended;
    const LoadBound& bound = account->bound;
    std::string text = "The load of " + bound.what;
    {
      std::lock_guard<std::mutex> lock(account->mutex);
      if (account->file_count > 0) {
        text += " (\"" + account->first_file + "\"";
        if (account->file_count > 1) {
          text +=
              " and " + std::to_string(account->file_count - 1) + " more file";
          if (account->file_count > 2) text += "s";
        }
        text += ", " + std::to_string(account->file_bytes) + " bytes)";
      }
      if (!account->refused_while.empty()) {
        text += ", while loading " + account->refused_while + ",";
      }
    }
    text += " is refused: it would hold more than " +
            std::to_string(account->limit.load()) + " bytes in memory";
    if (bound.per_file_byte > 0) {
      text += ", its bound of " + std::to_string(bound.allowance) +
              " bytes plus " + std::to_string(bound.per_file_byte) +
              " times the bytes of its files, at most " +
              std::to_string(bound.ceiling);
    } else {
      text += ", its bound";
    }
    text += " (" + std::to_string(PeakOf(account)) + " bytes held, " +
            std::to_string(account->refused_request.load()) +
            " more asked for)";
    return text;
  }

  static int64_t LiveOf(const Account* account) {
    int64_t bytes = account->Bytes();
    if (InCurrentChain(account)) bytes -= reserve;
    return bytes > 0 ? bytes : 0;
  }

  static int64_t PeakOf(const Account* account) {
    if (InCurrentChain(account)) SyncPeaks();
    return account->peak.load(std::memory_order_relaxed);
  }
};

LoadRefusalsSuspended::LoadRefusalsSuspended() { ++refusals_suspended; }

LoadRefusalsSuspended::~LoadRefusalsSuspended() { --refusals_suspended; }

NothrowAllocationsWaitForMemory::NothrowAllocationsWaitForMemory(size_t room) {
  if (room > 0) {
    // Address space only: nothing is committed or touched.
    void* const at = mmap(nullptr, room, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) ThrowAllocationFailure();
    room_ = at;
    room_bytes_ = room;
    outer_room_ = kept_room;
    kept_room = this;
  }
  ++nothrow_allocations_wait;
}

NothrowAllocationsWaitForMemory::~NothrowAllocationsWaitForMemory() {
  --nothrow_allocations_wait;
  // Kept still, it is the innermost that is: those inside it have closed.
  if (room_ != nullptr) LoadMemoryMeterAccess::GiveBackRoom();
}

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

LoadBound LoadBound::ForVoice(std::string what) {
  LoadBound bound = DefaultBound(std::move(what));
  bound.allowance = bound.ceiling;
  bound.per_file_byte = 0;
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

LoadAccount::LoadAccount(Account* account) : account_(account) {
  if (account_ != nullptr) Ref(account_);
}

LoadAccount::LoadAccount(const LoadAccount& other)
    : LoadAccount(other.account_) {}

LoadAccount& LoadAccount::operator=(const LoadAccount& other) {
  if (other.account_ != nullptr) Ref(other.account_);
  if (account_ != nullptr) Unref(account_);
  account_ = other.account_;
  return *this;
}

LoadAccount::~LoadAccount() {
  if (account_ != nullptr) Unref(account_);
}

bool LoadAccount::refused() const {
  return account_ != nullptr && account_->refused_at.load() != 0;
}

int64_t LoadAccount::live_bytes() const {
  return account_ != nullptr ? LoadMemoryMeterAccess::LiveOf(account_) : 0;
}

int64_t LoadAccount::peak_bytes() const {
  return account_ != nullptr ? LoadMemoryMeterAccess::PeakOf(account_) : 0;
}

int64_t LoadAccount::bound_bytes() const {
  return account_ != nullptr ? account_->limit.load() : 0;
}

std::string LoadAccount::RefusalText() const {
  return account_ != nullptr ? LoadMemoryMeterAccess::RefusalText(account_)
                             : std::string();
}

bool LoadAccount::Contains(const LoadAccount& inner) const {
  if (account_ == nullptr) return false;
  for (const Account* a = inner.account_; a != nullptr; a = a->parent) {
    if (a == account_) return true;
  }
  return false;
}

LoadAccount NewLoadAccount(LoadBound bound) {
  Account* const account = MakeAccount(std::move(bound), nullptr);
  LoadAccount handle(account);
  Unref(account);  // the handle's reference is the one left
  return handle;
}

LoadAccount CurrentLoadAccount() { return LoadAccount(current_account); }

LoadMemoryScope::LoadMemoryScope(LoadBound bound)
    : outer_(current_scope),
      load_began_(LoadMemoryMeterAccess::LoadBeganForNewScope()) {
  const std::string open_file = bound.open_file;
  const int64_t open_file_bytes = bound.open_file_bytes;
  account_ = MakeAccount(std::move(bound), current_account);
  if (!open_file.empty() && open_file_bytes >= 0) {
    Unmetered unmetered;
    LoadMemoryMeterAccess::NoteFileIn(account_, open_file, open_file_bytes);
  }
  LoadMemoryMeterAccess::Enter(this);
}

LoadMemoryScope::LoadMemoryScope(const LoadAccount& account)
    : account_(account.account_),
      outer_(current_scope),
      load_began_(LoadMemoryMeterAccess::LoadBeganForNewScope()) {
  if (account_ != nullptr) Ref(account_);
  LoadMemoryMeterAccess::Enter(this);
}

LoadMemoryScope::~LoadMemoryScope() {
  Close();
  if (account_ != nullptr) Unref(account_);
}

void LoadMemoryScope::Close() {
  if (!open_) return;
  // Scopes close in the reverse order of their opening; one closed out of
  // order would leave the thread's chain pointing at it.
  if (current_scope != this) std::abort();
  LoadMemoryMeterAccess::Leave(this);
  open_ = false;
}

bool LoadMemoryScope::refused() const {
  return account_ != nullptr && RefusedSince(account_, load_began_);
}

bool LoadMemoryScope::refused_around() const {
  for (const Account* a = account_; a != nullptr; a = a->parent) {
    if (RefusedSince(a, load_began_)) return true;
  }
  return false;
}

int64_t LoadMemoryScope::bound_bytes() const {
  return account_ != nullptr ? account_->limit.load() : INT64_MAX;
}

int64_t LoadMemoryScope::live_bytes() const {
  return account_ != nullptr ? LoadMemoryMeterAccess::LiveOf(account_) : 0;
}

int64_t LoadMemoryScope::peak_bytes() const {
  return account_ != nullptr ? LoadMemoryMeterAccess::PeakOf(account_) : 0;
}

int64_t LoadMemoryScope::file_bytes() const {
  if (account_ == nullptr) return 0;
  std::lock_guard<std::mutex> lock(account_->mutex);
  return account_->file_bytes;
}

int64_t LoadMemoryScope::file_count() const {
  if (account_ == nullptr) return 0;
  std::lock_guard<std::mutex> lock(account_->mutex);
  return account_->file_count;
}

std::string LoadMemoryScope::RefusalText() const {
  if (account_ == nullptr) return std::string();
  const Account* refusing = account_;
  for (const Account* a = account_; a != nullptr; a = a->parent) {
    if (RefusedSince(a, load_began_)) {
      refusing = a;
      break;
    }
  }
  return LoadMemoryMeterAccess::RefusalText(refusing);
}

LoadMemoryScope* LoadMemoryScope::Current() { return current_scope; }

void NoteLoadedFile(const std::string& path, int64_t bytes) {
  if (current_account == nullptr || bytes < 0) return;
  LoadMemoryMeterAccess::NoteFile(path, bytes);
}

void ReserveLoadBytes(int64_t bytes) {
  if (current_account == nullptr || bytes <= 0 || bytes <= reserve) return;
  if (refusals_suspended > 0 || std::uncaught_exceptions() > 0) return;
  const int64_t need = bytes - reserve;
  for (Account* a = current_account; a != nullptr; a = a->parent) {
    if (RefusedSince(a, current_load_began) ||
        SaturatingAdd(a->Bytes(), need) > a->limit.load()) {
      MarkRefused(a, bytes);
      GiveBackReserve();
      ThrowLoadMemoryRefused();
    }
  }
}

bool LoadBytesFit(int64_t bytes) {
  if (current_account == nullptr) return true;
  const int64_t room = LeastRoom();
  if (room < 0) return false;
  return bytes <= SaturatingAdd(room, reserve);
}

void RunWithoutRefusals(const std::function<void()>& work,
                        const std::function<void()>& undo, int64_t room) {
  if (current_account == nullptr) {
    work();
    return;
  }
  // What the work may hold is asked of the bound before it starts.
  ReserveLoadBytes(room);
  // The work inside an outer one tells the outer one what it passed.
  const int64_t outer_passed = passed_while_suspended;
  passed_while_suspended = 0;
  {
    LoadRefusalsSuspended suspended;
    work();
  }
  const int64_t passed = passed_while_suspended;
  passed_while_suspended = outer_passed != 0 ? outer_passed : passed;
  if (passed == 0 && LeastRoom() >= 0) return;
  {
    // What frees may allocate a little on the way.
    LoadRefusalsSuspended suspended;
    undo();
  }
  // Refused where the work began, as at the request that passed the bound
  // (a scope that refused before has no room at all).
  const int64_t least = LeastRoom();
  ReserveLoadBytes(
      std::max(passed, least < 0 ? 1 : SaturatingAdd(least, reserve + 1)));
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

bool RunInLoadAccount(const LoadAccount& account,
                      const std::function<void()>& work, std::string* refusal) {
  if (!account) {
    work();
    return true;
  }
  LoadMemoryScope scope(account);
  try {
    work();
  } catch (const LoadMemoryRefused&) {
    if (!scope.refused_around()) throw;
  }
  scope.Close();
  if (!scope.refused_around()) return true;
  if (refusal != nullptr) *refusal = scope.RefusalText();
  return false;
}

}  // namespace zovoru

// The program's allocation functions: the standard behaviour (the new
// handler called until it gives up, then std::bad_alloc or null), with the
// accounts' charge and refusal in front. Every block has a header of 16
// bytes before it (more for a block aligned past that): the account it was
// charged to and what it was charged, so that it is credited to that
// account wherever it is freed.
namespace {

using zovoru::LoadMemoryMeterAccess;
using zovoru::load_meter_internal::Account;

constexpr size_t kHeaderBytes = 16;
// Blocks below this are charged what the heap gives them (its chunk less
// its own word, worked out from the request); larger ones what
// malloc_usable_size says, or what they asked for when the bound has no
// room for the rest.
constexpr size_t kSmallBlockBytes = 65536;
// The most times a nothrow allocation waits a millisecond for memory under
// NothrowAllocationsWaitForMemory: about ten seconds.
constexpr int kMostNothrowWaits = 10000;

// How a block was allocated, told again by how it is freed.
enum Form : uint64_t { kScalar = 1, kArray = 2 };

struct BlockHeader {
  Account* account;
  // charged << 16 | log2 of the header's offset << 8 | aligned << 2 | form,
  // where `aligned` is 0 for a block of the forms without an alignment and
  // one more than the log2 of the alignment asked for the others.
  uint64_t word;
};
static_assert(sizeof(BlockHeader) == kHeaderBytes, "header of 16 bytes");

inline int64_t SmallUsable(size_t total) {
  const size_t chunk = (total + 8 + 15) & ~size_t{15};
  return static_cast<int64_t>((chunk < 32 ? 32 : chunk) - 8);
}

inline void* Stamp(void* raw, unsigned offset_log2, Account* account,
                   int64_t charged, uint64_t form) {
  char* const block = static_cast<char*>(raw) + (size_t{1} << offset_log2);
  BlockHeader* const header = reinterpret_cast<BlockHeader*>(block) - 1;
  header->account = account;
  header->word =
      static_cast<uint64_t>(charged) << 16 | uint64_t{offset_log2} << 8 | form;
  return block;
}

unsigned Log2(size_t value) {
  unsigned log = 0;
  while ((size_t{1} << log) < value) ++log;
  return log;
}

void* AllocateBlock(size_t bytes, size_t alignment) {
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
  void* block = nullptr;
  return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

// `alignment` 0: a form without an alignment.
void* Allocate(size_t bytes, size_t alignment, bool nothrow, Form form) {
  if (bytes == 0) bytes = 1;
  // The alignment asked for, kept beside the form for the check of how the
  // block is freed.
  const uint64_t aligned_form =
      alignment == 0 || alignment > (size_t{1} << 30)
          ? uint64_t{form}
          : uint64_t{form} | uint64_t{Log2(alignment) + 1} << 2;
  if (alignment < kHeaderBytes) alignment = kHeaderBytes;
  if (alignment > (size_t{1} << 30) || bytes > SIZE_MAX / 2 - alignment) {
    if (nothrow) return nullptr;
    zovoru::ThrowAllocationFailure();
  }
  const size_t total = bytes + alignment;
  const unsigned offset_log2 = Log2(alignment);
  Account* const account = zovoru::current_account;
  const bool small = total < kSmallBlockBytes && alignment == kHeaderBytes;
  int64_t charged = 0;
  if (account != nullptr) {
    charged = small ? SmallUsable(total) : static_cast<int64_t>(total);
    if (!LoadMemoryMeterAccess::Take(charged)) {
      if (nothrow) return nullptr;
      zovoru::ThrowLoadMemoryRefused();
    }
  }
  int waits = 0;
  while (true) {
    void* const raw = AllocateBlock(total, alignment);
    if (raw != nullptr) {
      if (account != nullptr && !small) {
        const int64_t usable = static_cast<int64_t>(malloc_usable_size(raw));
        if (usable > charged && zovoru::current_account == account &&
            LoadMemoryMeterAccess::TakeIfRoom(usable - charged)) {
          charged = usable;
        }
      }
      return Stamp(raw, offset_log2, account, charged, aligned_form);
    }
    const std::new_handler handler = std::get_new_handler();
    bool gave_up = handler == nullptr;
    if (!gave_up && !nothrow) {
      handler();
      continue;
    }
    if (!gave_up) {
      try {
        handler();
        continue;
      } catch (...) {
        gave_up = true;
      }
    }
    if (nothrow && zovoru::nothrow_allocations_wait > 0) {
      // For a library that writes through a null answer: the room kept
      // for its work, else the memory a moment of shortage refused, which
      // is mostly there again a moment later; else the end of the process,
      // not a write through null.
      if (LoadMemoryMeterAccess::GiveBackRoom()) continue;
      if (waits < kMostNothrowWaits) {
        ++waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      zovoru::allocation_failure_unthrown = true;
      std::terminate();
    }
    if (account != nullptr) LoadMemoryMeterAccess::Credit(account, charged);
    if (nothrow) return nullptr;
    zovoru::ThrowAllocationFailure();
  }
}

// The common case of Allocate: a small block without alignment beyond
// malloc's, had at once (within the thread's reserve when a scope is open).
// Everything else (a request past the reserve, which may be refused, or a
// failed malloc, which calls the new handler) goes the whole way.
inline __attribute__((always_inline)) void* AllocateDefault(size_t bytes,
                                                            bool nothrow,
                                                            Form form) {
  if (__builtin_expect(bytes < kSmallBlockBytes, 1)) {
    const size_t total = (bytes == 0 ? 1 : bytes) + kHeaderBytes;
    Account* const account = zovoru::current_account;
    if (account == nullptr) {
      void* const raw = std::malloc(total);
      if (__builtin_expect(raw != nullptr, 1)) {
        return Stamp(raw, 4, nullptr, 0, form);
      }
    } else {
      const int64_t charged = SmallUsable(total);
      if (charged <= zovoru::reserve) {
        void* const raw = std::malloc(total);
        if (__builtin_expect(raw != nullptr, 1)) {
          zovoru::reserve -= charged;
          if (zovoru::reserve < zovoru::low_reserve) {
            zovoru::low_reserve = zovoru::reserve;
          }
          return Stamp(raw, 4, account, charged, form);
        }
      }
    }
  }
  return Allocate(bytes, 0, nothrow, form);
}

#ifdef LOAD_METER_CHECKS_FORMS
// The form's bits of a header's word.
constexpr uint64_t kFormBits = 3;

// One line of a report, to where the sanitizer writes its own reports
// (standard error, or the file of ASAN_OPTIONS=log_path): its summary
// printer writes the line as it stands. A line is cut at 1000 bytes.
void ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ReportLine(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  __sanitizer_report_error_summary(line);
}

// The end of a report, as the sanitizer ends its own: the stack of the
// free, the summary, and the program stops.
__attribute__((noreturn)) void EndReport(const char* kind) {
  __sanitizer_print_stack_trace();
  ReportLine("SUMMARY: AddressSanitizer: %s", kind);
  ReportLine("==%d==ABORTING", static_cast<int>(getpid()));
  std::abort();
}

// A block freed by the other form than the one that allocated it (new[]
// and delete, new and delete[]): reported as the sanitizer reports its own
// errors, and the program stops.
__attribute__((noinline, noreturn)) void ReportMismatch(uint64_t allocated,
                                                        Form freed) {
  ReportLine("==%d==ERROR: AddressSanitizer: alloc-dealloc-mismatch (%s vs %s)",
             static_cast<int>(getpid()),
             allocated == kArray ? "operator new []" : "operator new",
             freed == kArray ? "operator delete []" : "operator delete");
  EndReport("alloc-dealloc-mismatch");
}

// "default-aligned", or the alignment of `log2_plus_one`.
std::string AlignmentText(uint64_t log2_plus_one) {
  if (log2_plus_one == 0) return "default-aligned";
  return std::to_string(uint64_t{1} << (log2_plus_one - 1)) + " bytes";
}

// The alignments that the sanitizer tells apart, from a stored log2 plus
// one (0: no alignment asked): those below 8 bytes are the default, those
// past 512 bytes count as 512.
uint64_t AlignmentClass(uint64_t log2_plus_one) {
  if (log2_plus_one < 4) return 0;
  return std::min<uint64_t>(log2_plus_one, 10) - 3;
}

// A block freed by a delete that tells another size or alignment than the
// allocation had (a delete through a base class without a virtual
// destructor, a delete of the wrong type, a plain delete of an aligned
// block): reported as the sanitizer reports it, and the program stops.
__attribute__((noinline, noreturn)) void ReportTypeMismatch(
    const void* block, size_t allocated_size, size_t freed_size,
    uint64_t allocated_alignment, uint64_t freed_alignment) {
  ReportLine("==%d==ERROR: AddressSanitizer: new-delete-type-mismatch on %p:",
             static_cast<int>(getpid()), block);
  ReportLine("  object passed to delete has wrong type:");
  if (freed_size != allocated_size) {
    ReportLine("  size of the allocated type:   %zu bytes;", allocated_size);
    ReportLine("  size of the deallocated type: %zu bytes.", freed_size);
  }
  if (freed_alignment != allocated_alignment) {
    ReportLine("  alignment of the allocated type:   %s;",
               AlignmentText(allocated_alignment).c_str());
    ReportLine("  alignment of the deallocated type: %s.",
               AlignmentText(freed_alignment).c_str());
  }
  EndReport("new-delete-type-mismatch");
}

// The checks of the sanitizer's own allocation functions, which the meter's
// take the place of: the form, and for a delete that gives them the size
// (`size`, when `sized`) and the alignment (`alignment`, 0 for the forms
// without one) that the block was allocated with. The size asked for is
// what the heap holds for the block less its header; a block of no bytes
// was allocated as one byte.
void CheckRelease(const void* block, const void* raw, uint64_t word, Form form,
                  bool sized, size_t size, size_t alignment) {
  if ((word & kFormBits) != form) ReportMismatch(word & kFormBits, form);
  const uint64_t allocated_alignment = (word >> 2) & 0x3f;
  const uint64_t freed_alignment =
      alignment == 0 || alignment > (size_t{1} << 30) ? 0 : Log2(alignment) + 1;
  size_t allocated_size = 0;
  if (sized) {
    allocated_size = __sanitizer_get_allocated_size(raw) -
                     (size_t{1} << ((word >> 8) & 0xff));
    if (allocated_size == 1 && size == 0) allocated_size = 0;
  }
  const bool wrong_size = sized && size != allocated_size;
  // A delete without an alignment frees a block of the default alignment.
  const bool wrong_alignment =
      AlignmentClass(freed_alignment) != AlignmentClass(allocated_alignment);
  if (wrong_size || wrong_alignment) {
    ReportTypeMismatch(block, allocated_size,
                       wrong_size ? size : allocated_size, allocated_alignment,
                       wrong_alignment ? freed_alignment : allocated_alignment);
  }
}
#endif

// Marks `block`, about to be freed, freed in the thread's allocation log
// (its entry searched from the newest: the work in a log frees few blocks,
// mostly those it made last).
__attribute__((noinline)) void Unlog(void* block) noexcept {
  for (size_t i = zovoru::log_size; i-- > 0;) {
    if (zovoru::log_entries[i] == block) {
      zovoru::log_entries[i] = nullptr;
      return;
    }
  }
}

// Credits the block to its account and frees it. Out of line for a block
// that was charged to an account other than the current thread's. A sized
// delete gives `size` (`sized`), an aligned one `alignment` (else 0): the
// sanitizer build checks them against the block's.
inline __attribute__((always_inline)) void Release(
    void* block, Form form, bool sized = false, size_t size = 0,
    size_t alignment = 0) noexcept {
  if (block == nullptr) return;
  if (__builtin_expect(zovoru::log_depth > 0, 0)) Unlog(block);
  const BlockHeader* const header =
      reinterpret_cast<const BlockHeader*>(block) - 1;
  const uint64_t word = header->word;
#ifdef LOAD_METER_CHECKS_FORMS
  CheckRelease(block,
               static_cast<char*>(block) - (size_t{1} << ((word >> 8) & 0xff)),
               word, form, sized, size, alignment);
#else
  static_cast<void>(form);
  static_cast<void>(sized);
  static_cast<void>(size);
  static_cast<void>(alignment);
#endif
  Account* const account = header->account;
  void* const raw =
      static_cast<char*>(block) - (size_t{1} << ((word >> 8) & 0xff));
  if (account != nullptr) {
    const int64_t charged = static_cast<int64_t>(word >> 16);
    if (account == zovoru::current_account &&
        zovoru::reserve + charged <= zovoru::kMostReserve) {
      zovoru::reserve += charged;
    } else {
      LoadMemoryMeterAccess::Credit(account, charged);
    }
  }
  std::free(raw);
}

// Frees `block` as it was allocated: the form and alignment its header
// tells.
void ReleaseAsMade(void* block) noexcept {
  const uint64_t word = (reinterpret_cast<const BlockHeader*>(block) - 1)->word;
  const uint64_t aligned = (word >> 2) & 0x3f;
  Release(block, static_cast<Form>(word & 3), false, 0,
          aligned == 0 ? 0 : size_t{1} << (aligned - 1));
}

// Room for one more entry in the thread's allocation log: false when the
// system has none.
bool GrowLog() {
  const size_t capacity = 2 * zovoru::log_capacity;
  void** grown;
  if (zovoru::log_entries == zovoru::log_inline) {
    grown = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    if (grown != nullptr) {
      std::copy(zovoru::log_entries, zovoru::log_entries + zovoru::log_size,
                grown);
    }
  } else {
    grown = static_cast<void**>(
        std::realloc(zovoru::log_entries, capacity * sizeof(void*)));
  }
  if (grown == nullptr) return false;
  zovoru::log_entries = grown;
  zovoru::log_capacity = capacity;
  return true;
}

// Enters `block`, just allocated, in the thread's allocation log. A block
// whose entry finds no room is freed, and its allocation fails.
__attribute__((noinline)) void* LogBlock(void* block, bool nothrow) {
  if (zovoru::log_pauses > 0) return block;
  if (zovoru::log_size == zovoru::log_capacity && !GrowLog()) {
    const int depth = zovoru::log_depth;
    zovoru::log_depth = 0;
    ReleaseAsMade(block);
    zovoru::log_depth = depth;
    if (nothrow) return nullptr;
    zovoru::ThrowAllocationFailure();
  }
  zovoru::log_entries[zovoru::log_size++] = block;
  return block;
}

inline __attribute__((always_inline)) void* Logged(void* block, bool nothrow) {
  if (__builtin_expect(zovoru::log_depth > 0, 0) && block != nullptr) {
    // An entry in room the record has, else the whole way.
    if (__builtin_expect(
            zovoru::log_size < zovoru::log_capacity && zovoru::log_pauses == 0,
            1)) {
      zovoru::log_entries[zovoru::log_size++] = block;
      return block;
    }
    return LogBlock(block, nothrow);
  }
  return block;
}

}  // namespace

namespace zovoru {

AllocationLog::AllocationLog() {
  if (log_depth == 0) {
    log_entries = log_inline;
    log_capacity = kLogInline;
    log_size = 0;
  }
  base_ = log_size;
  ++log_depth;
}

namespace {

// Closes the innermost log; the outermost gives its record's room back.
void CloseLog() {
  if (--log_depth > 0) return;
  if (log_entries != log_inline) std::free(log_entries);
  log_entries = nullptr;
  log_size = 0;
  log_capacity = 0;
}

}  // namespace

AllocationLog::Paused::Paused() { ++log_pauses; }

AllocationLog::Paused::~Paused() { --log_pauses; }

AllocationLog::~AllocationLog() {
  if (open_) CloseLog();
}

void AllocationLog::FreeMade() noexcept {
  if (!open_) return;
  open_ = false;
  // Freed with the logs off: their entries are dropped whole.
  const int depth = log_depth;
  log_depth = 0;
  for (size_t i = base_; i < log_size; ++i) {
    if (log_entries[i] != nullptr) ReleaseAsMade(log_entries[i]);
  }
  log_depth = depth;
  log_size = base_;
  CloseLog();
}

}  // namespace zovoru

void* operator new(size_t bytes) {
  return Logged(AllocateDefault(bytes, false, kScalar), false);
}
void* operator new[](size_t bytes) {
  return Logged(AllocateDefault(bytes, false, kArray), false);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
  return Logged(AllocateDefault(bytes, true, kScalar), true);
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
  return Logged(AllocateDefault(bytes, true, kArray), true);
}
void* operator new(size_t bytes, std::align_val_t alignment) {
  return Logged(Allocate(bytes, static_cast<size_t>(alignment), false, kScalar),
                false);
}
void* operator new[](size_t bytes, std::align_val_t alignment) {
  return Logged(Allocate(bytes, static_cast<size_t>(alignment), false, kArray),
                false);
}
void* operator new(size_t bytes, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return Logged(Allocate(bytes, static_cast<size_t>(alignment), true, kScalar),
                true);
}
void* operator new[](size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return Logged(Allocate(bytes, static_cast<size_t>(alignment), true, kArray),
                true);
}

void operator delete(void* block) noexcept { Release(block, kScalar); }
void operator delete[](void* block) noexcept { Release(block, kArray); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Release(block, kScalar);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Release(block, kArray);
}
void operator delete(void* block, size_t size) noexcept {
  Release(block, kScalar, true, size);
}
void operator delete[](void* block, size_t size) noexcept {
  Release(block, kArray, true, size);
}
void operator delete(void* block, std::align_val_t alignment) noexcept {
  Release(block, kScalar, false, 0, static_cast<size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
  Release(block, kArray, false, 0, static_cast<size_t>(alignment));
}
void operator delete(void* block, size_t size,
                     std::align_val_t alignment) noexcept {
  Release(block, kScalar, true, size, static_cast<size_t>(alignment));
}
void operator delete[](void* block, size_t size,
                       std::align_val_t alignment) noexcept {
  Release(block, kArray, true, size, static_cast<size_t>(alignment));
}
void operator delete(void* block, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  Release(block, kScalar, false, 0, static_cast<size_t>(alignment));
}
void operator delete[](void* block, std::align_val_t alignment,
                       const std::nothrow_t&) noexcept {
  Release(block, kArray, false, 0, static_cast<size_t>(alignment));
}
