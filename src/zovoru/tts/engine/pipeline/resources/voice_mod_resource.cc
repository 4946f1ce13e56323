#include "zovoru/tts/engine/pipeline/resources/voice_mod_resource.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res VoiceModResource::LoadFromParams(const vrella::Params& params,
                                     const std::vector<std::string>& prefixes,
                                     VoiceMod** out) {
  return LoadMessageFileResource<VoiceModResource>(params, prefixes, out);
}

VoiceModResourceBuilder::VoiceModResourceBuilder()
    : ResourceBuilderBase("VoiceMod", &VoiceModResource::LoadFromParams) {}

REGISTER_CLASS(VoiceModResourceBuilder);

}  // namespace tts
}  // namespace zovoru
