// Small operations on tokens that several normalization steps share: the
// semiotic content of a markup say element copied into a token, the class
// name of a token, its type from the lexicon, and the feature string of its
// semiotic-class record.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TOKEN_UTILS_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TOKEN_UTILS_H_

#include <string>

#include "i18n/utf8/case_conversion.h"
#include "zovoru/tts/engine/textnorm/utils/morphosyntactic_feature_map.h"
#include "zovoru/tts/engine/textnorm/utils/word_lookup.h"
#include "zovoru/tts/engine/utterance/token.pb.h"
#include "zovoru/tts/engine/utterance/word.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru {
namespace tts {

// Copies the first semiotic content of `say` (cardinal, ordinal, time, date,
// fraction, digit, decimal, measure, verbatim, letters, telephone, money,
// electronic, in this order) into the token. A record's structured features
// become its feature string through `feature_map` (may be null: the say's
// feature string stays) and are removed; a money currency is lower-cased.
// ERROR "Unknown semiotic class in Say proto." and false when the say has
// none; the token is then unchanged.
bool ConvertSayToToken(const Say& say,
                       const MorphosyntacticFeatureMap* feature_map,
                       Token* token);
bool ConvertSayToToken(const Say& say, Token* token);

// "cardinal", "lseq", "word", ... (TokenClassName of token_util.h).
std::string SemioticClassName(const Token& token);

// `text` without the punctuation, symbols and numbers other than digits
// at its two ends ("object§" is "object", "“record”" is "record"); all of
// it when it has nothing else.
std::string WithoutEdgeMarks(const std::string& text);

// spelling = the name lower-cased (without the marks at its ends, as
// WithoutEdgeMarks, where the lexicon has none of the name but has that);
// type WORD (with wordid) for one lexicon word of that spelling, HOMOGRAPH
// for several, EXL for none.
void SetTokenTypeFromLexicon(const WordLookup& lexicon,
                             const LanguageLocale& locale, Token* token);
// The same decision on the word's own spelling: WORD (with id), HOMOGRAPH
// or EXL.
void SetWordTypeFromLexicon(const WordLookup& lexicon, Word* word);

// Sets the feature string of the token's first semiotic-class record
// (cardinal, ordinal, decimal, fraction, time, measure, percent, date,
// address, telephone, money, electronic, abbreviation) unless it has one and
// `overwrite` is false; a measure's decimal with a fractional part gets the
// same treatment. Always true.
bool SetMorphosyntacticFeatures(const std::string& features, Token* token,
                                bool overwrite);
// The feature string of that record; false (features untouched) when there
// is no record or it has none.
bool GetMorphosyntacticFeatures(const Token& token, std::string* features);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_TOKEN_UTILS_H_
