// The memory a load takes, counted where it is taken: the program's global
// allocation functions (operator new and delete in all their forms, defined
// in load_memory_meter.cc) charge every block allocated on a thread to the
// load scope open on that thread, and refuse an allocation that would take
// its account past its bound. Whatever builds the load's objects (message
// parsers, standard containers, FST and trie libraries, inflated archive
// members) is counted alike, whatever the shape of the file it reads.
//
//   std::string refusal;
//   const bool loaded = zovoru::RunWithinLoadBound(
//       zovoru::LoadBound::ForFiles("resource 'lexicon'"),
//       [&] { ok = builder->Create(...); }, &refusal);
//   if (!loaded) LOG(ERROR) << refusal;  // the files and the bound
//
// A scope's bound is an allowance plus a fixed factor of the bytes of the
// files opened while it is open (the file layers report each file they open
// through NoteLoadedFile), capped by a ceiling. Each scope has an account;
// a scope opened inside another has an account inside the outer one's, and
// a block is charged to the innermost account and to every one around it.
// Each block carries the name of the account it was charged to (a small
// header before it), so it is credited to that account when it is freed,
// on whatever thread and whenever: an account's count is what the blocks
// charged to it hold now, never what others freed.
//
// An account is shared: a load that hands work to other threads gives them
// its account (CurrentLoadAccount, or one made with NewLoadAccount), and a
// scope that joins it there (LoadMemoryScope(account), RunInLoadAccount)
// charges that thread's blocks to it, so that what all of them take is held
// to one bound. A thread takes its bytes from the accounts in pieces of a
// few dozen kilobytes while the bound has room for them (and exactly what
// it asks for near the bound), so that most allocations cost no more than
// a thread-local check.
//
// A refused allocation throws LoadMemoryRefused (a std::bad_alloc; the
// nothrow forms return null), and for the rest of the load every
// allocation charged to the refused account (or one inside it) fails the
// same way, on every thread that was in the load when it refused, but for
// those made while an exception unwinds the stack, so that the load stops
// wherever it catches and frees what it took on the way out. A thread's
// load begins when the outermost scope open on it opens and ends when that
// scope closes: a load that begins after a refusal (the next one to join a
// shared account, a resource loaded later on first use) is refused only by
// the bound itself, and a refusal of its own has its own record.
#ifndef ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_H_
#define ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <typeinfo>

namespace zovoru {

// What a load may take for each byte of the files it reads, beside a fixed
// allowance. Measured with this meter on the shipped US English voice (the
// most each resource's build held, over the bytes of the files it read):
// the homograph definitions 18.0 times their 102,295 bytes (their parse on
// an arena and the copy out of it), the HMM parameters' tree map 10.9 times
// its 11,763 bytes, the HMM voice 2.0 times, the binary lexicon 1.0 times,
// the grammar archive and the G2P model (read in place) under 0.1 times;
// the small files more (the engine configuration, 121 bytes, held 100 KB;
// the Roman-numeral context words 29 times their 1,095 bytes; the phonology
// 44 times its 4,504 bytes, its parse 16.9 times, the rest copies of it,
// as for its clusters written 100 times over, 240,619 bytes: 45 times). The
// whole voice held 6.5 MB, 0.32 times its 20.6 MB of files. The factor
// keeps a margin of nearly twice the largest ratio of a file that is not
// small (18.0), so that valid files of the shipped shapes many times larger
// stay inside the bound; the allowance covers the small files and what a
// grammar archive's budget of values that no bytes back admits, whatever
// the archive's size (one rule of its 4,194,304 values holds up to about
// 120 MB while it is checked), so that the archive's own budget refuses
// more of them first.
constexpr int64_t kLoadBytesPerFileByte = 32;
constexpr int64_t kLoadBytesAllowance = int64_t{128} << 20;
// The most a whole voice's load may hold, whatever its files' sizes: the
// files of one voice may be of up to 512 MiB each, which at the factor above
// would pass what a page's module can have.
constexpr int64_t kVoiceLoadCeilingBytes = int64_t{1} << 30;

namespace load_meter_internal {
struct Account;
}  // namespace load_meter_internal

// Thrown by the allocation functions when an allocation would take an open
// load scope past its bound.
class LoadMemoryRefused : public std::bad_alloc {
 public:
  LoadMemoryRefused() noexcept;
  const char* what() const noexcept override;
};

// Whether the allocation functions threw on this thread and the exception
// they threw could not be made: a terminate with no exception is then a
// failed allocation that found no memory even for its exception.
bool AllocationFailureUnthrown();

// Whether `type` is that of an exception the allocation functions throw
// (a std::bad_alloc of theirs, LoadMemoryRefused), told without memory.
bool IsAllocationFailureType(const std::type_info& type);

// The bound of one scope.
struct LoadBound {
  // Names the load in the record of a refusal ("resource 'lexicon'").
  std::string what;
  int64_t allowance = kLoadBytesAllowance;
  int64_t per_file_byte = kLoadBytesPerFileByte;
  int64_t ceiling = kVoiceLoadCeilingBytes;
  // A file the load reads that was opened before the scope (none when the
  // path is empty), counted as if opened in it.
  std::string open_file;
  int64_t open_file_bytes = 0;

