// The FileResource kind over a block of bytes in memory: either a whole file
// read once into an owned block (Open), or bytes the caller already holds,
// presented without a copy (the lending constructor). `FileKind` is the kind
// used to read the file; the engine uses SimpleFileResource.
#ifndef ZOVORU_TTS_ENGINE_FILE_MEMORY_FILE_RESOURCE_IMPL_H_
#define ZOVORU_TTS_ENGINE_FILE_MEMORY_FILE_RESOURCE_IMPL_H_

#include <cassert>
#include <cstdlib>
#include <string>

#include "base/integral_types.h"
#include "base/logging.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/file/memory_block.h"

namespace zovoru {
namespace tts {

template <typename FileKind>
class MemoryFileResourceImpl : public FileResource {
 public:
  // Holds nothing; Eof() is true until Open succeeds.
  MemoryFileResourceImpl() = default;

  // Presents `length` bytes at `data` as a resource named "buffer". The
  // bytes must outlive the object and are never written or freed.
  MemoryFileResourceImpl(const char* data, int64 length)
      : start_(data), cur_pos_(data), length_(length) {
    assert(length >= 0);
    assert(data != nullptr || length == 0);
    set_path("buffer");
  }

  ~MemoryFileResourceImpl() override {
    if (owns_) std::free(const_cast<char*>(start_));
  }

  // A new resource over the same block, not owning it, at position 0. It
  // must not outlive this object when this object owns the block.
  FileResource* Clone() override {
    MemoryFileResourceImpl* clone = new MemoryFileResourceImpl(start_, length_);
    clone->set_path(path());
    return clone;
  }

  int64 Size() override { return length_; }

  // Reads the whole file at `path` into an owned block. Mode other than 0 is
  // refused silently.
  bool Open(const std::string& path, int32 mode, bool /*flag*/) override {
    if (mode != 0) return false;
    FileKind file;
    if (!file.Open(path, 0, false)) return false;
    set_path("");
    const int64 length = file.Size();
    if (length < 0) {
      LOG(ERROR) << "Failed to determine the size of \"" << path << "\"!";
      return false;
    }
    // A stream that claims more than it holds (a directory claims the
    // largest offset) must not make us allocate that much: its last byte has
    // to be readable first.
    char last;
    if (length > 0 && (!file.Seek(0, length - 1) ||
                       file.read(&last, 1, 1) != 1 || !file.Seek(0, 0))) {
      LOG(ERROR) << "Failed to read entire file (read 0 bytes, wanted "
                 << length << " bytes)!";
      return false;
    }
    // malloc(0) may return null; an empty file still gets a block.
    char* block = static_cast<char*>(
        std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (block == nullptr) {
      LOG(ERROR) << "Failed to allocate " << length << " bytes!";
      return false;
    }
    const int64 count = length > 0 ? file.read(block, 1, length) : 0;
    if (count != length) {
      LOG(ERROR) << "Failed to read entire file (read " << count
                 << " bytes, wanted " << length << " bytes)!";
      std::free(block);
      return false;
    }
    // A second Open replaces the block instead of leaking the first one.
    if (owns_) std::free(const_cast<char*>(start_));
    start_ = block;
    cur_pos_ = block;
    length_ = length;
    owns_ = true;
    set_path(path);
    return true;
  }

  bool Seek(int32 origin, int64 offset) override {
    int64 target;
    if (!memory_block::SeekTarget(length_, Tell(), origin, offset, &target)) {
      return false;
    }
    cur_pos_ = start_ + target;
    return true;
  }

  int64 Tell() override { return cur_pos_ - start_; }
  const char* Data() override { return cur_pos_; }
  bool IsMemoryResource() override { return true; }
  bool Eof() override { return start_ == nullptr || Tell() >= length_; }
  bool Flush() override { return true; }
  void Rewind() override { cur_pos_ = start_; }

  // Copies the whole elements that fit; a read that does not fit whole logs
  // a truncation record first.
  int64 read(void* destination, int64 sizeof_element, int64 count) override {
    const int64 n =
        memory_block::Read(start_, length_, Tell(), destination, sizeof_element,
                           count, /*log_truncation=*/true);
    cur_pos_ += n * sizeof_element;
    return n;
  }

  int Getc() override {
    if (start_ == nullptr || Tell() >= length_) return -1;
    return static_cast<unsigned char>(*cur_pos_++);
  }

  // Moves back one byte unless at the start; returns c. The block does not
  // change.
  int Ungetc(int c) override {
    if (Tell() > 0) --cur_pos_;
    return c;
  }

  char* Gets(char* buffer, int count) override {
    return memory_block::Gets(this, buffer, count);
  }

  int64 WriteRaw(const void*, int64, int64) override { return 0; }

 private:
  const char* start_ = nullptr;
  const char* cur_pos_ = nullptr;
  int64 length_ = 0;
  bool owns_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_MEMORY_FILE_RESOURCE_IMPL_H_
