// The Chinese pronunciation and tone-sandhi stages. Each owns its algorithm;
// the pronunciation stage initialises it from the phonology, the lexicon,
// the optional pronunciation generator and the basic homographs' default
// readings.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_STREAMS_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_STREAMS_H_

#include "zovoru/tts/engine/pipeline/core/utterance_updating_stream.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/textnorm/pronounce/chinese/chinese_pronounce.h"
#include "zovoru/tts/engine/textnorm/pronounce/chinese/chinese_sandhi.h"

namespace zovoru {
namespace tts {

class ChinesePronounceStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  // The lookups' first failure unchanged; TTS_RUNTIME_ERROR "Failed to
  // initialize algorithm!" when the algorithm does not initialise.
  Res Init(const ResourceReferenceParams& refs) override;
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  ChinesePronounce algorithm_;
};

class ChineseSandhiStream : public UtteranceUpdatingStream {
 public:
  using UtteranceUpdatingStream::Init;
  // Needs nothing.
  Res Init(const ResourceReferenceParams& /*refs*/) override { return Res(); }
  bool UpdateUtterance(Utterance* utterance) override;

 private:
  ChineseSandhi algorithm_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_CHINESE_CHINESE_STREAMS_H_
