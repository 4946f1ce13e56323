/*
 * Finishes a loaded EngineConfig by editing message_ in place: the text fragment goes in first and
 * the search-unit count second, so the count has the last word. Both settings are plain globals,
 * read here without a lock.
 */
#include "zovoru/tts/engine/pipeline/resources/engine_config_resource.h"

#include <google/protobuf/text_format.h>

#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

std::string engine_overrides;
int32 num_search_units_override = -1;

Res EngineConfigResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    EngineConfig** out) {
  return LoadMessageFileResource<EngineConfigResource>(params, prefixes, out);
}

Res EngineConfigResource::Initialize() {
  // A parse that fails partway can leave earlier fields already merged, so the message may hold
  // part of the fragment after this error.
  if (!engine_overrides.empty() &&
      !google::protobuf::TextFormat::MergeFromString(engine_overrides,
                                                     message_.get())) {
    return Res(TTS_RUNTIME_ERROR,
               "Could not merge engine overrides into engine config.");
  }
  if (num_search_units_override >= 0) {
    // The mutable calls create absent sub-messages, so a file without unit_selection has one
    // afterwards.
    message_->mutable_unit_selection()
        ->mutable_preselection()
        ->set_num_search_units(num_search_units_override);
  }
  return Res();
}

EngineConfigResourceBuilder::EngineConfigResourceBuilder()
    : ResourceBuilderBase("EngineConfig",
                          &EngineConfigResource::LoadFromParams) {}

REGISTER_CLASS(EngineConfigResourceBuilder);

}  // namespace tts
}  // namespace zovoru
