// Names found in a cached file's folder through the check of the partial
// copies that a page left: any bytes as a file name (up to its first NUL,
// at most a file name's length), aged by the input's first byte.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/tts/platforms/brisel_vesk/tts_data_file_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const double age_seconds = data[0] * 2.0;
  std::string name(reinterpret_cast<const char*>(data + 1),
                   std::min<size_t>(size - 1, NAME_MAX));
  zovoru_kelvo_brisel_vesk::TtsDataFileLoader::LeftByAGonePage(name.c_str(),
                                                               age_seconds);
  return 0;
}
