#include "zovoru/tts/engine/pipeline/resources/acoustic_frame_config_resource.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res AcousticFrameConfigResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    AcousticFrameConfig** out) {
  return LoadMessageFileResource<AcousticFrameConfigResource>(params, prefixes,
                                                              out);
}

AcousticFrameConfigResourceBuilder::AcousticFrameConfigResourceBuilder()
    : ResourceBuilderBase("AcousticFrameConfig",
                          &AcousticFrameConfigResource::LoadFromParams) {}

REGISTER_CLASS(AcousticFrameConfigResourceBuilder);

}  // namespace tts
}  // namespace zovoru
