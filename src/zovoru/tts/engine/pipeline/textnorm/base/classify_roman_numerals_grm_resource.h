// The builder of the shared Roman-numeral classifier: from the context
// words named by roman_numeral_context_words_ref and the grammar archive
// named by grm_far_ref.
#ifndef ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_GRM_RESOURCE_H_
#define ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_GRM_RESOURCE_H_

#include <string>

#include "zovoru/tts/engine/pipeline/resources/compound_resource.h"
#include "zovoru/tts/engine/pipeline/resources/resource_reference_params.pb.h"
#include "zovoru/tts/engine/textnorm/base/classify_roman_numerals.h"

namespace zovoru {
namespace tts {

class ClassifyRomanNumeralsResourceBuilder
    : public CompoundResource<ClassifyRomanNumeralsResourceBuilder,
                              ResourceReferenceParams, ClassifyRomanNumerals> {
 public:
  // Resolves the context words, then the grammar (the first failure
  // unchanged); TTS_INITIALIZATION_ERROR "Failed to initialize roman
  // numerals" when the set-up fails.
  Res Build(const vrella::Params& params, const ResourceReferenceParams& refs,
            vrella::ResourceManager* mgr, const std::string& prefix,
            ClassifyRomanNumerals** out) override;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PIPELINE_TEXTNORM_BASE_CLASSIFY_ROMAN_NUMERALS_GRM_RESOURCE_H_