  // The bound of a load that reads files: the allowance plus the factor
  // times their bytes, at most the ceiling.
  static LoadBound ForFiles(std::string what);
  // The same for a load of the file at `path` of `bytes` bytes, open
  // already, and of the files it opens.
  static LoadBound ForOpenFile(std::string what, std::string path,
                               int64_t bytes);
  // The ceiling of a whole voice's load, whatever its files (the ceiling of
  // ScopedLoadBoundForTesting while one exists).
  static LoadBound ForVoice(std::string what);
  // A fixed bound, however many files the load reads.
  static LoadBound Fixed(std::string what, int64_t bytes);

  // The bound of a load of files of `file_bytes` bytes in all.
  int64_t BytesFor(int64_t file_bytes) const;
};

// A shared handle to the account of a load, which scopes on any thread may
// join; the account lives as long as a handle, a scope or a block charged
// to it does. Empty (false) for no account.
class LoadAccount {
 public:
  LoadAccount() = default;
  LoadAccount(const LoadAccount& other);
  LoadAccount& operator=(const LoadAccount& other);
  ~LoadAccount();

  explicit operator bool() const { return account_ != nullptr; }
  // Whether the account has ever refused (whichever load it refused); the
  // rest as for LoadMemoryScope; nothing and false for an empty handle.
  bool refused() const;
  int64_t live_bytes() const;
  int64_t peak_bytes() const;
  int64_t bound_bytes() const;
  std::string RefusalText() const;
  // Whether `inner` is this account or an account inside it (what is
  // charged to `inner` is charged here too); false when either is empty.
  bool Contains(const LoadAccount& inner) const;

 private:
  friend class LoadMemoryScope;
  friend LoadAccount NewLoadAccount(LoadBound bound);
  friend LoadAccount CurrentLoadAccount();
  // Takes a reference of its own.
  explicit LoadAccount(load_meter_internal::Account* account);

  load_meter_internal::Account* account_ = nullptr;
};

// A new account of `bound`, opened on no thread: for a load whose parts run
// on several threads, each of which joins it. Inside no other account.
LoadAccount NewLoadAccount(LoadBound bound);

// The account of the innermost scope open on this thread (empty when none
// is): what work that this load hands to another thread joins there.
LoadAccount CurrentLoadAccount();

// A load scope open on the current thread from construction until Close or
// destruction; scopes nest, and an allocation counts in each open one (and
// in the accounts around the one a scope joined).
class LoadMemoryScope {
 public:
  // A scope with an account of its own, inside the account of the scope
  // open on this thread, if any.
  explicit LoadMemoryScope(LoadBound bound);
  // A scope that joins `account` (made on another thread, or with
  // NewLoadAccount): the blocks this thread takes while it is the
  // innermost are charged to that account and to those around it. An
  // empty handle opens a scope that counts nothing in any account and
  // refuses nothing.
  explicit LoadMemoryScope(const LoadAccount& account);
  LoadMemoryScope(const LoadMemoryScope&) = delete;
  LoadMemoryScope& operator=(const LoadMemoryScope&) = delete;
  ~LoadMemoryScope();

