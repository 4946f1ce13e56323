// Number utilities of the Japanese analyzer: decimal conversions, digit
// tests and strict number parsing in the "C" locale.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_NUMBER_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_BASE_NUMBER_UTIL_H_

#include <string>

#include "base/integral_types.h"
#include "strings/stringpiece.h"

namespace yarlo {

class NumberUtil {
 public:
  static std::string ToDecimalString(int32 value);
  static std::string ToDecimalString(uint32 value);
  static std::string ToDecimalString(int64 value);
  static std::string ToDecimalString(uint64 value);
  // Stream extraction of an int32 (0 when no number can be read).
  static int32 ParseInt32(StringPiece text);
  // True when the text is not empty and is made only of ASCII digits and
  // full-width digits U+FF10 to U+FF19, all of it valid UTF-8.
  static bool IsDigitString(StringPiece text);
  static bool IsAsciiDigitString(StringPiece text);

  // Strict parsers: leading white space, the number, trailing white space
  // and nothing else. The narrow ones store only on success; the 64-bit
  // unsigned ones and the double parser store what the C library converted
  // even when the text is then refused.
  static bool SafeStrToUInt64InBase(StringPiece str, int base, uint64* value);
  static bool SafeStrToUInt64(StringPiece str, uint64* value);
  static bool SafeStrToUInt32(StringPiece str, uint32* value);
  static bool SafeStrToUInt32Hex(StringPiece str, uint32* value);
  static bool SafeStrToUInt32Octal(StringPiece str, uint32* value);
  static bool SafeStrToUInt16(StringPiece str, uint16* value);
  static bool SafeStrToInt64(StringPiece str, int64* value);
  static bool SafeStrToInt32(StringPiece str, int32* value);
  static bool SafeStrToInt16(StringPiece str, int16* value);
  static bool SafeStrToDouble(StringPiece str, double* value);

 private:
  NumberUtil() = delete;
};

}  // namespace yarlo

#endif  // ZARVELCLIENT_IME_YARLO_BASE_NUMBER_UTIL_H_
