// Builders of the shared grammar-driven pronunciation algorithms. A
// pipeline definition declares the resource with the class name
// "PronounceGrm" and a PronounceGrmResourceParams extension whose `ref`
// names the phonology, lexicon, grammar archive and engine configuration
// (all required) and optionally the pronunciation generator and the
// cross-lingual lexicons; the stage "PronounceGrmStream" finds the built
// algorithm through `pronounce_grm_algo_ref`.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_RESOURCE_H_

#include <memory>
#include <string>

#include "zovoru/tts/engine/config/engine_config.pb.h"
#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/phonology/lexicon/multi_lexicon.h"
#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_grm.h"

namespace zovoru {
namespace tts {

// What the builder fetched for the algorithm (not owned).
struct PronounceAlgorithmInputs {
  const Phonology* phonology = nullptr;
  const Lexicon* lexicon = nullptr;
  const GrmManager* grammar = nullptr;
  const EngineConfig* engine_config = nullptr;
  const PronunciationGenerator* generator = nullptr;     // may be null
  const MultiLexicon* cross_lingual_lexicons = nullptr;  // may be null
  bool lexical_precedence = true;
};

// The initialisation of each algorithm kind from the fetched inputs.
bool InitPronounceAlgorithm(const PronounceAlgorithmInputs& inputs,
                            PronounceGrm* algorithm);

template <typename T>
class PronounceAlgorithmGrmResourceBuilder
    : public CompoundResource<PronounceAlgorithmGrmResourceBuilder<T>,
                              PronounceGrmResourceParams, T> {
 public:
  // Fetches the references in order (the first failure is returned
  // unchanged), then makes and initialises the algorithm; TTS_RUNTIME_ERROR
  // "Failed to initialize data!" when that fails.
  Res Build(const vrella::Params& /*params*/,
            const PronounceGrmResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& /*prefix*/,
            T** out) override {
    Res res = CheckNestedReferences(extension.has_ref());
    if (res.code() != 0) return res;
    const ResourceReferenceParams& refs = extension.ref();
    PronounceAlgorithmInputs inputs;
    inputs.lexical_precedence = extension.lexical_precedence();
    res = mgr->GetResource(refs.phonology_ref(), &inputs.phonology);
    if (res.code() != 0) return res;
    const LexiconResource* lexicon = nullptr;
    res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
    if (res.code() != 0) return res;
    inputs.lexicon = lexicon->lexicon();
    res = mgr->GetResource(refs.grm_far_ref(), &inputs.grammar);
    if (res.code() != 0) return res;
    res = mgr->GetResource(refs.engine_config_ref(), &inputs.engine_config);
    if (res.code() != 0) return res;
    if (refs.has_pronunciation_generator_ref() &&
        !refs.pronunciation_generator_ref().empty()) {
      res = mgr->GetResource(refs.pronunciation_generator_ref(),
                             &inputs.generator);
      if (res.code() != 0) return res;
    }
    if (refs.has_cross_lingual_lexicons_ref()) {
      // Optional: without them the algorithm works on the other lexicons.
      const MultiLexicon* lexicons = nullptr;
      if (mgr->GetResource(refs.cross_lingual_lexicons_ref(), &lexicons)
              .code() == 0) {
        inputs.cross_lingual_lexicons = lexicons;
      }
    }
    std::unique_ptr<T> algorithm(new T);
    const bool initialized = InitPronounceAlgorithm(inputs, algorithm.get());
    return FinishAlgorithm<T>(std::move(algorithm), initialized,
                              "Failed to initialize data!", out);
  }
};

typedef PronounceAlgorithmGrmResourceBuilder<PronounceGrm>
    PronounceGrmResourceBuilder;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_RESOURCE_H_
