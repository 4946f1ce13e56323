/*
 * Measures what is left of a resource and turns short writes and oversized counts into a false
 * result. Skip relies on HasBytes, which relies on BytesLeft, before it moves the cursor.
 */
#include "zovoru/kelvo/engine/common/core/stored_form.h"

namespace zovoru {
namespace kelvo {
namespace stored_form {

int64 BytesLeft(tts::FileResource* resource) {
  const int64 position = resource->Tell();
  const int64 size = resource->Size();
  if (position < 0 || size < 0) return -1;
  // A cursor past the end yields 0, since a negative result means unknown.
  return size > position ? size - position : 0;
}

bool HasBytes(tts::FileResource* resource, uint64 bytes, const char* what) {
  const int64 left = BytesLeft(resource);
  if (left < 0 || bytes <= static_cast<uint64>(left)) return true;
  KELVO_LOG_ERROR("Truncated %s in %s: needs %llu bytes, %lld left", what,
                  resource->path().c_str(),
                  static_cast<unsigned long long>(bytes),
                  static_cast<long long>(left));
  return false;
}

bool WriteAll(tts::FileResource* resource, const void* data, int64 size,
              int64 count) {
  if (count == 0) return true;
  return resource->Write(data, size, count) == count;
}

bool Skip(tts::FileResource* resource, uint64 bytes, const char* what) {
  if (bytes == 0) return true;
  if (!HasBytes(resource, bytes, what)) return false;
  // HasBytes also passes when the size is unknown, so a huge count can get here; cast to int64 it
  // would turn negative.
  if (bytes > static_cast<uint64>(INT64_MAX) ||
      !resource->Seek(1, static_cast<int64>(bytes))) {
    KELVO_LOG_ERROR("Failed to move past %s in %s", what,
                    resource->path().c_str());
    return false;
  }
  return true;
}

}  // namespace stored_form
}  // namespace kelvo
}  // namespace zovoru
