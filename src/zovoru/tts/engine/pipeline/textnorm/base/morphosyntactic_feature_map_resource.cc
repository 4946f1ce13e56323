/*
 * Reads a feature-map message from a file and turns it into the map that the pipeline uses. The
 * builder passes LoadFromParams to its base, and that hands the work to the shared message-file
 * loader; Initialize needs the message to have been read.
 */
#include "zovoru/tts/engine/pipeline/textnorm/base/morphosyntactic_feature_map_resource.h"

#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res MorphosyntacticFeatureMapResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    MorphosyntacticFeatureMap** out) {
  return LoadMessageFileResource<MorphosyntacticFeatureMapResource>(
      params, prefixes, out);
}

Res MorphosyntacticFeatureMapResource::Initialize() {
  // Replaces any earlier map. If Init fails, the new map still stays in the field, so the result
  // must be checked before Release() is used.
  feature_map_.reset(new MorphosyntacticFeatureMap);
  if (!feature_map_->Init(*message())) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize morphosyntactic feature map");
  }
  return Res();
}

MorphosyntacticFeatureMapResourceBuilder::
    MorphosyntacticFeatureMapResourceBuilder()
    : ResourceBuilderBase("MorphosyntacticFeatureMap",
                          &MorphosyntacticFeatureMapResource::LoadFromParams) {}

REGISTER_CLASS(MorphosyntacticFeatureMapResourceBuilder);

}  // namespace tts
}  // namespace zovoru
