#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"

#include <memory>
#include <utility>

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res HomographDefinitionsResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    HomographDefinitionsResource** out) {
  return LoadMessageFileResource<HomographDefinitionsResource>(params, prefixes,
                                                               out);
}

Res HomographDefinitionsResource::Initialize() {
  auto built = std::make_unique<HomographDefinitionsResource>();
  auto rules = std::make_shared<HomographRoleRules>();
  std::string error;
  if (!rules->Init(*message_, &error)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Homograph definitions with bad role rules: " + error);
  }
  built->role_rules_ = std::move(rules);
  HomographMap grouped;
  if (!ResolveHomographsSimple::BuildHomographMap(*message_, &grouped)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to initialize homograph resolver!");
  }
  // The grouped definitions move into the resource; only those kept twice
  // are copied.
  for (auto& entry : grouped) {
    bool morphosyntactic = false;
    for (const HomographDefinition& definition : entry.second) {
      if (definition.morphosyntactic_features_size() > 0) {
        morphosyntactic = true;
      }
    }
    if (!morphosyntactic) {
      built->non_morphosyntactic_homographs_[entry.first] = entry.second;
    }
    built->homographs_[entry.first] = std::move(entry.second);
  }
  ResolveHomographsSimple::BuildDefaultWordIds(*message_,
                                               &built->default_wordids_);
  built_resource_ = std::move(built);
  return Res();
}

HomographDefinitionsResourceResourceBuilder::
    HomographDefinitionsResourceResourceBuilder()
    : ResourceBuilderBase("HomographDefinitionsResource",
                          &HomographDefinitionsResource::LoadFromParams) {}

REGISTER_CLASS(HomographDefinitionsResourceResourceBuilder);

}  // namespace tts
}  // namespace zovoru
