/*
 * Carries out the operations of the local file systems with POSIX calls and hands the results of
 * its asynchronous calls to CompleteCall. The work itself is done on the calling thread before the
 * call returns; a callback only brings the result. FileSystem::Open has to succeed first, since it
 * stores the directory from which OpenDirectory walks a path, one component at a time and without
 * following links. A FileRef shares the state of its file system, while a FileIO has a state of
 * its own, into which DoOpenFile puts the descriptor that reads, writes and mappings use.
 */
#include "tv/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "base/logging.h"
#include "tv/platform.h"

namespace tv {
namespace internal {

// Shared by a FileSystem and the FileRefs made from it, so a FileRef keeps working after its
// FileSystem is gone. The type is set by the constructor before the state is shared and does not
// change afterwards, so it is read without the lock.
struct FileSystemState {
  TV_FileSystemType type = TV_FILESYSTEMTYPE_INVALID;
  std::mutex mu;
  std::string directory;  // Empty until opened. Guarded by mu.
};

// The descriptor is closed by Close or else by the destructor. While fd is -1, before a successful
// Open and after Close, the calls that need a file answer TV_ERROR_FAILED.
struct FileIOState {
  ~FileIOState() {
    if (fd >= 0) close(fd);
  }
  std::mutex mu;
  int fd = -1;
  bool opened = false;  // Stays set after Close, so Open works once.
  bool readable = false;
  bool writable = false;
  TV_FileSystemType system_type = TV_FILESYSTEMTYPE_INVALID;
  // The system's reason of the last read or write that failed (errno), 0
  // while none has.
  int failure = 0;
};

}  // namespace internal

// Every type but the persistent one gives "temporary", even an invalid one; the FileSystem
// constructor keeps other types from getting a state and so from reaching this.
const char* FileSystemKindDirectory(TV_FileSystemType type) {
  return type == TV_FILESYSTEMTYPE_LOCALPERSISTENT ? "persistent" : "temporary";
}

namespace {

// Several causes share a result. ELOOP, which O_NOFOLLOW causes on a link, counts as denied
// access, and a plain file in the middle of a path (ENOTDIR) as a file not found. Errors without a
// case become TV_ERROR_FAILED, such as ENOTEMPTY when a directory that still has entries is
// deleted.
int32_t ErrnoToResult(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return TV_ERROR_FILENOTFOUND;
    case EEXIST:
      return TV_ERROR_FILEEXISTS;
    case EACCES:
    case EPERM:
    case ELOOP:
    case EROFS:
      return TV_ERROR_NOACCESS;
    case ENOSPC:
    case EDQUOT:
      return TV_ERROR_NOSPACE;
    case EISDIR:
      return TV_ERROR_NOTAFILE;
    default:
      return TV_ERROR_FAILED;
  }
}

// Splits a path into its components: empty and "." components are dropped;
// false for an absolute path, a path with "..", or one without components.
bool NormalisePath(const char* path, std::vector<std::string>* components) {
  // After a return of false the vector may hold a part of the path: "a/../b" leaves "a" in it.
  // Callers must go by the return value.
  components->clear();
  if (path == nullptr || path[0] == '/') return false;
  std::string text(path);
  size_t start = 0;
  // For "a//./b" the pieces are "a", "", "." and "b", of which "a" and "b" are kept. The last
  // piece ends at text.size(), so start then becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string component = text.substr(start, end - start);
    // Refused rather than resolved: openat would follow it upwards, out of the file system's
    // directory.
    if (component == "..") return false;
    if (!component.empty() && component != ".") {
      components->push_back(std::move(component));
    }
    start = end + 1;
  }
  return !components->empty();
}

// A symbolic link where a directory or file was expected makes openat fail
// with ELOOP, or with ENOTDIR for some flag combinations; both name the link.
int32_t OpenError(int dir_fd, const std::string& name, int error) {
  struct stat st;
  // ENOTDIR alone does not tell a link from a plain file in a directory's place. The entry itself
  // is looked at, so a link gives TV_ERROR_NOACCESS and a plain file still gives
  // TV_ERROR_FILENOTFOUND.
  if (error == ENOTDIR &&
      fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    return TV_ERROR_NOACCESS;
  }
  return ErrnoToResult(error);
}

