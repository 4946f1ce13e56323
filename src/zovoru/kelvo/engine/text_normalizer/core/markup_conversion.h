// Converts a sentence of the Kelvo engine's markup into a sentence of the
// public markup: numbers become the digit texts of the semiotic-class
// records, style texts ("s2") their integers, lexicon entries are copied.
//
//   tts::Sentence sentence;
//   ConvertMarkup(kelvo_sentence, &sentence);  // appends to `sentence`
#ifndef ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_MARKUP_CONVERSION_H_
#define ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_MARKUP_CONVERSION_H_

#include <string>

#include "zovoru/kelvo/public/drennickcorv_markup.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru {
namespace kelvo {

// Appends one public say element per Kelvo say element, converts the style
// and appends copies of the lexicon entries. The parameters and the
// transform are not converted. Never fails; bad style texts are warned
// about and read as 1.
void ConvertMarkup(const markup::Sentence& input, tts::Sentence* output);

// `zeros` zero digits followed by `number` (just the zeros when `number` is
// 0, "0" when both are 0). At most 64 zeros are written.
std::string LeadingZeroIntToString(const markup::LeadingZeroInt& value);

// The style text without its first character, read as a decimal integer
// (its leading digits; 0 without digits). Texts shorter than two characters
// give 1 after a warning.
int StyleToInt(const std::string& style);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_TEXT_NORMALIZER_CORE_MARKUP_CONVERSION_H_
