// Small byte-string operations: replacing and counting substrings, ASCII case
// conversion and case-insensitive comparison, searches in NUL-terminated
// strings, token and identifier scanning, line ends, successor strings for
// ordered key ranges, a GMT date formatter, a bounded printf-style formatter,
// a line reader for stdio streams and a 256-bit byte set.
//
// Everything works on bytes. Case conversion and character classes are ASCII
// only: bytes 0x80..0xFF are never changed and belong to no class. White space
// is the bytes 0x09..0x0D and 0x20. An identifier starts with a letter or '_'
// and goes on with letters, digits and '_'.
//
// Pointers returned by the searches point into the caller's input. The
// NewCopyOf* functions return new[] blocks that the caller delete[]s.
#ifndef STRINGS_UTIL_H_
#define STRINGS_UTIL_H_

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/integral_types.h"
#include "strings/stringpiece.h"

// ---------------------------------------------------------------------------
// Replacing and counting

// s with the first (every, when replace_all) occurrence of oldsub replaced by
// newsub. Matches do not overlap and replaced text is never rescanned; an
// empty oldsub leaves s unchanged.
std::string StringReplace(StringPiece s, StringPiece oldsub, StringPiece newsub,
                          bool replace_all);
// The same text appended to *res, which is not cleared first.
void StringReplaceInto(StringPiece s, StringPiece oldsub, StringPiece newsub,
                       bool replace_all, std::string* res);

// Replaces every occurrence of substring in *s (s must not be null) and
// returns the number of replacements. An empty substring replaces nothing.
int GlobalReplaceSubstring(StringPiece substring, StringPiece replacement,
                           std::string* s);

// Occurrences of substring in text, overlapping ones included ("aa" occurs
// twice in "aaa"). substring must not be empty (fatal).
int CountSubstring(StringPiece text, StringPiece substring);

// Removes every NUL byte of *s in place.
void RemoveNulBytes(std::string* s);

// Inserts separator after every n bytes of *s, never at the end: "abcdefg"
// with n 3 and "-" gives "abc-def-g". Nothing happens when n <= 0 or the
// separator is null or empty.
void InsertSeparatorEvery(std::string* s, int n, const char* separator);

// ---------------------------------------------------------------------------
// ASCII case

void LowerString(std::string* s);
void UpperString(std::string* s);
// In place up to the NUL.
void LowerCString(char* s);
void UpperCString(char* s);

// Converted copy of the NUL-terminated src into dst, which holds n bytes: at
// most n - 1 bytes and a NUL (a longer src is cut). With n <= 0 nothing is
// written; with n == 1 only the NUL.
void LowerStringToBuffer(const char* src, char* dst, int n);
void UpperStringToBuffer(const char* src, char* dst, int n);

// Upper-cases the first byte of *s and every byte that follows a byte of
// delimiters.
void CapitalizeWords(std::string* s, StringPiece delimiters);

enum Capitalization {
  kAllLowerCase = 0,
  kAllUpperCase = 1,
  kFirstUpperCase = 2,  // first letter upper, all later letters lower
  kMixedCase = 3,
  kNoLetters = 4,
};

// The case pattern of the ASCII letters of s (other bytes are ignored). A
// single letter counts as all upper or all lower case.
Capitalization ClassifyCapitalization(StringPiece s);

// <0, 0 or >0 as a compares to b ignoring ASCII case; on a common prefix the
// shorter piece is smaller.
int CaseCompare(StringPiece a, StringPiece b);

// ---------------------------------------------------------------------------
// Searching NUL-terminated strings. Each returns a pointer into its first
// argument, or null.

// The first needle that lies wholly within the first n bytes of haystack; the
// scan stops at haystack's NUL. An empty needle gives haystack.
const char* BoundedFind(const char* haystack, const char* needle, size_t n);
const char* BoundedFindCaseInsensitive(const char* haystack, const char* needle,
                                       size_t n);

// The first needle in haystack, ignoring ASCII case. An empty needle gives
// haystack.
const char* FindCaseInsensitive(const char* haystack, const char* needle);

// The first place where the letters and digits of needle appear in order,
// ignoring case and skipping every other byte on both sides ("a-b" finds
// "A b"). The result is a letter or digit of haystack. A needle without
// letters or digits gives haystack.
const char* FindAlnumCaseInsensitive(const char* haystack, const char* needle);

// The start of the first prefix + c + suffix within the first n bytes of
// haystack (all n bytes are read, NULs included). c is compared exactly,
// prefix and suffix ignoring ASCII case; either may be null.
const char* FindCharWithContext(const char* haystack, const char* prefix,
                                char c, const char* suffix, size_t n);

// The byte after prefix when s (of slen bytes) starts with it. Compared as
// text: a NUL at the same place in both ends the comparison as equal.
const char* SkipPrefix(const char* s, int slen, const char* prefix, int plen);
const char* SkipPrefixCaseInsensitive(const char* s, int slen,
                                      const char* prefix, int plen);