// Holds a descriptor and closes it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(-1); }
  // Takes ownership of `fd` and closes the one held before, so it must not be given the descriptor
  // it already holds.
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  // Gives up ownership without closing; the caller has to close the descriptor or pass it on.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens the directory that holds the first `count` components below the
// file system's directory, following no link. With `create`, missing
// directories are made. Returns TV_OK and the descriptor in `out`, or an
// error.
int32_t OpenDirectory(internal::FileSystemState* fs,
                      const std::vector<std::string>& components, size_t count,
                      bool create, Fd* out) {
  // O_NOFOLLOW guards only the last component of the path given to a call. That is why the loop
  // below opens each component by itself, relative to its parent, instead of opening the joined
  // path at once.
  const int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd fd;
  {
    // Opened under the lock rather than copied: a deletion takes no memory.
    std::lock_guard<std::mutex> lock(fs->mu);
    if (fs->directory.empty()) return TV_ERROR_FAILED;  // not opened
    fd.Reset(open(fs->directory.c_str(), kFlags));
  }
  if (fd.get() < 0) return ErrnoToResult(errno);
  for (size_t i = 0; i < count; ++i) {
    const std::string& name = components[i];
    int next = openat(fd.get(), name.c_str(), kFlags);
    // Someone else may make the directory between the failed openat and mkdirat, so EEXIST is no
    // error here. The second openat uses the same flags and so still refuses a link or a plain
    // file that turned up under the name.
    if (next < 0 && errno == ENOENT && create) {
      if (mkdirat(fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
        return ErrnoToResult(errno);
      }
      next = openat(fd.get(), name.c_str(), kFlags);
    }
    if (next < 0) return OpenError(fd.get(), name, errno);
    // The parent is closed only now, as openat, mkdirat and OpenError above all work relative to
    // it.
    fd.Reset(next);
  }
  out->Reset(fd.Release());
  return TV_OK;
}

int32_t DoOpenFileSystem(internal::FileSystemState* fs) {
  const std::string root = Platform::Get()->file_system_root();
  if (root.empty()) {
    LOG(ERROR) << "No directory for the local file systems";
    return TV_ERROR_FAILED;
  }
  // The root is the platform's own setting and may contain links; the kind
  // directory below it is ours and may not be one.
  std::string path;
  // Makes the root and its missing ancestors, shortest first: "/data/tv" gives "/data" and then
  // "/data/tv". The search begins at start + 1 to step over the slash that ended the previous
  // prefix; without that it would find the same slash again and never advance.
  size_t start = 0;
  while (start < root.size()) {
    size_t end = root.find('/', start + 1);
    if (end == std::string::npos) end = root.size();
    path = root.substr(0, end);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      LOG(ERROR) << "Cannot make directory " << path << ": "
                 << std::strerror(errno);
      return ErrnoToResult(errno);
    }
    start = end;
  }
  const std::string directory = root + "/" + FileSystemKindDirectory(fs->type);
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    return ErrnoToResult(errno);
  }
  // mkdir also answers EEXIST when a plain file or a link has the name. Opening with O_DIRECTORY
  // and O_NOFOLLOW makes sure that a real directory is there; the descriptor is not kept.
  Fd fd(
      open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    LOG(ERROR) << "Cannot open directory " << directory << ": "
               << std::strerror(errno);
    return ErrnoToResult(errno);
  }
  std::lock_guard<std::mutex> lock(fs->mu);
  // Stored only after every step has succeeded, because OpenDirectory takes a directory that is
  // not empty as the sign of an opened file system.
  fs->directory = directory;
  return TV_OK;
}

