/*
 * Implements what all kinds of resource share, on top of the virtual calls that each kind
 * supplies. Write checks its arguments and then hands over to WriteRaw, while the text writers go
 * to WriteRaw directly and skip those checks. ReadToString and ReadString use Size and Tell to
 * bound what they read. Stored strings carry their length in front, and both sides have to agree
 * on that layout.
 */
#include "zovoru/tts/engine/file/file_resource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "base/logging.h"

namespace zovoru {
namespace tts {

FileResource::~FileResource() = default;

std::string FileResource::path() const { return path_; }

// The order of the checks decides what is logged: null data is reported even when count is 0, and
// a zero size or count returns silently even if the other argument is negative.
int64 FileResource::Write(const void* data, int64 sizeof_element, int64 count) {
  if (mode_ != 1) {
    LOG(ERROR) << "Attempt to write to a read only resource " << path_;
    return 0;
  }
  if (IsMemoryResource()) {
    LOG(ERROR) << "Attempt to write to a memory file resource";
    return 0;
  }
  if (data == nullptr) {
    LOG(ERROR) << "Data pointer is NULL on write to \"" << path_ << "\"";
    return 0;
  }
  if (sizeof_element == 0 || count == 0) return 0;
  // A negative size or a product beyond the address space cannot describe a
  // caller's buffer; passing it on would make the C library read far past it.
  int64 bytes;
  if (sizeof_element < 0 || count < 0 ||
      __builtin_mul_overflow(sizeof_element, count, &bytes)) {
    LOG(ERROR) << "Invalid write of " << count << " elements of "
               << sizeof_element << " bytes to \"" << path_ << "\"";
    return 0;
  }
  // The result counts elements, not bytes, so a caller compares it with count.
  return WriteRaw(data, sizeof_element, count);
}

int64 FileResource::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // The first vsnprintf uses up the argument list it is given, so measuring works on a copy and
  // args stays usable for the real rendering.
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n < 0) {
    va_end(args);
    return -1;
  }
  // The extra byte holds the terminator that vsnprintf stores; n leaves it out of the write.
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(n) + 1]);
  std::vsnprintf(buffer.get(), static_cast<size_t>(n) + 1, format, args);
  va_end(args);
  return WriteRaw(buffer.get(), 1, n);
}

// Only the low byte is written, but c comes back unchanged: 0x141 writes 0x41 and returns 0x141.
int FileResource::Putc(int c) {
  const char byte = static_cast<char>(c);
  return WriteRaw(&byte, 1, 1) == 1 ? c : -1;
}

// The text must not be null, as strlen reads it. Empty text counts as written when WriteRaw
// returns 0.
int FileResource::Puts(const char* text) {
  const int64 n = static_cast<int64>(std::strlen(text));
  return WriteRaw(text, 1, n) == n ? 1 : -1;
}

int64 FileResource::ReadToString(std::string* output, int64 max) {
  if (output == nullptr) return -1;
  output->clear();
  if (max == 0) return 0;
  if (max < 0) max = static_cast<int64>(output->max_size());
  const int64 size = Size();
  // The stdio kind reports -1 when its stream cannot tell its size.
  if (size < 0) return -1;
  if (Tell() != 0) Rewind();
  // The smaller of limit and size bounds the reservation, so a huge limit costs no memory.
  int64 remaining = std::min(max, size);
  output->reserve(static_cast<size_t>(remaining));
  const int64 chunk = std::min<int64>(remaining, 4096);
  std::unique_ptr<char[]> buffer(new char[chunk > 0 ? chunk : 1]);
  while (remaining > 0) {
    const int64 n = read(buffer.get(), 1, std::min(chunk, remaining));
    if (n < 0) return -1;
    // Fewer bytes than Size promised end the loop here; without this it would never finish.
    if (n == 0) break;
    output->append(buffer.get(), static_cast<size_t>(n));
    remaining -= n;
  }
  return static_cast<int64>(output->size());
}

bool WriteString(const std::string& str, FileResource* resource) {
  if (str.size() > std::numeric_limits<uint32>::max()) {
    LOG(ERROR) << "String of " << str.size()
               << " bytes is too long for its 32-bit length field";
    return false;
  }
  const uint32 length = static_cast<uint32>(str.size());
  // The length is stored in the machine's byte order. If the bytes after it fail, it stays in the
  // file.
  if (resource->Write(&length, sizeof(length), 1) != 1) return false;
  if (length == 0) return true;
  return resource->Write(str.data(), 1, length) == length;
}

bool ReadString(FileResource* resource, std::string* str) {
  uint32 length = 0;
  if (resource->read(&length, sizeof(length), 1) != 1) return false;
  // The length comes from the file: check it against what the resource still
  // holds before allocating, so a corrupt length cannot claim gigabytes.
  const int64 position = resource->Tell();
  const int64 size = resource->Size();
  // The first two tests keep the subtraction from going negative. With 7 bytes in all and position
  // 4, a length of 4 exceeds the 3 left and is refused.
  if (position < 0 || size < position || length > size - position) {
    LOG(ERROR) << "Stored string length " << length << " exceeds the "
               << (size >= position && position >= 0 ? size - position : 0)
               << " bytes left in \"" << resource->path() << "\"";
    return false;
  }
  // Reading into a local string and swapping at the end leaves str unchanged on a short read.
  std::string bytes(length, '\0');
  if (length > 0 && resource->read(&bytes[0], 1, length) != length) {
    return false;
  }
  str->swap(bytes);
  return true;
}

}  // namespace tts
}  // namespace zovoru
