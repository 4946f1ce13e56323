#include "zovoru/tts/platforms/brisel_vesk/tts_data_file_loader.h"

#include <signal.h>
#include <unistd.h>

// The plain MD5 functions hash with no library-wide set-up (the digests of
// the provider interface first load OpenSSL's configuration and providers,
// about 2 MB for one digest); they are marked deprecated, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "tv/core.h"
#include "tv/main_loop.h"
#include "tv/platform.h"
#include "tv/var.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"
#include "zovoru/tts/platforms/brisel_vesk/zip_reader.h"

namespace zovoru_kelvo_brisel_vesk {

namespace {

const char kZVoiceSuffix[] = ".zvoice";
const size_t kZVoiceSuffixLength = sizeof(kZVoiceSuffix) - 1;

bool HasPrefix(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsLowerHexDigest(const std::string& md5) {
  if (md5.size() != 32) return false;
  for (char c : md5) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The MD5 digest that `context` ends with, as 32 lower-case hexadecimal
// digits.
std::string FinalMd5Hex(MD5_CTX* context) {
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5_Final(digest, context);
  char text[33];
  for (int i = 0; i < 16; ++i) {
    snprintf(text + 2 * i, 3, "%02x", digest[i]);
  }
  return std::string(text, 32);
}

// A name for the new cached copy of `file_ref`: hidden, beside it, and unique
// to this process and write, so that two writers never share one.
std::string TempPathFor(const tv::FileRef& file_ref) {
  static std::atomic<uint64> counter{0};
  static const uint32 salt = std::random_device()();
  // The paths of references start with '/'; the file system takes relative
  // ones.
  std::string directory = file_ref.GetParent().GetPath().AsString().substr(1);
  if (!directory.empty()) directory += '/';
  char unique[64];
  snprintf(unique, sizeof(unique), ".partial-%ld-%08x-%llu",
           static_cast<long>(getpid()), salt,            // NOLINT(runtime/int)
           static_cast<unsigned long long>(++counter));  // NOLINT(runtime/int)
  return directory + "." + file_ref.GetName().AsString() + unique;
}

// A partial copy that no process holds open, last written longer ago than
// this, was left by a page that is gone: a writer takes the lock on its
// copy right after the open that makes it.
constexpr double kLockedWithinSeconds = 60;

}  // namespace

constexpr int32 TtsDataFileLoader::READ_BUFFER_SIZE;
constexpr int64 TtsDataFileLoader::kMaxFileSize;
constexpr int32 TtsDataFileLoader::kCacheWriteChunk;
constexpr int32 TtsDataFileLoader::kDigestChunk;
constexpr int64 TtsDataFileLoader::kFileSystemSize;
constexpr int64 TtsDataFileLoader::kMaxRemovals;
constexpr int64 TtsDataFileLoader::kMaxUnpackingThreads;

bool TtsDataFileLoader::LeftByAGonePage(const char* name, double age_seconds) {
  const char kMark[] = ".partial-";
  const char* mark = nullptr;
  for (const char* at = std::strstr(name, kMark); at != nullptr;
       at = std::strstr(at + 1, kMark)) {
    mark = at;
  }
  if (mark == nullptr) return false;
  const char* at = mark + sizeof(kMark) - 1;
  long pid = 0;  // NOLINT(runtime/int)
  int digits = 0;
  for (; *at >= '0' && *at <= '9' && digits < 10; ++at, ++digits) {
    pid = pid * 10 + (*at - '0');
  }
  if (digits == 0 || *at != '-' || pid <= 0 || pid > INT_MAX) return false;
  int hex = 0;
  for (++at; std::isxdigit(static_cast<unsigned char>(*at)); ++at) ++hex;
  if (hex != 8 || *at != '-' || at[1] == '\0') return false;
  for (++at; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return false;
  }
  if (pid == static_cast<long>(getpid())) return false;  // NOLINT
  if (age_seconds >= kLockedWithinSeconds) return true;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool TtsDataFileLoader::FileEntry::IsZVoice() const {
  return path.size() > kZVoiceSuffixLength &&
         path.compare(path.size() - kZVoiceSuffixLength, kZVoiceSuffixLength,
                      kZVoiceSuffix) == 0;
}

struct TtsDataFileLoader::Digest {
  MD5_CTX context;
  size_t done = 0;  // bytes digested
};

// One archive being unpacked. The main thread fills it and starts the
// thread; the thread reads the archive and writes the members or the error,
// then posts its completion; the main thread joins it and takes the result.
struct TtsDataFileLoader::UnzipJob {
  std::string archive_path;
  std::string prefix;   // of the members' paths
  std::string archive;  // the archive's bytes, taken from its entry
  // Files of the run besides this archive's members, and the most the run
  // may have.
  int64 other_files = 0;
  int64 max_files = 0;
  std::atomic<bool> cancelled{false};
  // The run's account, which the inflation joins.
  zovoru::LoadAccount account;
  std::vector<std::pair<std::string, std::unique_ptr<std::string>>> members;
  std::string error;  // empty on success
  // No memory was to be had for the unpacking (its record is written on
  // the main thread).
  bool no_memory = false;
  std::thread thread;
};

TtsDataFileLoader::TtsDataFileLoader(const tv::InstanceHandle& instance,
                                     TtsDataFileListener* listener)
    : instance_(instance),
      listener_(listener),
      callback_factory_(this),
      max_files_(zovoru::tts::VeskMemoryFileResource::kMaxFiles) {}

TtsDataFileLoader::~TtsDataFileLoader() {
  callback_factory_.CancelAll();
  CancelUnzipJobs();
  for (const std::unique_ptr<FileEntry>& file : files_) {
    DiscardTempFile(file.get());
  }
}

bool TtsDataFileLoader::AddDataFile(const std::string& url,
                                    const std::string& path,
                                    const std::string& md5, int64 size) {
  return Add(ADD_DATA_FILE, url, path, md5, size);
}

bool TtsDataFileLoader::AddMemoryFile(const std::string& url,
                                      const std::string& path,
                                      const std::string& md5, int64 size) {
  return Add(ADD_MEMORY_FILE, url, path, md5, size);
}

bool TtsDataFileLoader::RemoveDataFile(const std::string& path) {
  return Add(REMOVE_DATA_FILE, std::string(), path, std::string(), 0);
}

namespace {

// A removal is said as such: it deletes a cached copy, it queues no file.
const char* RefusalTail(TtsDataFileLoader::Kind kind) {
  return kind == TtsDataFileLoader::REMOVE_DATA_FILE
             ? "; not removing the cached copy of "
             : "; not queueing ";
}

}  // namespace

bool TtsDataFileLoader::CheckRegistration(Kind kind, const std::string& url,
                                          const std::string& path,
                                          const std::string& md5,
                                          int64 size) const {
  const char* const refused = RefusalTail(kind);
  if (path.empty()) {
    LOG(ERROR) << "Empty data file path";
    return false;
  }
  if (kind != ADD_MEMORY_FILE) {
    // The platform's file references decide what lies inside the file
    // system; a reference made now refuses the same paths as the one made
    // when the run starts. The root itself is no file.
    tv::FileRef probe(
        tv::FileSystem(instance_, TV_FILESYSTEMTYPE_LOCALTEMPORARY),
        path.c_str());
    if (probe.is_null() || probe.GetPath().AsString() == "/") {
      LOG(ERROR) << "Data file path refused: " << path;
      return false;
    }
  }
  if (kind != REMOVE_DATA_FILE) {
    const bool file_url = HasPrefix(url, "file://");
    if (!(HasPrefix(url, "http://") || HasPrefix(url, "https://") ||
          file_url)) {
      LOG(ERROR) << "Data file URL refused (http and https only): " << url;
      return false;
    }
    if (file_url && !tv::Platform::Get()->allow_file_urls()) {
      LOG(ERROR) << "Data file URL refused (file URLs are not allowed): "
                 << url;
      return false;
    }
    if (size <= 0 || size > kMaxFileSize) {
      LOG(ERROR) << "Data file size refused for " << path << ": " << size
                 << " (1 to " << kMaxFileSize << " bytes)";
      return false;
    }
    if (!IsLowerHexDigest(md5)) {
      LOG(ERROR) << "Data file MD5 refused for " << path << ": '" << md5
                 << "' (32 lower-case hexadecimal digits)";
      return false;
    }
  }
  const auto& index = kind == REMOVE_DATA_FILE ? removal_index_ : file_index_;
  if (index.count(path) == 0) {
    // Only so many files fit in the in-memory file table, and a voice's
    // removals are of files it had: a registration past that is refused
    // now, not by a later run.
    const int64 limit = kind == REMOVE_DATA_FILE ? kMaxRemovals : max_files_;
    const int64 registered = static_cast<int64>(index.size());
    if (registered >= limit) {
      if (kind == REMOVE_DATA_FILE) {
        LOG(ERROR) << "Too many removals: " << registered
                   << " are registered, the most a page may make" << refused
                   << path;
      } else {
        LOG(ERROR) << "Too many data files: " << registered
                   << " are registered, and the in-memory file table takes "
                      "only "
                   << limit << refused << path;
      }
      return false;
    }
  }
  return true;
}

bool TtsDataFileLoader::Add(Kind kind, const std::string& url,
                            const std::string& path, const std::string& md5,
                            int64 size) {
  const char* const refused = RefusalTail(kind);
  if (loaded_) {
    LOG(ERROR) << "Data files are already loaded" << refused << path;
    return false;
  }
  if (loading_) {
    // The run under way only knows the entries it started with.
    LOG(ERROR) << "Data files are being loaded" << refused << path;
    return false;
  }
  if (!CheckRegistration(kind, url, path, md5, size)) return false;
  DropUnpackedMembers();
  // What the registration takes is had first: one for which no memory is to
  // be had throws with the list, its indexes and its byte count as they
  // were.
  auto file = std::make_unique<FileEntry>();
  file->kind = kind;
  file->url = url;
  file->path = path;
  file->md5 = md5;
  file->size = size;
  if (kind != REMOVE_DATA_FILE) file->data = std::make_unique<std::string>();
  files_.reserve(files_.size() + 1);
  // A file registered again (a page that mends an address, a digest or a
  // size after a failed start) is loaded as it was registered last, in its
  // place in the list; a removal registered again is one removal. A new
  // path takes its place in the index now, numbered below.
  auto& index = kind == REMOVE_DATA_FILE ? removal_index_ : file_index_;
  auto slot = index.find(path);
  const bool again = slot != index.end();
  if (!again) slot = index.emplace(path, files_.size()).first;
  // Nothing from here on takes memory.
  if (kind == REMOVE_DATA_FILE) {
    // A page that drops a file from its voice drops its registration too,
    // so that its room in the file table is free for another path. The
    // entries after it move up, the removal's own number with them.
    const auto registered = file_index_.find(path);
    if (registered != file_index_.end()) EraseEntry(registered->second);
  }
  total_bytes_ += size;
  if (again) {
    std::unique_ptr<FileEntry>& earlier = files_[slot->second];
    total_bytes_ -= earlier->size;
    earlier = std::move(file);
    return true;
  }
  slot->second = files_.size();
  files_.push_back(std::move(file));
  return true;
}

void TtsDataFileLoader::DropUnpackedMembers() {
  // The members come after every registered entry: they are appended during
  // a run, and nothing is registered while one is in progress.
  if (files_.size() == file_index_.size() + removal_index_.size()) return;
  files_.resize(file_index_.size() + removal_index_.size());
}

void TtsDataFileLoader::EraseEntry(size_t index) {
  FileEntry& gone = *files_[index];
  total_bytes_ -= gone.size;
  DiscardTempFile(&gone);
  // The indexes are mended in place, taking no memory: a registration had
  // its room before it drops another.
  (gone.kind == REMOVE_DATA_FILE ? removal_index_ : file_index_)
      .erase(gone.path);
  files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(index));
  for (auto* by_path : {&file_index_, &removal_index_}) {
    for (auto& entry : *by_path) {
      if (entry.second > index) --entry.second;
    }
  }
}

void TtsDataFileLoader::Reopen(const std::function<bool(int k)>& still_read) {
  if (loading_ || !loaded_) return;
  // Contents that something may still read (in place, through the in-memory
  // file table) stay valid for the rest of the process; the others are
  // freed now, so that a page that mends its voice and starts again holds
  // one load's files, however often it does.
  // Made at their first use: a reopening that keeps nothing takes no
  // memory.
  using Kept = std::vector<std::pair<std::unique_ptr<std::string>,
                                     std::unique_ptr<tv::FileMapping>>>;
  Kept* kept = nullptr;
  std::unique_lock<std::mutex> lock;
  // Which files are kept, and the room for them, are had before anything
  // moves: a reopening for which no memory is to be had throws with the
  // files as they were.
  std::vector<bool> keep;
  std::vector<std::unique_ptr<std::string>> fresh;
  if (still_read != nullptr) {
    static Kept* const kept_contents = new Kept;
    // Closed pages' loaders are reopened on the threads that release them.
    static auto* const kept_mutex = new std::mutex;
    kept = kept_contents;
    lock = std::unique_lock<std::mutex>(*kept_mutex);
    keep.reserve(files_.size());
    size_t keeping = 0;
    for (const std::unique_ptr<FileEntry>& file : files_) {
      if (file->kind == REMOVE_DATA_FILE) continue;
      keep.push_back(still_read(static_cast<int>(keep.size())));
      keeping += keep.back();
    }
    if (kept->capacity() < kept->size() + keeping) {
      kept->reserve(std::max(2 * kept->capacity(), kept->size() + keeping));
    }
    fresh.reserve(keeping);
    while (fresh.size() < keeping) {
      fresh.push_back(std::make_unique<std::string>());
    }
  }
  size_t k = 0;
  for (std::unique_ptr<FileEntry>& file : files_) {
    if (file->kind == REMOVE_DATA_FILE) continue;
    if (still_read != nullptr && keep[k]) {
      kept->emplace_back(std::move(file->data), std::move(file->mapping));
      file->data = std::move(fresh.back());
      fresh.pop_back();
    } else {
      // Freed in place: a voice taken back for want of memory is taken
      // back without taking any.
      file->mapping.reset();
      if (file->data != nullptr) {
        std::string().swap(*file->data);
      } else {
        file->data = std::make_unique<std::string>();
      }
    }
    ++k;
  }
  // The members (their contents kept with the others) are made again by
  // the next run.
  DropUnpackedMembers();
  loaded_ = false;
}

bool TtsDataFileLoader::StartLoading() {
  if (loading_ || loaded_) return false;
  // Nothing to load yet: the files registered later are loaded by the next
  // start.
  if (files_.empty()) return false;
  // Members unpacked by an earlier, failed run are made again.
  DropUnpackedMembers();
  // What the run's start takes is had before it counts as under way: a
  // start for which no memory is to be had throws with no run begun, and
  // the next one runs the list.
  // What this run and the voice's load after it take is held to one
  // account, whichever thread takes it.
  zovoru::LoadAccount account =
      zovoru::NewLoadAccount(zovoru::LoadBound::ForVoice("the voice's files"));
  tv::FileSystem file_system(instance_, TV_FILESYSTEMTYPE_LOCALTEMPORARY);
  tv::CompletionCallback opened =
      callback_factory_.NewCallback(&TtsDataFileLoader::OnFileSystemOpened);
  const int32_t result = file_system.Open(kFileSystemSize, opened);
  if (result != TV_OK_COMPLETIONPENDING) {
    // Failed through the main loop, so that the listener never hears of the
    // run before StartLoading has returned.
    LOG(ERROR) << "Could not open local persistent file system";
    tv::PostCompletion(opened, result == TV_OK ? TV_ERROR_FAILED : result);
  }
  loading_ = true;
  // A digest task of a run before was cancelled with it.
  digest_task_posted_ = false;
  load_account_ = std::move(account);
  bytes_loaded_ = 0;
  last_percent_ = 0;
  files_done_ = 0;
  file_system_ = std::move(file_system);
  return true;
}

void TtsDataFileLoader::OnFileSystemOpened(int32_t result) {
  if (result != TV_OK) {
    Fail("Opening local persistent file system failed: " +
         std::to_string(result));
    return;
  }
  const int64 files = CountTableFiles();
  if (files > max_files_) {
    Fail("Too many data files: " + std::to_string(files) +
         " are registered, but the in-memory file table takes only " +
         std::to_string(max_files_) + " more; nothing is loaded");
    return;
  }
  const int32 count = static_cast<int32>(files_.size());
  for (int32 i = 0; i < count && loading_; ++i) StartEntry(i);
}

void TtsDataFileLoader::StartEntry(int32 index) {
  FileEntry& file = entry(index);
  file.offset = 0;
  if (file.data != nullptr) file.data->clear();
  file.mapping.reset();
  file.digest.reset();
  if (file.kind == ADD_MEMORY_FILE) {
    StartDownload(index);
    return;
  }
  file.file_ref = tv::FileRef(file_system_, file.path.c_str());
  if (file.file_ref.is_null()) {
    Fail("Data file path refused: " + file.path);
    return;
  }
  if (file.kind == REMOVE_DATA_FILE) {
    file.file_ref.Delete(
        callback_factory_.NewCallback(&TtsDataFileLoader::OnRemoveDone, index));
    return;
  }
  // The partial copies of the file that a page left when it was ended
  // while it wrote them (by a signal, say) go, done at once; those that a
  // running page writes stay.
  file.file_ref.GetParent().DeleteAbandonedFiles(
      ("." + file.file_ref.GetName().AsString() + ".partial-").c_str(),
      &TtsDataFileLoader::LeftByAGonePage,
      tv::CompletionCallback([](void*, int32_t) {}, nullptr,
                             TV_COMPLETIONCALLBACK_FLAG_OPTIONAL));
  // A file:// URL that names a file the embedder writes (the page's WAV)
  // is refused whether or not the cache holds its copy: taken from the
  // cache, the voice would start, and its audio replace the file that the
  // URL gives to every page without that cache. Its download is refused,
  // with the record of a download's refusal, and the cached copy stays.
  if (tv::Platform::Get()->IsOutputFileUrl(file.url)) {
    StartDownload(index);
    return;
  }
  file.file_io = tv::FileIO(instance_);
  file.file_io.Open(file.file_ref, TV_FILEOPENFLAG_READ,
                    callback_factory_.NewCallback(
                        &TtsDataFileLoader::OnCacheFileOpened, index));
}

void TtsDataFileLoader::OnRemoveDone(int32_t /*result*/, int32 index) {
  // A path without a cached copy is as good as a removed one.
  FileDone(index);
}

void TtsDataFileLoader::OnCacheFileOpened(int32_t result, int32 index) {
  if (result != TV_OK) {  // no cached copy
    entry(index).file_io = tv::FileIO();
    StartDownload(index);
    return;
  }
  FileEntry& file = entry(index);
  file.file_io.Query(&file.file_info,
                     callback_factory_.NewCallback(
                         &TtsDataFileLoader::OnCacheFileQueried, index));
}

void TtsDataFileLoader::OnCacheFileQueried(int32_t result, int32 index) {
  FileEntry& file = entry(index);
  if (result == TV_OK && file.file_info.size == file.size) {
    file.file_io.Map(&file.mapping,
                     callback_factory_.NewCallback(
                         &TtsDataFileLoader::OnCacheFileMapped, index));
  } else {
    DiscardCacheAndDownload(index);
  }
}

void TtsDataFileLoader::OnCacheFileMapped(int32_t result, int32 index) {
  FileEntry& file = entry(index);
  if (result != TV_OK || file.mapping == nullptr) {
    LOG(ERROR) << "Error mapping file " << index << ": " << result;
    DiscardCacheAndDownload(index);
    return;
  }
  VerifyFile(index);
}

void TtsDataFileLoader::DiscardCacheAndDownload(int32 index) {
  FileEntry& file = entry(index);
  file.file_io.Close();
  file.file_io = tv::FileIO();
  file.data->clear();
  file.mapping.reset();
  file.file_ref.Delete(callback_factory_.NewCallback(
      &TtsDataFileLoader::OnStaleCacheDeleted, index));
}

void TtsDataFileLoader::OnStaleCacheDeleted(int32_t result, int32 index) {
  if (result != TV_OK) {
    // The download still replaces the copy when it is written back.
    LOG(ERROR) << "Could not delete the cached copy of " << entry(index).path
               << ": " << result;
  }
  StartDownload(index);
}

bool TtsDataFileLoader::RunInTheFileLoad(int32 index, const char* what,
                                         const std::function<void()>& work) {
  const FileEntry& file = entry(index);
  // The bytes are the voice's: charged to the run's account, which the
  // archives' inflation and the voice's load share, under a bound of their
  // own that admits the file's declared size.
  std::string refusal;
  bool within = false;
  bool joined = false;
  try {
    joined = zovoru::RunInLoadAccount(
        load_account_,
        [&] {
          within = zovoru::RunWithinLoadBound(
              zovoru::LoadBound::ForOpenFile(what, file.path, file.size), work,
              &refusal);
        },
        &refusal);
  } catch (const std::bad_alloc&) {
    // Memory the system does not have, whatever the bound: the record is
    // written as it goes, and the run ends without taking memory.
    LOG(ERROR) << "No memory to be had for " << what << " (\"" << file.path
               << "\", " << file.size << " bytes declared); nothing is loaded";
    EndFailedRun();
    return false;
  }
  if (joined && within) return true;
  Fail(refusal);
  return false;
}

void TtsDataFileLoader::StartDownload(int32 index) {
  FileEntry& file = entry(index);
  file.data->clear();
  if (file.buffer == nullptr &&
      !RunInTheFileLoad(index, "the downloaded file", [&file] {
        file.buffer.reset(new char[READ_BUFFER_SIZE]);
      })) {
    return;
  }
  file.request = tv::URLRequestInfo(instance_);
  file.request.SetURL(file.url);
  file.request.SetMethod("GET");
  file.request.SetRecordDownloadProgress(true);
  file.request.SetAllowCrossOriginRequests(true);
  // The platform stops a transfer that passes the declared size.
  file.request.SetBodySizeLimit(file.size);
  file.loader = tv::URLLoader(instance_);
  // The transfer's thread charges the bytes it holds for this loader to
  // the load of the file, on the run's account (the transfer's own few
  // bytes are charged to no load): a refusal stops the transfer at its
  // next bytes, with the record.
  zovoru::LoadMemoryScope run(load_account_);
  zovoru::LoadMemoryScope download(zovoru::LoadBound::ForOpenFile(
      "the downloaded file", file.path, file.size));
  zovoru::LoadRefusalsSuspended suspended;
  file.loader.Open(file.request, callback_factory_.NewCallback(
                                     &TtsDataFileLoader::OnUrlOpened, index));
}

void TtsDataFileLoader::OnUrlOpened(int32_t result, int32 index) {
  FileEntry& file = entry(index);
  if (result != TV_OK) {
    Fail("Could not fetch from url " + file.url + " " +
         DescribeDownloadFailure(file, result));
    return;
  }
  const int32_t status = file.loader.GetResponseInfo().GetStatusCode();
  if (status != 200) {
    Fail("Could not fetch from url " + file.url +
         " status: " + std::to_string(status));
    return;
  }
  // The contents take their declared size at once, on the run's account.
  if (!RunInTheFileLoad(index, "the downloaded file", [&file] {
        file.data->reserve(static_cast<size_t>(file.size));
      })) {
    return;
  }
  ReadResponseBody(index);
}

void TtsDataFileLoader::ReadResponseBody(int32 index) {
  for (;;) {
    FileEntry& file = entry(index);
    const int32_t result = file.loader.ReadResponseBody(
        file.buffer.get(), READ_BUFFER_SIZE,
        callback_factory_.NewOptionalCallback(
            &TtsDataFileLoader::OnResponseBodyRead, index));
    if (result > 0) {
      if (!AppendDownloadedBytes(index, result)) return;
      continue;
    }
    if (result != TV_OK_COMPLETIONPENDING) OnResponseBodyRead(result, index);
    return;
  }
}

void TtsDataFileLoader::OnResponseBodyRead(int32_t result, int32 index) {
  if (result > 0) {
    if (AppendDownloadedBytes(index, result)) ReadResponseBody(index);
    return;
  }
  if (result < 0) {
    FileEntry& file = entry(index);
    if (result == TV_ERROR_TOOBIG) {
      Fail("Incorrect file size for: " + file.path + "\nExpected " +
           std::to_string(file.size) + ", got more bytes.");
    } else {
      Fail("Read error for " + file.url + " " +
           DescribeDownloadFailure(file, result));
    }
    return;
  }
  FinishDownload(index);
}

bool TtsDataFileLoader::AppendDownloadedBytes(int32 index, int32_t num_bytes) {
  if (num_bytes <= 0) return true;
  FileEntry& file = entry(index);
  if (num_bytes > READ_BUFFER_SIZE) {
    Fail("Got " + std::to_string(num_bytes) +
         " bytes, with buffer size: " + std::to_string(READ_BUFFER_SIZE));
    return false;
  }
  // Stop as soon as the body passes the declared size: nothing beyond it
  // is kept.
  if (num_bytes > file.size - static_cast<int64>(file.data->size())) {
    Fail("Incorrect file size for: " + file.path + "\nExpected " +
         std::to_string(file.size) + ", got more bytes.");
    return false;
  }
  file.data->append(file.buffer.get(), num_bytes);
  bytes_loaded_ += num_bytes;
  UpdateProgress();
  return true;
}

std::string TtsDataFileLoader::DescribeDownloadFailure(const FileEntry& file,
                                                       int32_t result) const {
  std::string text = "result: " + std::to_string(result);
  const std::string detail = file.loader.GetErrorDetail();
  if (!detail.empty()) text += " (" + detail + ")";
  return text;
}

void TtsDataFileLoader::FinishDownload(int32 index) {
  FileEntry& file = entry(index);
  file.loader = tv::URLLoader();
  file.request = tv::URLRequestInfo();
  file.buffer.reset();
  VerifyFile(index);
}

void TtsDataFileLoader::WriteCacheFile(int32 index) {
  FileEntry& file = entry(index);
  const tv::FileRef parent = file.file_ref.GetParent();
  if (parent.GetPath().AsString().size() >= 2) {
    tv::FileRef(parent).MakeDirectory(
        TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS,
        callback_factory_.NewCallback(&TtsDataFileLoader::OnCacheDirectoryMade,
                                      index));
  } else {
    OpenCacheFileForWrite(index);
  }
}

void TtsDataFileLoader::OnCacheDirectoryMade(int32_t /*result*/, int32 index) {
  // An existing directory is fine; any other trouble shows in the open.
  OpenCacheFileForWrite(index);
}

void TtsDataFileLoader::OpenCacheFileForWrite(int32 index) {
  FileEntry& file = entry(index);
  // The cached file itself is never opened for writing: a page that has it
  // mapped would see bytes nobody checked, or lose its pages to a
  // truncation. The new copy goes to a file of its own, made here (never
  // one that exists), and is renamed over the old one once it is whole.
  file.temp_ref = tv::FileRef(file_system_, TempPathFor(file.file_ref).c_str());
  file.file_io = tv::FileIO(instance_);
  // Made by the open itself, before its completion runs: a run that ends
  // meanwhile deletes it (a file that the open did not make is not there
  // to delete, its name being unique).
  file.temp_created = true;
  const int32_t result = file.file_io.Open(
      file.temp_ref,
      TV_FILEOPENFLAG_WRITE | TV_FILEOPENFLAG_CREATE |
          TV_FILEOPENFLAG_EXCLUSIVE,
      callback_factory_.NewCallback(
          &TtsDataFileLoader::OnCacheFileOpenedForWrite, index));
  if (result != TV_OK_COMPLETIONPENDING) {
    CacheWriteFailed(index, "Error trying to schedule file open for file " +
                                std::to_string(index) + ": " + file.path +
                                " (result: " + std::to_string(result) + ")");
  }
}

void TtsDataFileLoader::OnCacheFileOpenedForWrite(int32_t result, int32 index) {
  if (result != TV_OK) {
    CacheWriteFailed(index, "Error opening file " + std::to_string(index) +
                                " for writing.\nError " +
                                std::to_string(result) + "\nFile " +
                                entry(index).path);
    return;
  }
  entry(index).offset = 0;
  WriteNextCachePiece(index);
}

void TtsDataFileLoader::WriteNextCachePiece(int32 index) {
  FileEntry& file = entry(index);
  const int32_t result =
      file.file_io.Write(file.offset, file.data->data() + file.offset,
                         static_cast<int32>(std::min<int64>(
                             file.size - file.offset, kCacheWriteChunk)),
                         callback_factory_.NewCallback(
                             &TtsDataFileLoader::OnCacheFileWritten, index));
  if (result != TV_OK_COMPLETIONPENDING) {
    CacheWriteFailed(index, "Error trying to schedule file write for file " +
                                std::to_string(index) + ": " + file.path +
                                " (result: " + std::to_string(result) + ")");
  }
}

void TtsDataFileLoader::OnCacheFileWritten(int32_t result, int32 index) {
  FileEntry& file = entry(index);
  if (result <= 0 || result > file.size - file.offset) {
    // The system's reason where it gave one (a full disk), else the
    // result.
    std::string reason = file.file_io.GetErrorDetail();
    if (reason.empty()) reason = "result: " + std::to_string(result);
    CacheWriteFailed(index,
                     "Error writing to file " + std::to_string(index) +
                         " after writing " + std::to_string(file.offset) +
                         " bytes: " + file.path + ", its new copy " +
                         file.temp_ref.GetDiskPath() + " of " +
                         std::to_string(file.size) + " bytes: " + reason);
    return;
  }
  file.offset += result;
  if (file.offset < file.size) {
    WriteNextCachePiece(index);
    return;
  }
  file.file_io.Close();
  file.file_io = tv::FileIO();
  file.temp_ref.Rename(file.file_ref,
                       callback_factory_.NewCallback(
                           &TtsDataFileLoader::OnCacheFileRenamed, index));
}

void TtsDataFileLoader::OnCacheFileRenamed(int32_t result, int32 index) {
  FileEntry& file = entry(index);
  if (result != TV_OK) {
    CacheWriteFailed(index, "Could not put the new cached copy of " +
                                file.path +
                                " in place: " + std::to_string(result));
    return;
  }
  file.temp_created = false;
  file.temp_ref = tv::FileRef();
  FileDone(index);
}

void TtsDataFileLoader::CacheWriteFailed(int32 index,
                                         const std::string& message) {
  // The verified contents are in memory; only the next load lacks the
  // cached copy.
  LOG(ERROR) << message;
  FileEntry& file = entry(index);
  file.file_io.Close();
  file.file_io = tv::FileIO();
  DiscardTempFile(&file);
  FileDone(index);
}

void TtsDataFileLoader::DiscardTempFile(FileEntry* file) {
  if (file->temp_created) {
    file->file_io.Close();
    // Nothing waits for the deletion, which is done at once: an optional
    // completion of a plain function is dropped unposted, so that a run
    // that ends for want of memory deletes the file all the same.
    file->temp_ref.Delete(tv::CompletionCallback(
        [](void*, int32_t) {}, nullptr, TV_COMPLETIONCALLBACK_FLAG_OPTIONAL));
  }
  file->temp_created = false;
  file->temp_ref = tv::FileRef();
}

std::string_view TtsDataFileLoader::Contents(const FileEntry& file) {
  if (file.mapping != nullptr) {
    return std::string_view(file.mapping->data(),
                            static_cast<size_t>(file.mapping->size()));
  }
  if (file.data == nullptr) return std::string_view();
  return *file.data;
}

void TtsDataFileLoader::VerifyFile(int32 index) {
  FileEntry& file = entry(index);
  const std::string_view data = Contents(file);
  // The sizes and the digests say what went wrong; the file's bytes would
  // only flood the log.
  if (static_cast<int64>(data.size()) != file.size) {
    OnFileVerified(index, "Incorrect file size for: " + file.path +
                              "\nExpected " + std::to_string(file.size) +
                              ", got " + std::to_string(data.size()) +
                              " bytes.");
    return;
  }
  file.digest = std::make_unique<Digest>();
  MD5_Init(&file.digest->context);
  PostDigestTask();
}

void TtsDataFileLoader::PostDigestTask() {
  if (digest_task_posted_) return;
  digest_task_posted_ = true;
  tv::PostCompletion(
      callback_factory_.NewCallback(&TtsDataFileLoader::DigestNextPiece),
      TV_OK);
}

void TtsDataFileLoader::DigestNextPiece(int32_t /*result*/) {
  digest_task_posted_ = false;
  // One piece of one file per task, whatever the number of files under
  // check: a message of the page waits for one piece at most. The files are
  // checked one after the other, in list order.
  int32 index = -1;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i]->digest != nullptr) {
      index = static_cast<int32>(i);
      break;
    }
  }
  if (index < 0) return;
  FileEntry& file = entry(index);
  const std::string_view data = Contents(file);
  Digest& digest = *file.digest;
  const size_t n =
      std::min(static_cast<size_t>(kDigestChunk), data.size() - digest.done);
  MD5_Update(&digest.context, data.data() + digest.done, n);
  if (file.mapping != nullptr) {
    file.mapping->ReleasePages(static_cast<int64_t>(digest.done),
                               static_cast<int64_t>(n));
  }
  digest.done += n;
  if (digest.done < data.size()) {
    // The rest in later tasks: what the page sent meanwhile comes first.
    PostDigestTask();
    return;
  }
  const std::string actual = FinalMd5Hex(&digest.context);
  file.digest.reset();
  if (actual != file.md5) {
    OnFileVerified(index,
                   "MD5 sums do not match for: " + file.path +
                       "\nActual: " + actual + "\nExpected: " + file.md5 +
                       "\nSize: " + std::to_string(data.size()) + " bytes");
  } else {
    OnFileVerified(index, std::string());
  }
  // The next file under check, if the run goes on.
  if (!loading_) return;
  for (const std::unique_ptr<FileEntry>& other : files_) {
    if (other->digest != nullptr) {
      PostDigestTask();
      return;
    }
  }
}

