// Variant selection in a pipeline: the builder "SelectVariantsResourceBuilder"
// makes the shared SelectVariants of a resource of class "SelectVariants"
// from the classification model named by `classification_model_ref` and the
// lexicon resource of `lexicon_ref`; the stage "SelectVariantsStream" finds
// it through `select_variants_algo_ref` and applies it to every utterance
// (after the pronunciation stages, whose syllables it needs).
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SELECT_VARIANTS_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SELECT_VARIANTS_STREAM_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/select_variants/select_variants.h"

namespace zovoru {
namespace tts {

class SelectVariantsResourceBuilder
    : public CompoundResource<SelectVariantsResourceBuilder,
                              ResourceReferenceParams, SelectVariants> {
 public:
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            SelectVariants** out) override;
};

class SelectVariantsStream : public AlgorithmStream<SelectVariants> {
 public:
  SelectVariantsStream()
      : AlgorithmStream(&ResourceReferenceParams::select_variants_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_SELECT_VARIANTS_STREAM_H_
