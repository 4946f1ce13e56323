// The hashed linear ranker model of the letter-sequence classifier, read from
// a message file.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPACT_RANKER_MODEL_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPACT_RANKER_MODEL_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"
#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// The message, read whole and handed out unchanged.
class CompactRankerModelResource : public ProtoResource<CompactRankerModel> {
 public:
  // The loader of "CompactRankerModelResourceBuilder" (see proto_resource.h).
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            CompactRankerModel** out);
};

// Builds the resource class "CompactRankerModel".
class CompactRankerModelResourceBuilder
    : public vrella::ResourceBuilderBase<CompactRankerModel> {
 public:
  CompactRankerModelResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_COMPACT_RANKER_MODEL_RESOURCE_H_
