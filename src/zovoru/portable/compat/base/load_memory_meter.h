// The memory a load takes, counted where it is taken: the program's global
// allocation functions (operator new and delete in all their forms, defined
// in load_memory_meter.cc) charge every block allocated on a thread to the
// load scopes open on that thread, and refuse an allocation that would take
// a scope past its bound. Whatever builds the load's objects (message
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
// through NoteLoadedFile), capped by a ceiling. A block is charged with its
// usable size when it is allocated and credited when it is freed on the same
// thread while the scope is still open (never below nothing), so a scope's
// count is what its load holds, or more when its blocks are freed elsewhere.
// With no scope open, the allocation functions cost one thread-local check.
//
// A refused allocation throws LoadMemoryRefused (a std::bad_alloc; the
// nothrow forms return null), and from then on every allocation the scope's
// load makes fails the same way, but for those made while an exception
// unwinds the stack, so that the load stops wherever it catches and frees
// what it took on the way out.
#ifndef ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_H_
#define ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_H_

#include <cstdint>
#include <functional>
#include <new>
#include <string>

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

// Thrown by the allocation functions when an allocation would take an open
// load scope past its bound.
class LoadMemoryRefused : public std::bad_alloc {
 public:
  const char* what() const noexcept override;
};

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
  // A fixed bound, however many files the load reads.
  static LoadBound Fixed(std::string what, int64_t bytes);

  // The bound of a load of files of `file_bytes` bytes in all.
  int64_t BytesFor(int64_t file_bytes) const;
};

// A load scope open on the current thread from construction until Close or
// destruction; scopes nest, and an allocation counts in each open one (the
// innermost counts it, and hands its count to the one around it when it
// closes).
class LoadMemoryScope {
 public:
  explicit LoadMemoryScope(LoadBound bound);
  LoadMemoryScope(const LoadMemoryScope&) = delete;
  LoadMemoryScope& operator=(const LoadMemoryScope&) = delete;
  ~LoadMemoryScope();

  // Stops counting (idempotent); the figures stay readable. Only the
  // innermost open scope of its thread may be closed.
  void Close();

  // True once an allocation was refused for this scope.
  bool refused() const { return refused_; }
  // The bytes counted now (those of the scopes open inside it too) and at
  // most (those of the scopes inside it once they closed), and the bound
  // now.
  int64_t live_bytes() const;
  int64_t peak_bytes() const { return peak_; }
  int64_t bound_bytes() const;
  // The bytes of the files noted in the scope and how many there were.
  int64_t file_bytes() const { return file_bytes_; }
  int64_t file_count() const { return file_count_; }

  // The record of a refusal, after Close: what was loaded, its first file
  // and the count of the others, the bound and how it was made. Short
  // whatever the load.
  std::string RefusalText() const;

  // The innermost scope open on this thread, or null.
  static LoadMemoryScope* Current();

 private:
  friend struct LoadMemoryMeterAccess;

  const LoadBound bound_;
  LoadMemoryScope* const outer_;
  bool open_ = true;
  bool refused_ = false;
  // What this scope counted while it was the innermost, and what the
  // scopes inside it held when they closed; below nothing in a scope inside
  // another that freed blocks the outer one took.
  int64_t live_ = 0;
  int64_t peak_ = 0;
  int64_t refused_request_ = 0;
  int64_t file_bytes_ = 0;
  int64_t file_count_ = 0;
  // The cap on the bound, and the bound for the files noted so far.
  int64_t limit_ = 0;
  std::string first_file_;
  // The scope inside this one that was loading when this one refused, until
  // it closes and leaves its name in refused_while_.
  LoadMemoryScope* refused_inside_ = nullptr;
  std::string refused_while_;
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
// refusals suspended: what it takes is counted but never refused, so it
// must bound what it takes itself. When the work took a scope open on this
// thread past its bound at any point, or holds more than it at the end,
// `undo` frees what the work made, and the load is refused as at the
// allocation that passed the bound (LoadMemoryRefused).
void RunWithoutRefusals(const std::function<void()>& work,
                        const std::function<void()>& undo);

// Runs `load` in a new scope of `bound`. True when it ran within the bound;
// false when the bound refused an allocation (whether the load stopped by
// the exception or caught it and went on with less), with the refusal's
// record in *refusal. Exceptions other than the refusal pass through.
bool RunWithinLoadBound(LoadBound bound, const std::function<void()>& load,
                        std::string* refusal);

}  // namespace zovoru

#endif  // ZOVORU_PORTABLE_COMPAT_BASE_LOAD_MEMORY_METER_H_
