/*
 * Looks up a voice's description among a resource manager's resources or inside a pipeline
 * definition, and can write an overrides file name into the latter. Both copying readers clear the
 * caller's message first, so a failed lookup leaves nothing of an earlier voice.
 */
#include "zovoru/tts/engine/controller/utils/voice_params_utils.h"

namespace zovoru {
namespace tts {

const char VoiceParamsUtils::kVoiceParamsResourceName[] = "voice_params";

const VoiceParams* VoiceParamsUtils::FindVoiceParams(
    const vrella::ResourceManager& manager) {
  const VoiceParams* resource = nullptr;
  // The pointer's type is part of the request: a resource of this name but another type gives a
  // nonzero code, hence null.
  if (manager.GetResource(kVoiceParamsResourceName, &resource).code() != 0) {
    return nullptr;
  }
  return resource;
}

bool VoiceParamsUtils::GetVoiceParams(const vrella::ResourceManager& manager,
                                      VoiceParams* voice) {
  voice->Clear();
  const VoiceParams* resource = FindVoiceParams(manager);
  if (resource == nullptr) return false;
  voice->CopyFrom(*resource);
  return true;
}

bool VoiceParamsUtils::GetVoiceParamsFromDefinition(
    const vrella::PipelineDef& definition, VoiceParams* voice) {
  voice->Clear();
  for (const vrella::ResourceDef& resource : definition.resource()) {
    if (resource.name() != kVoiceParamsResourceName) continue;
    if (!resource.params().HasExtension(VoiceParams::id)) continue;
    voice->CopyFrom(resource.params().GetExtension(VoiceParams::id));
    return true;
  }
  return false;
}

bool VoiceParamsUtils::SetEngineOverridesFile(const std::string& file_name,
                                              vrella::PipelineDef* definition) {
  for (vrella::ResourceDef& resource : *definition->mutable_resource()) {
    if (resource.name() != kVoiceParamsResourceName) continue;
    // Stops at the first entry of that name, where GetVoiceParamsFromDefinition would skip it and
    // search on.
    if (!resource.params().HasExtension(VoiceParams::id)) return false;
    resource.mutable_params()
        ->MutableExtension(VoiceParams::id)
        ->set_engine_overrides_file(file_name);
    return true;
  }
  return false;
}

}  // namespace tts
}  // namespace zovoru
