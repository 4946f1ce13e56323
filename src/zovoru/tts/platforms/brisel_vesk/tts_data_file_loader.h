// Brings every data file that a voice needs into memory before the synthesis
// service starts.
//
// The page registers files through the plug-in controller; the loader keeps
// them in one list. StartLoading opens the platform's local file system and
// starts every entry at once on the main thread, their steps interleaving:
//   - a data file whose cached copy has the declared size and digest is
//     mapped from the cache (read-only, private), not read into memory: the
//     digest is taken over the mapping a piece at a time, each piece's pages
//     released after it, so only the pages the engine then touches stay
//     resident; any other data file (and every memory file) is
//     downloaded over HTTP(S), checked against its declared size and MD5
//     digest, and (data files only) written to the cache;
//   - every digest is taken a piece of kDigestChunk bytes per task of the
//     main loop, one piece of one file at a time however many files are
//     under check, so that the page's messages are answered while a large
//     file is checked, each after one piece at most;
//   - a cached file is never written or cut short in place, since another
//     page (or another instance in this process) may have it mapped: a new
//     copy is written under a temporary name beside it and renamed over the
//     old one, whose mapped bytes stay as they were;
//   - a cached copy that cannot be read or whose digest is wrong is deleted
//     and downloaded again;
//   - an archive whose path ends in ".zvoice" is unpacked into one in-memory
//     entry per member, named after the archive's path without ".zvoice", a
//     '/' and the member's stored name. Unpacking runs on a thread of its
//     own (at most kMaxUnpackingThreads at once, the other archives waiting
//     their turn), so the main thread goes on answering the page meanwhile, and
//     the archive's declared sizes are checked before anything is inflated
//     (ZipReader); an archive with two members of one name fails the run;
//   - download progress goes to the listener as whole percentages.
// Downloads are bounded in time by the platform's download limits (a stall
// timeout and an overall limit, tv/platform.h): a download that passes one
// fails the run.
//
// The files end up in the in-memory file table, which holds only so many
// (set_max_files): a registration of a new path past that room is refused
// at once, and a run whose files, unpacked members included (an archive
// itself takes no entry: its members do), would not fit
// (an archive's members, or a table that other pages filled meanwhile)
// fails once with an ERROR record that says so, before the files are
// fetched or the archive is inflated.
// Once every entry is finished the listener hears OnDataFilesLoaded, and the
// controller reads the files through the accessors. When any step fails, the
// loader writes an ERROR record, cancels the whole run and the listener hears
// OnDataFilesFailed; the process goes on and a later StartLoading tries again
// from the start.
//
// Registrations are checked when they arrive (Add*/Remove* answer false with
// an ERROR record and queue nothing; also while a run is in progress or once
// the files are loaded):
//   - the size must lie in 1 .. kMaxFileSize;
//   - the URL must be http:// or https://; file:// only when the platform
//     allows file URLs (tv::Platform::allow_file_urls);
//   - the digest must be 32 lower-case hexadecimal digits;
//   - the path of a data file or removal names a file inside the local file
//     system: the platform's file references refuse absolute paths, ".." and
//     symbolic links, and the loader refuses what they refuse (and the root).
//     A memory file's path is only its name in the in-memory file table;
//   - a new path must have room: at most set_max_files files and
//     kMaxRemovals removals are registered (a path registered again replaces
//     its registration and always has room).
// Registrations are found by path in constant time.
//
// Everything runs on the platform's main thread: registration, every platform
// call and every completion.
#ifndef ZOVORU_TTS_PLATFORMS_BRISEL_VESK_TTS_DATA_FILE_LOADER_H_
#define ZOVORU_TTS_PLATFORMS_BRISEL_VESK_TTS_DATA_FILE_LOADER_H_

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"
#include "tv/completion_callback.h"
#include "tv/file_system.h"
#include "tv/instance_handle.h"
#include "tv/types.h"
#include "tv/url_loader.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru_kelvo_brisel_vesk {

