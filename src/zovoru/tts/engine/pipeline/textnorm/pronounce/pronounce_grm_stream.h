// The stage "PronounceGrmStream": applies the shared grammar-driven
// pronunciation algorithm named by `pronounce_grm_algo_ref` to every
// utterance.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_STREAM_H_

#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_grm.h"

namespace zovoru {
namespace tts {

class PronounceGrmStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  // Looks up the phonology, then the algorithm; a failed lookup is returned
  // unchanged.
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  const Phonology* phonology_ = nullptr;     // not owned
  const PronounceGrm* algorithm_ = nullptr;  // not owned
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_PRONOUNCE_GRM_STREAM_H_
