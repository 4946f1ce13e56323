// Reads the members of a zip archive held in memory, one at a time, through
// minizip's unzip interface over a table of memory I/O functions.
//
//   ZipReader reader;
//   if (!reader.Open(archive)) ...;
//   while (!reader.reached_end()) {
//     std::string contents;
//     if (!reader.ExtractCurrentEntryToString(&contents)) ...;
//     Use(reader.current_entry_path(), contents);
//     if (!reader.Next()) ...;
//   }
//   reader.Close();
//
// Directory members are skipped. Member names are used as file paths, so a
// name that is absolute or has a ".." component (with '/' or '\' as the
// separator) is refused, as is one with a NUL byte.
//
// Inflation is bounded before it starts: Open reads the archive's directory
// and refuses an archive whose members' compressed data add up to more bytes
// than the archive has (members that overlap, the trick of small archives
// that inflate to gigabytes), whose declared sizes add up to more than the
// archive limit or to more than kMaxInflationRatio times the archive's size
// (beyond kRatioFreeBytes), or one of whose members declares more than the
// member limit; the log names the cause. Extraction then stops any member
// at its declared size. A member is inflated into room of its declared size
// (within the limits), taken before anything is inflated, so that the load
// scope open on the extracting thread (the data-file loader opens one,
// zovoru/portable/compat/base/load_memory_meter.h) refuses a member that
// does not fit its bound before the work, and a member holds what it
// declares. The archive's bytes are read in place and never written.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_ZIP_READER_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_ZIP_READER_H_

#include <minizip/ioapi.h>
#include <minizip/unzip.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/integral_types.h"

namespace zovoru_kelvo_brisel_vesk {

// An archive held in memory, as the memory I/O functions see it.
struct MemoryZipBuffer {
  const char* data;  // not owned
  uint64 length;
  uint64 position;
};

// Fills `functions` with the memory I/O table (open, read, write, tell,
// seek, close, error) over a new state at position 0 on the `length` bytes
// at `data`, and returns the state. The caller owns the state and keeps it
// until the archive opened through the table is closed: the table's close
// entry does not free it (minizip closes the stream itself when an open
// fails, so freeing it there could free it twice).
std::unique_ptr<MemoryZipBuffer> PrepareMemoryFileFunctions(
    zlib_filefunc_def* functions, const char* data, uint64 length);

class ZipReader {
 public:
  static constexpr int64 kDefaultMaxEntryBytes = int64{1} << 30;
  static constexpr int64 kDefaultMaxTotalBytes = (int64{1} << 31) - 1;
  // Size of each inflated chunk.
  static constexpr int32 kExtractChunkBytes = 16384;
  // Size of the member-name buffer: names of up to 255 bytes are accepted.
  static constexpr int32 kPathBufferBytes = 256;
  // Declared sizes may add up to this many times the archive's size (plus
  // kRatioFreeBytes); deflate itself cannot pass about 1032 times.
  static constexpr int64 kMaxInflationRatio = 256;
  static constexpr int64 kRatioFreeBytes = int64{64} << 20;

  ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  ~ZipReader();

  // Bounds of inflation for the archives opened from now on: the most bytes
  // of one member and of all members extracted from one archive.
  void SetLimits(int64 max_entry_bytes, int64 max_total_bytes);

  // While `*cancelled` (not owned; may be set from another thread) holds,
  // extraction stops early and fails, with no record (the one that
  // cancelled it says why). Null: never cancelled.
  void SetCancelFlag(const std::atomic<bool>* cancelled) {
    cancelled_ = cancelled;
  }

  // Opens the archive in `data` (which must stay alive and unchanged until
  // Close) and makes its first file member current. False after an ERROR
  // record when the archive cannot be read or its first member is refused.
  bool Open(const std::string& data);

  // Makes the next file member current. On the last member it sets the end
  // flag and returns true; after the end it returns false. Fatal on a closed
  // reader.
  bool Next();

  // Inflates the current member into `output` (replacing its contents); on
  // failure `output` is untouched and extraction_error() says why (the
  // caller writes the one record, naming the archive). Fatal on a closed
  // reader or at the end.
  bool ExtractCurrentEntryToString(std::string* output);
  // Why the last extraction failed, naming no file: "it inflates past its
  // declared size of N bytes", "it holds more than the limit of N bytes",
  // "its data is corrupt", "its data does not match its checksum", "it
  // cannot be opened"; empty after a cancelled or successful extraction.
  const std::string& extraction_error() const { return extraction_error_; }

  // Closes the archive; the reader can open another one.
  void Close();

  bool reached_end() const { return reached_end_; }
  // The current member's name as stored in the archive.
  const std::string& current_entry_path() const { return current_entry_path_; }
  int32 num_entries() const { return num_entries_; }
  // File (not directory) members of the open archive and the bytes they
  // declare, from its directory.
  int64 num_files() const { return num_files_; }
  int64 declared_bytes() const { return declared_bytes_; }

 private:
  // Reads the current member's name into current_entry_path_.
  bool ReadCurrentEntryInfo(bool* is_directory);
  // Walks the directory, checks the declared sizes against the limits and
  // goes back to the first member. False after an ERROR record naming the
  // cause.
  bool CheckDeclaredSizes(uint64 archive_bytes);
  // Whether the current member's data inflates to more than `declared`
  // bytes: its stored bytes, or the output of inflating its raw deflate
  // stream, counted up to one byte past `declared`.
  bool InflatesPast(uint64 declared);

  unzFile zip_file_ = nullptr;
  int32 num_entries_ = 0;
  bool reached_end_ = false;
  std::string current_entry_path_;
  std::string extraction_error_;
  std::unique_ptr<MemoryZipBuffer> buffer_;
  int64 max_entry_bytes_ = kDefaultMaxEntryBytes;
  int64 max_total_bytes_ = kDefaultMaxTotalBytes;
  int64 total_extracted_bytes_ = 0;
  int64 num_files_ = 0;
  int64 declared_bytes_ = 0;
  const std::atomic<bool>* cancelled_ = nullptr;
};

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_ZIP_READER_H_