// Told about the end of a loading run (and its progress). Implemented by the
// plug-in controller; called on the main thread.
class TtsDataFileListener {
 public:
  // Every entry is finished; the accessors give the files. Called at most
  // once per run: after it the loader ignores StartLoading until it is
  // reopened (Reopen). Not called for a list without entries, which starts
  // no run.
  virtual void OnDataFilesLoaded() = 0;
  // Download progress in whole percent (1 to 100), only when it rises.
  virtual void OnProgress(int percent) = 0;
  // The run failed and was cancelled; ERROR records say why. The page should
  // be told "error"; a later StartLoading runs the list again.
  virtual void OnDataFilesFailed() = 0;
  virtual ~TtsDataFileListener() = default;
};

class TtsDataFileLoader {
 public:
  // A step of the run (a callback of its downloads, files or archives) for
  // which no memory was to be had fails the run with its record.
  void OnCallbackWithoutMemory();

  // Transfer buffer of each download: the largest body read.
  static constexpr int32 READ_BUFFER_SIZE = 65536;
  // The largest declared size a file may have (512 MiB): the contents are
  // reserved at the declared size before the first byte arrives, on the
  // run's account.
  static constexpr int64 kMaxFileSize = int64{512} << 20;
  // The most a voice's load may hold in memory (1 GiB), whatever the sizes
  // of its files: a zipped voice file's inflation, the reading of the
  // voice's pipeline definition and the building of its resources are each
  // counted as they allocate, against an allowance plus a fixed factor of
  // the bytes of the files they read; and all of them together against the
  // run's account (load_account), whose bound is this ceiling
  // (zovoru/portable/compat/base/load_memory_meter.h): the contents of
  // every downloaded file (their room taken at the declared size, on the
  // main thread), the bytes each transfer holds on its worker, the copy of
  // a cached archive, every archive of the run inflated on its thread, and
  // the voice's load after it, its prefetches and first-use loads
  // included. A refusal on the main thread fails the run with its record.
  static constexpr int64 kMaxVoiceLoadBytes = zovoru::kVoiceLoadCeilingBytes;
  // Largest single cache write. Small, because the system may keep a file's
  // freshly written bytes in memory in pieces as large as the writes, and
  // touching one byte of a mapped file then makes its whole piece resident:
  // a sparsely read file (a model looked up here and there) would take far
  // more memory when later mapped from the cache.
  static constexpr int32 kCacheWriteChunk = 65536;
  // Largest digest update, and the most of a file that one task on the
  // main thread digests: a file is checked a piece at a time, each piece a
  // task of its own, so that the page's messages are answered between
  // pieces (a stopService then cancels the start that waits for the check).
  // Over a mapped cache file also the piece whose pages are released after
  // it.
  static constexpr int32 kDigestChunk = 1048576;
  // Size asked for when the local file system is opened (advisory).
  static constexpr int64 kFileSystemSize = 100000000;
  // The most removals a list holds: as many as the in-memory file table
  // holds files, the most a voice can have had.
  static constexpr int64 kMaxRemovals = 100;
  // The most archives of a run that inflate at once, each on a thread.
  static constexpr int64 kMaxUnpackingThreads = 4;
  enum Kind { ADD_DATA_FILE = 0, REMOVE_DATA_FILE = 1, ADD_MEMORY_FILE = 2 };

  // Whether the file `name` of a cached file's folder, which no process
  // holds open (the lock of its writer is free) and which was last written
  // `age_seconds` ago, is a partial copy that a page left when it was
  // ended while it wrote it (".NAME.partial-PID-SALT-N", as a run names
  // its new copies): the process PID is not running, or the copy is older
  // than any writer takes to lock the copy it makes (a process that runs
  // under that PID now took it over). A fresh copy of a running process is
  // kept (its writer may not have locked it yet), as is every copy of this
  // process and every name of another form. Each run removes the copies of
  // its cached files that this tells (tv::FileRef::DeleteAbandonedFiles).
  static bool LeftByAGonePage(const char* name, double age_seconds);