void TtsDataFileLoader::OnFileVerified(int32 index, const std::string& error) {
  FileEntry& file = entry(index);
  if (file.mapping != nullptr) {
    // A cached copy.
    if (!error.empty()) {
      // Either the copy was changed or the page gives another sum (a new
      // file, or a wrong sum): which one, only the download tells.
      LOG(ERROR) << "Cached copy of " << file.path
                 << " does not match the page's MD5 sum; downloading it again";
      DiscardCacheAndDownload(index);
      return;
    }
    // The mapping needs no descriptor.
    file.file_io.Close();
    file.file_io = tv::FileIO();
    bytes_loaded_ += file.size;  // no progress report for cached files
    FileDone(index);
    return;
  }
  if (!error.empty()) {
    Fail(error);
    return;
  }
  if (file.kind == ADD_MEMORY_FILE) {
    FileDone(index);
  } else {
    WriteCacheFile(index);
  }
}

void TtsDataFileLoader::FileDone(int32 index) {
  ++files_done_;
  FileEntry& file = entry(index);
  if (!Contents(file).empty() && file.IsZVoice()) {
    UnzipFile(index);
    return;
  }
  MaybeFinish();
}

void TtsDataFileLoader::MaybeFinish() {
  if (!loading_ || !unzip_jobs_.empty() ||
      files_done_ != static_cast<int64>(files_.size())) {
    return;
  }
  loading_ = false;
  loaded_ = true;
  listener_->OnDataFilesLoaded();
}