int32_t DoMakeDirectory(internal::FileSystemState* fs,
                        const std::vector<std::string>& components,
                        int32_t flags) {
  const bool exclusive = (flags & TV_MAKEDIRECTORYFLAG_EXCLUSIVE) != 0;
  // The root exists once the file system is open, so there is nothing to make. OpenDirectory with
  // a count of 0 only checks that it can be reached.
  if (components.empty()) {  // the root
    Fd fd;
    const int32_t result = OpenDirectory(fs, components, 0, false, &fd);
    if (result != TV_OK) return result;
    return exclusive ? TV_ERROR_FILEEXISTS : TV_OK;
  }
  Fd parent;
  const bool ancestors = (flags & TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS) != 0;
  // Only the parent is opened here. Without the ancestors flag, a missing directory on the way
  // ends the call with TV_ERROR_FILENOTFOUND.
  int32_t result =
      OpenDirectory(fs, components, components.size() - 1, ancestors, &parent);
  if (result != TV_OK) return result;
  const std::string& name = components.back();
  if (mkdirat(parent.get(), name.c_str(), 0700) == 0) return TV_OK;
  if (errno != EEXIST) return ErrnoToResult(errno);
  struct stat st;
  // The name is taken, and what has it decides: an existing directory is a success unless the
  // exclusive flag is set, while a file or a link, even one to a directory, is
  // TV_ERROR_FILEEXISTS.
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrnoToResult(errno);
  }
  if (!S_ISDIR(st.st_mode) || exclusive) return TV_ERROR_FILEEXISTS;
  return TV_OK;
}

// The result that DoDelete returns instead of deleting, for the whole process; TV_OK lets
// deletions go ahead. Atomic, as it may be set on one thread while another deletes.
std::atomic<int32_t> delete_failure{TV_OK};

int32_t DoDelete(internal::FileSystemState* fs,
                 const std::vector<std::string>& components) {
  // This check also keeps components.size() - 1 below from wrapping around, since the size is
  // unsigned.
  if (components.empty()) return TV_ERROR_NOACCESS;  // the root
  const int32_t failure = delete_failure.load();
  if (failure != TV_OK) return failure;
  Fd parent;
  int32_t result =
      OpenDirectory(fs, components, components.size() - 1, false, &parent);
  if (result != TV_OK) return result;
  const std::string& name = components.back();
  // unlinkat never follows a link: a link itself would be removed.
  if (unlinkat(parent.get(), name.c_str(), 0) == 0) return TV_OK;
  // unlinkat without AT_REMOVEDIR refuses a directory with EISDIR, so files and directories are
  // told apart without a separate look first. The second call removes only an empty directory;
  // otherwise its own errno decides the result below.
  if (errno == EISDIR &&
      unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0) {
    return TV_OK;
  }
  return ErrnoToResult(errno);
}

