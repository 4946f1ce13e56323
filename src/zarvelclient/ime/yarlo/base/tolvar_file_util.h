// Whole-file access to the analyzer's file system.
//
// Every file operation of the library goes through the static functions of
// TolvarFileUtil, which forward to one process-wide file-system object (or
// to one installed with SetFileSystemInterface). The object reads and writes
// files whole with the system's file calls on the calling thread.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_TOLVAR_FILE_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_BASE_TOLVAR_FILE_UTIL_H_

#include <string>

#include "base/integral_types.h"

namespace tv {
class Instance;
}  // namespace tv

namespace yarlo {

// What a query tells about a path.
struct FileInfo {
  int64 size = 0;
  int32 type = 0;  // 0 regular file, 1 directory, 2 other
  int32 system_type = 0;
  double creation_time = 0;
  double last_access_time = 0;
  double last_modified_time = 0;
};

// An object that can write itself back to its file.
class MmapSyncInterface {
 public:
  virtual ~MmapSyncInterface() = default;
  virtual bool SyncToFile() = 0;
};

class TolvarFileSystemInterface {
 public:
  virtual ~TolvarFileSystemInterface() = default;
  virtual bool Open(tv::Instance* instance, int64 expected_size) = 0;
  virtual bool PathExists(const std::string& path) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  virtual bool ReadWholeFile(const std::string& path, std::string* out) = 0;
  virtual bool WriteWholeFile(const std::string& path,
                              const std::string& data) = 0;
  virtual bool CreateDirectory(const std::string& path) = 0;
  virtual bool Delete(const std::string& path) = 0;
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool RegisterMemoryMap(MmapSyncInterface* mmap) = 0;
  virtual bool UnregisterMemoryMap(MmapSyncInterface* mmap) = 0;
  virtual bool SyncAllMemoryMaps() = 0;
  virtual bool Query(const std::string& path, FileInfo* info) = 0;
};

class TolvarFileUtil {
 public:
  // Every function below uses `fs` instead of the process-wide object while
  // it is set (not owned; null returns to the process-wide object).
  static void SetFileSystemInterface(TolvarFileSystemInterface* fs);
  static bool Open(tv::Instance* instance, int64 expected_size);
  static bool PathExists(const std::string& path);
  static bool IsDirectory(const std::string& path);
  static bool ReadWholeFile(const std::string& path, std::string* out);
  // Deletes the path first (its result ignored), then writes it whole.
  static bool WriteWholeFile(const std::string& path, const std::string& data);
  static bool Delete(const std::string& path);
  static bool CreateDirectory(const std::string& path);
  static bool Rename(const std::string& from, const std::string& to);
  static bool RegisterMemoryMap(MmapSyncInterface* mmap);
  static bool UnregisterMemoryMap(MmapSyncInterface* mmap);
  static bool SyncAllMemoryMaps();
  static bool Query(const std::string& path, FileInfo* info);

 private:
  TolvarFileUtil() = delete;
};

namespace file_io {
// Reads exactly `size` bytes from the descriptor into *out (64-bit sizes);
// false on an error or when the data ends early (a read that returns no
// byte while bytes are missing ends the operation). `path` names the file
// in messages.
bool ReadFully(int fd, int64 size, const std::string& path, std::string* out);
// Writes all of `data`; false on an error or a write that makes no
// progress.
bool WriteFully(int fd, const std::string& data, const std::string& path);
}  // namespace file_io

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_TOLVAR_FILE_UTIL_H_
