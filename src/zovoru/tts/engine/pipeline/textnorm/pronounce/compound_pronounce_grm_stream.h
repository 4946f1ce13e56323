// Compound pronunciation in a pipeline: the builder of the shared algorithm
// (resource class "CompoundPronounceGrm", a PronounceGrmResourceParams
// extension whose `ref` names the phonology, lexicon, grammar archive and
// engine configuration, optionally the pronunciation generator, the basic
// homographs and the cross-lingual lexicons) and the stage that applies it,
// found through compound_pronounce_grm_algo_ref.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_COMPOUND_PRONOUNCE_GRM_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_COMPOUND_PRONOUNCE_GRM_STREAM_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/pronounce/compound_pronounce_grm.h"

namespace zovoru {
namespace tts {

class CompoundPronounceGrmResourceBuilder
    : public CompoundResource<CompoundPronounceGrmResourceBuilder,
                              PronounceGrmResourceParams,
                              CompoundPronounceGrm> {
 public:
  // TTS_RUNTIME_ERROR "Resource references not found!" without `ref`; the
  // first failing lookup unchanged; TTS_RUNTIME_ERROR "Failed to initialize
  // data!" when the algorithm does not initialise.
  Res Build(const vrella::Params& params,
            const PronounceGrmResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            CompoundPronounceGrm** out) override;
};

class CompoundPronounceGrmStream
    : public AlgorithmStream<CompoundPronounceGrm> {
 public:
  CompoundPronounceGrmStream()
      : AlgorithmStream(
            &ResourceReferenceParams::compound_pronounce_grm_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_COMPOUND_PRONOUNCE_GRM_STREAM_H_
