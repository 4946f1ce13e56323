/*
 * Builds the shared variant selection algorithm from a classification model and a lexicon, and
 * registers the builder and its stage for use in pipeline definitions.
 */
#include "zovoru/tts/engine/pipeline/textnorm/select_variants_stream.h"

#include <memory>

#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res SelectVariantsResourceBuilder::Build(const vrella::Params& /*params*/,
                                         const ResourceReferenceParams& refs,
                                         vrella::ResourceManager* mgr,
                                         const std::string& /*prefix*/,
                                         SelectVariants** out) {
  // The model is looked up before the lexicon, so when both are missing the caller gets the
  // model's error, unchanged.
  const ClassificationModel* model = nullptr;
  Res res = mgr->GetResource(refs.classification_model_ref(), &model);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  std::unique_ptr<SelectVariants> algorithm(new SelectVariants);
  const bool initialized = algorithm->Init(lexicon->lexicon(), *model);
  // Ownership of the algorithm passes on here together with the outcome of Init, so `algorithm`
  // must not be used after this call.
  return FinishAlgorithm<SelectVariants>(std::move(algorithm), initialized,
                                         "Failed to initialize algorithm!",
                                         out);
}

REGISTER_CLASS(SelectVariantsResourceBuilder);
REGISTER_CLASS(SelectVariantsStream);

}  // namespace tts
}  // namespace zovoru
