// Reading numbers and booleans from text, and writing them as text.
//
// Readers come in three styles:
//  - strict parsers (safe_strto*): accept the whole text or nothing and say
//    so in their result;
//  - lenient leading-value readers (ParseLeading*): read a value at the start
//    of a text and fall back to the caller's default;
//  - special formats: fixed-width hexadecimal, K/M/G/T suffixes and a
//    comparison by the numeric value of digit runs.
//
// Writers format integers fast into a caller's buffer (no loops, no
// per-digit division), print floats and doubles with the shorter of two
// precisions that reads back exactly, and give base-36, hexadecimal and
// mnemonic (K/M/G/T) texts.
#ifndef STRINGS_NUMBERS_H_
#define STRINGS_NUMBERS_H_

#include <cstddef>
#include <string>

#include "base/integral_types.h"
#include "strings/stringpiece.h"

// The C library's strtol and strtoul as they behave where long is 32 bits:
// the signed form saturates at the int32 limits; the unsigned form saturates
// a magnitude above 2^32 - 1 and negates a '-' number modulo 2^32.
int32 StrToInt32AsLong(const char* text, char** end, int base);
uint32 StrToUint32AsLong(const char* text, char** end, int base);

// An unsigned 128-bit value as two 64-bit halves, low half first.
struct uint128 {
  uint64 lo;
  uint64 hi;
};

inline uint64 Uint128Low64(const uint128& v) { return v.lo; }
inline uint64 Uint128High64(const uint128& v) { return v.hi; }

// ---------------------------------------------------------------------------
// Strict parsers.
//
// The integer parsers skip white space at both ends, take an optional sign
// and read digits of the base: 0 (decimal, octal after a leading '0',
// hexadecimal after '0x' or '0X'), 16 (with an optional '0x' or '0X') or
// 2 to 36. On failure *value holds 0 (bad text before the digits), the value
// read so far (bad digit) or the type's limit (overflow). Unsigned parsers
// refuse any '-' sign, '-0' included.
bool safe_strto32_base(StringPiece text, int32* value, int base);
bool safe_strto64_base(StringPiece text, int64* value, int base);
bool safe_strtou32_base(StringPiece text, uint32* value, int base);
bool safe_strtou64_base(StringPiece text, uint64* value, int base);

// The C library's decimal conversion of the whole text; white space around
// the number is allowed. The converted value is stored whatever the outcome;
// overflow stores infinity and succeeds.
bool safe_strtof(StringPiece text, float* value);
bool safe_strtod(StringPiece text, double* value);

// One of "t", "y", "1", "yes", "true" (true) or "f", "n", "0", "no", "false"
// (false), ignoring ASCII case and allowing no white space. On failure
// *value is untouched. A null value is a fatal check.
bool safe_strtob(StringPiece text, bool* value);

// ---------------------------------------------------------------------------
// Leading-value readers over NUL-terminated text. Each returns default_value
// when no number starts the text. The 32-bit readers saturate at the 32-bit
// limits, and a '-' before an unsigned 32-bit number wraps around modulo
// 2^32, exactly as the C library's strtol and strtoul do for a 32-bit long.
int32 ParseLeadingInt32(const char* text, int32 default_value);
uint32 ParseLeadingUInt32(const char* text, uint32 default_value);
int32 ParseLeadingDecimalInt32(const char* text, int32 default_value);
uint32 ParseLeadingDecimalUInt32(const char* text, uint32 default_value);
uint64 ParseLeadingUInt64(const char* text, uint64 default_value);
int64 ParseLeadingInt64(const char* text, int64 default_value);
uint64 ParseLeadingHex64(const char* text, uint64 default_value);
int64 ParseLeadingDecimalInt64(const char* text, int64 default_value);
uint64 ParseLeadingDecimalUInt64(const char* text, uint64 default_value);
// Also gives default_value on a range error.
double ParseLeadingDouble(const char* text, double default_value);

// The first word (run of ASCII letters and digits after leading white space):
// "y", "1", "yes", "true" give true; "n", "0", "no", "false" give false
// (ignoring ASCII case); anything else gives default_value.
bool ParseLeadingBool(StringPiece text, bool default_value);

// Signed conversion of the start of text in the given base; *used (when not
// null) receives the number of bytes consumed, 0 when nothing converts, in
// which case the result is 0. The 32-bit form saturates at the 32-bit limits.
int32 ParseLeadingInt32Piece(StringPiece text, int* used, int base);
int64 ParseLeadingInt64Piece(StringPiece text, int* used, int base);

// ---------------------------------------------------------------------------
// Special formats.

// Exactly 16 hexadecimal digits. On failure *value is untouched.
bool HexStringToUInt64(StringPiece text, uint64* value);
// 1 to 32 hexadecimal digits; the last 16 give the low half. Both halves are
// zeroed first.
bool HexStringToUInt128(StringPiece text, uint128* value);
// True when len <= 0 or all len bytes are hexadecimal digits.
bool IsAllHexDigits(const char* p, int len);

