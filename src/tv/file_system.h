// The local file systems of the platform: one directory per kind
// (persistent, temporary) under the platform's file-system root.
//
// Paths name files inside a file system. They are relative ("voices/en.cfg";
// a leading '/' is refused), normalised ("." and empty components dropped),
// and may not contain "..". No symbolic link inside a file system is
// followed: every component is opened without following links, and a link
// anywhere on the way makes the operation fail with TV_ERROR_NOACCESS.
//
// Every operation with a callback follows the platform's result convention
// (tv/types.h): with a required callback it returns TV_OK_COMPLETIONPENDING
// and the result (also an error in the arguments) comes through the callback
// on the main thread.
#ifndef TV_FILE_SYSTEM_H_
#define TV_FILE_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tv/completion_callback.h"
#include "tv/instance_handle.h"
#include "tv/types.h"
#include "tv/var.h"

namespace tv {

namespace internal {
struct FileSystemState;
struct FileIOState;
}  // namespace internal

// The folder, under the platform's file-system root, that holds the
// local file system of the kind `type` ("persistent" or "temporary").
const char* FileSystemKindDirectory(TV_FileSystemType type);

// A file system. Copies share it.
class FileSystem {
 public:
  FileSystem() = default;  // null
  // Null unless `type` is a local kind.
  FileSystem(const InstanceHandle& instance, TV_FileSystemType type);

  bool is_null() const { return state_ == nullptr; }
  TV_FileSystemType GetType() const;

  // Makes the file system's directory when it is missing; the result is
  // TV_OK when it is usable. `expected_size` is advisory.
  int32_t Open(int64_t expected_size, const CompletionCallback& callback);

 private:
  friend class FileRef;
  std::shared_ptr<internal::FileSystemState> state_;
};

// A file or directory of a file system, named by its path. Copies are
// independent.
class FileRef {
 public:
  FileRef() = default;  // null
  // Null (after an ERROR record) when the path is refused (see above).
  FileRef(const FileSystem& file_system, const char* path);

  bool is_null() const { return state_ == nullptr; }
  TV_FileSystemType GetFileSystemType() const;

  // The path inside the file system, with a leading '/' ("/" for the root,
  // "/voices/en.cfg" for "voices/en.cfg"); undefined for a null reference.
  Var GetPath() const;
  // Where the file stands on disk: the folder of its file system under the
  // platform's file-system root, as the root was given, and its path there
  // ("ROOT/temporary/voices/en.cfg"); its path inside the file system when
  // the file system has not been opened. For records that name the file.
  std::string GetDiskPath() const;
  // The last component ("/" for the root).
  Var GetName() const;
  // The directory that holds this one (the root is its own parent).
  FileRef GetParent() const;

  // Makes the directory. TV_MAKEDIRECTORYFLAG_WITH_ANCESTORS makes missing
  // ancestors too; TV_MAKEDIRECTORYFLAG_EXCLUSIVE fails on an existing
  // directory. An existing non-directory gives TV_ERROR_FILEEXISTS.
  int32_t MakeDirectory(int32_t make_directory_flags,
                        const CompletionCallback& callback);

  // Deletes the file or empty directory (not the root).
  int32_t Delete(const CompletionCallback& callback);

  // For the directory that this reference names: each regular file in it
  // whose name starts with `prefix` and that no process holds open as a
  // file that its FileIO made (see FileIO::Open) is given to `abandoned`,
  // with its name and the seconds since it was last written, and
  // deleted when that answers true. The result is the number of files
  // deleted. No link is followed, and nothing is allocated but the
  // directory's listing.
  int32_t DeleteAbandonedFiles(const char* prefix,
                               bool (*abandoned)(const char* name,
                                                 double age_seconds),
                               const CompletionCallback& callback);

  // Renames this file to `new_file_ref`, a reference in the same file system
  // whose directory exists, in one step: a file already there is replaced
  // (anyone who has it open or mapped keeps its old bytes), and a reader of
  // the new name finds either the old file or the whole new one. Fails with
  // TV_ERROR_NOTAFILE when a directory stands in the way.
  int32_t Rename(const FileRef& new_file_ref,
                 const CompletionCallback& callback);

 private:
  friend class FileIO;
  std::shared_ptr<internal::FileSystemState> state_;
  std::vector<std::string> components_;
};

// A whole regular file mapped into memory read-only and private, as FileIO::Map
// makes it. The bytes are read from the file as they are touched; no copy is
// made. The mapping outlives the descriptor it was made from and the file's
// name (a file deleted or replaced on disk stays readable through it), but a
// file changed in place shows its new bytes, and one cut shorter than the
// mapping must not be read past its new end. Unmapped by the destructor.
class FileMapping {
 public:
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  const char* data() const { return data_; }
  int64_t size() const { return size_; }

  // Drops the pages that lie wholly inside `offset` .. `offset` + `length`
  // (clamped to the mapping) from resident memory; they are read from the
  // file again when next touched. For a pass over the whole file (a digest)
  // that should not keep it resident.
  void ReleasePages(int64_t offset, int64_t length) const;

 private:
  friend class FileIO;
  FileMapping(const char* data, int64_t size) : data_(data), size_(size) {}

  const char* const data_;
  const int64_t size_;
};

// An open file of a file system. Copies share it; the last one closes it.
class FileIO {
 public:
  FileIO() = default;  // null
  explicit FileIO(const InstanceHandle& instance);

  bool is_null() const { return state_ == nullptr; }

  // Opens a regular file with TV_FILEOPENFLAG_* flags (read and/or write;
  // create, truncate, exclusive, append). Once per object. A file that the
  // open makes to be written (write, create and exclusive) is held under an
  // advisory lock (flock) until it is closed or the process ends, however
  // it ends: FileRef::DeleteAbandonedFiles passes it over meanwhile.
  int32_t Open(const FileRef& file_ref, int32_t open_flags,
               const CompletionCallback& callback);
  // Fills `info` (which must stay valid until the completion runs).
  int32_t Query(TV_FileInfo* info, const CompletionCallback& callback);
  // Reads up to `bytes_to_read` bytes at `offset` into `buffer`; the result
  // is the count read, 0 at the end of the file.
  int32_t Read(int64_t offset, char* buffer, int32_t bytes_to_read,
               const CompletionCallback& callback);
  // Writes `bytes_to_write` bytes at `offset` (at the end with the append
  // flag); the result is the count written.
  int32_t Write(int64_t offset, const char* buffer, int32_t bytes_to_write,
                const CompletionCallback& callback);
  // Maps the whole file (opened for reading) into `*mapping`, which must
  // stay valid until the completion runs; it is set only on TV_OK. A file
  // without bytes cannot be mapped (TV_ERROR_FAILED).
  int32_t Map(std::unique_ptr<FileMapping>* mapping,
              const CompletionCallback& callback);
  // Closes the file; later operations fail.
  void Close();
  // The system's reason (as strerror gives it) of the last Read or Write
  // that failed ("No space left on device"), empty while none has: the
  // result codes tell only the kind.
  std::string GetErrorDetail() const;

 private:
  std::shared_ptr<internal::FileIOState> state_;
};

// For tests: while `result` is an error code, every FileRef::Delete fails
// with it and removes nothing, as on a platform that cannot remove a file
// still held open elsewhere. TV_OK (the default) deletes again.
void SetDeleteFailureForTesting(int32_t result);

}  // namespace tv

#endif  // TV_FILE_SYSTEM_H_
