// File operations of the analyzer, all through TolvarFileUtil, and path
// strings.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_FILE_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_BASE_FILE_UTIL_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "strings/stringpiece.h"

namespace yarlo {

class FileUtil {
 public:
  static bool CreateDirectory(const std::string& path);
  static bool RemoveDirectory(const std::string& path);
  static bool Unlink(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool DirectoryExists(const std::string& path);
  static bool Rename(const std::string& from, const std::string& to);
  // Copies the whole file; false when the source cannot be read (an empty
  // source included) or the target cannot be written.
  static bool CopyFile(const std::string& from, const std::string& to);
  static bool SameContent(const std::string& path1, const std::string& path2);
  static std::string JoinPath(const std::vector<StringPiece>& components);
  static void JoinPath(const std::vector<StringPiece>& components,
                       std::string* output);
  static std::string JoinPath(const std::string& path1,
                              const std::string& path2);
  static std::string Dirname(const std::string& path);
  static std::string Basename(const std::string& path);
  static std::string NormalizeSeparators(const std::string& path);
  // The last-modification time as the file system reports it.
  static bool ModificationTime(const std::string& path, double* time_stamp);

 private:
  FileUtil() = delete;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_FILE_UTIL_H_
