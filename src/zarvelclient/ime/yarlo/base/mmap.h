// A file image: the whole file read into a private buffer (nothing is
// mapped). In mode "r+" the buffer is written back as the whole file on
// request, on close and on destruction.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_MMAP_H_
#define ZARVELCLIENT_IME_YARLO_BASE_MMAP_H_

#include <cstddef>
#include <memory>
#include <string>

#include "zarvelclient/ime/yarlo/base/tolvar_file_util.h"

namespace yarlo {

class Mmap : public MmapSyncInterface {
 public:
  Mmap() = default;
  ~Mmap() override;
  Mmap(const Mmap&) = delete;
  Mmap& operator=(const Mmap&) = delete;

  // Mode "r" reads, "r+" reads and writes back; false for other modes, for
  // a file that cannot be read and for an empty file.
  bool Open(const char* filename, const char* mode);
  // Writes the data back when open for writing; false when that write
  // failed. The map is closed in every case.
  bool Close();
  bool SyncToFile() override;

  static bool IsPageLockSupported() { return false; }
  static int LockPages(const void*, size_t) { return -1; }
  static int UnlockPages(const void*, size_t) { return -1; }

  char* begin() { return data_.get(); }
  const char* begin() const { return data_.get(); }
  char* end() { return data_.get() + size_; }
  size_t size() const { return size_; }
  char& operator[](size_t i) { return data_[i]; }

 private:
  std::string filename_;
  std::unique_ptr<char[]> data_;
  bool write_mode_ = false;
  size_t size_ = 0;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_MMAP_H_
