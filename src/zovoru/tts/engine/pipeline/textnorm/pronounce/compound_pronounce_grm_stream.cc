/*
 * Builds the compound pronunciation algorithm from the resources named in the nested references,
 * and registers the builder and its stage. Phonology, lexicon, grammar and engine configuration
 * are required; the generator, homographs and cross-lingual lexicons may be absent and then reach
 * Init as null. Lookups run in a fixed order, which decides the error reported when several would
 * fail.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/compound_pronounce_grm_stream.h"

#include <memory>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res CompoundPronounceGrmResourceBuilder::Build(
    const vrella::Params& /*params*/,
    const PronounceGrmResourceParams& extension, vrella::ResourceManager* mgr,
    const std::string& /*prefix*/, CompoundPronounceGrm** out) {
  // Checked before ref() is read, because an unset message would yield default references and a
  // misleading lookup error.
  Res res = CheckNestedReferences(extension.has_ref());
  if (res.code() != 0) return res;
  const ResourceReferenceParams& refs = extension.ref();
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  const GrmManager* grammar = nullptr;
  res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const EngineConfig* config = nullptr;
  res = mgr->GetResource(refs.engine_config_ref(), &config);
  if (res.code() != 0) return res;
  const PronunciationGenerator* generator = nullptr;
  // Optional means that the reference may be empty. Once it is set, a failed lookup ends the
  // build; the homographs below follow the same rule.
  if (!refs.pronunciation_generator_ref().empty()) {
    res = mgr->GetResource(refs.pronunciation_generator_ref(), &generator);
    if (res.code() != 0) return res;
  }
  const HomographDefinitionsResource* homographs = nullptr;
  if (!refs.basic_homographs_ref().empty()) {
    res = mgr->GetResource(refs.basic_homographs_ref(), &homographs);
    if (res.code() != 0) return res;
  }
  const MultiLexicon* cross_lingual = nullptr;
  if (refs.has_cross_lingual_lexicons_ref()) {
    // Optional: without them the algorithm works on the other lexicons.
    const MultiLexicon* lexicons = nullptr;
    if (mgr->GetResource(refs.cross_lingual_lexicons_ref(), &lexicons).code() ==
        0) {
      cross_lingual = lexicons;
    }
  }
  std::unique_ptr<CompoundPronounceGrm> algorithm(new CompoundPronounceGrm);
  // The conditional keeps default_wordids() from being called on a null homographs pointer when
  // that reference was left empty.
  const bool initialized = algorithm->Init(
      TextnormParamsOf(*config), grammar, phonology, lexicon->lexicon(),
      generator,
      homographs != nullptr ? &homographs->default_wordids() : nullptr,
      cross_lingual);
  return FinishAlgorithm<CompoundPronounceGrm>(
      std::move(algorithm), initialized, "Failed to initialize data!", out);
}

REGISTER_CLASS(CompoundPronounceGrmResourceBuilder);
REGISTER_CLASS(CompoundPronounceGrmStream);

}  // namespace tts
}  // namespace zovoru
