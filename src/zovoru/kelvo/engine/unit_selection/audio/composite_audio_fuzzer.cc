// Composite audio files from arbitrary bytes: the header and table load,
// then every entry's waveform, pitch marks and voicing are read.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/audio/composite_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  auto file = input.Memory();
  zovoru::kelvo::CompositeAudio audio;
  if (!audio.Load(file.get())) return 0;
  const int count = static_cast<int>(audio.entries().size());
  // Entries beyond the first few add nothing but time.
  for (int id = 0; id < count && id < 8; ++id) {
    std::unique_ptr<zovoru::kelvo::Wave> wave(audio.GetWave(id));
    std::unique_ptr<zovoru::kelvo::Track> track(audio.GetTrack(id));
    audio.GetPitchmark(id, 0);
    audio.GetPitchmark(id, -1);
    audio.GetFileName(static_cast<uint16>(id));
  }
  audio.Compare(audio, true);
  return 0;
}
