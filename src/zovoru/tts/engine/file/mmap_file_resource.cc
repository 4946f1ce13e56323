#include "zovoru/tts/engine/file/mmap_file_resource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"
#include "zovoru/tts/engine/file/memory_block.h"

namespace zovoru {
namespace tts {

MmapFileResource::~MmapFileResource() {
  if (start_ != nullptr && owns_mapping_) {
    munmap(const_cast<char*>(start_), static_cast<size_t>(length_));
  }
  start_ = nullptr;
  cur_pos_ = nullptr;
  length_ = 0;
  owns_mapping_ = false;
}

MmapFileResource* MmapFileResource::Create(const std::string& path,
                                           int32 mode) {
  std::unique_ptr<MmapFileResource> resource(new MmapFileResource);
  if (!resource->Open(path, mode, false)) {
    LOG(ERROR) << "Failed to open \"" << path << "\" for reading";
    return nullptr;
  }
  return resource.release();
}

FileResource* MmapFileResource::Clone() { return Create(path(), 0); }

bool MmapFileResource::Open(const std::string& path, int32 mode,
                            bool /*flag*/) {
  if (mode != 0) return false;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    LOG(ERROR) << "Can't find file \"" << path << "\"";
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOG(ERROR) << "Can't open file \"" << path << "\"";
    return false;
  }
  // The length is taken from the opened descriptor, so it describes the file
  // that is mapped even if the path was replaced after the status query.
  struct stat opened;
  const int64 length =
      fstat(fd, &opened) == 0 ? static_cast<int64>(opened.st_size) : -1;
  void* mapping = MAP_FAILED;
  int map_error = 0;
  if (length > 0) {
    mapping = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED,
                   fd, 0);
    if (mapping == MAP_FAILED) map_error = errno;
  }
  const bool closed = close(fd) == 0;
  // A mapping that the address space has no room for is memory that cannot
  // be had: a failed allocation, not a file that cannot be read.
  if (map_error == ENOMEM) throw std::bad_alloc();
  if (!closed || mapping == MAP_FAILED) {
    // A mapping made before a failed close would otherwise be lost.
    if (mapping != MAP_FAILED) munmap(mapping, static_cast<size_t>(length));
    LOG(ERROR) << "Can't mmap file \"" << path << "\"";
    return false;
  }
  // A second Open replaces the mapping instead of leaking the first one.
  if (start_ != nullptr && owns_mapping_) {
    munmap(const_cast<char*>(start_), static_cast<size_t>(length_));
  }
  start_ = static_cast<const char*>(mapping);
  cur_pos_ = start_;
  length_ = length;
  owns_mapping_ = true;
  set_path(path);
  zovoru::NoteLoadedFile(path, length);
  return true;
}

bool MmapFileResource::Seek(int32 origin, int64 offset) {
  int64 target;
  if (!memory_block::SeekTarget(length_, Tell(), origin, offset, &target)) {
    return false;
  }
  cur_pos_ = start_ + target;
  return true;
}

bool MmapFileResource::Eof() { return start_ == nullptr || Tell() >= length_; }

int64 MmapFileResource::read(void* destination, int64 sizeof_element,
                             int64 count) {
  const int64 n = memory_block::Read(start_, length_, Tell(), destination,
                                     sizeof_element, count,
                                     /*log_truncation=*/false);
  cur_pos_ += n * sizeof_element;
  return n;
}

int MmapFileResource::Getc() {
  if (start_ == nullptr || Tell() >= length_) return -1;
  return static_cast<unsigned char>(*cur_pos_++);
}

int MmapFileResource::Ungetc(int c) {
  if (Tell() > 0) --cur_pos_;
  return c;
}

char* MmapFileResource::Gets(char* buffer, int count) {
  return memory_block::Gets(this, buffer, count);
}

}  // namespace tts
}  // namespace zovoru
