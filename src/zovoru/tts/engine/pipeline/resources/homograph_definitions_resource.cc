#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zovoru/portable/compat/file/base/compat_file.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {
namespace {

bool HasMorphosyntacticFeatures(
    const std::vector<HomographDefinition>& definitions) {
  for (const HomographDefinition& definition : definitions) {
    if (definition.morphosyntactic_features_size() > 0) return true;
  }
  return false;
}

}  // namespace

Res HomographDefinitionsResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    HomographDefinitionsResource** out) {
  return LoadMessageFileResource<HomographDefinitionsResource>(params, prefixes,
                                                               out);
}

Res HomographDefinitionsResource::LoadProto(const std::string& prefix,
                                            const DataSourceParams& source) {
  path_ = file::JoinPath(prefix, source.path());
  return ProtoResource<HomographDefinitions>::LoadProto(prefix, source);
}

Res HomographDefinitionsResource::Initialize() {
  auto built = std::make_unique<HomographDefinitionsResource>();
  auto rules = std::make_shared<HomographRoleRules>();
  std::string error;
  if (!rules->Init(*message_, &error)) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Homograph definitions with bad role rules: " + error);
  }
  rules->set_source(path_);
  built->role_rules_ = std::move(rules);
  // The definitions move out of the message into the index one by one, from
  // the last, so that each is held once: the message shrinks as the index
  // grows. Each list is then turned back into file order.
  auto grouped = std::make_shared<HomographMap>();
  auto* definitions = message_->mutable_definition();
  while (!definitions->empty()) {
    std::unique_ptr<HomographDefinition> definition(definitions->ReleaseLast());
    std::vector<HomographDefinition>& list = (*grouped)[definition->spelling()];
    list.push_back(std::move(*definition));
  }
  bool mixed = false;
  for (auto& entry : *grouped) {
    std::reverse(entry.second.begin(), entry.second.end());
    if (HasMorphosyntacticFeatures(entry.second)) mixed = true;
    const HomographDefinition* chosen =
        DefaultHomographDefinition(entry.second);
    if (chosen != nullptr) {
      built->default_wordids_[entry.first] = chosen->wordid();
    }
  }
  // Without any morphosyntactic features both views are one map; otherwise
  // the second holds copies of the spellings without them.
  if (!mixed) {
    built->non_morphosyntactic_homographs_ = grouped;
  } else {
    auto plain = std::make_shared<HomographMap>();
    for (const auto& entry : *grouped) {
      if (!HasMorphosyntacticFeatures(entry.second)) {
        plain->emplace(entry.first, entry.second);
      }
    }
    built->non_morphosyntactic_homographs_ = std::move(plain);
  }
  built->homographs_ = std::move(grouped);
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
