// Feeds arbitrary bytes to the HMM voice loader the synthesizer uses: the
// identification line, the voice factory's look at the header, then the
// voice of the storage kind it names (standard or binary), read in place
// and as a stream. A loaded voice is asked for a PDF of every stream.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "zovoru/kelvo/engine/common/core/fuzz_input.h"
#include "zovoru/kelvo/engine/hmm/synthesizer/specialized_hmm_voice.h"
#include "zovoru/kelvo/engine/hmm/synthesizer_common/abstract_voice_factory.h"
#include "zovoru/kelvo/engine/synthesizer/voice_info.h"

namespace {

template <typename Traits>
void Query(const zovoru::kelvo::hmm::HmmVoice* voice) {
  using namespace zovoru::kelvo::hmm;  // NOLINT
  const auto* specialized =
      dynamic_cast<const SpecializedHmmVoice<Traits>*>(voice);
  if (specialized == nullptr) return;
  Pdf pdf;
  int index = 0;
  for (int type = 0; type <= 4; ++type) {
    specialized->GetPdf("x-a+h", static_cast<ModelType>(type), 0, &index, &pdf);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zovoru::kelvo;  // NOLINT
  fuzz::QuietLogger();
  const fuzz::Input input(data, size);
  for (int kind = 0; kind < 2; ++kind) {
    auto file = kind == 0 ? input.Memory() : input.Stream();
    VoiceInfo info(VoiceInfo::VOICE_TYPE_UNKNOWN);
    if (info.ReadHeader(file.get()) == VoiceInfo::VOICE_TYPE_UNKNOWN) continue;
    std::unique_ptr<hmm::HmmVoice> voice(
        hmm::AbstractVoiceFactory::CreateVoice(file.get()));
    if (voice == nullptr || !voice->Load(file.get(), nullptr)) continue;
    Query<hmm::StandardHmmVoiceTraits>(voice.get());
    Query<hmm::BinaryHmmVoiceTraits>(voice.get());
  }
  return 0;
}
