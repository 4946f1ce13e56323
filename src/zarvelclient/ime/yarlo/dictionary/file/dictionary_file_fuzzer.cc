// Reads arbitrary bytes as a dictionary-file image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zarvelclient/ime/yarlo/dictionary/file/dictionary_file.h"

// Opens the input as an image and reads both ends of the sections it finds by name, so that a
// section reaching outside the buffer shows up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  std::vector<char> bytes(data, data + size);
  const yarlo::dictionary::DictionaryFileCodec codec;
  yarlo::dictionary::DictionaryFile file(&codec);
  // The result is ignored, since sections listed before a failure can still be found.
  file.OpenImage(bytes.data(), static_cast<int>(bytes.size()));
  int len = 0;
  for (const char* name : {"key", "value", "tokens", "freq_pos"}) {
    const char* section = file.FindSection(name, &len);
    if (section != nullptr && len > 0) {
      // Volatile keeps the compiler from dropping the reads.
      volatile char first = section[0];
      volatile char last = section[len - 1];
      (void)first;
      (void)last;
    }
  }
  return 0;
}
