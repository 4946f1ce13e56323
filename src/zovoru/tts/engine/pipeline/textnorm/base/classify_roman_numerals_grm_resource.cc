/*
 * Looks up two other resources through the manager, joins them in a new classifier and hands it
 * over through `out`. `*out` is written only after every step has succeeded, so an early return
 * leaves it as it was.
 */
#include "zovoru/tts/engine/pipeline/textnorm/base/classify_roman_numerals_grm_resource.h"

#include <memory>

#include "zovoru/tts/engine/nlp/grm/grm_manager.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/vrella3/core/registry.h"

namespace zovoru {
namespace tts {

Res ClassifyRomanNumeralsResourceBuilder::Build(
    const vrella::Params& /*params*/, const ResourceReferenceParams& refs,
    vrella::ResourceManager* mgr, const std::string& /*prefix*/,
    ClassifyRomanNumerals** out) {
  const RomanNumeralContextWords* words = nullptr;
  Res res = mgr->GetResource(refs.roman_numeral_context_words_ref(), &words);
  if (res.code() != 0) return res;
  const GrmManager* grammar = nullptr;
  res = mgr->GetResource(refs.grm_far_ref(), &grammar);
  if (res.code() != 0) return res;
  auto algorithm = std::make_unique<ClassifyRomanNumerals>();
  // The resource's list, read in place: the manager keeps it as long as
  // the classifier.
  algorithm->set_context_words(words);
  if (!algorithm->Setup(grammar)) {
    return Res(TTS_INITIALIZATION_ERROR, "Failed to initialize roman numerals");
  }
  // Frees what `*out` held, so the caller must pass null or an object that may be deleted here;
  // the new classifier is then the caller's.
  delete *out;
  *out = algorithm.release();
  return Res();
}

REGISTER_CLASS(ClassifyRomanNumeralsResourceBuilder);

}  // namespace tts
}  // namespace zovoru
