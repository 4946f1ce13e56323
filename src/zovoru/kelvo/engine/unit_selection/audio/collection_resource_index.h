// The reader of a collection index file: a list of file names in 256-byte
// fields that maps names to indices and back.
//   bytes 0-2 reserved, byte 3 version (1), bytes 4-7 magic 0x45DA99E0,
//   uint32 count, count x 256 name bytes (NUL-padded)   (little-endian)
#ifndef ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COLLECTION_RESOURCE_INDEX_H_
#define ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COLLECTION_RESOURCE_INDEX_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace kelvo {

class CollectionResourceIndex {
 public:
  static constexpr uint32 kMagic = 0x45DA99E0;
  static constexpr int kNameSize = 256;

  CollectionResourceIndex() = default;
  CollectionResourceIndex(const CollectionResourceIndex&) = delete;
  CollectionResourceIndex& operator=(const CollectionResourceIndex&) = delete;
  virtual ~CollectionResourceIndex() = default;

  // Loads an index file from its start. False (with an error, no names
  // kept) for a bad header or names the file does not hold.
  bool Read(tts::FileResource* file);
  // The first index whose name equals `name`; -1 when none.
  virtual int GetFileId(const std::string& name) const;
  // The name at `index`; empty outside the list.
  virtual std::string GetFileName(int index) const;
  int NumFiles() const { return count_; }
  void Clear();
  int version() const { return version_; }

 private:
  int count_ = 0;
  std::vector<char> names_;
  int version_ = 0;
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_UNIT_SELECTION_AUDIO_COLLECTION_RESOURCE_INDEX_H_