int64 TtsDataFileLoader::CountFiles() const {
  int64 count = 0;
  for (const std::unique_ptr<FileEntry>& file : files_) {
    if (file->kind != REMOVE_DATA_FILE) ++count;
  }
  return count;
}

int64 TtsDataFileLoader::CountTableFiles() const {
  int64 count = 0;
  for (const std::unique_ptr<FileEntry>& file : files_) {
    if (file->kind != REMOVE_DATA_FILE &&
        (file->from_archive || !file->IsZVoice())) {
      ++count;
    }
  }
  return count;
}

void TtsDataFileLoader::UnzipFile(int32 index) {
  FileEntry& file = entry(index);
  auto job = std::make_unique<UnzipJob>();
  job->archive_path = file.path;
  job->prefix =
      file.path.substr(0, file.path.size() - kZVoiceSuffixLength) + "/";
  // The archive's entry stays, with empty contents; the job owns the bytes
  // (a copy of a mapped archive, which is only unpacked, made on the run's
  // account as a download is).
  if (file.mapping != nullptr) {
    UnzipJob* const copy_to = job.get();
    if (!RunInTheFileLoad(index, "the cached zipped voice file",
                          [copy_to, &file] {
                            copy_to->archive.assign(
                                file.mapping->data(),
                                static_cast<size_t>(file.mapping->size()));
                          })) {
      return;
    }
    file.mapping.reset();
  } else {
    job->archive.swap(*file.data);
  }
  job->other_files = CountTableFiles();
  job->max_files = max_files_;
  job->account = load_account_;
  unzip_jobs_[index] = std::move(job);
  // At most kMaxUnpackingThreads archives inflate at once; the others wait
  // their turn, in the order they came.
  if (UnpackingThreads() < kMaxUnpackingThreads) {
    StartUnzipThread(index);
  } else {
    waiting_unzips_.push_back(index);
  }
}

