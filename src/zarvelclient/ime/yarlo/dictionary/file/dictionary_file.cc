/*
 * Opens an image, from memory or a mapped file, by letting the codec list its sections in
 * entries_, which FindSection then searches in order. Entries point into the image rather than
 * copy it.
 */
#include "zarvelclient/ime/yarlo/dictionary/file/dictionary_file.h"

#include "base/logging.h"

namespace yarlo {
namespace dictionary {

DictionaryFile::DictionaryFile(const DictionaryFileCodecInterface* file_codec)
    : file_codec_(file_codec) {
  CHECK(file_codec_);
}

DictionaryFile::~DictionaryFile() = default;

// The caller keeps ownership of `image` and must hold it for as long as sections are used.
bool DictionaryFile::OpenImage(const char* image, int length) {
  entries_.clear();
  return file_codec_->DecodeSections(image, length, &entries_);
}

bool DictionaryFile::OpenMapped(const std::string& path) {
  mapping_.reset();
  entries_.clear();
  std::unique_ptr<Mmap> mapping(new Mmap);
  if (!mapping->Open(path.c_str(), "r")) return false;
  // The codec takes a 32-bit signed length, so a larger file is refused before the cast below.
  if (mapping->size() > 0x7FFFFFFF) return false;
  mapping_ = std::move(mapping);
  return file_codec_->DecodeSections(
      mapping_->begin(), static_cast<int32_t>(mapping_->size()), &entries_);
}

const char* DictionaryFile::FindSection(const std::string& name,
                                        int* len) const {
  CHECK(len);
  const std::string stored = file_codec_->MapSectionName(name);
  for (const DictionarySection& entry : entries_) {
    if (entry.name == stored) {
      *len = entry.length;
      return entry.data;
    }
  }
  return nullptr;
}

}  // namespace dictionary
}  // namespace yarlo
