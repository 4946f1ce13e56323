// A small portable file layer: path arithmetic on '/'-separated paths,
// whole-file reads and writes, existence and directory queries.
//
// Whole-file reads load a named file from the host's in-memory file table
// (VeskMemoryFileResource); writes, existence and directory queries go to the
// real file system. The file layer's error space "zovoru" (FILE_NOT_FOUND,
// MMAP_READ_ERROR) is registered here for callers that report file errors as
// error codes.
//
// Paths are never normalised: ".", ".." and repeated slashes pass through.
#ifndef ZOVORU_PORTABLE_COMPAT_FILE_BASE_COMPAT_FILE_H_
#define ZOVORU_PORTABLE_COMPAT_FILE_BASE_COMPAT_FILE_H_

#include <initializer_list>
#include <string>

#include "strings/stringpiece.h"

// Codes of the "zovoru" error space registered by this file.
const int kFileNotFoundError = -76001;
const int kMmapReadError = -76002;

// Replaces *output with every byte of the file `filename` of the host's
// in-memory file table. False (the host table has logged why, *output
// untouched) when the file cannot be opened or read whole.
bool ReadFileToString(const std::string& filename, std::string* output);
// ReadFileToString, and a failed check when it returns false.
void ReadFileToStringOrDie(const std::string& filename, std::string* output);

// Writes `data` as the whole new content of `filename` (created or
// truncated). False when the file cannot be opened or written.
bool WriteStringToFile(const std::string& data, const std::string& filename);
// WriteStringToFile, and a failed check when it returns false.
void WriteStringToFileOrDie(const std::string& data,
                            const std::string& filename);

// True when `path` can be opened for reading in the file system.
bool FileExists(const std::string& path);

namespace file {

// The result of the status forms below.
class FileStatus {
 public:
  explicit FileStatus(bool ok) : ok_(ok) {}
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Options of the status forms; they carry nothing.
struct Options {};
Options Defaults();

// Note the argument orders: the status forms take the file name first in
// both directions.
FileStatus GetContents(const std::string& filename, std::string* output,
                       const Options& options);
FileStatus SetContents(const std::string& filename, const std::string& data,
                       const Options& options);
FileStatus Exists(const std::string& path, const Options& options);
FileStatus IsDirectory(const std::string& path, const Options& options);

// The bytes after the last '/', the whole path when it has none, "" when it
// ends with '/'.
std::string Basename(StringPiece path);
// The bytes before the last '/', "" when the path has none.
std::string Dirname(StringPiece path);
// True when the path is not empty and starts with '/'.
bool IsAbsolutePath(StringPiece path);

namespace internal {
// Joins the components in order with one '/' at each joint: empty components
// are skipped, and of two slashes meeting at a joint only one is kept. With
// `from_last_absolute`, a later component that starts with '/' replaces
// everything joined before it.
std::string JoinPathImpl(bool from_last_absolute,
                         std::initializer_list<StringPiece> components);
}  // namespace internal

// JoinPath("root", "x/y") == "root/x/y"; JoinPath("a/", "/b") == "a/b".
template <typename... T>
std::string JoinPath(const T&... components) {
  return internal::JoinPathImpl(false, {StringPiece(components)...});
}

// JoinPathFromLastAbsolute("root", "/x", "y") == "/x/y".
template <typename... T>
std::string JoinPathFromLastAbsolute(const T&... components) {
  return internal::JoinPathImpl(true, {StringPiece(components)...});
}

}  // namespace file

#endif  // ZOVORU_PORTABLE_COMPAT_FILE_BASE_COMPAT_FILE_H_
