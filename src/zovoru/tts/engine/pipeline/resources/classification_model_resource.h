// The linear model that chooses among the pronunciation variants of a word,
// read from a message file.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_CLASSIFICATION_MODEL_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_CLASSIFICATION_MODEL_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/textnorm/select_variants/variant_model.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

// The message, read whole and handed out unchanged.
class ClassificationModelResource : public ProtoResource<ClassificationModel> {
 public:
  // The loader of "ClassificationModelResourceBuilder" (see proto_resource.h).
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            ClassificationModel** out);
};

// Builds the resource class "ClassificationModel".
class ClassificationModelResourceBuilder
    : public vrella::ResourceBuilderBase<ClassificationModel> {
 public:
  ClassificationModelResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_RESOURCES_CLASSIFICATION_MODEL_RESOURCE_H_
