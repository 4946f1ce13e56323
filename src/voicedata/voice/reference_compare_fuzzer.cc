// Fuzz target: WAVE files and segment files through the readers of the
// reference check, and the analysis of whatever audio they give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voicedata/voice/reference_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  voicedata::Audio audio;
  std::string error;
  if (voicedata::ParseWav(bytes, &audio, &error) &&
      audio.samples.size() < 100000) {
    voicedata::MelCepstra(audio, 12, 0.42, 5);
  }
  std::vector<voicedata::TimedPhone> phones;
  voicedata::ParseSegments(bytes, &phones, &error);
  return 0;
}
