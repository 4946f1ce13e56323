// The abstract file through which every loader reads its data and every
// writer of model files writes it.
//
// A caller opens a resource by path and mode (0 read, 1 write), then reads
// elements, bytes, characters or lines, seeks, asks for the size and, for the
// kinds whose bytes sit in memory, takes a pointer straight into the bytes
// with Data(). The kinds live beside this file: SimpleFileResource (a C
// library stream, the only kind that writes), MmapFileResource (a read-only
// mapping), MemoryFileResourceImpl (a byte block, read whole from a file or
// lent by the caller); the plug-in host adds its own table-backed kind.
//
// Positions, sizes, element sizes and counts are 64-bit signed. No operation
// is safe for concurrent use of one object.
#ifndef ZOVORU_TTS_ENGINE_FILE_FILE_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_FILE_FILE_RESOURCE_H_

#include <cstring>
#include <string>
#include <type_traits>

#include "base/integral_types.h"

namespace zovoru {
namespace tts {

class FileResource {
 public:
  FileResource() = default;
  FileResource(const FileResource&) = delete;
  FileResource& operator=(const FileResource&) = delete;
  // Releases what the kind owns (stream, mapping, block), then the path.
  virtual ~FileResource();

  // A second, independently positioned resource over the same bytes, opened
  // for reading, owned by the caller; null when it cannot be made.
  virtual FileResource* Clone() = 0;

  // A copy of the path given to the last successful Open.
  virtual std::string path() const;

  // Total length in bytes.
  virtual int64 Size() = 0;

  // Opens `path` in `mode` (0 read, 1 write). On success the resource stands
  // at position 0. `flag` carries no meaning; callers pass false.
  virtual bool Open(const std::string& path, int32 mode, bool flag) = 0;

  // Origin 0 from the start, 1 from the current position, 2 from the end
  // (SEEK_SET, SEEK_CUR, SEEK_END). True when the new position was set.
  virtual bool Seek(int32 origin, int64 offset) = 0;

  // Current position in bytes from the start.
  virtual int64 Tell() = 0;

  // The byte at the current position, or null when the kind holds no bytes
  // in memory.
  virtual const char* Data() = 0;

  // True for kinds whose bytes sit in memory; those refuse writing.
  virtual bool IsMemoryResource() = 0;

  virtual bool Eof() = 0;
  virtual bool Flush() = 0;
  // Back to position 0 (the stdio kind also clears its stream indicators).
  virtual void Rewind() = 0;

  // Copies up to `count` whole elements of `sizeof_element` bytes into
  // `destination`; returns the number of whole elements copied.
  virtual int64 read(void* destination, int64 sizeof_element, int64 count) = 0;

  // The next byte as 0 to 255, or -1 at the end.
  virtual int Getc() = 0;
  // Steps back one byte; see the kinds for the exact behaviour.
  virtual int Ungetc(int c) = 0;
  // Reads a line as fgets does: bytes up to and including a newline, or
  // count - 1 bytes, or up to the end, then a terminating zero. Returns the
  // buffer, or null (nothing stored) when the end came before any byte.
  virtual char* Gets(char* buffer, int count) = 0;

  // Writes whole elements without any check; returns the number written.
  // Kinds that cannot write return 0.
  virtual int64 WriteRaw(const void* source, int64 sizeof_element,
                         int64 count) = 0;

  // The guarded write that all writers use: refuses read-mode resources,
  // memory kinds and null data with an ERROR record (result 0); element size
  // or count 0 returns 0 silently; otherwise WriteRaw's result.
  int64 Write(const void* data, int64 sizeof_element, int64 count);

  // Reads `count` elements of T in one call and, when `swap` is set,
  // reverses the byte order of each element read. Returns the number read.
  template <typename T>
  int64 SafeRead(T* destination, int64 count, bool swap = false);

  // printf-style text written through WriteRaw, without the terminating
  // zero; returns WriteRaw's result, -1 when the format cannot be rendered.
  int64 Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes one byte through WriteRaw; c when it was written, else -1.
  int Putc(int c);
  // Writes the text without its terminator (and no newline) through
  // WriteRaw; 1 when every byte was written, else -1.
  int Puts(const char* text);

  // Replaces `output` with up to `max` bytes (no limit when negative) read
  // from the start of the resource. Returns the output's length, or -1.
  int64 ReadToString(std::string* output, int64 max);

  int32 mode() const { return mode_; }

 protected:
  void set_path(const std::string& path) { path_ = path; }
  void set_mode(int32 mode) { mode_ = mode; }

 private:
  std::string path_;
  int32 mode_ = 0;
};

template <typename T>
int64 FileResource::SafeRead(T* destination, int64 count, bool swap) {
  static_assert(std::is_arithmetic<T>::value,
                "SafeRead reads integers and floats");
  static_assert(
      sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8,
      "element widths are 1, 2, 4 or 8 bytes");
  const int64 n = read(destination, sizeof(T), count);
  if (swap && sizeof(T) > 1) {
    for (int64 i = 0; i < n; ++i) {
      unsigned char bytes[sizeof(T)];
      std::memcpy(bytes, &destination[i], sizeof(T));
      for (size_t j = 0; j < sizeof(T) / 2; ++j) {
        const unsigned char b = bytes[j];
        bytes[j] = bytes[sizeof(T) - 1 - j];
        bytes[sizeof(T) - 1 - j] = b;
      }
      std::memcpy(&destination[i], bytes, sizeof(T));
    }
  }
  return n;
}

// Writes the bytes of one value as one element of its size; true when the
// write was complete.
template <typename T>
bool Write(const T& value, FileResource* resource) {
  static_assert(std::is_trivially_copyable<T>::value,
                "only plain values are written byte for byte");
  return resource->Write(&value, sizeof(T), 1) == 1;
}

// Stored string: a 32-bit unsigned little-endian length, then that many
// bytes (no terminator, no padding).
bool WriteString(const std::string& str, FileResource* resource);
// Reads a stored string. False (string unchanged) when the length field or
// the bytes cannot be read whole, or when the length exceeds the bytes left
// in the resource.
bool ReadString(FileResource* resource, std::string* str);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_FILE_RESOURCE_H_
