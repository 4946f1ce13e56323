// The pipeline engine's Unicode helpers: UTF-8 strings to characters,
// character offsets and code points and back, character classes of single
// code points and the letter case of whole strings.
//
// The character walks decode with the rune codec (i18n/utf8/utf8.h) and do
// not check validity: a byte that begins no well-formed character is one
// character of its own, decoded as U+FFFD.
#ifndef ZOVORU_TTS_ENGINE_I18N_UNICODE_UTILS_H_
#define ZOVORU_TTS_ENGINE_I18N_UNICODE_UTILS_H_

#include <string>
#include <vector>

namespace zovoru {
namespace tts {

// The letter case of a string (GetCaseType).
enum CaseType {
  kCaseInvalid = -1,  // Malformed UTF-8.
  kCaseAllLower = 0,
  kCaseAllUpper = 1,
  kCaseCapitalized = 2,  // First cased character upper, the others lower.
  kCaseMixed = 3,
  kCaseNone = 4,  // No cased character.
};

// One string per character.
std::vector<std::string> SplitUtf8Characters(const std::string& text);

// Decodes the character at text + *offset into *code_point and advances
// *offset past it. Always true. text must be NUL-terminated.
bool DecodeUnicodeChar(const char* text, int* offset, int* code_point);

// The byte offset of every character start, in order.
std::vector<int> Utf8CharOffsets(const std::string& text);

// The code point of every character.
std::vector<int> Utf8ToCodepoints(const std::string& text);

// Replaces *out with the UTF-8 form of the code points. A code point above
// U+10FFFF gives an ERROR record and false, *out keeping the characters
// before it; a negative one is written as U+FFFD.
bool CodepointsToUtf8(const std::vector<int>& code_points, std::string* out);

// Writes the UTF-8 bytes of code_point into buffer (4 bytes) and their count
// into *num_bytes. False, writing nothing, above U+10FFFF; a negative code
// point is written as U+FFFD.
bool EncodeUnicodeChar(int code_point, int* num_bytes, char* buffer);

// The characters in reverse order, each keeping its bytes in order.
std::string ReverseUtf8(const std::string& text);

// The rune classes of i18n/utf8/rune_properties.h.
bool IsAlphaChar(int code_point);
bool IsDigitChar(int code_point);
bool IsSpaceChar(int code_point);
bool IsUpperChar(int code_point);
bool IsLowerChar(int code_point);
bool IsTitleChar(int code_point);
// The C library's wide-character punctuation test in the current locale; in
// ASCII the printable characters that are neither letters, digits nor space.
bool IsPunctChar(int code_point);

// Copies text into *out with every malformed piece of UTF-8 replaced by
// U+FFFD, the replacement character: each byte that begins no well-formed
// character (a stray continuation byte, a lead byte whose sequence is cut
// short or overlong) and each encoded surrogate. Returns how many were
// replaced (0 for well-formed text, copied as it is). Each replaced piece
// counts one text position (UTF-16 code unit) before and after, so the
// positions of everything in the text stay the same.
int ReplaceMalformedUtf8(const std::string& text, std::string* out);
// The same for a text that a rule of `reader` reads: when anything was
// replaced, an ERROR record names the reader and the count.
void ReplaceMalformedUtf8ForReader(const std::string& text,
                                   const std::string& reader, std::string* out);

// Copy in into *out unchanged; always true. (Texts are UTF-8 throughout.)
bool ToUtf8String(const std::string& in, std::string* out);
bool FromUtf8String(const std::string& in, std::string* out);

// The CaseType of the text. Titlecase counts as upper for the first two
// cased characters; after them only upper and lower case count. Malformed
// UTF-8 gives an ERROR record and kCaseInvalid.
int GetCaseType(const std::string& text);
int GetCaseType(const char* data, int len);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_I18N_UNICODE_UTILS_H_
