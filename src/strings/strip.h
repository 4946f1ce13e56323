// Removing bytes from texts: white space at the ends or inside, known
// prefixes and suffixes, line ends, bracketed spans and markup tags, bytes of
// a set, and leading zeros. Everything works on bytes; white space is the
// bytes 0x09..0x0D and 0x20 (no byte from 0x80 up).
//
// The StringPiece forms of StripWhiteSpace, StripLeadingWhiteSpace and
// StripTrailingWhiteSpace are declared in strings/stringpiece.h.
#ifndef STRINGS_STRIP_H_
#define STRINGS_STRIP_H_

#include <string>

#include "strings/stringpiece.h"

// White space at the ends of a string, removed in place.
void StripWhiteSpace(std::string* s);
void StripLeadingWhiteSpace(std::string* s);
void StripTrailingWhiteSpace(std::string* s);

// Narrows (*text, *len) past white space at both ends. An all-white text
// ends with length 0 and the pointer unchanged; a length of 0 or less is
// left alone.
void StripWhiteSpace(const char** text, int* len);

// Trims both ends and shortens every inner run of white space to its last
// byte ("a \tb" becomes "a\tb"). s must not be null.
void RemoveExtraWhitespace(std::string* s);

// Removes one trailing "\n" or "\r\n"; false (string unchanged) when s does
// not end in '\n'.
bool StripTrailingNewline(std::string* s);

// The text without the prefix (suffix) when it has it, else the whole text.
// An empty prefix (suffix) always matches.
std::string StripPrefix(StringPiece text, StringPiece prefix);
std::string StripSuffix(StringPiece text, StringPiece suffix);
// The same into *result; returns whether the prefix (suffix) was there.
bool TryStripPrefix(StringPiece text, StringPiece prefix, std::string* result);
bool TryStripSuffix(StringPiece text, StringPiece suffix, std::string* result);

// Removes every span from open to the next close, both included. Spans do
// not nest (the first close ends a span); an open without a later close
// stays with everything after it.
void StripBracketed(char open, char close, std::string* s);
void StripCurlyBraces(std::string* s);

// Removes every span from '<' to the next '>', both included; a '<' without
// a later '>' removes the rest of the string. A lone '>' stays.
void StripMarkupTags(std::string* s);
std::string StripMarkupTags(const std::string& s);

// Remove the bytes of the set at the start (end); return how many.
int StripLeadingCharsInSet(std::string* s, StringPiece set);
int StripTrailingCharsInSet(std::string* s, StringPiece set);

// Overwrite every byte that is in the set with `with`.
void ReplaceCharsInSet(char* p, int len, StringPiece set, char with);
void ReplaceCharsInSet(std::string* s, StringPiece set, char with);

// Remove every c (every byte of the NUL-terminated set) and return the new
// length. The forms over NUL-terminated texts write a new terminating NUL;
// the buffer form writes none.
int RemoveCharInPlace(char* text, char c);
int RemoveCharInPlace(char* p, int len, char c);
int RemoveCharsInSetInPlace(char* text, const char* set);
int RemoveCharsInSet(std::string* s, StringPiece set);

// Shortens every run of c from position start on (a negative start counts
// as 0) to one c; returns the number of bytes removed.
int CollapseCharRuns(std::string* s, char c, int start);

// Removes the set's bytes at both ends and replaces every inner run of them
// by the set's first byte.
void CollapseCharsInSet(std::string* s, StringPiece set);

// Removes leading '0's, keeping at least one byte ("000" -> "0",
// "0012" -> "12").
void StripLeadingZeros(std::string* s);

#endif  // STRINGS_STRIP_H_
