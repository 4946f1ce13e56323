/*
 * Connects the ranker model's message type to the resource registry; the builder supplies
 * LoadFromParams as its loader, and that only selects the shared message-file loader for this
 * class, without examining the model's values.
 */
#include "zovoru/tts/engine/pipeline/resources/compact_ranker_model_resource.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res CompactRankerModelResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    CompactRankerModel** out) {
  return LoadMessageFileResource<CompactRankerModelResource>(params, prefixes,
                                                             out);
}

CompactRankerModelResourceBuilder::CompactRankerModelResourceBuilder()
    : ResourceBuilderBase("CompactRankerModel",
                          &CompactRankerModelResource::LoadFromParams) {}

REGISTER_CLASS(CompactRankerModelResourceBuilder);

}  // namespace tts
}  // namespace zovoru
