// Units cut from a composite audio file of arbitrary bytes: every entry's
// first pitch marks are read as units through an audio collection.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/unit_selection/audio/audio_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  auto file = input.Memory();
  CompositeAudio audio;
  if (!audio.Load(file.get())) return 0;
  std::unique_ptr<AudioCollection> collection(
      CreateCompositeAudioCollection(&audio));
  WaveIO wave_io;
  const int count = static_cast<int>(audio.entries().size());
  for (int id = 0; id < count && id < 4; ++id) {
    for (int start = 0; start < 3; ++start) {
      UnitAudio unit;
      unit.extra_samples_start.resize(3);
      unit.extra_samples_end.resize(3);
      if (collection->ReadSamplesAndPitchmarks(id, start, 1, 2, start == 1,
                                               &unit, &wave_io)) {
        unit.Validate();
      }
    }
  }
  return 0;
}
