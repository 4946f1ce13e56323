// Japanese pronunciation in a pipeline: the builder of the shared
// JapanesePronounce (resource class "JapanesePronounce": the phonology named
// by `ref`'s phonology_ref and the mora phonemes table file), and the stage
// that applies it, found through japanese_pronounce_ref.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_JAPANESE_PRONOUNCE_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_JAPANESE_PRONOUNCE_STREAM_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/japanese/japanese_pronounce_resource_params.pb.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/pronounce/japanese/japanese_pronounce.h"

namespace zovoru {
namespace tts {

class JapanesePronounceResourceBuilder
    : public CompoundResource<JapanesePronounceResourceBuilder,
                              JapanesePronounceResourceParams,
                              JapanesePronounce> {
 public:
  // TTS_RUNTIME_ERROR "Resource references not found!" without `ref`; the
  // phonology lookup's failure unchanged; TTS_INITIALIZATION_ERROR "Failed to
  // open mora phonemes table!", "Failed to load mora phonemes table!" or
  // "Failed to initialize the algorithm!".
  Res Build(const vrella::Params& params,
            const JapanesePronounceResourceParams& extension,
            vrella::ResourceManager* mgr, const std::string& prefix,
            JapanesePronounce** out) override;
};

class JapanesePronounceStream : public AlgorithmStream<JapanesePronounce> {
 public:
  JapanesePronounceStream()
      : AlgorithmStream(&ResourceReferenceParams::japanese_pronounce_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_JAPANESE_PRONOUNCE_STREAM_H_
