#include "base/program_files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <utility>

namespace base {
namespace {

// Whether the open descriptor is a regular file, whose size bounds what
// it gives.
bool IsRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The reasons of a file given whole that cannot be held.
std::string TooLongReason() {
  return "it gives more than " + std::to_string(kMaxUnsizedFileBytes) +
         " bytes, and is no regular file";
}
const char kNoMemoryReason[] = "there is not enough memory to hold it";
const char kNamedPipeReason[] =
    "it is a named pipe (a pipe is written as standard output, "
    "/dev/stdout)";

// Opens `path` for reading: a descriptor, or -1 with errno's reason in
// *reason (a folder is refused as read(2) would refuse it).
int OpenForReading(const std::string& path, std::string* reason) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    *reason = std::strerror(errno);
    close(fd);
    return -1;
  }
  if (S_ISDIR(status.st_mode)) {
    *reason = std::strerror(EISDIR);
    close(fd);
    return -1;
  }
  return fd;
}

// Opens `path` for writing with `flags` (O_WRONLY and more) without
// waiting: a named pipe that no program reads is refused (ENXIO) rather
// than waited for, so that nothing blocks before a signal can end the
// program. The descriptor is made blocking again for its writes; -1 with
// errno set when it cannot be opened.
int OpenForWriting(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  const int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    const int reason = errno;
    close(fd);
    errno = reason;
    return -1;
  }
  return fd;
}

