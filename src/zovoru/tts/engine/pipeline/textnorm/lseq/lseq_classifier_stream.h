// The letter-sequence stage and the builder of its shared classifier, made
// from the compact ranker model (compact_ranker_model_ref), the grammar
// archive (grm_far_ref), the phonology (phonology_ref) and the lexicon
// (lexicon_ref).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_LSEQ_LSEQ_CLASSIFIER_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_LSEQ_LSEQ_CLASSIFIER_STREAM_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/lseq/lseq_classifier.h"

namespace zovoru {
namespace tts {

class LseqClassifierResourceBuilder
    : public CompoundResource<LseqClassifierResourceBuilder,
                              ResourceReferenceParams, LseqClassifier> {
 public:
  // Resolves the four references in that order (the first failure
  // unchanged); TTS_RUNTIME_ERROR "Failed to initialize algorithm!" when the
  // set-up fails.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            LseqClassifier** out) override;
};

class LseqClassifierStream : public AlgorithmStream<LseqClassifier> {
 public:
  LseqClassifierStream()
      : AlgorithmStream(&ResourceReferenceParams::lseq_classifier_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_LSEQ_LSEQ_CLASSIFIER_STREAM_H_
