// Finnish pronunciation in a pipeline: the builder of the shared Finnish
// sandhi (resource class "FinnishSandhi", three data files), the builder of
// the shared Finnish pronunciation (class "FinnishPronounce", references in
// the `ref` of its FinnishPronounceResourceParams) and the stage that
// applies it, found through finnish_pronounce_algo_ref.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_FINNISH_PRONOUNCE_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_FINNISH_PRONOUNCE_STREAM_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish/finnish_pronounce_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish/finnish_sandhi_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_pronounce.h"
#include "zovoru/tts/engine/textnorm/pronounce/finnish/finnish_sandhi.h"

namespace zovoru {
namespace tts {

class FinnishSandhiResourceBuilder
    : public CompoundResource<FinnishSandhiResourceBuilder,
                              FinnishSandhiResourceParams, FinnishSandhi> {
 public:
  // TTS_INITIALIZATION_ERROR "Failed to FinnishSandhi's <file>!" for a file
  // that does not open, "Failed to initialize FinnishSandhi!" for data the
  // sandhi refuses.
  Res Build(const vrella::Params& params,
            const FinnishSandhiResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            FinnishSandhi** out) override;
};

class FinnishPronounceResourceBuilder
    : public CompoundResource<FinnishPronounceResourceBuilder,
                              FinnishPronounceResourceParams,
                              FinnishPronounce> {
 public:
  // TTS_RUNTIME_ERROR "Resource references not found!" without `ref`; the
  // first failing lookup unchanged; TTS_RUNTIME_ERROR "Failed to initialize
  // data!" when the algorithm does not initialise.
  Res Build(const vrella::Params& params,
            const FinnishPronounceResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            FinnishPronounce** out) override;
};

class FinnishPronounceStream : public AlgorithmStream<FinnishPronounce> {
 public:
  FinnishPronounceStream()
      : AlgorithmStream(&ResourceReferenceParams::finnish_pronounce_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_FINNISH_PRONOUNCE_STREAM_H_
