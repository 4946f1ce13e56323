// The voice description of a pipeline: the VoiceParams message that the
// definition carries as the params of its shared resource "voice_params".
//
//   VoiceParams voice;
//   if (!VoiceParamsUtils::GetVoiceParams(*controller.GetResourceManager(),
//                                         &voice)) ...  // no description
#ifndef ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_VOICE_PARAMS_UTILS_H_
#define ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_VOICE_PARAMS_UTILS_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/voice_params.pb.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/pipeline/pipeline.pb.h"

namespace zovoru {
namespace tts {

class VoiceParamsUtils {
 public:
  // The name under which a pipeline definition declares its voice.
  static const char kVoiceParamsResourceName[];

  // The VoiceParams resource "voice_params" of `manager` (or of one of its
  // ancestors), loading it on first use: the voice's one copy, which lives
  // as long as the manager that holds it. Null, with nothing logged, when
  // the name is not defined, holds another type or fails to load.
  static const VoiceParams* FindVoiceParams(
      const vrella::ResourceManager& manager);

  // Copies the VoiceParams resource "voice_params" of `manager` (or of one
  // of its ancestors), loading it on first use. False, with *voice cleared
  // and nothing logged, when the name is not defined, holds another type or
  // fails to load.
  static bool GetVoiceParams(const vrella::ResourceManager& manager,
                             VoiceParams* voice);

  // Copies the VoiceParams extension of the first resource of `definition`
  // named "voice_params" that carries one; entries of that name without the
  // extension are skipped. False, with *voice cleared, when none qualifies.
  static bool GetVoiceParamsFromDefinition(
      const vrella::PipelineDef& definition, VoiceParams* voice);

  // Sets `engine_overrides_file` in the VoiceParams extension of the first
  // resource named "voice_params". False, changing nothing, when there is no
  // such resource or that first one carries no extension.
  static bool SetEngineOverridesFile(const std::string& file_name,
                                     vrella::PipelineDef* definition);
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_CONTROLLER_UTILS_VOICE_PARAMS_UTILS_H_
