// Fuzz target: WAVE files, segment files and comma files through the
// readers of the reference check and of the main job's speech check, and
// the analysis of whatever audio they give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voicedata/voice/reference_compare.h"
#include "voicedata/voice/speech_measure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  voicedata::Audio audio;
  std::string error;
  if (voicedata::ParseWav(bytes, &audio, &error) &&
      audio.samples.size() < 100000) {
    voicedata::MelCepstra(audio, 12, 0.42, 5);
    if (audio.samples.size() < 20000) {
      voicedata::StandardMelCepstra(audio);
      voicedata::MeasureSpeech(audio);
    }
  }
  // The bytes as segments, and as the comma times of their phones (or of
  // two fixed phones when they are no segments).
  std::vector<voicedata::TimedPhone> phones;
  if (!voicedata::ParseSegments(bytes, &phones, &error)) {
    phones = {{"a", 0, 0.1}, {"b", 0.1, 0.2}};
  }
  voicedata::MarkPhonesBeforeCommas(bytes, &phones, &error);
  return 0;
}
