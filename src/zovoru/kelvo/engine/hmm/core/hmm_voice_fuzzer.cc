// Feeds arbitrary bytes to the HMM voice file loader (header line, then the
// voice body) over the engine's own regular trees and standard PDF pools
// (StandardPoolsVoice), so that every count the bytes hold meets the checks
// a voice's load makes; from memory and from a stream that cannot tell its
// size.
#include <cstddef>
#include <cstdint>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/core/hmm_voice_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  SetLogLevel(LOGGER_FATAL);
  const fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    info.ReadHeader(file.get());
    hmm::testutil::StandardPoolsVoice voice;
    voice.Load(file.get(), nullptr);
  }
  return 0;
}