// The first byte of suffix inside s (of slen bytes) when s ends with it.
// Compared as in SkipPrefix.
const char* FindSuffix(const char* s, int slen, const char* suffix,
                       int suffix_len);
const char* FindSuffixCaseInsensitive(const char* s, int slen,
                                      const char* suffix, int suffix_len);
// The same with both lengths taken from the NUL.
const char* FindCStringSuffix(const char* s, const char* suffix);

// The n-th c in s; null when there are fewer; s itself when n <= 0.
const char* FindNthChar(const char* s, const char& c, int n);
// The n-th c in s; the last c when there are fewer or n <= 0; null when s
// holds no c.
const char* FindNthCharOrLast(const char* s, char c, int n);

// The token of the delim-separated list that equals word; an empty word gives
// list. Null when either is null or no token matches.
const char* FindListToken(const char* list, const char* word, char delim);

// The first byte after the identifier at the start of s; null when s does
// not start with a letter or '_'.
const char* SkipIdentifier(const char* s);

// ---------------------------------------------------------------------------
// Pieces and tokens

// Position of the n-th c counting from the start (the end) of s, or -1 when
// there are fewer or n <= 0.
int FindNthOccurrence(StringPiece s, char c, int n);
int FindNthOccurrenceFromEnd(StringPiece s, char c, int n);

// Where a line ends: the first byte of its terminator and the terminator's
// length, 1 for "\n" or a lone "\r", 2 for "\r\n". Without a terminator the
// position is the end of the text and the length 0.
struct LineEnd {
  const char* terminator;
  int length;
};
LineEnd FindLineEnd(StringPiece s);

// An empty piece holds no white space and is all white space.
bool ContainsWhitespace(StringPiece s);
bool IsAllWhitespace(StringPiece s);
// No byte at or above 0x80.
bool IsAsciiBytes(const char* p, int len);
// Every byte in 0x20..0x7E.
bool IsPrintableAscii(StringPiece s);
// s is exactly one identifier.
bool IsIdentifier(const char* s);

// The first run of non-white bytes of s; an empty piece at the end of s when
// there is none.
StringPiece FirstWhitespaceToken(StringPiece s);

// The first non-white byte of s, with *end_ptr set to the first white byte or
// NUL after it. A null or all-white s gives null and leaves *end_ptr alone.
// end_ptr must not be null (fatal). s is not written.
const char* NextWhitespaceToken(const char* s, const char** end_ptr);

// Cuts the token at *s off: the bytes up to the first byte of delimiters,
// which is overwritten with NUL, and *s moves past it. When the token runs to
// the NUL, *s becomes null. Returns the token, or null when *s is null.
// Consecutive delimiters give empty tokens.
char* SplitOffToken(char** s, const char* delimiters);

// ---------------------------------------------------------------------------
// Other

// new[] copy of s with its NUL; null for null.
char* NewCopyOfCString(const char* s);
// new[] block of the n bytes at p and a NUL; null for a null p.
char* NewCopyOfBytes(const char* p, size_t n);

// The smallest string above every string that starts with s; empty when
// there is none (s empty or all 0xFF bytes).
std::string PrefixUpperBound(StringPiece s);
// The smallest string above s: s and one NUL byte.
std::string NextStringAfter(StringPiece s);

// Sets *output to a short string sep with a <= sep, and sep < b whenever
// a < b.
void ShortSeparatorBetween(StringPiece a, StringPiece b, std::string* output);

// Writes the time (seconds since the epoch; 0 means now) into buffer, which
// holds at least 30 bytes, as "Thu, 01 Jan 1970 00:00:01 GMT" and a NUL.
// A time whose UTC year is outside 0..9999 gives "Invalid:" and its decimal
// digits. Returns buffer.
char* FormatRfc1123Time(int64 seconds, char* buffer);

// The two decimal digits of i (0..99, fatal otherwise) at dest; no NUL.
void PutTwoDigits(int i, char* dest);

// snprintf into buffer of capacity bytes. Returns the number of characters
// written, or 0 when the text did not fit, the formatter failed or capacity
// is not positive.
int FormatToBuffer(char* buffer, int capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reads bytes of stream into *line (cleared first) up to delim, which is
// consumed but not stored. True when a line was read: one ended by the
// delimiter, or a non-empty last line that the stream ends without one.
// False at the end of the stream (line empty) or on a read error.
bool ReadUntilDelimiter(FILE* stream, std::string* line, char delim);

// A set of byte values.
class CharacterSet {
 public:
  CharacterSet();
  // Every byte before the NUL.
  explicit CharacterSet(const char* bytes);
  // Every byte of the piece.
  explicit CharacterSet(StringPiece bytes);

  void Add(unsigned char c) { bits_[c >> 6] |= uint64{1} << (c & 63); }
  bool Contains(unsigned char c) const {
    return (bits_[c >> 6] >> (c & 63)) & 1;
  }

 private:
  // Byte c is bit c mod 64 of word c div 64.
  uint64 bits_[4];
};

#endif  // STRINGS_UTIL_H_
