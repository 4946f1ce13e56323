/*
 * Provides two builders and the Finnish pronunciation stage. The first builder makes the sandhi
 * object from three data files; the second collects shared resources, that sandhi object among
 * them, and initialises the pronunciation algorithm with them. The sandhi resource must therefore
 * be resolvable through finnish_sandhi_ref before the pronunciation can be built.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish_pronounce_stream.h"

#include <memory>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/pipeline/core/data_source.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/resources/homograph_definitions_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

// Opens the three files in turn, each failure having its own message, and creates the sandhi
// object only once all are open. It needs no other resource, so the manager goes unused.
Res FinnishSandhiResourceBuilder::Build(
    const vrella::Params& /*params*/,
    const FinnishSandhiResourceParams& extension,
    vrella::ResourceManager* /*mgr*/, const std::string& prefix,
    FinnishSandhi** out) {
  std::unique_ptr<FileResource> rules(
      OpenDataSource(prefix, extension.rules_file()));
  if (rules == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to FinnishSandhi's rules_file!");
  }
  std::unique_ptr<FileResource> exceptions(
      OpenDataSource(prefix, extension.exception_words_file()));
  if (exceptions == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to FinnishSandhi's exception_words_file!");
  }
  std::unique_ptr<FileResource> glottalizing(
      OpenDataSource(prefix, extension.glottalizing_words_file()));
  if (glottalizing == nullptr) {
    return Res(TTS_INITIALIZATION_ERROR,
               "Failed to FinnishSandhi's glottalizing_words_file!");
  }
  std::unique_ptr<FinnishSandhi> sandhi(new FinnishSandhi);
  // Init gets plain pointers while the unique_ptrs keep ownership. The files are destroyed when
  // Build returns, so the sandhi object must not hold on to them.
  if (!sandhi->Init(rules.get(), exceptions.get(), glottalizing.get())) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize FinnishSandhi!");
  }
  // Ownership passes to the caller here. *out has to be null or a heap object on entry, since it
  // is deleted; the error returns above leave it untouched.
  delete *out;
  *out = sandhi.release();
  return Res();
}

Res FinnishPronounceResourceBuilder::Build(
    const vrella::Params& /*params*/,
    const FinnishPronounceResourceParams& extension,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    FinnishPronounce** out) {
  // Without the nested message the lookups below would work on default references, so its absence
  // is reported first.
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
  // The generator and homographs are skipped when their references are empty and then stay null. A
  // non-empty reference that fails to resolve ends the build.
  if (!refs.pronunciation_generator_ref().empty()) {
    res = mgr->GetResource(refs.pronunciation_generator_ref(), &generator);
    if (res.code() != 0) return res;
  }
  const HomographDefinitionsResource* homographs = nullptr;
  if (!refs.basic_homographs_ref().empty()) {
    res = mgr->GetResource(refs.basic_homographs_ref(), &homographs);
    if (res.code() != 0) return res;
  }
  const FinnishSandhi* sandhi = nullptr;
  // Required, unlike the two before it: there is no test for an empty reference, and any failure
  // is returned as it is.
  res = mgr->GetResource(refs.finnish_sandhi_ref(), &sandhi);
  if (res.code() != 0) return res;
  std::unique_ptr<FinnishPronounce> algorithm(new FinnishPronounce);
  // Absent homographs are passed as null. The final argument is null in every build, as no
  // resource is looked up for it.
  const bool initialized = algorithm->Init(
      TextnormParamsOf(*config), grammar, phonology, lexicon->lexicon(),
      generator,
      homographs != nullptr ? &homographs->default_wordids() : nullptr, sandhi,
      nullptr);
  // Takes the algorithm over together with the flag, so a failed Init is reported here and not by
  // a separate return.
  return FinishAlgorithm<FinnishPronounce>(std::move(algorithm), initialized,
                                           "Failed to initialize data!", out);
}

REGISTER_CLASS(FinnishSandhiResourceBuilder);
REGISTER_CLASS(FinnishPronounceResourceBuilder);
REGISTER_CLASS(FinnishPronounceStream);

}  // namespace tts
}  // namespace zovoru