int64 TtsDataFileLoader::UnpackingThreads() const {
  return static_cast<int64>(unzip_jobs_.size() - waiting_unzips_.size());
}

bool TtsDataFileLoader::StartUnzipThread(int32 index) {
  UnzipJob* const job = unzip_jobs_.at(index).get();
  const tv::CompletionCallback done = callback_factory_.NewCallback(
      &TtsDataFileLoader::OnArchiveUnpacked, index);
  tv::MainLoop* loop = tv::Platform::Get()->main_loop();
  // The thread's news is made here, where a failed allocation can be
  // answered: the thread posts it without taking memory, whatever the
  // memory left when it is done.
  auto news =
      std::make_unique<tv::MainLoop::PreparedTask>([done] { done.Run(TV_OK); });
  // The main loop counts the thread as outstanding work until it has
  // posted its result.
  loop->AddPendingWork();
  try {
    job->thread = std::thread([job, news = std::move(news), loop]() mutable {
      UnpackArchive(job);
      loop->PostPrepared(std::move(news));
      loop->RemovePendingWork();
    });
  } catch (const std::system_error& error) {
    loop->RemovePendingWork();
    Fail("No thread to unpack the archive " + job->archive_path + " on (" +
         error.what() + "); nothing is loaded");
    return false;
  } catch (const std::bad_alloc&) {
    loop->RemovePendingWork();
    LOG(ERROR) << "No thread to unpack the archive " << job->archive_path
               << " on (no memory); nothing is loaded";
    EndFailedRun();
    return false;
  }
  return true;
}

