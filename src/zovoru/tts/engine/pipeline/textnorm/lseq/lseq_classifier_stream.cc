/*
 * Assembles one letter-sequence classifier from four resources held by the manager, and registers
 * its builder together with the stage that applies it. Build returns at the first lookup that
 * fails, so Setup runs only when all four have resolved. FinishAlgorithm then turns the set-up
 * flag into either the finished object in out or an error.
 */
#include "zovoru/tts/engine/pipeline/textnorm/lseq/lseq_classifier_stream.h"

#include <memory>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/nlp/maxent_ranker/ranker_model.pb.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/pipeline/resources/lexicon_resource.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res LseqClassifierResourceBuilder::Build(const vrella::Params& /*params*/,
                                         const ResourceReferenceParams& refs,
                                         vrella::ResourceManager* mgr,
                                         const std::string& /*prefix*/,
                                         LseqClassifier** out) {
  const CompactRankerModel* model = nullptr;
  Res res = mgr->GetResource(refs.compact_ranker_model_ref(), &model);
  if (res.code() != 0) return res;
  const GrmManager* grammar = nullptr;
  res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  const Phonology* phonology = nullptr;
  res = mgr->GetResource(refs.phonology_ref(), &phonology);
  if (res.code() != 0) return res;
  const LexiconResource* lexicon = nullptr;
  res = mgr->GetResource(refs.lexicon_ref(), &lexicon);
  if (res.code() != 0) return res;
  // Created after the last lookup, so none of the early returns above has a classifier to dispose
  // of.
  auto algorithm = std::make_unique<LseqClassifier>();
  // Model, phonology and lexicon are dereferenced here, which the return after each failed lookup
  // makes possible.
  const bool initialized =
      algorithm->Setup(*model, *phonology, lexicon->lexicon(), grammar);
  return FinishAlgorithm<LseqClassifier>(std::move(algorithm), initialized,
                                         "Failed to initialize algorithm!",
                                         out);
}

REGISTER_CLASS(LseqClassifierResourceBuilder);
REGISTER_CLASS(LseqClassifierStream);

}  // namespace tts
}  // namespace zovoru
