/*
 * Loads the name table of an index file into one flat buffer and finds names by slicing its
 * fixed-size fields. Read checks header and count before it allocates, and stores the table only
 * when all of it was read. Lookups cut each name out anew, so GetFileId is a linear search.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/collection_resource_index.h"

#include <cstring>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

void CollectionResourceIndex::Clear() {
  count_ = 0;
  names_.clear();
}

// Clearing first means a failed Read leaves no names, even from an earlier file; version_ is still
// updated once the header is read.
bool CollectionResourceIndex::Read(tts::FileResource* file) {
  Clear();
  if (file == nullptr) return false;
  file->Rewind();
  uint8 header[8];
  if (file->read(header, 1, 8) != 8) {
    KELVO_LOG_ERROR("CollectionResourceIndex: Failed to read file header");
    return false;
  }
  version_ = header[3];
  const uint32 magic = header[4] | (header[5] << 8) | (header[6] << 16) |
                       (static_cast<uint32>(header[7]) << 24);
  if (magic != kMagic) {
    KELVO_LOG_ERROR(
        "Invalid CollectionResourceIndex file, magic number mismatch");
    return false;
  }
  if (version_ != 1) {
    KELVO_LOG_ERROR(
        "Invalid CollectionResourceIndex file: expected VERSION_1 index data");
    return false;
  }
  uint8 bytes[4];
  if (file->read(bytes, 1, 4) != 4) {
    KELVO_LOG_ERROR("CollectionResourceIndex: Failed to read index count");
    return false;
  }
  const uint32 count = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                       (static_cast<uint32>(bytes[3]) << 24);
  // The names must be in the file before anything is sized by the count.
  const int64 size = file->Size();
  const int64 position = file->Tell();
  const uint64 wanted = static_cast<uint64>(count) * kNameSize;
  // The first test caps the count at 8388607, so the byte total fits an int32. When the file
  // cannot tell its size, at most 65536 names (16 MiB) are accepted.
  if (count > 0x7FFFFFFF / kNameSize ||
      (size >= 0 && position >= 0 &&
       wanted > static_cast<uint64>(size - position)) ||
      (size < 0 && count > (1u << 16))) {
    KELVO_LOG_ERROR("CollectionResourceIndex: Failed to read index data");
    return false;
  }
  std::vector<char> names(wanted);
  if (wanted > 0 && file->read(names.data(), 1, static_cast<int64>(wanted)) !=
                        static_cast<int64>(wanted)) {
    KELVO_LOG_ERROR("CollectionResourceIndex: Failed to read index data");
    return false;
  }
  names_.swap(names);
  count_ = static_cast<int>(count);
  return true;
}

int CollectionResourceIndex::GetFileId(const std::string& name) const {
  for (int i = 0; i < count_; ++i) {
    // A longer name is compared by its first 256 bytes, all a field can hold.
    if (GetFileName(i) == name.substr(0, kNameSize)) return i;
  }
  return -1;
}

std::string CollectionResourceIndex::GetFileName(int index) const {
  if (index < 0 || index >= count_) return "";
  const char* field = names_.data() + static_cast<size_t>(index) * kNameSize;
  // A name that fills its field has no NUL, and memchr gives null.
  const char* end = static_cast<const char*>(std::memchr(field, 0, kNameSize));
  return std::string(field, end == nullptr ? field + kNameSize : end);
}

}  // namespace kelvo
}  // namespace zovoru
