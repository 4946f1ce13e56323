// Feeds arbitrary bytes to the embedded voice loading: identification line,
// the embedded voice factory's look at the header, then the voice's Load,
// from memory and from a stream.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/embedded_synthesizer/embedded_voice_factory.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zovoru::kelvo::fuzz::QuietLogger();
  const zovoru::kelvo::fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    zovoru::kelvo::VoiceInfo info(zovoru::kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN);
    if (info.ReadHeader(file.get()) ==
        zovoru::kelvo::VoiceInfo::VOICE_TYPE_UNKNOWN) {
      continue;
    }
    std::unique_ptr<zovoru::kelvo::hmm::HmmVoice> voice(
        zovoru::kelvo::hmm::embedded::AbstractVoiceFactory::CreateVoice(
            file.get()));
    if (voice != nullptr) voice->Load(file.get(), nullptr);
  }
  return 0;
}
