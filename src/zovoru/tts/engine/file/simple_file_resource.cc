#include "zovoru/tts/engine/file/simple_file_resource.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

#include "base/logging.h"
#include "zovoru/portable/compat/base/load_memory_meter.h"

namespace zovoru {
namespace tts {
namespace {

// True when `count` elements of `sizeof_element` bytes describe a buffer the
// C library can be handed: both non-negative and their product in range.
bool ValidElements(int64 sizeof_element, int64 count) {
  int64 bytes;
  return sizeof_element >= 0 && count >= 0 &&
         !__builtin_mul_overflow(sizeof_element, count, &bytes);
}

}  // namespace

SimpleFileResource::~SimpleFileResource() {
  if (file_ != nullptr) std::fclose(file_);
}

SimpleFileResource* SimpleFileResource::Create(const std::string& path,
                                               int32 mode) {
  SimpleFileResource* resource = new SimpleFileResource;
  if (!resource->Open(path, mode, false)) {
    LOG(ERROR) << "Failed to open \"" << path << "\" for "
               << (mode == 0 ? "reading" : "writing");
    delete resource;
    return nullptr;
  }
  return resource;
}

FileResource* SimpleFileResource::Clone() { return Create(path(), 0); }

int64 SimpleFileResource::Size() {
  const int64 saved = Tell();
  if (saved < 0 || !Seek(SEEK_END, 0)) return -1;
  const int64 size = Tell();
  Seek(SEEK_SET, saved);
  return size;
}

bool SimpleFileResource::Open(const std::string& path, int32 mode,
                              bool /*flag*/) {
  FILE* file = std::fopen(path.c_str(), mode == 0 ? "rb" : "wb");
  if (file == nullptr) {
    LOG(ERROR) << "Failed to fopen path \"" << path << "\"!";
    return false;
  }
  // A folder opens for reading, but holds no bytes that read(2) gives (and
  // its size is none of its contents): it is refused as a file.
  struct stat opened;
  if (fstat(fileno(file), &opened) == 0 && S_ISDIR(opened.st_mode)) {
    LOG(ERROR) << "Failed to open \"" << path << "\": a folder, not a file";
    std::fclose(file);
    return false;
  }
  // A second Open replaces the stream instead of leaking the first one.
  if (file_ != nullptr) std::fclose(file_);
  file_ = file;
  set_path(path);
  set_mode(mode);
  if (mode == 0) {
    struct stat status;
    if (fstat(fileno(file_), &status) == 0) {
      zovoru::NoteLoadedFile(path, static_cast<int64>(status.st_size));
    }
  }
  return true;
}

bool SimpleFileResource::Seek(int32 origin, int64 offset) {
  if (file_ == nullptr) return false;
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return false;
  }
  return fseeko(file_, static_cast<off_t>(offset), whence) == 0;
}

int64 SimpleFileResource::Tell() {
  if (file_ == nullptr) return -1;
  return ftello(file_);
}

bool SimpleFileResource::Eof() {
  return file_ == nullptr || std::feof(file_) != 0;
}

bool SimpleFileResource::Flush() {
  return file_ != nullptr && std::fflush(file_) == 0;
}

void SimpleFileResource::Rewind() {
  if (file_ != nullptr) std::rewind(file_);
}

int64 SimpleFileResource::read(void* destination, int64 sizeof_element,
                               int64 count) {
  if (file_ == nullptr) return 0;
  if (!ValidElements(sizeof_element, count)) {
    LOG(ERROR) << "Invalid read of " << count << " elements of "
               << sizeof_element << " bytes from \"" << path() << "\"";
    return 0;
  }
  return static_cast<int64>(std::fread(destination,
                                       static_cast<size_t>(sizeof_element),
                                       static_cast<size_t>(count), file_));
}

int SimpleFileResource::Getc() {
  return file_ == nullptr ? EOF : std::fgetc(file_);
}

int SimpleFileResource::Ungetc(int c) {
  return file_ == nullptr ? EOF : std::ungetc(c, file_);
}

char* SimpleFileResource::Gets(char* buffer, int count) {
  // With room for the terminator only there is no line to read: null and
  // nothing stored, whatever the C library would do with such a count.
  if (file_ == nullptr || count < 2) return nullptr;
  return std::fgets(buffer, count, file_);
}

int64 SimpleFileResource::WriteRaw(const void* source, int64 sizeof_element,
                                   int64 count) {
  if (file_ == nullptr || !ValidElements(sizeof_element, count)) return 0;
  return static_cast<int64>(std::fwrite(source,
                                        static_cast<size_t>(sizeof_element),
                                        static_cast<size_t>(count), file_));
}

}  // namespace tts
}  // namespace zovoru
