// The stage "EnglishPronounceStream": the plain pronunciation stage
// (PronounceStream) over the English pronunciation, which reads the
// contractions and possessives that no lexicon knows by their parts.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_ENGLISH_PRONOUNCE_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_ENGLISH_PRONOUNCE_STREAM_H_

#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"
#include "zovoru/tts/engine/textnorm/pronounce/english_pronounce.h"

namespace zovoru {
namespace tts {

typedef DefaultPronounceStream<EnglishPronounce> EnglishPronounceStream;

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_PRONOUNCE_ENGLISH_PRONOUNCE_STREAM_H_
