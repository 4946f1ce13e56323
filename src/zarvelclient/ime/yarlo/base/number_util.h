// Number utilities of the Japanese analyzer: decimal conversions, digit
// tests and strict number parsing in the "C" locale.
#ifndef ZARVELCLIENT_IME_YARLO_BASE_NUMBER_UTIL_H_
#define ZARVELCLIENT_IME_YARLO_BASE_NUMBER_UTIL_H_

#include <string>
#include <vector>

#include "base/integral_types.h"
#include "strings/stringpiece.h"

namespace yarlo {

// One alternative written form of a number.
struct NumberForm {
  enum Style {
    STYLE_PLAIN = 0,
    STYLE_GROUPED_HALFWIDTH = 1,
    STYLE_GROUPED_FULLWIDTH = 2,
    STYLE_UNITS_HALFWIDTH = 3,
    STYLE_UNITS_FULLWIDTH = 4,
    STYLE_KANJI = 5,
    STYLE_DAIJI = 6,
    STYLE_ROMAN_UPPER = 7,
    STYLE_ROMAN_LOWER = 8,
    STYLE_CIRCLED = 9,
    STYLE_KANJI_DIGITS = 10,
    STYLE_HEX = 11,
    STYLE_OCTAL = 12,
    STYLE_BINARY = 13,
  };
  NumberForm(const std::string& v, const std::string& d, Style s)
      : value(v), description(d), style(s) {}
  std::string value;
  std::string description;
  Style style;
};

class NumberUtil {
 public:
  // Formatters of a string of ASCII digits; each appends its forms.
  static bool FormatWithKanjiUnits(StringPiece input,
                                   std::vector<NumberForm>* output);
  static bool FormatGrouped(StringPiece input, std::vector<NumberForm>* output);
  static bool FormatDigitByDigit(StringPiece input,
                                 std::vector<NumberForm>* output);
  static bool FormatAsSymbols(StringPiece input,
                              std::vector<NumberForm>* output);
  static bool FormatInRadixes(StringPiece input,
                              std::vector<NumberForm>* output);

  // Replaces every numeral character by its Arabic value (二十三 becomes
  // 2103).
  static void ReplaceKanjiNumerals(StringPiece input, std::string* output);
  // Reads a kanji (or mixed) number such as 一万二千 into its decimal value.
  static bool ParseKanjiNumber(StringPiece input, bool trim_leading_zeros,
                               std::string* kanji_output,
                               std::string* arabic_output);
  // The same, leaving the text after the number in *suffix.
  static bool ParseKanjiNumberWithSuffix(StringPiece input,
                                         bool trim_leading_zeros,
                                         std::string* kanji_output,
                                         std::string* arabic_output,
                                         std::string* suffix);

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
