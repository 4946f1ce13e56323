// Feeds arbitrary bytes to the WAVE reader and to the raw-run reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/libs/io/wave_io.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Malformed input is the normal case here, so lesser messages are kept out of the output.
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  std::vector<int16> samples;
  int32 rate = 0;
  zovoru::kelvo::WaveIO io;
  io.Read(&file, &samples, &rate);
  if (size > 0) {
    zovoru::kelvo::WaveIO ulaw(zovoru::kelvo::ULAW8);
    // Read may have moved the file, and the raw reads start from the current position.
    file.Rewind();
    // The first input byte serves as the offset, 0 to 255 samples.
    ulaw.ReadAudioData(data[0], 1 << 20, &samples, &file);
    // At one byte a u-law sample, this run spans the whole input.
    ulaw.ReadAudioData(static_cast<int32>(size), &samples, &file);
  }
  return 0;
}
