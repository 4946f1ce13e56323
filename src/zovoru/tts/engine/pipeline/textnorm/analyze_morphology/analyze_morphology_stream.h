// The morphological analysis stage: runs AnalyzeMorphology with the
// analyzer resource named by morph_portable_sequence_analyzer_ref and the
// stress marks of the phonology named by phonology_ref.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_ANALYZE_MORPHOLOGY_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_ANALYZE_MORPHOLOGY_STREAM_H_

#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/textnorm/analyze_morphology/analyze_morphology.h"

namespace zovoru {
namespace tts {

class AnalyzeMorphologyStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  AnalyzeMorphology algorithm_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_ANALYZE_MORPHOLOGY_ANALYZE_MORPHOLOGY_STREAM_H_
