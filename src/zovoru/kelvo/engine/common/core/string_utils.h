// Text and number helpers of the Kelvo engine: inspection, in-place editing,
// substrings, splitting and joining, case mapping, number formatting and
// parsing, and the quoted, backslash-escaped form of the typed-value text
// format.
//
// Texts are byte strings; a character is one byte. Classification and case
// follow the POSIX locale: only ASCII letters have case. No function keeps
// state, logs or throws. Parsers report no errors: they give what strtol,
// strtoll and strtod give, with StringToInt, IsInt and ParseIntList held to
// 32-bit limits (out-of-range numbers become 2147483647 or -2147483648).
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_STRING_UTILS_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_STRING_UTILS_H_

#include <string>
#include <unordered_map>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {

// ---------------------------------------------------------------------------
// Inspection.

bool Contains(const std::string& text, char c);
// An empty part always occurs.
bool ContainsSubstring(const std::string& text, const std::string& part);
// The first (last) character; 0 for the empty text.
char FirstChar(const std::string& text);
char LastChar(const std::string& text);
// True when `position` holds a double quote that is not escaped: it is at
// position 0 or preceded by an even number of backslashes. False for a
// position outside the text.
bool IsUnescapedQuote(const std::string& text, int position);
// LF or CR.
bool IsNewline(char c);
// Blank or tab.
bool IsBlank(char c);

// ---------------------------------------------------------------------------
// Editing in place.

// Removes leading blanks and tabs and trailing blanks, tabs, LF and CR.
void StripWhitespace(std::string* text);
// Removes a leading and a trailing double quote, each when present.
void StripQuotes(std::string* text);
// Removes an apostrophe at the front (at_front) or at the back.
void StripSingleQuote(std::string* text, bool at_front);
// Removes the first and last characters when the text has at least two,
// they are equal and they are one of `quote_chars`.
void StripMatchingQuotes(std::string* text, const std::string& quote_chars);
// Removes every occurrence of `c`.
void RemoveAll(std::string* text, char c);
// Replaces every occurrence of `from` by `to`, searching on after each
// inserted `to` (inserted text is never searched again). No change when
// `from` is empty.
void ReplaceAll(std::string* text, const std::string& from,
                const std::string& to);

// ---------------------------------------------------------------------------
// Substrings. A separator longer than the text counts as absent.

// After the first `separator`; empty when it is absent.
std::string SubstringAfter(const std::string& text, char separator);
// After the first `separator`; empty when absent, the whole text when the
// separator is empty.
std::string SubstringAfter(const std::string& text,
                           const std::string& separator);
// Before the first `separator`; the whole text when it is absent.
std::string SubstringBefore(const std::string& text, char separator);
// Before the first `separator`; the whole text when absent, empty when the
// separator is empty.
std::string SubstringBefore(const std::string& text,
                            const std::string& separator);
// Before the last `separator`; the whole text when it is absent (or empty).
std::string SubstringBeforeLast(const std::string& text, char separator);
std::string SubstringBeforeLast(const std::string& text,
                                const std::string& separator);

// ---------------------------------------------------------------------------
// Splitting, joining and lists.

// The non-empty pieces between separators.
std::vector<std::string> Split(const std::string& text, char separator);
// The non-empty pieces between characters of `separators`; an empty set
// gives the whole (non-empty) text as one piece.
std::vector<std::string> Split(const std::string& text,
                               const std::string& separators);
// Split after removing every '{' and '}'.
std::vector<std::string> SplitBraced(const std::string& text, char separator);
std::string Join(const std::vector<std::string>& parts,
                 const std::string& separator);
std::string JoinWithSpaces(const std::vector<std::string>& parts);
// The texts between successive pairs of double quotes; an opening quote
// without a partner gives the rest of the text as the last piece.
std::vector<std::string> ExtractQuoted(const std::string& text);
// Numbers between single blanks of the trimmed text; every piece, also an
// empty one, converts as atof does (0 when nothing converts).
std::vector<float> ParseFloatList(const std::string& text);
// Numbers between separators of the trimmed text, each converted as
// StringToInt does.
std::vector<int32> ParseIntList(const std::string& text, char separator);
std::vector<char> ToCharVector(const std::string& text);
// Sets the entry of every key to `value`, inserting missing keys.
template <typename Value>
void SetAll(const std::vector<std::string>& keys,
            std::unordered_map<std::string, Value>* map, Value value) {
  for (const std::string& key : keys) (*map)[key] = value;
}

// ---------------------------------------------------------------------------
// Case mapping (ASCII letters only; other bytes are copied).

std::string ToLower(const std::string& text);
std::string ToUpper(const std::string& text);

// ---------------------------------------------------------------------------
// Conversions to text.

// "%.*f".
std::string ToString(float value, int decimals);
std::string ToString(double value, int decimals);
// "%f".
std::string ToString(float value);
std::string ToString(double value);
// "%d".
std::string ToString(signed char value);
std::string ToString(short value);  // NOLINT(runtime/int)
std::string ToString(int value);
// "%u".
std::string ToString(unsigned char value);
std::string ToString(unsigned short value);  // NOLINT(runtime/int)
std::string ToString(unsigned int value);
// Decimal digits of 64-bit integers, '-' first when negative.
std::string ToString(long value);                // NOLINT(runtime/int)
std::string ToString(long long value);           // NOLINT(runtime/int)
std::string ToString(unsigned long value);       // NOLINT(runtime/int)
std::string ToString(unsigned long long value);  // NOLINT(runtime/int)
// A text of that one character.
std::string ToString(char c);
// A copy.
std::string ToString(const std::string& text);
// "%e".
std::string ToScientificString(float value);

// ---------------------------------------------------------------------------
// Number parsing (leading white space skipped, trailing text ignored).

// Base 10, clamped to the 32-bit limits; 0 when nothing converts.
int32 StringToInt(const std::string& text);
// The same of the NUL-terminated `text`, without a string made of it.
int32 CStringToInt(const char* text);
// Base 10, clamped to the 64-bit limits.
int64 StringToInt64(const std::string& text);
double StringToDouble(const std::string& text);
float StringToFloat(const std::string& text);
// True for "t" and "true" in any case.
bool StringToBool(const std::string& text);
// True when the whole text converts in base 10 and the value lies strictly
// inside the 32-bit limits. The empty text counts as an integer; trailing
// white space does not.
bool IsInt(const std::string& text);
// True when strtod converts the whole text; the empty text counts.
bool IsFloat(const std::string& text);

// ---------------------------------------------------------------------------
// Quoting and escaping.

// The text between double quotes, with a backslash before every backslash
// and every double quote.
std::string QuoteString(const std::string& text);
// Drops escaping backslashes: a backslash before a double quote or a
// backslash goes; one before any other character stays; a lone backslash at
// the end goes.
std::string UnescapeString(const std::string& text);
// The text with a backslash before every character that occurs in `chars`.
std::string EscapeChars(std::string text, const std::string& chars);

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_STRING_UTILS_H_
