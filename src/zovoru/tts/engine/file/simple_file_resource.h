// The FileResource kind over a C library stream: the only kind that writes.
// Each operation is one call of the C library on the stream.
#ifndef ZOVORU_TTS_ENGINE_FILE_SIMPLE_FILE_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_FILE_SIMPLE_FILE_RESOURCE_H_

#include <cstdio>
#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

class SimpleFileResource : public FileResource {
 public:
  SimpleFileResource() = default;
  // Closes the stream.
  ~SimpleFileResource() override;

  // Opens `path` in `mode` ("rb" for 0, "wb" otherwise); the caller owns the
  // result. Null after an ERROR record when the file cannot be opened.
  static SimpleFileResource* Create(const std::string& path, int32 mode);

  // A new stream on the same path, opened for reading.
  FileResource* Clone() override;
  // Seeks to the end and back; the position is unchanged. -1 when the
  // stream cannot tell its position.
  int64 Size() override;
  bool Open(const std::string& path, int32 mode, bool flag) override;
  bool Seek(int32 origin, int64 offset) override;
  int64 Tell() override;
  const char* Data() override { return nullptr; }
  bool IsMemoryResource() override { return false; }
  bool Eof() override;
  bool Flush() override;
  void Rewind() override;
  int64 read(void* destination, int64 sizeof_element, int64 count) override;
  int Getc() override;
  int Ungetc(int c) override;
  char* Gets(char* buffer, int count) override;
  int64 WriteRaw(const void* source, int64 sizeof_element,
                 int64 count) override;

 private:
  FILE* file_ = nullptr;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_SIMPLE_FILE_RESOURCE_H_