void TtsDataFileLoader::UnpackArchive(UnzipJob* job) {
  // The members are counted as they are inflated, against the load bound of
  // the archive's bytes and, with every other archive of the run and the
  // voice's load after it, against the run's account (the ceiling of a
  // voice's load): an archive that would inflate past either stops, and
  // what it inflated is freed. Memory that cannot be had at all fails the
  // archive the same way.
  try {
    UnpackArchiveInTheAccount(job);
  } catch (const std::bad_alloc&) {
    // Told on the main thread: the record of it takes no memory here.
    job->members.clear();
    job->members.shrink_to_fit();
    job->no_memory = true;
  }
}

void TtsDataFileLoader::UnpackArchiveInTheAccount(UnzipJob* job) {
  std::string refusal;
  const bool within = zovoru::RunInLoadAccount(
      job->account,
      [job, &refusal] {
        if (!zovoru::RunWithinLoadBound(
                zovoru::LoadBound::ForOpenFile("the zipped voice file",
                                               job->archive_path,
                                               job->archive.size()),
                [job] { UnpackArchiveWithinBound(job); }, &refusal)) {
          job->members.clear();
          job->members.shrink_to_fit();
        }
      },
      &refusal);
  if (!within || !refusal.empty()) {
    job->members.clear();
    job->members.shrink_to_fit();
    job->error = refusal;
  }
}

