/*
 * Loads a whole file into a heap buffer and, in mode "r+", writes that buffer back through
 * TolvarFileUtil, which has the object registered from a successful Open until Close.
 */
#include "zarvelclient/ime/yarlo/base/mmap.h"

#include <cstring>

#include "base/logging.h"

namespace yarlo {

Mmap::~Mmap() { Close(); }

bool Mmap::Open(const char* filename, const char* mode) {
  // Reopening writes back and drops the earlier contents first, so a failed Open leaves the object
  // empty and in read mode.
  Close();
  bool write;
  if (std::strcmp(mode, "r") == 0) {
    write = false;
  } else if (std::strcmp(mode, "r+") == 0) {
    write = true;
  } else {
    return false;
  }
  std::string content;
  if (!TolvarFileUtil::ReadWholeFile(filename, &content)) return false;
  if (content.empty()) return false;
  size_ = content.size();
  data_.reset(new char[size_]);
  std::memcpy(data_.get(), content.data(), size_);
  filename_ = filename;
  write_mode_ = write;
  if (write_mode_) TolvarFileUtil::RegisterMemoryMap(this);
  return true;
}

bool Mmap::Close() {
  bool ok = true;
  // The buffer must still be alive here. Clearing write_mode_ makes a second Close, such as the
  // destructor's, skip the write.
  if (write_mode_) {
    TolvarFileUtil::UnregisterMemoryMap(this);
    ok = TolvarFileUtil::WriteWholeFile(filename_,
                                        std::string(data_.get(), size_));
    write_mode_ = false;
  }
  data_.reset();
  size_ = 0;
  return ok;
}

bool Mmap::SyncToFile() {
  if (!write_mode_) {
    LOG(ERROR) << "Mmap::SyncToFile error. This file is opened in read mode: "
               << filename_;
    return false;
  }
  return TolvarFileUtil::WriteWholeFile(filename_,
                                        std::string(data_.get(), size_));
}

}  // namespace yarlo
