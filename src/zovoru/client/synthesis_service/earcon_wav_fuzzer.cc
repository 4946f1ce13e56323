// WAVE files through the sound-cue reader, onto mono and stereo outputs at
// two rates, then played out once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zovoru/client/synthesis_service/earcon_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru_client_synthesis_service::EarconManager;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const int channels : {1, 2}) {
    EarconManager manager(channels == 1 ? 16000 : 22050, channels);
    const int32 index = manager.LoadWavBytes(bytes);
    if (index < 0) continue;
    manager.Play(index);
    std::vector<int16> buffer(1024 * channels, 0);
    for (int i = 0; i < 64 && manager.IsPlaying(index); ++i) {
      manager.FillAudioBuffer(buffer.data(), 1024, channels);
    }
  }
  return 0;
}
