// A voice modification (F0 targets and scales, durations, speaking rate,
// advanced transforms) read from a message file, binary or text, and handed
// out as it is. A pipeline definition declares it with the class name
// "VoiceMod" and a DataSourceParams extension naming the file.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_MOD_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_MOD_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/public/voice_mod.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

class VoiceModResource : public ProtoResource<VoiceMod> {
 public:
  // The loader of "VoiceModResourceBuilder": *out receives the message.
  // TTS_INITIALIZATION_ERROR without DataSourceParams or for a file that
  // cannot be opened or parsed.
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            VoiceMod** out);
};

class VoiceModResourceBuilder : public vrella::ResourceBuilderBase<VoiceMod> {
 public:
  VoiceModResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_VOICE_MOD_RESOURCE_H_
