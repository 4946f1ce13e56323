// Archives through the zip reader: every member extracted, with limits
// small enough that one input's inflation stays short.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/tts/platforms/brisel_vesk/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru_kelvo_brisel_vesk::ZipReader;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ZipReader reader;
  reader.SetLimits(int64{1} << 20, int64{4} << 20);
  if (!reader.Open(bytes)) return 0;
  // Member counts come from the archive: bound the walk by them and by a
  // fixed number, whichever is smaller.
  for (int i = 0; i < 4096 && !reader.reached_end(); ++i) {
    std::string contents;
    reader.ExtractCurrentEntryToString(&contents);
    if (!reader.Next()) break;
  }
  reader.Close();
  return 0;
}