// A decimal number optionally followed by K, M, G or T (any case; powers of
// 1024); whatever follows the suffix is ignored ("10KB" is 10240). Returns
// false, with *value 0, for a null or empty text, a text that does not start
// with a number, or any other suffix ("2x").
bool ParseMnemonicNumber(const char* text, uint64* value);
// The same returning the value; on failure it writes an ERROR record and
// returns 0.
uint64 ParseMnemonicNumber(const char* text);

// Orders texts bytewise except that runs of decimal digits compare by their
// numeric value ("a2" < "a10"). With zeros_matter, equal values with more
// leading zeros sort first. Returns -1, 0 or 1.
int NaturalOrderCompare(StringPiece a, StringPiece b, bool zeros_matter);
int NaturalOrderCompare(const char* a, const char* b, bool zeros_matter);

// ---------------------------------------------------------------------------
// Formatting.

// Buffer size of DoubleToBuffer and FloatToBuffer, NUL included.
static const int kFastToBufferSize = 32;

// Decimal digits written from the start of buffer, then a NUL; the result
// points at the NUL. Buffer sizes needed (NUL included): 11 for
// FastUInt32ToBufferLeft, 12 for FastInt32ToBufferLeft, 21 for
// FastUInt64ToBufferLeft and 22 for FastInt64ToBufferLeft.
char* FastInt32ToBufferLeft(int32 value, char* buffer);
char* FastUInt32ToBufferLeft(uint32 value, char* buffer);
char* FastInt64ToBufferLeft(int64 value, char* buffer);
char* FastUInt64ToBufferLeft(uint64 value, char* buffer);

// Lower-case base-36 digits and a NUL from the start of buffer; returns the
// number of digits, or 0 when they and the NUL do not fit in buf_size bytes.
size_t UInt64ToBase36Buffer(uint64 value, size_t buf_size, char* buffer);

// 16 (32) lower-case hexadecimal digits, zero-padded; high half first.
std::string UInt64ToHexString(uint64 value);
std::string UInt128ToHexString(uint128 value);

// The value with 15 significant digits when they read back to the same
// double, else 17; a float with 6 digits when they read back to the same
// float, else 8 (which read back to the same float for all but a few
// values). Written into a buffer of kFastToBufferSize bytes. Returns buffer.
char* DoubleToBuffer(double value, char* buffer);
char* FloatToBuffer(float value, char* buffer);
std::string DoubleToString(double value);
std::string FloatToString(float value);

// "true" or "false".
std::string BoolToString(bool value);

// The value in the largest unit among T, G, M and K (powers of 1024) of
// which it holds at least two, rounded down: 5000 gives "4K", -5000 "-4K".
std::string Int64ToMnemonicString(int64 value);

// Decimal text of an integer as a new string.
std::string SimpleItoa(int32 value);
std::string SimpleItoa(uint32 value);
std::string SimpleItoa(int64 value);
std::string SimpleItoa(uint64 value);

// Reading a number or a range of two numbers from text: "5-10", "-5" (up to
// 5), "5-" (from 5), "<=3", "$5-$10", "1..5", "?-5" and the like.
struct DoubleRangeOptions {
  // The characters that may stand between two bounds. Must not be empty and
  // must not hold any of "+0123456789eE$".
  const char* separators = nullptr;
  // A single value without a separator fails.
  bool separator_required = false;
  // The characters that may follow the range (null: none).
  const char* terminators = nullptr;
  // The range may end at the end of the text.
  bool end_of_text_ok = false;
  // '?' stands for a bound that counts as present but leaves its output
  // unchanged.
  bool question_mark_unbounded = false;
  // How many bounds must be present: 0, 1 or 2.
  uint32 num_required_bounds = 0;
  // When false, *from and *to are first set to -infinity and +infinity.
  bool keep_unbounded_values = false;
  // A '$' may stand before a bound.
  bool currency_allowed = false;
  // A leading '<' or '>' (optionally followed by '=') makes a one-sided
  // range: "<3" sets only *to, ">3" only *from.
  bool comparators_allowed = false;
};

// Parses a range from text (len bytes, or up to its NUL when len is -1).
// A leading '-' is a minus sign when a second bound follows a separator, and
// otherwise (when '-' is a separator and fewer than two bounds are required)
// an open lower end: "-5" gives (-inf, 5]. With '.' among the separators,
// ".." and "..." separate too. On success *end points past the range and
// *has_currency (when not null and currency is allowed) tells whether a '$'
// was read. On failure *from and *to may hold the bounds read so far; *end
// is written only once the range itself parsed. Broken options and a len
// below -1 are fatal assertions.
bool ParseDoubleRange(const char* text, ptrdiff_t len, const char** end,
                      double* from, double* to, bool* has_currency,
                      const DoubleRangeOptions& opts);

#endif  // STRINGS_NUMBERS_H_