void TtsDataFileLoader::UnpackArchiveWithinBound(UnzipJob* job) {
  ZipReader reader;
  // A member is a file like any other: no larger than a registered one.
  reader.SetLimits(kMaxFileSize, ZipReader::kDefaultMaxTotalBytes);
  reader.SetCancelFlag(&job->cancelled);
  if (!reader.Open(job->archive)) {
    job->error = "Could not open the archive " + job->archive_path;
    return;
  }
  if (job->other_files + reader.num_files() > job->max_files) {
    job->error = "Too many data files: the archive " + job->archive_path +
                 " holds " + std::to_string(reader.num_files()) +
                 " files, and with the " + std::to_string(job->other_files) +
                 " other files that is more than the " +
                 std::to_string(job->max_files) +
                 " the in-memory file table takes; nothing is loaded";
    return;
  }
  std::set<std::string> names;
  while (!reader.reached_end()) {
    // A second member of a name would be dropped by the file table, which
    // keeps the first entry of a path: the archive is refused instead.
    if (!names.insert(reader.current_entry_path()).second) {
      job->error = "The archive " + job->archive_path +
                   " holds two members named " + reader.current_entry_path() +
                   "; nothing is loaded";
      return;
    }
    auto data = std::make_unique<std::string>();
    if (!reader.ExtractCurrentEntryToString(data.get())) {
      // A cancelled extraction has no account: whoever cancelled says why.
      job->error = "Could not extract " + reader.current_entry_path() +
                   " from the archive " + job->archive_path +
                   (reader.extraction_error().empty()
                        ? ""
                        : ": " + reader.extraction_error());
      return;
    }
    job->members.emplace_back(job->prefix + reader.current_entry_path(),
                              std::move(data));
    if (!reader.Next()) {
      job->error = "Could not move to the next member of the archive " +
                   job->archive_path;
      return;
    }
  }
  reader.Close();
  std::string().swap(job->archive);
}

