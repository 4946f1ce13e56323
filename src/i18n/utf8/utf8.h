// UTF-8 at the byte level: well-formedness, character boundaries and the rune
// codec.
//
// A rune is a Unicode code point held in an int (valid values 0..0x10FFFF).
// The codec never fails: a malformed sequence decodes to kRuneError (U+FFFD)
// with a byte count of 1, a sequence cut off by a length limit decodes to
// kRuneError with a byte count of 0. Callers that must reject malformed text
// call IsStructurallyValid first.
#ifndef I18N_UTF8_UTF8_H_
#define I18N_UTF8_UTF8_H_

#include <string>
#include <vector>

// The replacement character, returned for malformed or incomplete input.
constexpr int kRuneError = 0xFFFD;
// The largest valid code point.
constexpr int kMaxRune = 0x10FFFF;
// The most bytes one rune takes in UTF-8.
constexpr int kMaxUtf8Bytes = 4;

// True when the len bytes at text are well-formed UTF-8 in the sense of the
// Unicode standard: no overlong forms, no surrogates, nothing above
// U+10FFFF, no stray continuation bytes and no character cut off at the end.
// The empty text and NUL bytes are valid; a negative len is not.
bool IsStructurallyValid(const char* text, int len);
bool IsStructurallyValid(const std::string& str);

// Replaces the contents of *chars with one string per character of str.
// str must be structurally valid (fatal otherwise).
void SplitUtf8String(const std::string& str, std::vector<std::string>* chars);

// True when no byte of the text_len bytes at text has its high bit set.
// text_len must not be negative; text may be null only when text_len is 0.
bool Utf8IsAscii(const char* text, int text_len);

// The start of the character that ends just before p, never below start.
// p at or below start is returned unchanged.
const char* Utf8BackUpToCharStart(const char* start, const char* p);

// True for the continuation bytes 0x80..0xBF.
inline bool IsUtf8TrailByte(char c) {
  return static_cast<unsigned char>(c) >= 0x80 &&
         static_cast<unsigned char>(c) <= 0xBF;
}

// Decodes one character from at most length bytes at str into *rune.
// Returns the bytes used (1 to 4); 1 with kRuneError for a malformed
// sequence; 0 with kRuneError when more bytes are needed.
int DecodeRuneWithLimit(int* rune, const char* str, int length);

// Decodes one character at str into *rune and returns the bytes used (1 to
// 4). Stops at a NUL byte, so it never reads past the end of a std::string.
int DecodeRune(int* rune, const char* str);

// DecodeRuneWithLimit with the byte count stored in *consumed. Returns true
// when the character is valid: a literally encoded U+FFFD is valid, an
// incomplete sequence (count 0) is not.
bool DecodeRuneStrict(const char* str, int length, int* rune, int* consumed);

// Writes the UTF-8 bytes (1 to 4, no NUL) of *rune to out, which must hold 4
// bytes, and returns their number. Runes above U+10FFFF and negative runes
// are written as U+FFFD; surrogates are written like any other value.
int EncodeRune(char* out, const int* rune);

// The number of bytes EncodeRune writes for rune.
int RuneLength(int rune);

// The sum of RuneLength over the count runes at runes.
int EncodedLength(const int* runes, int count);

// True when the first n bytes at str hold a whole character, judged by the
// lead byte and n only.
bool IsCompleteRune(const char* str, int n);

#endif  // I18N_UTF8_UTF8_H_