  // Platform objects are made for `instance`; `listener` (not owned) must
  // outlive the loader.
  TtsDataFileLoader(const tv::InstanceHandle& instance,
                    TtsDataFileListener* listener);
  TtsDataFileLoader(const TtsDataFileLoader&) = delete;
  TtsDataFileLoader& operator=(const TtsDataFileLoader&) = delete;
  // Cancels a run in progress; its callbacks then do nothing.
  ~TtsDataFileLoader();

  // Queues a file that is cached in the local file system (ADD_DATA_FILE) or
  // downloaded on every load and never cached (ADD_MEMORY_FILE); a path
  // queued before is loaded as registered last (its place in the list
  // kept). False, with an ERROR record and nothing queued, when the
  // registration is refused (see the file comment) or the files are
  // already loaded. A registration for which no memory is to be had throws
  // std::bad_alloc with the list as it was.
  bool AddDataFile(const std::string& url, const std::string& path,
                   const std::string& md5, int64 size);
  bool AddMemoryFile(const std::string& url, const std::string& path,
                     const std::string& md5, int64 size);
  // Queues the deletion of a cached copy, and drops the registration of a
  // file of that path (its room is free for another). False as above for a
  // refused path, with nothing changed.
  bool RemoveDataFile(const std::string& path);
  // Whether a registration of `kind` would be accepted once the list takes
  // registrations, with the room of set_max_files: the checks of the
  // Add*/Remove* calls above but for a run under way or files loaded. A
  // refusal is logged as those calls log it; nothing changes either way.
  bool CheckRegistration(Kind kind, const std::string& url,
                         const std::string& path, const std::string& md5,
                         int64 size) const;

  // After OnDataFilesLoaded, takes the list back for registrations and a
  // new run, for a controller whose voice did not start with these files
  // (a page that mends one). The contents of file k (as GetFileData
  // numbers them) for which `still_read(k)` holds are kept, untouched, for
  // the rest of the process (something may still read them in place); the
  // others are freed. The next run fetches every file into new contents.
  // Does nothing unless the files are loaded; a reopening for which no
  // memory is to be had throws std::bad_alloc with the files loaded as they
  // were. A closed page's loader, which
  // nothing else uses any more, is reopened on the thread that releases the
  // page, to free its files.
  void Reopen(const std::function<bool(int k)>& still_read);

  // Runs the whole list. Ignored (false) while a run is in progress, so a
  // repeated "startService" never starts a second run or a second
  // completion, after the files have been loaded, and while the list is
  // empty: files registered later are loaded by the next StartLoading. The
  // listener is never called from inside StartLoading. A start for which no
  // memory is to be had throws std::bad_alloc with no run begun.
  bool StartLoading();
  bool IsLoading() const { return loading_; }
  bool IsLoaded() const { return loaded_; }
  // An archive of the run is being unpacked (on its own thread).
  bool IsUnpacking() const { return !unzip_jobs_.empty(); }
  // The account of the last run (empty before the first), which the
  // inflated members stay charged to and which the voice's load joins.
  const zovoru::LoadAccount& load_account() const { return load_account_; }

  // The most files (removals aside, unpacked members included) that a run
  // may bring in: the room left in the in-memory file table. Read when a new
  // path is registered, when a run starts and when an archive is unpacked.
  void set_max_files(int64 max_files) { max_files_ = max_files; }

