/*
 * Implements the file helpers in two layers: plain functions that return bool, and forms in
 * namespace file that wrap that bool in a FileStatus and ignore their options. Reads go through
 * VeskMemoryFileResource while writes and queries use the real file system, so a file just written
 * to disk is not thereby readable with ReadFileToString. The path functions work on the text alone
 * and touch no file.
 */
#include "zovoru/portable/compat/file/base/compat_file.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/logging.h"
#include "zovoru/common/error_code.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace {

// Being namespace-scope objects, the two registrations are constructed at program start-up, with
// no call needed from the users of the codes.
const ErrorCodeRegistration kRegisterFileNotFound("zovoru", "FILE_NOT_FOUND",
                                                  kFileNotFoundError,
                                                  "File Not Found Error");
const ErrorCodeRegistration kRegisterMmapReadError("zovoru", "MMAP_READ_ERROR",
                                                   kMmapReadError,
                                                   "MMAP File Read Error");

}  // namespace

bool ReadFileToString(const std::string& filename, std::string* output) {
  zovoru::tts::VeskMemoryFileResource file;
  if (!file.Open(filename, 0, false)) return false;
  const int64 size = file.Size();
  // The bytes go into a local string and are swapped out only after a full read, which is what
  // leaves *output alone on failure. An empty file skips the read and still succeeds.
  std::string content(size, '\0');
  if (size > 0 && file.read(&content[0], 1, size) != size) return false;
  output->swap(content);
  return true;
}

void ReadFileToStringOrDie(const std::string& filename, std::string* output) {
  CHECK(ReadFileToString(filename, output)) << "file_name: " << filename;
}

bool WriteStringToFile(const std::string& data, const std::string& filename) {
  std::ofstream out(filename,
                    std::ios::out | std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(data.data(), data.size());
  out.close();
  // A failing close sets only the fail state; a failed write sets bad.
  return !out.bad();
}

void WriteStringToFileOrDie(const std::string& data,
                            const std::string& filename) {
  CHECK(WriteStringToFile(data, filename)) << "file_name: " << filename;
}

bool FileExists(const std::string& path) {
  std::ifstream in(path);
  return in.good();
}

namespace file {

Options Defaults() { return Options(); }

FileStatus GetContents(const std::string& filename, std::string* output,
                       const Options& /*options*/) {
  return FileStatus(ReadFileToString(filename, output));
}

FileStatus SetContents(const std::string& filename, const std::string& data,
                       const Options& /*options*/) {
  return FileStatus(WriteStringToFile(data, filename));
}

FileStatus Exists(const std::string& path, const Options& /*options*/) {
  return FileStatus(FileExists(path));
}

FileStatus IsDirectory(const std::string& path, const Options& /*options*/) {
  struct stat info;
  // `info` is filled only when stat succeeds, so the mode test must come second. stat follows
  // symbolic links, so a link to a directory counts as one.
  return FileStatus(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

std::string Basename(StringPiece path) {
  const StringPiece::size_type slash = path.rfind('/');
  if (slash == StringPiece::npos) return path.ToString();
  // For "a/b/" the slash is the last byte, so the piece starts at the end of the path and is
  // empty.
  return StringPiece(path, slash + 1).ToString();
}

std::string Dirname(StringPiece path) {
  const StringPiece::size_type slash = path.rfind('/');
  if (slash == StringPiece::npos) return std::string();
  // The slash itself is dropped even when it is the root: "/a" gives "", the same as a path with
  // no slash.
  return StringPiece(path, 0, slash).ToString();
}

bool IsAbsolutePath(StringPiece path) {
  return !path.empty() && path[0] == '/';
}

namespace internal {

std::string JoinPathImpl(bool from_last_absolute,
                         std::initializer_list<StringPiece> components) {
  std::string result;
  for (StringPiece component : components) {
    // Past this test component[0] exists, and a skipped component adds no slash.
    if (component.empty()) continue;
    if (result.empty()) {
      result.assign(component.data(), component.size());
      continue;
    }
    const bool result_slash = result.back() == '/';
    const bool component_slash = component[0] == '/';
    // Must be tested before the slash-merging cases, which would otherwise join "root" and "/x" as
    // "root/x" instead of starting again from "/x".
    if (component_slash && from_last_absolute) {
      result.assign(component.data(), component.size());
    } else if (result_slash && component_slash) {
      // Drops a single slash, so "a/" and "//b" give "a//b".
      result.append(component.data() + 1, component.size() - 1);
    } else if (result_slash || component_slash) {
      result.append(component.data(), component.size());
    } else {
      result += '/';
      result.append(component.data(), component.size());
    }
  }
  return result;
}

}  // namespace internal
}  // namespace file
