/*
 * Passes the inputs fetched by the builder template to PronounceGrm::Init, whose result decides
 * whether the build succeeds, and registers the template's PronounceGrm instance with the class
 * registry.
 */
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_resource.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

bool InitPronounceAlgorithm(const PronounceAlgorithmInputs& inputs,
                            PronounceGrm* algorithm) {
  return algorithm->Init(inputs.phonology, inputs.lexicon, inputs.generator,
                         inputs.grammar, inputs.lexical_precedence,
                         inputs.cross_lingual_lexicons);
}

REGISTER_CLASS(PronounceGrmResourceBuilder);

}  // namespace tts
}  // namespace zovoru