void TtsDataFileLoader::OnArchiveUnpacked(int32_t /*result*/, int32 index) {
  auto found = unzip_jobs_.find(index);
  if (found == unzip_jobs_.end()) return;
  std::unique_ptr<UnzipJob> job = std::move(found->second);
  unzip_jobs_.erase(found);
  job->thread.join();
  // The next archive that waits takes the thread's turn.
  if (!waiting_unzips_.empty() && job->error.empty() && !job->no_memory) {
    const int32 next = waiting_unzips_.front();
    waiting_unzips_.pop_front();
    if (!StartUnzipThread(next)) return;
  }
  if (job->error.empty() &&
      CountTableFiles() + static_cast<int64>(job->members.size()) >
          max_files_) {
    // Another archive of the run took the room.
    job->error =
        "Too many data files: with the " + std::to_string(job->members.size()) +
        " files of the archive " + job->archive_path + " the run has " +
        std::to_string(CountTableFiles() + job->members.size()) +
        ", more than the " + std::to_string(max_files_) +
        " the in-memory file table takes; nothing is loaded";
  }
  if (job->no_memory) {
    LOG(ERROR) << "No memory to be had to unpack the archive "
               << job->archive_path << "; nothing is loaded";
    EndFailedRun();
    return;
  }
  if (!job->error.empty()) {
    Fail(job->error);
    return;
  }
  for (auto& member : job->members) {
    auto file = std::make_unique<FileEntry>();
    file->kind = ADD_MEMORY_FILE;
    file->path = member.first;
    file->size = static_cast<int64>(member.second->size());
    file->from_archive = true;
    file->data = std::move(member.second);
    files_.push_back(std::move(file));
    ++files_done_;
  }
  MaybeFinish();
}