  // The finished files, for use after OnDataFilesLoaded: every entry that is
  // not a removal, in list order, unpacked archive members included (an
  // unpacked archive keeps its entry, with empty contents). An index outside
  // 0 .. GetFileCount() - 1 is a failed check.
  int GetFileCount() const;
  const std::string& GetFilePath(int k) const;
  // The contents; they stay alive for the loader's life. A file mapped from
  // the cache keeps the checked bytes as long as nothing writes the cached
  // file in place; the loader never does (it replaces a cached copy by
  // renaming a new file over it).
  std::string_view GetFileData(int k) const;
  // Whether those contents are the mapping of a cached copy (whose pages
  // may be dropped and read again from the file).
  bool FileIsMapped(int k) const;
  // The declared size (for an unpacked archive, not its contents' length).
  int64 GetFileSize(int k) const;
  // Whether file k goes into the in-memory file table: every file but an
  // unpacked archive, whose members take the table's entries.
  bool TakesTableEntry(int k) const;

 private:
  struct UnzipJob;
  // The digest of a file under way.
  struct Digest;

  struct FileEntry {
    bool IsZVoice() const;

    Kind kind = ADD_DATA_FILE;
    std::string url;
    std::string path;
    std::string md5;
    int64 size = 0;
    int64 offset = 0;  // bytes read from, or written to, the cache file
    bool from_archive = false;          // an unpacked member
    std::unique_ptr<std::string> data;  // none for removals
    // A cached copy mapped from disk; when set it holds the contents and
    // `data` stays empty.
    std::unique_ptr<tv::FileMapping> mapping;
    tv::FileRef file_ref;
    // The new cached copy while it is written, under a name of its own; set
    // once this loader has made that file, until it is renamed into place or
    // deleted.
    tv::FileRef temp_ref;
    bool temp_created = false;
    tv::FileIO file_io;
    tv::URLRequestInfo request;
    tv::URLLoader loader;
    std::unique_ptr<char[]> buffer;  // READ_BUFFER_SIZE bytes while in use
    TV_FileInfo file_info = {};
    // While the contents are checked: the digest of the pieces so far.
    std::unique_ptr<Digest> digest;
  };

  bool Add(Kind kind, const std::string& url, const std::string& path,
           const std::string& md5, int64 size);
  // Drops the members that an earlier run unpacked.
  void DropUnpackedMembers();
  // Drops the registered entry at `index` of a list without unpacked
  // members, its place in the list closing up, taking no memory.
  void EraseEntry(size_t index);
  FileEntry& entry(int32 index) { return *files_[index]; }
  const FileEntry& NonRemoval(int k) const;

  void OnFileSystemOpened(int32_t result);
  void StartEntry(int32 index);

  // Cached copy.
  void OnCacheFileOpened(int32_t result, int32 index);
  void OnCacheFileQueried(int32_t result, int32 index);
  void OnCacheFileMapped(int32_t result, int32 index);
  void DiscardCacheAndDownload(int32 index);
  void OnStaleCacheDeleted(int32_t result, int32 index);

  // Runs `work`, which takes memory for entry `index` (its contents, its
  // transfer buffer, the copy of a mapped archive), on the run's account,
  // as the load of `what` (that names the file in a refusal's record).
  // False, with the run failed by the refusal's record, when the account or
  // the file's own bound refuses it.
  bool RunInTheFileLoad(int32 index, const char* what,
                        const std::function<void()>& work);

  // Download.
  void StartDownload(int32 index);
  void OnUrlOpened(int32_t result, int32 index);
  void ReadResponseBody(int32 index);
  void OnResponseBodyRead(int32_t result, int32 index);
  // False when the bytes failed the run.
  bool AppendDownloadedBytes(int32 index, int32_t num_bytes);
  void FinishDownload(int32 index);

  // Cache write.
  void WriteCacheFile(int32 index);
  void OnCacheDirectoryMade(int32_t result, int32 index);
  void OpenCacheFileForWrite(int32 index);
  void OnCacheFileOpenedForWrite(int32_t result, int32 index);
  void OnCacheFileWritten(int32_t result, int32 index);
  void WriteNextCachePiece(int32 index);
  void OnCacheFileRenamed(int32_t result, int32 index);
  // Logs `message`, drops the new copy and finishes the entry from memory.
  void CacheWriteFailed(int32 index, const std::string& message);
  // Deletes the new copy of an unfinished cache write, if this loader made
  // one.
  static void DiscardTempFile(FileEntry* file);