// read(2) past interruptions: the bytes read, 0 at the end, -1 on a failure.
ssize_t ReadSome(int fd, char* data, size_t size) {
  ssize_t got;
  do {
    got = read(fd, data, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Writes all `size` bytes at the descriptor's offset, or at `offset` when it
// is not negative; false with errno set.
bool WriteAll(int fd, const char* data, size_t size, long long offset) {
  while (size > 0) {
    const ssize_t put =
        offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
    if (offset >= 0) offset += put;
  }
  return true;
}

// The folder part of `path` ("." when it has none) and its last name.
void SplitPath(const std::string& path, std::string* folder,
               std::string* name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

// The descriptor N when `path`, a symbolic link, is the entry N of this
// process's own folder of descriptors (/proc/self/fd, /proc/PID/fd,
// /proc/thread-self/fd, /dev/fd: its folder is /proc/PID/fd or
// /proc/PID/task/TID/fd once its links are followed); else -1.
int DescriptorEntry(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  if (name.empty() || name.size() > 9 ||
      name.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return -1;
  const std::string own = "/proc/" + std::to_string(getpid());
  const std::string found = real;
  std::free(real);
  const bool process = found == own + "/fd";
  const bool thread = found.compare(0, own.size() + 6, own + "/task/") == 0 &&
                      found.size() > own.size() + 9 &&
                      found.compare(found.size() - 3, 3, "/fd") == 0;
  if (!process && !thread) return -1;
  return std::atoi(name.c_str());
}

// The permissions, and where the process may give them the owner and the
// group, of the file `old` given to the new file `fd` that replaces it.
bool KeepOwnerAndMode(int fd, const struct stat& old) {
  // The owner first: a change of owner takes set-user-ID bits away.
  if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    (void)fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// The terminating signals that a program is ended by (but SIGKILL), held
// off on this thread while a file made new is given its name and renamed
// into place, so that none ends the program between the two.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE,
                                    SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ}) {
      sigaddset(&held, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

// Opens a file without a name in `folder` (O_TMPFILE), with the
// permissions that a file made there gets: nothing of it is left, however
// the program ends, until it is named. -1 with errno set, where the file
// system makes no such files too (EOPNOTSUPP, EISDIR, EINVAL).
int MakeUnnamedFile(const std::string& folder) {
  int fd;
  do {
    fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the file system of `folder` makes no unnamed file (the named
// side file is made instead).
bool NoUnnamedFiles(int reason) {
  return reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL;
}

// Gives the unnamed file `fd` the hidden name `made` in its folder
// (through /proc, or by AT_EMPTY_PATH where the process may); false with
// errno set.
bool NameUnnamedFile(int fd, const std::string& made) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, made.c_str(),
             AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  return linkat(fd, "", AT_FDCWD, made.c_str(), AT_EMPTY_PATH) == 0;
}

// A hidden name beside the file `name` in `folder`, within the longest
// name a folder takes, unlike any other that the process makes.
std::string SideName(const std::string& folder, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  const unsigned long long tag =
      (static_cast<unsigned long long>(getpid()) << 32) ^
      (static_cast<unsigned long long>(
           std::chrono::steady_clock::now().time_since_epoch().count()) *
       2654435761u) ^
      counter.fetch_add(1);
  char suffix[24];
  std::snprintf(suffix, sizeof(suffix), "%012llx", tag & 0xFFFFFFFFFFFFull);
  return folder + "/." + name.substr(0, 200) + "." + suffix;
}

// Makes a new file of a name of its own in `folder` (O_EXCL: never through
// a link, never over a file), for the file `name` that it will replace,
// with the permissions that a file made at the path gets; its descriptor
// and its path in *made, or -1 with errno set.
int MakeSideFile(const std::string& folder, const std::string& name,
                 std::string* made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *made = SideName(folder, name);
    int fd;
    do {
      fd = open(made->c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Whether the descriptor `fd`, which `path` names, is open for writing;
// CannotWrite in *error when not.
bool CheckWritableDescriptor(int fd, const std::string& path,
                             std::string* error) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
    *error = CannotWrite(path, std::strerror(EBADF));
    return false;
  }
  return true;
}

// What ReplaceByUnnamedFile answers where the file system makes no file
// without a name, or one cannot be named: the side file is made instead.
constexpr int kNoUnnamedFile = -1;

// Writes `bytes` into a file without a name in `folder`, with the mode and
// owner of `old` (when there is one), names it beside the file `name` and
// renames it over `target`: 0, errno's reason of a failure (nothing of its
// own left), or kNoUnnamedFile (nothing done).
int ReplaceByUnnamedFile(const std::string& folder, const std::string& name,
                         const std::string& target, const struct stat* old,
                         const std::string& bytes) {
  const int fd = MakeUnnamedFile(folder);
  if (fd < 0) return NoUnnamedFiles(errno) ? kNoUnnamedFile : errno;
  if ((old != nullptr && !KeepOwnerAndMode(fd, *old)) ||
      !WriteAll(fd, bytes.data(), bytes.size(), -1)) {
    const int reason = errno;
    close(fd);
    return reason;
  }
  int reason = 0;
  {
    // Named and renamed with the signals that end a program held off, so
    // that none comes between the two.
    const HeldSignals held;
    std::string made;
    bool named = false;
    for (int attempt = 0; attempt < 100 && !named; ++attempt) {
      made = SideName(folder, name);
      named = NameUnnamedFile(fd, made);
      if (!named && errno != EEXIST) break;
    }
    if (!named) {
      reason = kNoUnnamedFile;
    } else if (rename(made.c_str(), target.c_str()) != 0) {
      reason = errno;
      unlink(made.c_str());
    }
  }
  // Its bytes were all written before it was named.
  close(fd);
  return reason;
}

// ReplaceByUnnamedFile through a hidden file made beside the file (a
// program ended while it writes leaves it).
int ReplaceBySideFile(const std::string& folder, const std::string& name,
                      const std::string& target, const struct stat* old,
                      const std::string& bytes) {
  std::string made;
  const int fd = MakeSideFile(folder, name, &made);
  if (fd < 0) return errno;
  bool written = (old == nullptr || KeepOwnerAndMode(fd, *old)) &&
                 WriteAll(fd, bytes.data(), bytes.size(), -1);
  int reason = errno;
  if (close(fd) != 0 && written) {
    written = false;
    reason = errno;
  }
  if (written && rename(made.c_str(), target.c_str()) != 0) {
    written = false;
    reason = errno;
  }
  if (written) return 0;
  unlink(made.c_str());
  return reason;
}

// Whether a new file can be made in `folder`: one without a name where the
// file system makes such files (nothing is left of it, however the program
// ends), else a hidden one, removed at once. False with errno set.
bool CanMakeFileIn(const std::string& folder) {
  int fd = MakeUnnamedFile(folder);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (!NoUnnamedFiles(errno)) return false;
  std::string made;
  fd = MakeSideFile(folder, "write_check", &made);
  if (fd < 0) return false;
  close(fd);
  unlink(made.c_str());
  return true;
}

}  // namespace

const char kStandardInput[] = "/dev/stdin";

std::string TooLongToRead(const std::string& path) {
  return CannotRead(path, TooLongReason());
}

std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string CannotRead(const std::string& path, const std::string& reason) {
  return "cannot read " + PrintableText(path) + ": " + reason;
}

std::string CannotWrite(const std::string& path, const std::string& reason) {
  return "cannot write " + PrintableText(path) + ": " + reason;
}

bool ReadWholeFile(const std::string& path, std::string* bytes,
                   std::string* error) {
  std::string reason;
  const int fd = OpenForReading(path, &reason);
  if (fd < 0) {
    *error = CannotRead(path, reason);
    return false;
  }
  const bool read = ReadOpenFile(fd, path, bytes, error);
  close(fd);
  return read;
}

bool ReadOpenFile(int fd, const std::string& path, std::string* bytes,
                  std::string* error) {
  std::string read_bytes;
  const bool sized = IsRegularFile(fd);
  char chunk[1 << 16];
  try {
    struct stat status;
    if (sized && fstat(fd, &status) == 0 && status.st_size > 0) {
      read_bytes.reserve(static_cast<size_t>(status.st_size));
    }
    for (;;) {
      const ssize_t got = ReadSome(fd, chunk, sizeof(chunk));
      if (got < 0) {
        *error = CannotRead(path, std::strerror(errno));
        return false;
      }
      if (got == 0) break;
      if (!sized &&
          read_bytes.size() + static_cast<size_t>(got) > kMaxUnsizedFileBytes) {
        *error = TooLongToRead(path);
        return false;
      }
      read_bytes.append(chunk, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    *error = CannotRead(path, kNoMemoryReason);
    return false;
  }
  bytes->swap(read_bytes);
  return true;
}

bool CheckReadableFile(const std::string& path, std::string* error) {
  std::string reason;
  const int fd = OpenForReading(path, &reason);
  if (fd < 0) {
    *error = CannotRead(path, reason);
    return false;
  }
  close(fd);
  return true;
}

bool CheckWritableFile(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = CannotWrite(path, std::strerror(ENOENT));
    return false;
  }
  const int named = NamedDescriptor(path);
  if (named >= 0) return CheckWritableDescriptor(named, path, error);
  // A named pipe is never opened for the check: its reader would see the
  // check's close as the end of what it reads, and leave.
  struct stat there;
  if (stat(path.c_str(), &there) == 0 && S_ISFIFO(there.st_mode)) {
    *error = CannotWrite(path, kNamedPipeReason);
    return false;
  }
  // Tried where a symbolic link points (one that points nowhere yet names
  // the file that the write makes).
  const std::string target = FollowLinks(path);
  bool made = true;
  int fd = OpenForWriting(target, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = OpenForWriting(target, O_WRONLY);
  }
  if (fd < 0) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  close(fd);
  if (made) unlink(target.c_str());
  return true;
}

bool MakeWritableFolder(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = CannotWrite(path, std::strerror(ENOENT));
    return false;
  }
  // Each missing folder of the path, from the first.
  for (size_t slash = 1; slash <= path.size(); ++slash) {
    if (slash != path.size() && path[slash] != '/') continue;
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = CannotWrite(path, std::strerror(errno));
      return false;
    }
  }
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *error = CannotWrite(path, std::strerror(ENOTDIR));
    return false;
  }
  // A file can be made in it (read-only places refuse it, also to root).
  if (!CanMakeFileIn(path)) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  return true;
}

LineFile::~LineFile() {
  if (fd_ >= 0) close(fd_);
}

bool LineFile::Open(const std::string& path, std::string* error) {
  if (fd_ >= 0) close(fd_);
  path_ = path;
  std::string reason;
  fd_ = OpenForReading(path, &reason);
  if (fd_ < 0) {
    *error = CannotRead(path, reason);
    return false;
  }
  sized_ = IsRegularFile(fd_);
  Restart();
  return true;
}

void LineFile::Restart() {
  buffer_.clear();
  at_ = 0;
  read_bytes_ = 0;
  ended_ = false;
  error_.clear();
}

bool LineFile::Fill() {
  if (ended_ || fd_ < 0) return false;
  char chunk[1 << 16];
  const ssize_t got = ReadSome(fd_, chunk, sizeof(chunk));
  if (got < 0) {
    error_ = CannotRead(path_, std::strerror(errno));
    ended_ = true;
    return false;
  }
  if (got == 0) {
    ended_ = true;
    return false;
  }
  read_bytes_ += static_cast<size_t>(got);
  if (!sized_ && read_bytes_ > kMaxUnsizedFileBytes) {
    error_ = TooLongToRead(path_);
    ended_ = true;
    return false;
  }
  buffer_.erase(0, at_);
  at_ = 0;
  try {
    buffer_.append(chunk, static_cast<size_t>(got));
  } catch (const std::bad_alloc&) {
    error_ = CannotRead(path_, kNoMemoryReason);
    ended_ = true;
    return false;
  }
  return true;
}

bool LineFile::ReadLine(std::string* line) {
  size_t searched = at_;
  for (;;) {
    const size_t end = buffer_.find('\n', searched);
    if (end != std::string::npos) {
      if (!TakeLine(end - at_, line)) return false;
      at_ = end + 1;
      return true;
    }
    searched = buffer_.size() - at_;
    const bool filled = Fill();
    searched += at_;
    if (!filled) break;
  }
  if (!error_.empty() || at_ >= buffer_.size()) return false;
  // The last line, without a '\n'.
  if (!TakeLine(buffer_.size() - at_, line)) return false;
  at_ = buffer_.size();
  return true;
}

bool LineFile::TakeLine(size_t size, std::string* line) {
  try {
    line->assign(buffer_, at_, size);
  } catch (const std::bad_alloc&) {
    error_ = CannotRead(path_, kNoMemoryReason);
    ended_ = true;
    return false;
  }
  return true;
}

bool LineFile::Rewind() {
  if (fd_ < 0) return false;
  if (lseek(fd_, 0, SEEK_SET) != 0) {
    error_ = CannotRead(path_, std::strerror(errno));
    return false;
  }
  Restart();
  return true;
}

WrittenFile::~WrittenFile() {
  if (fd_ >= 0) close(fd_);
}

bool WrittenFile::Open(const std::string& path, std::string* error) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_.clear();
  target_.clear();
  error_.clear();
  device_ = 0;
  inode_ = 0;
  base_ = 0;
  appends_ = false;
  const int named = NamedDescriptor(path);
  if (named >= 0) {
    // Written as it is, at its offset: never reopened, emptied or removed.
    if (!CheckWritableDescriptor(named, path, error)) return false;
    fd_ = fcntl(named, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
      *error = CannotWrite(path, std::strerror(errno));
      return false;
    }
    // What is written starts at the descriptor's offset: WriteAt counts
    // from there (a pipe has none, and refuses it).
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    base_ = at > 0 ? at : 0;
    appends_ = (fcntl(fd_, F_GETFL) & O_APPEND) != 0;
    path_ = path;
    return true;
  }
  fd_ = OpenForWriting(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd_ < 0) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  struct stat status;
  const bool known = fstat(fd_, &status) == 0;
  if (known && S_ISDIR(status.st_mode)) {
    close(fd_);
    fd_ = -1;
    *error = CannotWrite(path, std::strerror(EISDIR));
    return false;
  }
  if (known && S_ISREG(status.st_mode)) {
    device_ = status.st_dev;
    inode_ = status.st_ino;
    // Removed where a link points, as by a plain path.
    target_ = FollowLinks(path);
  }
  path_ = path;
  return true;
}

bool WrittenFile::Write(const char* data, size_t size) {
  if (fd_ < 0 || !error_.empty()) {
    if (error_.empty()) error_ = CannotWrite(path_, std::strerror(EBADF));
    return false;
  }
  if (!WriteAll(fd_, data, size, -1)) {
    error_ = CannotWrite(path_, std::strerror(errno));
    return false;
  }
  return true;
}

bool WrittenFile::CanWriteBack() {
  if (fd_ < 0 || !error_.empty()) {
    if (error_.empty()) error_ = CannotWrite(path_, std::strerror(EBADF));
    return false;
  }
  if (appends_) {
    // Every write goes to the end of a file opened to append.
    error_ = CannotWrite(path_,
                         "it is open to append, where nothing written can be "
                         "written again");
    return false;
  }
  return true;
}

bool WrittenFile::WriteAt(const char* data, size_t size, long long offset) {
  if (!CanWriteBack()) return false;
  if (!WriteAll(fd_, data, size, offset + base_)) {
    error_ = CannotWrite(path_, std::strerror(errno));
    return false;
  }
  return true;
}

bool WrittenFile::Seek(long long offset) {
  if (!CanWriteBack()) return false;
  if (lseek(fd_, static_cast<off_t>(offset + base_), SEEK_SET) < 0) {
    error_ = CannotWrite(path_, std::strerror(errno));
    return false;
  }
  return true;
}

bool WrittenFile::Cut(long long offset) {
  if (!CanWriteBack()) return false;
  struct stat status;
  if (fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size > offset + base_ &&
      ftruncate(fd_, static_cast<off_t>(offset + base_)) != 0) {
    error_ = CannotWrite(path_, std::strerror(errno));
    return false;
  }
  return true;
}

bool WrittenFile::Close() {
  if (fd_ < 0) return error_.empty();
  const int closed = close(fd_);
  fd_ = -1;
  if (closed != 0 && error_.empty()) {
    error_ = CannotWrite(path_, std::strerror(errno));
  }
  return error_.empty();
}

void WrittenFile::Remove() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (target_.empty() || inode_ == 0) return;
  struct stat status;
  if (lstat(target_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_dev == device_ && status.st_ino == inode_) {
    unlink(target_.c_str());
  }
}

namespace {

// Follows the symbolic links from `path` up to a file that is no link, or
// up to a descriptor's entry (/dev/stdout, /proc/self/fd/N), which stands
// for the descriptor whatever it holds: the path reached, and in
// `*descriptor` the descriptor of such an entry (-1 where none is reached).
std::string WalkLinks(std::string path, int* descriptor) {
  *descriptor = -1;
  for (int hops = 0; hops < 40 && !path.empty(); ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    *descriptor = DescriptorEntry(path);
    if (*descriptor >= 0) break;
    std::string link(static_cast<size_t>(PATH_MAX), '\0');
    const ssize_t size = readlink(path.c_str(), &link[0], link.size());
    if (size <= 0 || static_cast<size_t>(size) >= link.size()) break;
    link.resize(static_cast<size_t>(size));
    const size_t slash = path.rfind('/');
    path = link[0] == '/' || slash == std::string::npos
               ? link
               : path.substr(0, slash + 1) + link;
  }
  return path;
}

}  // namespace

int NamedDescriptor(std::string path) {
  int descriptor;
  WalkLinks(std::move(path), &descriptor);
  return descriptor;
}

std::string FollowLinks(std::string path) {
  int descriptor;
  return WalkLinks(std::move(path), &descriptor);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes,
                    std::string* error) {
  if (path.empty()) {
    *error = CannotWrite(path, std::strerror(ENOENT));
    return false;
  }
  const int named = NamedDescriptor(path);
  if (named >= 0) {
    // A descriptor takes the bytes as it is (appended where it appends).
    if (!CheckWritableDescriptor(named, path, error)) return false;
    if (!WriteAll(named, bytes.data(), bytes.size(), -1)) {
      *error = CannotWrite(path, std::strerror(errno));
      return false;
    }
    return true;
  }
  const std::string target = FollowLinks(path);
  struct stat there;
  const bool exists = stat(target.c_str(), &there) == 0;
  if (exists && S_ISDIR(there.st_mode)) {
    *error = CannotWrite(path, std::strerror(EISDIR));
    return false;
  }
  if (exists && !S_ISREG(there.st_mode)) {
    // A device or a pipe takes the bytes itself; it is never replaced.
    WrittenFile file;
    if (!file.Open(path, error)) return false;
    if (!file.Write(bytes) || !file.Close()) {
      *error = file.error();
      return false;
    }
    return true;
  }
  std::string folder, name;
  SplitPath(target, &folder, &name);
  const struct stat* old = exists ? &there : nullptr;
  // The bytes go into a file without a name, which is named only once it is
  // whole, just before the rename: a program ended while it writes (by a
  // signal; SIGKILL, which cannot be held off, but between the naming and
  // the rename) leaves no file of its own. Where the file
  // system makes no such file, or it cannot be named (no /proc), into a
  // hidden one beside it.
  int reason = ReplaceByUnnamedFile(folder, name, target, old, bytes);
  if (reason == kNoUnnamedFile) {
    reason = ReplaceBySideFile(folder, name, target, old, bytes);
  }
  if (reason != 0) {
    *error = CannotWrite(path, std::strerror(reason));
    return false;
  }
  return true;
}

bool CheckReplaceableFile(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = CannotWrite(path, std::strerror(ENOENT));
    return false;
  }
  const int named = NamedDescriptor(path);
  if (named >= 0) return CheckWritableDescriptor(named, path, error);
  const std::string target = FollowLinks(path);
  struct stat there;
  if (stat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode)) {
    *error =
        CannotWrite(path, S_ISDIR(there.st_mode) ? std::strerror(EISDIR)
                                                 : "it is no regular file");
    return false;
  }
  std::string folder, name;
  SplitPath(target, &folder, &name);
  if (!CanMakeFileIn(folder)) {
    const int reason = errno;
    // The file is replaced by a new one: its folder must take it, however
    // the file itself may be written.
    *error = CannotWrite(
        path, reason == EACCES || reason == EPERM || reason == EROFS
                  ? std::string(std::strerror(reason)) +
                        ": no new file can be made in its folder " +
                        PrintableText(folder) + ", which replacing it takes"
                  : std::string(std::strerror(reason)));
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool CheckNotAnInput(const std::string& output,
                     const std::vector<std::string>& inputs,
                     std::string* error) {
  for (const std::string& input : inputs) {
    if (!input.empty() && SameFile(output, input)) {
      *error = CannotWrite(
          output,
          input == kStandardInput
              ? std::string("it is standard input, which is read")
              : "it is the file " + PrintableText(input) + " that is read");
      return false;
    }
  }
  return true;
}

int FinishStandardOutput(const char* program, int status) {
  // The reason of the write that failed before, when nothing failed since
  // (errno still holds a write's reason).
  const auto write_failure = [](int reason) {
    return reason == ENOSPC || reason == EPIPE || reason == EIO ||
           reason == EFBIG || reason == EDQUOT || reason == EBADF;
  };
  const int last = errno;
  const int before = write_failure(last) ? last : 0;
  // The flushes' own reason, when a write of theirs fails (C++'s flush of a
  // stream kept with C's writes what C's stream buffers).
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int now = errno;
  const int reason =
      now != 0 && (!flushed || write_failure(now)) ? now : before;
  if (flushed && !std::ferror(stdout) && !std::cout.fail()) return status;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
               reason != 0 ? std::strerror(reason) : "a write to it failed");
  // Said once: a later call finds nothing more.
  std::clearerr(stdout);
  std::cout.clear();
  std::fflush(stderr);
  return status == 0 ? 1 : status;
}

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

bool WriteThroughMemoryFile(
    const std::string& path,
    const std::function<bool(const std::string& memory_path,
                             std::string* error)>& write,
    std::string* error) {
  const int fd = memfd_create("written", MFD_CLOEXEC);
  if (fd < 0) {
    *error = CannotWrite(path, std::strerror(errno));
    return false;
  }
  const std::string memory_path = "/proc/self/fd/" + std::to_string(fd);
  if (!write(memory_path, error)) {
    close(fd);
    return false;
  }
  std::string bytes, read_error;
  const bool read = ReadWholeFile(memory_path, &bytes, &read_error);
  close(fd);
  if (!read) {
    // The reason alone: the file in memory is none that the user named.
    const std::string named = CannotRead(memory_path, "");
    *error = CannotWrite(path, read_error.substr(named.size()));
    return false;
  }
  return WriteWholeFile(path, bytes, error);
}

}  // namespace base