  // Stops counting on this thread (idempotent); the figures stay readable.
  // Only the innermost open scope of its thread may be closed.
  void Close();

  // True once an allocation was refused for this scope's account during
  // the load that the scope is part of.
  bool refused() const;
  // True when this scope's account or one around it has refused during
  // that load.
  bool refused_around() const;
  // The bytes the blocks charged to the account (those of the accounts
  // inside it too) hold now and held at most, and the bound now.
  int64_t live_bytes() const;
  int64_t peak_bytes() const;
  int64_t bound_bytes() const;
  // The bytes of the files noted in the account and how many there were.
  int64_t file_bytes() const;
  int64_t file_count() const;

  // The record of a refusal, after Close: what was loaded, its first file
  // and the count of the others, the bound and how it was made. Short
  // whatever the load. For a scope that joined an account whose refusal
  // was another's around it, that one's record.
  std::string RefusalText() const;

  // The scope's account.
  LoadAccount account() const { return LoadAccount(account_); }

  // The innermost scope open on this thread, or null.
  static LoadMemoryScope* Current();

 private:
  friend struct LoadMemoryMeterAccess;

  // Holds a reference (null for a scope that joined an empty handle).
  load_meter_internal::Account* account_ = nullptr;
  LoadMemoryScope* const outer_;
  // When the thread's load that this scope is part of began, on the meter's
  // clock.
  const uint64_t load_began_;
  bool open_ = true;
};

// Throws LoadMemoryRefused, as the allocation functions do, when `bytes`
// more would take a scope open on this thread past its bound: checked before
// work that must not be refused halfway starts (then run under
// LoadRefusalsSuspended).
void ReserveLoadBytes(int64_t bytes);

// Whether `bytes` more fit within every scope open on this thread (true
// when none is open, false once one has refused), refusing nothing.
bool LoadBytesFit(int64_t bytes);

// While one exists, allocations on this thread are counted but never
// refused: for work whose cost is known to be within the bound already
// (a copy of what a bounded parse made), which code that does not survive
// an exception (a library's copy) must finish.
class LoadRefusalsSuspended {
 public:
  LoadRefusalsSuspended();
  LoadRefusalsSuspended(const LoadRefusalsSuspended&) = delete;
  LoadRefusalsSuspended& operator=(const LoadRefusalsSuspended&) = delete;
  ~LoadRefusalsSuspended();
};

// While one exists, refusals are suspended on this thread (as by
// LoadRefusalsSuspended, which it holds), and a nothrow allocation that the
// system cannot give is never answered null: around the calls of a library
// that writes through what the nothrow forms of operator new answer without
// a check (marisa-trie's vectors in its builds, reads and lookups). Such an
// allocation first takes the room that the scopes open on this thread hold
// (the innermost first), then waits for memory, a millisecond at a time for
// up to about ten seconds (memory that a moment of shortage refused is
// mostly there again a moment later, once the failed work has let go of
// what it held), and past that ends the process as a failed allocation
// whose exception could not be had (std::terminate with
// AllocationFailureUnthrown: a program's one line and status 1).
//
// `room` is the most bytes the calls may hold at once (0 for calls whose
// allocations are small and brief, as lookups'): that much address space is
// mapped, unused, as the scope opens, a std::bad_alloc thrown before the
// library starts when it cannot be, and given back the first time an
// allocation fails, so that work within it finishes wherever a shortage of
// address space strikes, on the room kept for it.
class NothrowAllocationsWaitForMemory {
 public:
  explicit NothrowAllocationsWaitForMemory(size_t room = 0);
  NothrowAllocationsWaitForMemory(const NothrowAllocationsWaitForMemory&) =
      delete;
  NothrowAllocationsWaitForMemory& operator=(
      const NothrowAllocationsWaitForMemory&) = delete;
  ~NothrowAllocationsWaitForMemory();

 private:
  friend struct LoadMemoryMeterAccess;

