// Feeds arbitrary bytes to the binary2 track reader and to the in-memory
// form's parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/track.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused inputs log errors, and most arbitrary bytes are refused; only fatal messages are let
  // through.
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  zovoru::kelvo::Track track;
  // Formatting a loaded track reads every time, voicing bit and value it claims to hold.
  if (track.Load(&file)) track.ToAsciiString();
  // The same bytes go to the second parser with a fresh track, so no state carries over from Load.
  zovoru::kelvo::Track parsed;
  if (parsed.ParseFromString(
          std::string(reinterpret_cast<const char*>(data), size))) {
    std::string out;
    parsed.SerializeToString(&out);
  }
  return 0;
}
