// The read-only FileResource kind over a memory mapping of a whole file.
// Data() gives zero-copy access to the mapped bytes; reads and seeks work as
// on the other memory kinds. The mapping is never written.
#ifndef ZOVORU_TTS_ENGINE_FILE_MMAP_FILE_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_FILE_MMAP_FILE_RESOURCE_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

class MmapFileResource : public FileResource {
 public:
  MmapFileResource() = default;
  // Unmaps the file when the mapping is owned.
  ~MmapFileResource() override;

  // Maps `path`; the caller owns the result. Null after an ERROR record when
  // the file cannot be mapped or the mode is not 0; a std::bad_alloc when
  // the address space has no room for the mapping (as Open).
  static MmapFileResource* Create(const std::string& path, int32 mode);

  // A second, independent mapping of the same file.
  FileResource* Clone() override;
  int64 Size() override { return length_; }
  // Maps the whole file read-only. Mode other than 0 is refused silently;
  // an empty file cannot be mapped. A mapping that the address space has
  // no room for throws std::bad_alloc, as memory that cannot be had does.
  bool Open(const std::string& path, int32 mode, bool flag) override;
  bool Seek(int32 origin, int64 offset) override;
  int64 Tell() override { return cur_pos_ - start_; }
  const char* Data() override { return cur_pos_; }
  bool IsMemoryResource() override { return true; }
  bool Eof() override;
  bool Flush() override { return true; }
  void Rewind() override { cur_pos_ = start_; }
  int64 read(void* destination, int64 sizeof_element, int64 count) override;
  int Getc() override;
  // Moves back one byte unless at the start; returns c. The mapped bytes do
  // not change.
  int Ungetc(int c) override;
  char* Gets(char* buffer, int count) override;
  int64 WriteRaw(const void*, int64, int64) override { return 0; }

  int64 mapped_size() const { return length_; }
  void set_owns_mapping() { owns_mapping_ = true; }

 private:
  const char* start_ = nullptr;
  const char* cur_pos_ = nullptr;
  int64 length_ = 0;
  bool owns_mapping_ = false;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_MMAP_FILE_RESOURCE_H_