  LoadRefusalsSuspended unrefused_;
  // The room mapped for the calls while it is kept (null once given back,
  // or when none was asked), and the scope around this one on the thread
  // that keeps room still.
  void* room_ = nullptr;
  size_t room_bytes_ = 0;
  NothrowAllocationsWaitForMemory* outer_room_ = nullptr;
};

// While open, a record of the blocks that the allocation functions hand out
// on this thread and that are not freed yet, so that work which may throw
// halfway (a copy of a message by its library, which does not free what it
// made when an allocation fails) can be undone by freeing what it made:
//
//   AllocationLog log;
//   try {
//     copy = new Utterance(from);
//   } catch (...) {
//     log.FreeMade();  // every block made since the log opened, unfreed
//     throw;
//   }
//
// The blocks are freed as memory, without their destructors: the work must
// make only objects that hold nothing but memory made inside the log, and
// nothing made before it may point at them. Logs nest (an inner one's
// blocks stay in the outer one's record when it closes). The record grows
// outside the allocation functions; a block whose entry finds no memory is
// freed at once and its allocation fails as the system's would. While no
// log is open, an allocation and a free cost one thread-local check more.
class AllocationLog {
 public:
  AllocationLog();
  AllocationLog(const AllocationLog&) = delete;
  AllocationLog& operator=(const AllocationLog&) = delete;
  // Closes the log, the blocks made in it kept.
  ~AllocationLog();

  // Closes the log and frees every block made while it was open that is
  // not freed yet, as it was allocated (its form and alignment).
  void FreeMade() noexcept;

  // While one exists, the blocks made on this thread enter no log (a free
  // still leaves its log's record): for work inside a log that may make
  // what outlives it, the library's lookups that build tables of the whole
  // process.
  class Paused {
   public:
    Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;
    ~Paused();
  };

 private:
  size_t base_ = 0;
  bool open_ = true;
};

// While one exists, the bounds made by LoadBound::ForFiles and ForOpenFile
// on any thread take these figures in place of the constants above, so that
// a test shows a bound at work on small files.
class ScopedLoadBoundForTesting {
 public:
  ScopedLoadBoundForTesting(int64_t allowance, int64_t per_file_byte,
                            int64_t ceiling);
  ScopedLoadBoundForTesting(const ScopedLoadBoundForTesting&) = delete;
  ScopedLoadBoundForTesting& operator=(const ScopedLoadBoundForTesting&) =
      delete;
  ~ScopedLoadBoundForTesting();
};

// Tells the scopes open on this thread that their load opened the file at
// `path` of `bytes` bytes: each one's bound grows by its factor times the
// bytes. Called by the file layers when a file is opened for reading; does
// nothing when no scope is open.
void NoteLoadedFile(const std::string& path, int64_t bytes);

// Runs `work`, code that does not survive an allocation that throws (a
// library that is not exception-safe, such as RE2's compiler), with
// refusals suspended: what it takes is counted but never refused. What it
// may hold, `room` bytes, is asked of the bound first (refused at once,
// LoadMemoryRefused, when it does not fit), so that work whose room is
// worked out from its input passes the bound by no more than its estimate
// is off. When the work took a scope open on this thread past its bound at
// any point, or holds more than it at the end, `undo` frees what the work
// made, and the load is refused as at the allocation that passed the bound
// (LoadMemoryRefused).
void RunWithoutRefusals(const std::function<void()>& work,
                        const std::function<void()>& undo, int64_t room = 0);

// Runs `load` in a new scope of `bound`. True when it ran within the bound;
// false when the bound refused an allocation (whether the load stopped by
// the exception or caught it and went on with less), with the refusal's
// record in *refusal. Exceptions other than the refusal pass through.
bool RunWithinLoadBound(LoadBound bound, const std::function<void()>& load,
                        std::string* refusal);

// Runs `work` in a scope that joins `account` (just runs it for an empty
// handle). True when no allocation was refused; false when the account or
// one around it refused one (on this thread or another) while the work ran,
// with the record of the account that refused in *refusal; a refusal of an
// earlier load of the account, before the work began, is not this work's.
// Exceptions other than the refusal pass through.
bool RunInLoadAccount(const LoadAccount& account,
                      const std::function<void()>& work, std::string* refusal);

}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_H_
