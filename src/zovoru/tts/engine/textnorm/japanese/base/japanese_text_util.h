// Text utilities of the Japanese front end: conversions between katakana and
// hiragana, the normalization of raw text before morphological analysis,
// mora splitting and counting, small accent functions, and predicates and
// parsers over surfaces, readings, word ids ("ゆき_0": reading, "_", accent
// type), accent labels ("B-2") and the analyzer's part-of-speech strings.
//
// Every regular expression is an RE2 pattern compiled once per process and
// shared read-only, so every function may run on several threads at once.
// Predicates make a partial (unanchored) search unless they say otherwise.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_BASE_JAPANESE_TEXT_UTIL_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_BASE_JAPANESE_TEXT_UTIL_H_

#include <string>
#include <vector>

#include "strings/stringpiece.h"

namespace zovoru {
namespace tts {
namespace japanese {

// Number of rows of the counter class table (MatchesCounterClass).
constexpr int kNumCounterClasses = 13;

// Katakana replaced by hiragana (and back) through the analyzer's tables,
// other characters copied. A null view: ERROR "Null input string detected."
// and "".
std::string KatakanaToHiragana(StringPiece text);
std::string HiraganaToKatakana(StringPiece text);

// The tokenizer's input normalization: ASCII white space trimmed at both
// ends, dashes unified to "-", hyphens and middle dots between digits, an
// equals sign or middle dot between katakana become one blank, blanks
// between kanji removed. A null view counts as empty.
std::string NormalizeInputText(StringPiece text);

// A vowel kana repeated after a katakana of the same vowel becomes "ー".
std::string ToLongVowelMarks(StringPiece text);
void ToLongVowelMarksInPlace(std::string* text);
// ヅ づ ヂ ぢ ゑ ヱ ゐ ヰ ヲ を ヷ ヸ ヹ ヺ replaced by their modern kana.
std::string ReplaceArchaicKana(StringPiece text);

// The analyzer's comma-separated-value splitter: *fields is replaced.
void SplitCsv(const std::string& features, std::vector<std::string>* fields);

// The morae of a hiragana text: one hiragana or ー, with a following small
// kana (ぁぃぅぇぉゃゅょゎ) joined to it unless it follows っ, ん, ー or
// another small kana. Other characters, and bytes that are not UTF-8, are
// dropped. A null view: ERROR "Null input string detected." and no morae.
std::vector<std::string> SplitIntoMorae(StringPiece text);
// The morae of the text after KatakanaToHiragana.
int CountMorae(StringPiece text);
// False for a negative position, else whether it is at most the number of
// morae (of the text as it is; katakana has none).
bool IsValidAccentPosition(StringPiece text, int position);
// Only hiragana and ー, not empty, and not beginning with ー or a small kana
// unless that is っ.
bool IsValidReading(const std::string& reading);
// Accent nucleus (1-based mora, 0 flat) of a transliterated foreign word.
int EstimateLoanwordAccent(StringPiece text);

struct ReadingWithAccent {
  std::string reading;
  int accent = 0;
};
// Joins the readings; the accent is that of the one part with a non-zero
// accent, counted from the start of the joined reading (0 when none has
// one). Two or more accented parts: accent -1 and false. A part with an
// empty reading ends the walk with accent -1 and true. False without
// touching anything for null outputs.
bool JoinReadingsWithAccent(const std::vector<ReadingWithAccent>& parts,
                            std::string* reading, int* accent);

// The decimal number at the start after optional ASCII white space, or -1.
int ParseLeadingNumber(const std::string& text);
bool ExtractLeadingNumber(const std::string& text, int* number);

// Full matches.
bool IsUppercaseLetter(const std::string& text);  // [A-Z]
bool IsLowercaseLetter(const std::string& text);  // [a-z]
bool IsKana(const std::string& text);             // katakana, hiragana, ー
bool IsSmallKanaOrLongVowelMark(const std::string& text);
bool IsCapitalizedRomaji(const std::string& text);
bool IsAlphanumeric(const std::string& text);  // [a-zA-Z0-9 ]+
// Partial matches.
bool IsHiraganaOnly(const std::string& text);
bool IsRomaji(const std::string& text);
bool ContainsAlphanumeric(const std::string& text);
bool ContainsSpecialKana(const std::string& text);  // ゃゅょーんっ
bool ContainsSpecialMora(const std::string& text);  // んーっ
bool EndsWithIng(const std::string& text);
bool IsIndefiniteNumeral(const std::string& surface);  // 数 or いく
bool IsNumeralPos(const std::string& features);
bool IsCounterSuffixPos(const std::string& features);
bool IsSymbolPos(const std::string& features);
bool IsPunctuationPos(const std::string& features);
bool IsNounPos(const std::string& features);
bool IsProperNounPos(const std::string& features);
bool IsUnknownPos(const std::string& features);
bool MatchesAccentLabel(const std::string& label);
// Whether the text is a counter of class k (0 to 12); any other k matches
// nothing.
bool MatchesCounterClass(const std::string& text, int k);

// Parsers: true when the pattern matched and every number fit 32 bits; the
// outputs are written in capture order (a reading before a number that does
// not fit has been written).
bool ParseWordId(const std::string& word_id, std::string* reading, int* accent);
bool ExtractVerbAccentFeature(const std::string& field, std::string* feature);
bool ExtractAdjectiveAccentFeature(const std::string& field,
                                   std::string* feature);
bool ExtractNounAccentFeature(const std::string& field, std::string* feature);
bool ParseAccentModification(const std::string& code, int* kind, int* value);
bool ParseAccentLabel(const std::string& label, std::string* tag, int* number);

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_BASE_JAPANESE_TEXT_UTIL_H_
