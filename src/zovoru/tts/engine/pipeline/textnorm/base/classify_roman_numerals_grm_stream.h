// The Roman-numeral stage: applies the shared classifier named by
// classify_roman_numerals_grm_algo_ref to every utterance.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_GRM_STREAM_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_GRM_STREAM_H_

#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stage.h"
#include "zovoru/tts/engine/textnorm/base/classify_roman_numerals.h"

namespace zovoru {
namespace tts {

class ClassifyRomanNumeralsGrmStream
    : public AlgorithmStream<ClassifyRomanNumerals> {
 public:
  ClassifyRomanNumeralsGrmStream()
      : AlgorithmStream(
            &ResourceReferenceParams::classify_roman_numerals_grm_algo_ref) {}
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_GRM_STREAM_H_