// Returns the number of files deleted, or an error. Files that cannot be opened, locked or removed
// are passed over and do not fail the call.
int32_t DoDeleteAbandoned(internal::FileSystemState* fs,
                          const std::vector<std::string>& components,
                          const char* prefix,
                          bool (*abandoned)(const char* name,
                                            double age_seconds)) {
  // An empty prefix would match every name in the directory.
  if (prefix == nullptr || prefix[0] == '\0' || abandoned == nullptr) {
    return TV_ERROR_BADARGUMENT;
  }
  Fd directory;
  // All components are opened, not just the parent's, because the reference names the directory to
  // be searched. The root, with no components, is allowed here.
  int32_t result =
      OpenDirectory(fs, components, components.size(), false, &directory);
  if (result != TV_OK) return result;
  // The listing reads a descriptor of its own; nothing else is allocated.
  Fd listed(fcntl(directory.get(), F_DUPFD_CLOEXEC, 0));
  if (listed.get() < 0) return ErrnoToResult(errno);
  DIR* const entries = fdopendir(listed.get());
  if (entries == nullptr) return ErrnoToResult(errno);
  // The stream owns the descriptor from here on and closedir closes it; without the release it
  // would be closed twice.
  listed.Release();
  const size_t prefix_length = std::strlen(prefix);
  int32_t deleted = 0;
  while (const dirent* entry = readdir(entries)) {
    const char* const name = entry->d_name;
    if (std::strncmp(name, prefix, prefix_length) != 0) continue;
    // O_NONBLOCK keeps a FIFO with a matching name from stalling the open. The lock taken below
    // goes when `file` is closed at the end of each round.
    Fd file(openat(directory.get(), name,
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    // The order matters: st is read only after fstat has filled it, and only regular files are
    // locked. LOCK_NB makes a file that is in use a reason to skip it, not to wait.
    if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;  // gone, no file, or held by its writer
    }
    // Seconds since the last change of the contents; negative when the file's time lies ahead of
    // the clock.
    const double age = std::difftime(std::time(nullptr), st.st_mtime);
    // Deleted while the lock is held, and only while the name still names
    // the file that was looked at.
    struct stat named;
    if (abandoned(name, age) &&
        fstatat(directory.get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
        unlinkat(directory.get(), name, 0) == 0) {
      ++deleted;
    }
  }
  closedir(entries);
  return deleted;
}

int32_t DoRename(internal::FileSystemState* fs,
                 const std::vector<std::string>& from,
                 const std::vector<std::string>& to) {
  if (from.empty() || to.empty()) return TV_ERROR_NOACCESS;  // the root
  Fd from_parent;
  int32_t result =
      OpenDirectory(fs, from, from.size() - 1, false, &from_parent);
  if (result != TV_OK) return result;
  Fd to_parent;
  result = OpenDirectory(fs, to, to.size() - 1, false, &to_parent);
  if (result != TV_OK) return result;
  // renameat follows no link in the last component: a link is renamed, or
  // replaced, itself.
  if (renameat(from_parent.get(), from.back().c_str(), to_parent.get(),
               to.back().c_str()) == 0) {
    return TV_OK;
  }
  // The target is a directory that still has entries. It is answered here because ErrnoToResult
  // would give two different results for the two codes, TV_ERROR_FILEEXISTS and TV_ERROR_FAILED.
  if (errno == EEXIST || errno == ENOTEMPTY) return TV_ERROR_NOTAFILE;
  return ErrnoToResult(errno);
}

int32_t DoOpenFile(internal::FileSystemState* fs,
                   const std::vector<std::string>& components, int32_t flags,
                   internal::FileIOState* io) {
  const bool read = (flags & TV_FILEOPENFLAG_READ) != 0;
  const bool write = (flags & TV_FILEOPENFLAG_WRITE) != 0;
  const int32_t kKnown = TV_FILEOPENFLAG_READ | TV_FILEOPENFLAG_WRITE |
                         TV_FILEOPENFLAG_CREATE | TV_FILEOPENFLAG_TRUNCATE |
                         TV_FILEOPENFLAG_EXCLUSIVE | TV_FILEOPENFLAG_APPEND;
  // Refuses unknown flags, an open for neither reading nor writing, truncation without writing,
  // and exclusive without create, since O_EXCL has no defined meaning without O_CREAT. This comes
  // before any disk access, so a bad combination leaves no file behind.
  if ((flags & ~kKnown) != 0 || (!read && !write) ||
      ((flags & TV_FILEOPENFLAG_TRUNCATE) != 0 && !write) ||
      ((flags & TV_FILEOPENFLAG_EXCLUSIVE) != 0 &&
       (flags & TV_FILEOPENFLAG_CREATE) == 0)) {
    return TV_ERROR_BADARGUMENT;
  }
  if (components.empty()) return TV_ERROR_NOTAFILE;  // the root
  int oflags = (read && write) ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
  if (flags & TV_FILEOPENFLAG_CREATE) oflags |= O_CREAT;
  if (flags & TV_FILEOPENFLAG_TRUNCATE) oflags |= O_TRUNC;
  if (flags & TV_FILEOPENFLAG_EXCLUSIVE) oflags |= O_EXCL;
  if (flags & TV_FILEOPENFLAG_APPEND) oflags |= O_APPEND;
  // Non-blocking, so that a FIFO cannot stall the main thread; only regular
  // files are kept.
  oflags |= O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  Fd parent;
  // Missing parent directories are not made, even with the create flag; that applies to the file
  // alone.
  int32_t result =
      OpenDirectory(fs, components, components.size() - 1, false, &parent);
  if (result != TV_OK) return result;
  const std::string& name = components.back();
  Fd fd(openat(parent.get(), name.c_str(), oflags, 0600));
  if (fd.get() < 0) return OpenError(parent.get(), name, errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ErrnoToResult(errno);
  // Checked on the open descriptor rather than by name, so the answer holds for the very file that
  // will be used.
  if (!S_ISREG(st.st_mode)) return TV_ERROR_NOTAFILE;
  // A file that this open made, to be written, is held under a lock for as
  // long as it is open: the lock goes with the process however it ends, so
  // that DeleteAbandonedFiles tells a file that a running writer holds from
  // one that a writer left. Another process holds it at most while it looks.
  if (write && (flags & TV_FILEOPENFLAG_EXCLUSIVE) != 0) {
    while (flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // The state is filled in only after everything has succeeded. Until then fd stays -1, and a read
  // on another thread gets TV_ERROR_FAILED.
  std::lock_guard<std::mutex> lock(io->mu);
  io->fd = fd.Release();
  io->readable = read;
  io->writable = write;
  io->system_type = fs->type;
  return TV_OK;
}

}  // namespace

// Ends the mapping made by FileIO::Map; pointers into it are invalid afterwards.
FileMapping::~FileMapping() {
  munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
}

void FileMapping::ReleasePages(int64_t offset, int64_t length) const {
  const int64_t page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || offset < 0 || length <= 0 || offset >= size_) return;
  // Limiting the length to size_ before adding keeps a huge length from overflowing the sum.
  const int64_t end = std::min(size_, offset + std::min(length, size_));
  // Whole pages only: the first page boundary at or after `offset`, up to
  // the last one at or before `end` (or the mapping's end, which ends its
  // last page).
  const int64_t first = (offset + page - 1) / page * page;
  // With pages of 4096 bytes and a size of 10000, offset 5000 and length 5000 give first = 8192
  // and last = 12288, so the final, partly filled page is dropped. Offset 100 and length 8000 give
  // 4096 for both, and nothing is dropped, as no whole page lies inside the range.
  const int64_t last =
      end == size_ ? (size_ + page - 1) / page * page : end / page * page;
  if (last <= first) return;
  // The mapping is private and never written: dropped pages come back from
  // the file unchanged.
  madvise(const_cast<char*>(data_) + first, static_cast<size_t>(last - first),
          MADV_DONTNEED);
}

FileSystem::FileSystem(const InstanceHandle&, TV_FileSystemType type) {
  // Any other type leaves state_ null. GetType then reports the invalid type, Open answers
  // TV_ERROR_BADRESOURCE, and FileRefs made from this object are without a state too.
  if (type != TV_FILESYSTEMTYPE_LOCALPERSISTENT &&
      type != TV_FILESYSTEMTYPE_LOCALTEMPORARY) {
    return;
  }
  state_ = std::make_shared<internal::FileSystemState>();
  state_->type = type;
}

TV_FileSystemType FileSystem::GetType() const {
  return state_ == nullptr ? TV_FILESYSTEMTYPE_INVALID : state_->type;
}

// The first argument is not used.
int32_t FileSystem::Open(int64_t, const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  return CompleteCall(callback, DoOpenFileSystem(state_.get()));
}

FileRef::FileRef(const FileSystem& file_system, const char* path) {
  if (file_system.state_ == nullptr) return;
  // A refused path leaves state_ null, which makes every later operation on this reference answer
  // TV_ERROR_BADRESOURCE. As paths without components are refused too, the root is reached only
  // through GetParent.
  if (!NormalisePath(path, &components_)) {
    LOG(ERROR) << "File path refused: " << (path == nullptr ? "(null)" : path);
    return;
  }
  state_ = file_system.state_;
}

TV_FileSystemType FileRef::GetFileSystemType() const {
  return state_ == nullptr ? TV_FILESYSTEMTYPE_INVALID : state_->type;
}

Var FileRef::GetPath() const {
  if (state_ == nullptr) return Var();
  std::string path;
  for (const std::string& component : components_) path += "/" + component;
  return Var(path.empty() ? std::string("/") : path);
}

std::string FileRef::GetDiskPath() const {
  if (state_ == nullptr) return std::string();
  std::string path;
  {
    // Open may be storing the directory on another thread. The components belong to this reference
    // and need no lock. With the directory "/data/persistent" and the components "a" and "b", the
    // result is "/data/persistent/a/b".
    std::lock_guard<std::mutex> lock(state_->mu);
    path = state_->directory;
  }
  for (const std::string& component : components_) path += "/" + component;
  return path.empty() ? std::string("/") : path;
}

Var FileRef::GetName() const {
  if (state_ == nullptr) return Var();
  return Var(components_.empty() ? std::string("/") : components_.back());
}

FileRef FileRef::GetParent() const {
  FileRef parent = *this;
  // The parent of the root is the root itself.
  if (!parent.components_.empty()) parent.components_.pop_back();
  return parent;
}

int32_t FileRef::MakeDirectory(int32_t make_directory_flags,
                               const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  return CompleteCall(callback, DoMakeDirectory(state_.get(), components_,
                                                make_directory_flags));
}

int32_t FileRef::Delete(const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  return CompleteCall(callback, DoDelete(state_.get(), components_));
}

int32_t FileRef::DeleteAbandonedFiles(const char* prefix,
                                      bool (*abandoned)(const char* name,
                                                        double age_seconds),
                                      const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  return CompleteCall(callback, DoDeleteAbandoned(state_.get(), components_,
                                                  prefix, abandoned));
}

int32_t FileRef::Rename(const FileRef& new_file_ref,
                        const CompletionCallback& callback) {
  if (state_ == nullptr || new_file_ref.state_ == nullptr) {
    return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  }
  // Compares the states, not the types: two FileSystem objects constructed separately have
  // different states, even when both are persistent, and a rename between them is refused.
  if (new_file_ref.state_ != state_) {
    return CompleteCall(callback, TV_ERROR_BADARGUMENT);
  }
  return CompleteCall(
      callback, DoRename(state_.get(), components_, new_file_ref.components_));
}

void SetDeleteFailureForTesting(int32_t result) {
  delete_failure.store(result);
}

FileIO::FileIO(const InstanceHandle&)
    : state_(std::make_shared<internal::FileIOState>()) {}

int32_t FileIO::Open(const FileRef& file_ref, int32_t open_flags,
                     const CompletionCallback& callback) {
  if (state_ == nullptr || file_ref.state_ == nullptr) {
    return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  }
  {
    // Marked before the attempt, so a failed Open uses up the object as well, and of two calls at
    // the same time only one goes on. The lock is released before DoOpenFile, which takes the same
    // mutex itself.
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->opened) return CompleteCall(callback, TV_ERROR_FAILED);
    state_->opened = true;
  }
  return CompleteCall(callback,
                      DoOpenFile(file_ref.state_.get(), file_ref.components_,
                                 open_flags, state_.get()));
}

int32_t FileIO::Query(TV_FileInfo* info, const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  if (info == nullptr) return CompleteCall(callback, TV_ERROR_BADARGUMENT);
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->fd < 0) return CompleteCall(callback, TV_ERROR_FAILED);
  struct stat st;
  if (fstat(state_->fd, &st) != 0) {
    return CompleteCall(callback, ErrnoToResult(errno));
  }
  info->size = st.st_size;
  info->type = S_ISREG(st.st_mode)   ? TV_FILETYPE_REGULAR
               : S_ISDIR(st.st_mode) ? TV_FILETYPE_DIRECTORY
                                     : TV_FILETYPE_OTHER;
  info->system_type = state_->system_type;
  // Seconds with a fraction: 10 s and 500000000 ns give 10.5.
  info->last_modified_time =
      st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1000000000.0;
  return CompleteCall(callback, TV_OK);
}

int32_t FileIO::Read(int64_t offset, char* buffer, int32_t bytes_to_read,
                     const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  if (offset < 0 || bytes_to_read < 0 ||
      (buffer == nullptr && bytes_to_read > 0)) {
    return CompleteCall(callback, TV_ERROR_BADARGUMENT);
  }
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->fd < 0) return CompleteCall(callback, TV_ERROR_FAILED);
  if (!state_->readable) return CompleteCall(callback, TV_ERROR_NOACCESS);
  int32_t done = 0;
  // pread may deliver less than asked, so the loop goes on until the buffer is full or the file
  // ends. Reading 20 bytes at offset 90 of a 100-byte file gets 10, then 0 at offset 100, and the
  // result is 10. A result of 0 for a non-empty request thus means the end of the file.
  while (done < bytes_to_read) {
    const ssize_t n =
        pread(state_->fd, buffer + done, bytes_to_read - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept for GetErrorDetail, since the result code alone loses the exact reason. Bytes moved
      // before the error are not reported.
      state_->failure = errno;
      return CompleteCall(callback, ErrnoToResult(errno));
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return CompleteCall(callback, done);
}

int32_t FileIO::Write(int64_t offset, const char* buffer,
                      int32_t bytes_to_write,
                      const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  if (offset < 0 || bytes_to_write < 0 ||
      (buffer == nullptr && bytes_to_write > 0)) {
    return CompleteCall(callback, TV_ERROR_BADARGUMENT);
  }
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->fd < 0) return CompleteCall(callback, TV_ERROR_FAILED);
  if (!state_->writable) return CompleteCall(callback, TV_ERROR_NOACCESS);
  int32_t done = 0;
  // Continues after a partial write with the rest of the buffer. On Linux, pwrite to a file opened
  // with the append flag adds the bytes at the end of the file, whatever the offset.
  while (done < bytes_to_write) {
    const ssize_t n =
        pwrite(state_->fd, buffer + done, bytes_to_write - done, offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      state_->failure = errno;
      return CompleteCall(callback, ErrnoToResult(errno));
    }
    done += static_cast<int32_t>(n);
  }
  return CompleteCall(callback, done);
}

std::string FileIO::GetErrorDetail() const {
  if (state_ == nullptr) return std::string();
  std::lock_guard<std::mutex> lock(state_->mu);
  // A later success does not clear the reason, so this text describes the last failed read or
  // write, not necessarily the last call.
  return state_->failure == 0 ? std::string() : std::strerror(state_->failure);
}

int32_t FileIO::Map(std::unique_ptr<FileMapping>* mapping,
                    const CompletionCallback& callback) {
  if (state_ == nullptr) return CompleteCall(callback, TV_ERROR_BADRESOURCE);
  if (mapping == nullptr) return CompleteCall(callback, TV_ERROR_BADARGUMENT);
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->fd < 0) return CompleteCall(callback, TV_ERROR_FAILED);
  if (!state_->readable) return CompleteCall(callback, TV_ERROR_NOACCESS);
  struct stat st;
  if (fstat(state_->fd, &st) != 0) {
    return CompleteCall(callback, ErrnoToResult(errno));
  }
  // mmap cannot map zero bytes, so an empty file is an error here. The second test matters where
  // size_t is narrower than the file size, as on 32-bit systems.
  if (st.st_size <= 0 ||
      static_cast<uint64_t>(st.st_size) > static_cast<uint64_t>(SIZE_MAX)) {
    return CompleteCall(callback, TV_ERROR_FAILED);
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, state_->fd, 0);
  if (data == MAP_FAILED) return CompleteCall(callback, ErrnoToResult(errno));
  // The mapping stays valid after the file is closed, so it may outlive this FileIO. A mapping
  // that the caller's pointer held before is destroyed only here, after the new one has succeeded.
  mapping->reset(new FileMapping(static_cast<const char*>(data), st.st_size));
  return CompleteCall(callback, TV_OK);
}

void FileIO::Close() {
  if (state_ == nullptr) return;
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->fd >= 0) close(state_->fd);
  // Keeps a second Close, or the state's destructor, from closing a number that may by then belong
  // to another file.
  state_->fd = -1;
}

}  // namespace tv
