/*
 * Writes and parses the section list. Each section is a 32-bit length, a zero-terminated name and
 * the data, with name and data each padded to 4 bytes; a zero length ends the list. The reader
 * checks bounds before it adds a section, and its sections point into the image.
 */
#include "zarvelclient/ime/yarlo/dictionary/file/codec.h"

#include <cstring>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/util.h"
#include "zarvelclient/ime/yarlo/dictionary/file/codec_util.h"

namespace yarlo {
namespace dictionary {

// The content carries no meaning, as the reader works out the padding's size and skips it.
void DictionaryFileCodec::WritePadding(int count, std::ostream* ofs) const {
  CHECK(ofs);
  for (int i = 0; i < count; ++i) {
    const char c = static_cast<char>(Util::Random(255));
    ofs->write(&c, 1);
  }
}

void DictionaryFileCodec::EncodeSections(
    const std::vector<DictionarySection>& sections, std::ostream* ofs) const {
  CHECK(ofs);
  PutInt32(filemagic_, ofs);
  for (const DictionarySection& section : sections) {
    const std::string name = MapSectionName(section.name);
    PutInt32(section.length, ofs);
    ofs->write(name.c_str(), name.size() + 1);
    WritePadding(PaddingFor4(static_cast<int>(name.size()) + 1), ofs);
    ofs->write(section.data, section.length);
    WritePadding(PaddingFor4(section.length), ofs);
  }
  PutInt32(0, ofs);
}

bool DictionaryFileCodec::DecodeSections(
    const char* image, int32_t length,
    std::vector<DictionarySection>* sections) const {
  CHECK(sections);
  if (image == nullptr || length < 4) return false;
  const int32_t filemagic = GetInt32(image);
  if (filemagic != filemagic_) {
    LOG(ERROR) << "invalid dictionary file magic (recompile dictionary?)";
    return false;
  }
  // 64-bit, so that adding a size near the int32 maximum cannot overflow before the check against
  // length.
  int64_t pos = 4;
  while (true) {
    if (length - pos < 4) return false;
    const int32_t size = GetInt32(image + pos);
    // Bytes after the end marker are not looked at.
    if (size == 0) return true;
    if (size < 0) return false;
    const char* name = image + pos + 4;
    const void* zero =
        pos + 4 < length ? std::memchr(name, '\0', length - pos - 4) : nullptr;
    if (zero == nullptr) return false;
    const int k = static_cast<int>(static_cast<const char*>(zero) - name);
    const int64_t data_offset = pos + 4 + k + 1 + PaddingFor4(k + 1);
    // With pos 4, name "key" and size 5, data_offset is 4 + 4 + 3 + 1 + 0 = 12 and next is 12 + 5
    // + 3 = 20.
    const int64_t next = data_offset + size + PaddingFor4(size);
    if (next > length) return false;
    sections->emplace_back(image + data_offset, size, std::string(name, k));
    pos = next;
  }
}

}  // namespace dictionary
}  // namespace yarlo
