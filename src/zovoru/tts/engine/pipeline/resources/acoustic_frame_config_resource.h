// The acoustic frame configuration of a voice (frame shift, sample rate,
// parameter descriptions), read from a message file.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ACOUSTIC_FRAME_CONFIG_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ACOUSTIC_FRAME_CONFIG_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/utterance/acoustic_frame_config.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// The message, read whole and handed out unchanged.
class AcousticFrameConfigResource : public ProtoResource<AcousticFrameConfig> {
 public:
  // The loader of "AcousticFrameConfigResourceBuilder" (see proto_resource.h).
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            AcousticFrameConfig** out);
};

// Builds the resource class "AcousticFrameConfig".
class AcousticFrameConfigResourceBuilder
    : public vrella::ResourceBuilderBase<AcousticFrameConfig> {
 public:
  AcousticFrameConfigResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_ACOUSTIC_FRAME_CONFIG_RESOURCE_H_