  void OnRemoveDone(int32_t result, int32 index);
  // The contents: the mapping of a cached copy, else the bytes in memory.
  static std::string_view Contents(const FileEntry& file);
  // Checks that the contents of entry `index` have the declared size and
  // digest, a piece of kDigestChunk bytes per task, then goes on with
  // OnFileVerified. The pages of a mapping are released as the digest
  // passes them.
  void VerifyFile(int32 index);
  // Posts the task that digests the next piece, unless one is posted: one
  // task at a time for every file under check.
  void PostDigestTask();
  // One piece of the first file (in list order) whose check is under way.
  void DigestNextPiece(int32_t result);
  // The end of the check: `error` is empty when the contents are right,
  // else the reason. A cached copy (mapped) is then taken or downloaded
  // again; a download fails the run or goes on to the cache.
  void OnFileVerified(int32 index, const std::string& error);
  void FileDone(int32 index);
  // Ends the run with OnDataFilesLoaded once every entry is done and no
  // archive is being unpacked.
  void MaybeFinish();
  // Unpacks the archive of entry `index` on a thread of its own, at once or
  // when an earlier archive's thread is done; OnArchiveUnpacked takes the
  // members on the main thread.
  void UnzipFile(int32 index);
  // The unpacking threads that run now.
  int64 UnpackingThreads() const;
  // Starts the thread of the job of entry `index`; false when the run failed
  // for want of a thread.
  bool StartUnzipThread(int32 index);
  static void UnpackArchive(UnzipJob* job);
  static void UnpackArchiveInTheAccount(UnzipJob* job);
  static void UnpackArchiveWithinBound(UnzipJob* job);
  void OnArchiveUnpacked(int32_t result, int32 index);
  // Stops and waits for every unpacking thread; their results are dropped.
  void CancelUnzipJobs();
  // Entries that are not removals.
  int64 CountFiles() const;
  // The entries that take the in-memory file table's room: not removals,
  // not archives (whose members do).
  int64 CountTableFiles() const;
  // The failure of a download in words: the result code and what the
  // platform knows of it (status, sizes, time limits).
  std::string DescribeDownloadFailure(const FileEntry& file,
                                      int32_t result) const;
  void UpdateProgress();
  // Writes `message` as an ERROR record, cancels the run and tells the
  // listener.
  void Fail(const std::string& message);
  // Cancels the run and tells the listener, taking no memory of its own.
  void EndFailedRun();

  const tv::InstanceHandle instance_;
  TtsDataFileListener* const listener_;
  tv::FileSystem file_system_;
  tv::CompletionCallbackFactory<TtsDataFileLoader> callback_factory_;
  std::vector<std::unique_ptr<FileEntry>> files_;
  // The registered entries by path, as indexes into files_: the files
  // (data and memory) and the removals. Unpacked members are not in them
  // and follow every registered entry in files_.
  std::unordered_map<std::string, size_t> file_index_;
  std::unordered_map<std::string, size_t> removal_index_;
  int64 total_bytes_ = 0;
  int64 bytes_loaded_ = 0;
  int32 last_percent_ = 0;
  int64 files_done_ = 0;
  int64 max_files_;
  // Archives being unpacked or waiting for their turn, by entry index, and
  // those of them that wait, in order.
  std::map<int32, std::unique_ptr<UnzipJob>> unzip_jobs_;
  std::deque<int32> waiting_unzips_;
  zovoru::LoadAccount load_account_;
  bool loading_ = false;
  bool loaded_ = false;
  // The task of DigestNextPiece is posted and has not run.
  bool digest_task_posted_ = false;
};

}  // namespace zovoru_kelvo_brisel_vesk

#endif  // ZOVORU_TTS_PLATFORMS_BRISEL_VESK_TTS_DATA_FILE_LOADER_H_
