#include "zovoru/tts/engine/pipeline/resources/voice_params_resource.h"

#include <memory>
#include <string>

#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res LoadVoiceParams(const vrella::Params& params,
                    const std::vector<std::string>& /*prefixes*/,
                    VoiceParams** out) {
  if (!params.HasExtension(VoiceParams::id)) {
    return Res(TTS_INITIALIZATION_ERROR, "Expected VoiceParams proto!");
  }
  const size_t bytes = params.GetExtension(VoiceParams::id).ByteSizeLong();
  if (bytes > static_cast<size_t>(kMaxVoiceParamsBytes)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "The voice's parameters take " + std::to_string(bytes) +
                   " bytes, more than the " +
                   std::to_string(kMaxVoiceParamsBytes) +
                   " bytes that a voice's parameters may take (the "
                   "report of each utterance carries a copy).");
  }
  // Owned here until the copy is made: a copy refused halfway frees it.
  std::unique_ptr<VoiceParams> voice_params(new VoiceParams());
  voice_params->CopyFrom(params.GetExtension(VoiceParams::id));
  *out = voice_params.release();
  return Res();
}

VoiceParamsResourceBuilder::VoiceParamsResourceBuilder()
    : ResourceBuilderBase("VoiceParams", &LoadVoiceParams) {}

REGISTER_CLASS(VoiceParamsResourceBuilder);

}  // namespace tts
}  // namespace zovoru
