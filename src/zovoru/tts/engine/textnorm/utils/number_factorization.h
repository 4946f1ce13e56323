// Readings of a number's digits as markup for the verbalization grammars:
// the non-zero digits interleaved with power-of-ten markers "[E<k>]", grouped
// as a counting system groups them, behind the counting system's name:
//
//   std::vector<std::string> readings;
//   FactorizeNumber(NumberParts("1984"), &readings, kNumberStyleWShort);
//   // readings: {"WShort:1[E3]9[E2]8[E1]4"}
//
// Zero-marker styles write "[ZERO]" for a skipped run of zeros that is
// spoken; the ordinal style writes "[AFTER]" between the part spoken first
// and the rest. The Germanic styles also give a "Hundreds" reading of a
// four-digit number read as two pairs.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_NUMBER_FACTORIZATION_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_NUMBER_FACTORIZATION_H_

#include <string>
#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace tts {

// Style flags, in the order their readings are produced.
enum NumberStyle : uint32 {
  kNumberStyleWShort = 0x1,
  kNumberStyleWLong = 0x2,
  kNumberStyleWShortGermanic = 0x4,
  kNumberStyleWLongGermanic = 0x8,
  kNumberStyleEAsia = 0x10,
  kNumberStyleSAsia = 0x20,
  kNumberStyleSEAsia = 0x40,
  kNumberStyleChinese = 0x80,
  kNumberStyleArabicOrdinals = 0x100,
  kNumberStyleMLong = 0x200,
};

// The flag of a style name ("WShort", "Chinese", ...; exact match), 0 for
// any other name.
uint32 NumberStyleFromString(const std::string& name);

// A number's text split around its single run of digits.
struct NumberParts {
  // Parses text; never fails.
  explicit NumberParts(const std::string& text);

  // The text is not one run of digits with optional non-digit text before and
  // after it (no digits at all, or digits again after the text behind the
  // run, as in "1,000" or "12a3").
  bool invalid = false;
  // The digits without leading zeros ("0" for a lone zero).
  std::string digits;
  // The non-digit text before the digits, then the leading zeros.
  std::string prefix;
  // The non-digit text after the digits.
  std::string suffix;
};

// Appends the readings of every style set in `flags` (prefix + style name +
// ":" + markup + suffix). False, adding nothing, for an invalid text, more
// than 31 digits or a multi-digit run starting with "0"; otherwise true when
// *readings is not empty afterwards.
bool FactorizeNumber(const NumberParts& parts,
                     std::vector<std::string>* readings, uint32 flags);

// Appends the reading (or, in Germanic order, readings) of one style whose
// exponent table has 32 entries, indexed by digit position from the right.
void FactorizeNumberInStyle(const NumberParts& parts,
                            std::vector<std::string>* readings,
                            const int* exponents, const std::string& style,
                            bool zero_markers, bool germanic_order,
                            bool ordinal_order);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_UTILS_NUMBER_FACTORIZATION_H_
