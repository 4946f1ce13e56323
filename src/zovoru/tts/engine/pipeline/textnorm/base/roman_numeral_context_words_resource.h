// The context words of the Roman-numeral classifier, read from a
// RomanNumeralContextWords message file (binary, else text) and handed out
// unchanged.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_ROMAN_NUMERAL_CONTEXT_WORDS_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_ROMAN_NUMERAL_CONTEXT_WORDS_RESOURCE_H_

#include <string>
#include <vector>

#include "zovoru/tts/engine/pipeline/resources/proto_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_builder_base.h"
#include "zovoru/tts/engine/textnorm/base/roman_numeral_context_words.pb.h"
#include "zovoru/vrella3/core/params.pb.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {

class RomanNumeralContextWordsResource
    : public ProtoResource<RomanNumeralContextWords> {
 public:
  // The loader of "RomanNumeralContextWordsResourceBuilder".
  static Res LoadFromParams(const vrella::Params& params,
                            const std::vector<std::string>& prefixes,
                            RomanNumeralContextWords** out);
};

// Builds the resource class "RomanNumeralContextWords".
class RomanNumeralContextWordsResourceBuilder
    : public vrella::ResourceBuilderBase<RomanNumeralContextWords> {
 public:
  RomanNumeralContextWordsResourceBuilder();
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_ROMAN_NUMERAL_CONTEXT_WORDS_RESOURCE_H_
