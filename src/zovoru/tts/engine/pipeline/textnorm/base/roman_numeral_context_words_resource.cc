/*
 * Loads the context words through the shared message-file loader, with no set-up step added here.
 * The builder gives its base the loader and the class name by which definitions ask for the
 * resource, "RomanNumeralContextWords".
 */
#include "zovoru/tts/engine/pipeline/textnorm/base/roman_numeral_context_words_resource.h"

#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res RomanNumeralContextWordsResource::LoadFromParams(
    const vrella::Params& params, const std::vector<std::string>& prefixes,
    RomanNumeralContextWords** out) {
  return LoadMessageFileResource<RomanNumeralContextWordsResource>(
      params, prefixes, out);
}

RomanNumeralContextWordsResourceBuilder::
    RomanNumeralContextWordsResourceBuilder()
    : ResourceBuilderBase("RomanNumeralContextWords",
                          &RomanNumeralContextWordsResource::LoadFromParams) {}

REGISTER_CLASS(RomanNumeralContextWordsResourceBuilder);

}  // namespace tts
}  // namespace zovoru
