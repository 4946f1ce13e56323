// The section list of one dictionary-file image.
#ifndef ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_DICTIONARY_FILE_H_
#define ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_DICTIONARY_FILE_H_

#include <memory>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/base/mmap.h"
#include "zarvelclient/ime/yarlo/dictionary/file/codec.h"

namespace yarlo {
namespace dictionary {

class DictionaryFile {
 public:
  // `file_codec` is not owned and must outlive the container.
  explicit DictionaryFile(const DictionaryFileCodecInterface* file_codec);
  ~DictionaryFile();

  bool OpenImage(const char* image, int length);
  bool OpenMapped(const std::string& path);
  // Data of the first section named `name`, its length in `len`; null when
  // there is none (`len` unchanged).
  const char* FindSection(const std::string& name, int* len) const;

 private:
  const DictionaryFileCodecInterface* file_codec_;
  std::unique_ptr<Mmap> mapping_;
  std::vector<DictionarySection> entries_;
};

}  // namespace dictionary
}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_DICTIONARY_FILE_DICTIONARY_FILE_H_
