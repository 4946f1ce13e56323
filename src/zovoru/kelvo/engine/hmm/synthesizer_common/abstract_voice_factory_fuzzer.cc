// Peeks at arbitrary bytes as the start of an HMM voice (header tag and
// compression section) and, when a kind is found, makes and frees a voice.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace {

// An empty voice of no storage kind.
class EmptyVoice : public zovoru::kelvo::hmm::HmmVoice {
 public:
  using HmmVoice::Load;
  bool Load(zovoru::tts::FileResource*,
            const zovoru::kelvo::TreeMap*) override {
    return false;
  }
  bool Save(zovoru::tts::FileResource*) override { return false; }
  bool Compress(const HmmVoice&) override { return false; }
  int GetCepstralOrder() const override { return 0; }
};

zovoru::kelvo::hmm::HmmVoice* NewEmptyVoice() { return new EmptyVoice; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using zovoru::kelvo::hmm::AbstractVoiceFactory;
  zovoru::kelvo::SetLogLevel(zovoru::kelvo::LOGGER_FATAL);
  for (int kind = 0; kind < 4; ++kind) {
    AbstractVoiceFactory::RegisterVoiceCreator(kind, &NewEmptyVoice);
  }
  zovoru::tts::MemoryFileResourceImpl<zovoru::tts::SimpleFileResource> file(
      reinterpret_cast<const char*>(data), static_cast<int64>(size));
  std::unique_ptr<zovoru::kelvo::hmm::HmmVoice> voice(
      AbstractVoiceFactory::CreateVoice(&file));
  if (voice != nullptr && file.Tell() != 0) __builtin_trap();
  return 0;
}
