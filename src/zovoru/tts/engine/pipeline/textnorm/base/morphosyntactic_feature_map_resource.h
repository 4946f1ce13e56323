// The morphosyntactic feature map as a pipeline resource: read from a
// MorphosyntacticFeatureMapProto message file (binary, else text) and handed
// out as the map built from it; the message itself is not kept.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_MORPHOSYNTACTIC_FEATURE_MAP_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_MORPHOSYNTACTIC_FEATURE_MAP_RESOURCE_H_

#include <memory>
#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

class MorphosyntacticFeatureMapResource
    : public ProtoResource<MorphosyntacticFeatureMapProto> {
 public:
  // The loader of "MorphosyntacticFeatureMapResourceBuilder".
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            MorphosyntacticFeatureMap** out);

  // Builds the map from the message just read; TTS_INITIALIZATION_ERROR
  // "Failed to initialize morphosyntactic feature map" when that fails.
  Res Initialize() override;

  // What the loader hands back: the map.
  std::unique_ptr<MorphosyntacticFeatureMap> Release() {
    return std::move(feature_map_);
  }

 private:
  std::unique_ptr<MorphosyntacticFeatureMap> feature_map_;
};

// Builds the resource class "MorphosyntacticFeatureMap".
class MorphosyntacticFeatureMapResourceBuilder
    : public vrella::ResourceBuilderBase<MorphosyntacticFeatureMap> {
 public:
  MorphosyntacticFeatureMapResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_MORPHOSYNTACTIC_FEATURE_MAP_RESOURCE_H_
