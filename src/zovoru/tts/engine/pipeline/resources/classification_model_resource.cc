/*
 * Makes the classification model loadable by class name: the registered builder gives its base
 * LoadFromParams, which forwards the params and prefixes to the shared message-file loader and
 * adds no check of its own.
 */
#include "zovoru/tts/engine/pipeline/resources/classification_model_resource.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res ClassificationModelResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    ClassificationModel** out) {
  return LoadMessageFileResource<ClassificationModelResource>(params, prefixes,
                                                              out);
}

ClassificationModelResourceBuilder::ClassificationModelResourceBuilder()
    : ResourceBuilderBase("ClassificationModel",
                          &ClassificationModelResource::LoadFromParams) {}

REGISTER_CLASS(ClassificationModelResourceBuilder);

}  // namespace tts
}  // namespace zovoru