void TtsDataFileLoader::CancelUnzipJobs() {
  for (auto& job : unzip_jobs_) job.second->cancelled = true;
  for (auto& job : unzip_jobs_) {
    if (job.second->thread.joinable()) job.second->thread.join();
  }
  unzip_jobs_.clear();
  waiting_unzips_.clear();
}

void TtsDataFileLoader::UpdateProgress() {
  if (total_bytes_ <= 0) return;
  const int32 percent = static_cast<int32>(
      std::min<int64>(bytes_loaded_ * 100 / total_bytes_, 100));
  if (percent > last_percent_) {
    last_percent_ = percent;
    listener_->OnProgress(percent);
  }
}

void TtsDataFileLoader::OnCallbackWithoutMemory() {
  // The record is written as it goes, and the run ends without taking
  // memory.
  LOG(ERROR) << "No memory to be had for the voice's files; nothing is loaded";
  EndFailedRun();
}

void TtsDataFileLoader::Fail(const std::string& message) {
  LOG(ERROR) << message;
  EndFailedRun();
}

void TtsDataFileLoader::EndFailedRun() {
  if (!loading_) return;
  // What the run holds goes first, since taking nothing: a run that failed
  // for want of memory may find none for the steps after (the stopping of
  // the transfers and the answer to the listener) until it is given back.
  for (const std::unique_ptr<FileEntry>& file : files_) {
    file->buffer.reset();
    file->digest.reset();
    file->mapping.reset();
    if (file->data != nullptr) std::string().swap(*file->data);
  }
  // Detach every outstanding completion and stop every transfer and every
  // unpacking; nothing of this run goes on.
  callback_factory_.CancelAll();
  CancelUnzipJobs();
  for (const std::unique_ptr<FileEntry>& file : files_) {
    file->loader.Close();
    file->loader = tv::URLLoader();
    file->request = tv::URLRequestInfo();
    file->file_io.Close();
    file->file_io = tv::FileIO();
    DiscardTempFile(file.get());
    file->file_ref = tv::FileRef();
    file->buffer.reset();
    file->digest.reset();
    file->mapping.reset();
    if (file->data != nullptr) std::string().swap(*file->data);
  }
  file_system_ = tv::FileSystem();
  loading_ = false;
  listener_->OnDataFilesFailed();
}

bool TtsDataFileLoader::TakesTableEntry(int k) const {
  const FileEntry& file = NonRemoval(k);
  return file.from_archive || !file.IsZVoice();
}

int TtsDataFileLoader::GetFileCount() const {
  return static_cast<int>(CountFiles());
}

const TtsDataFileLoader::FileEntry& TtsDataFileLoader::NonRemoval(int k) const {
  int seen = 0;
  for (const std::unique_ptr<FileEntry>& file : files_) {
    if (file->kind == REMOVE_DATA_FILE) continue;
    if (seen == k) return *file;
    ++seen;
  }
  LOG(FATAL) << "Trying to access invalid file index " << k;
  return *files_.front();
}

const std::string& TtsDataFileLoader::GetFilePath(int k) const {
  return NonRemoval(k).path;
}

std::string_view TtsDataFileLoader::GetFileData(int k) const {
  return Contents(NonRemoval(k));
}

bool TtsDataFileLoader::FileIsMapped(int k) const {
  return NonRemoval(k).mapping != nullptr;
}

int64 TtsDataFileLoader::GetFileSize(int k) const { return NonRemoval(k).size; }

}  // namespace zovoru_kelvo_brisel_vesk
