#include "zovoru/tts/engine/pipeline/textnorm/grm_streams.h"

#include <memory>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/pipeline/resources/utf8_utils_resource.h"
#include "zovoru/vrella3/api/resource_manager.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res TokenizeAndClassifyGrmResourceBuilder::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    TokenizeAndClassifyGrm** out) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  const Utf8UtilsResource* utf8 = nullptr;
  res = mgr->GetResource(refs.utf8_utils_ref(), &utf8);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const MorphosyntacticFeatureMap* feature_map = nullptr;
  if (refs.has_morph_feature_mapping_ref()) {
    res = mgr->GetResource(refs.morph_feature_mapping_ref(), &feature_map);
    if (res.code() != 0) return res;
  }
  auto algorithm =
      std::make_unique<LexiconBackedAlgorithm<TokenizeAndClassifyGrm>>(
          lexicon->lexicon());
  const bool initialized =
      algorithm->Setup(TextnormParamsOf(*config), phonology, utf8->locale(),
                       algorithm->lookup(), feature_map, grammar);
  return FinishAlgorithm<TokenizeAndClassifyGrm>(
      std::move(algorithm), initialized, "Failed to initialize data!", out);
}

Res TransliterateGrmResourceBuilder::Build(const vrella::Params& /*params*/,
                                           const ResourceReferenceParams& refs,
                                           vrella::ResourceManager* mgr,
                                           const std::string& /*prefix*/,
                                           TransliterateGrm** out) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<LexiconBackedAlgorithm<TransliterateGrm>>(
      lexicon->lexicon());
  const bool initialized =
      algorithm->Setup(TextnormParamsOf(*config), algorithm->lookup(), grammar);
  return FinishAlgorithm<TransliterateGrm>(std::move(algorithm), initialized,
                                           "Failed to initialize algorithm!",
                                           out);
}

Res VerbalizeGrmResourceBuilder::Build(const vrella::Params& /*params*/,
                                       const ResourceReferenceParams& refs,
                                       vrella::ResourceManager* mgr,
                                       const std::string& /*prefix*/,
                                       VerbalizeGrm** out) {
  const GrmManager* grammar = nullptr;
  Res res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<LexiconBackedAlgorithm<VerbalizeGrm>>(
      lexicon->lexicon());
  const bool initialized = algorithm->Setup(
      grammar, TextnormParamsOf(*config), phonology->language(),
      phonology->region(), algorithm->lookup());
  return FinishAlgorithm<VerbalizeGrm>(std::move(algorithm), initialized,
                                       "Failed to initialize algorithm!", out);
}

Res TokenizeAndClassifyGrmStream::Init(const ResourceReferenceParams& refs) {
  const Phonology* phonology = nullptr;
  Res res = resource_manager()->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  return AlgorithmStream::Init(refs);
}

REGISTER_CLASS(TokenizeAndClassifyGrmResourceBuilder);
REGISTER_CLASS(TransliterateGrmResourceBuilder);
REGISTER_CLASS(VerbalizeGrmResourceBuilder);
REGISTER_CLASS(TokenizeAndClassifyGrmStream);
REGISTER_CLASS(TransliterateGrmStream);
REGISTER_CLASS(VerbalizeGrmStream);

}  // namespace tts
}  // namespace zovoru
