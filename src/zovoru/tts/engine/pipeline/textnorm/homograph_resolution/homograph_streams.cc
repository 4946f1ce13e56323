/*
 * Builds the two homograph resolvers as shared pipeline resources and registers them together with
 * the stages that run them. Each builder looks up its dependencies in the resource manager, sets
 * up a fresh algorithm with them, adds the role rules and leaves the final hand-over to
 * FinishAlgorithm. A stage gets its resolver through the reference field that its constructor
 * names, so the resource has to be defined under the name which that field holds.
 */
#include "zovoru/tts/engine/pipeline/textnorm/homograph_resolution/homograph_streams.h"

#include <memory>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res ResolveHomographsSimpleResourceBuilder::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    ResolveHomographsSimple** out) {
  const HomographDefinitionsResource* homographs = nullptr;
  Res res = mgr->GetResource(refs.basic_homographs_ref(), &homographs);
  if (res.code() != 0) return res;
  const Utf8UtilsResource* utf8 = nullptr;
  res = mgr->GetResource(refs.utf8_utils_ref(), &utf8);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<ResolveHomographsSimple>();
  algorithm->Init(homographs->shared_homographs(), utf8->locale(),
                  TextnormParamsOf(*config));
  algorithm->set_role_rules(homographs->role_rules());
  return FinishAlgorithm<ResolveHomographsSimple>(
      std::move(algorithm), true, "Failed to initialize algorithm!", out);
}

Res ResolveTokenHomographsResourceBuilder::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    ResolveTokenHomographs** out) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const HomographDefinitionsResource* homographs = nullptr;
  res = mgr->GetResource(refs.basic_homographs_ref(), &homographs);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<ResolveTokenHomographs>();
  // The outcome is kept instead of being acted on at once, so the role rules are set even after a
  // failed Setup; FinishAlgorithm then receives the flag and the error text.
  const bool initialized = algorithm->Setup(
      grammar, homographs->shared_non_morphosyntactic_homographs());
  algorithm->set_role_rules(homographs->role_rules());
  return FinishAlgorithm<ResolveTokenHomographs>(
      std::move(algorithm), initialized, "Failed to initialize algorithm!",
      out);
}

// Definitions name a resource without the "ResourceBuilder" ending but a stream by its full class
// name, so renaming a class here breaks the definitions that use it.
REGISTER_CLASS(ResolveHomographsSimpleResourceBuilder);
REGISTER_CLASS(ResolveTokenHomographsResourceBuilder);
REGISTER_CLASS(ResolveHomographsSimpleStream);
REGISTER_CLASS(ResolveTokenHomographsStream);

}  // namespace tts
}  // namespace zovoru
