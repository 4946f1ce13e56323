/*
 * Splits a number's text into prefix, digits and suffix and writes the digits as power-of-ten
 * markup for each requested counting system. A NumberParts is built first; FactorizeNumber refuses
 * what it cannot index, then walks the style table and passes each selected row to
 * FactorizeNumberInStyle. That function scans the digits from the left, looks up each one's
 * exponent by its position from the right, and then applies the row's zero and word-order rewrites
 * to the finished markup.
 */
#include "zovoru/tts/engine/textnorm/utils/number_factorization.h"

#include <re2/re2.h>

#include "strings/stringprintf.h"

namespace zovoru {
namespace tts {
namespace {

// Each table gives the marker exponent for a digit position counted from the right, with 0 for no
// marker. Small values repeat inside a group: 12345 becomes 1[E1]2[E3]3[E2]4[E1]5.
const int kShort[32] = {0, 1, 2,  3, 1, 2,  6, 1, 2,  9, 1, 2,  12, 1, 2,  15,
                        1, 2, 18, 1, 2, 21, 1, 2, 24, 1, 2, 27, 1,  2, 30, 0};
const int kLong[32] = {0, 1, 2,  3, 1, 2, 6, 1, 2, 3,
                       1, 2, 12, 1, 2, 3, 1, 2, 18};
const int kEastAsian[32] = {0,  1, 2, 3, 4,  1, 2, 3, 8,  1, 2, 3,
                            12, 1, 2, 3, 16, 1, 2, 3, 20, 1, 2};
const int kSouthAsian[32] = {0, 1,  2, 3,  1, 5,  1, 7,  1, 9,
                             1, 11, 1, 13, 1, 15, 1, 17, 1};
const int kSixDigit[32] = {0, 1, 2, 3, 4, 5, 6, 1, 2, 3,
                           4, 5, 6, 1, 2, 3, 4, 5, 6};
const int kMixedLong[32] = {0, 1, 2,  3, 1, 2, 6, 1, 2, 9,
                            1, 2, 12, 1, 2, 3, 1, 2, 18};

struct Style {
  uint32 flag;
  const char* name;
  const int* exponents;
  bool zero_markers;
  bool germanic_order;
  bool ordinal_order;
};

// Row order is the order of the readings. The name serves both the lookup in NumberStyleFromString
// and the label in front of the markup, so a change affects both.
const Style kStyles[] = {
    {kNumberStyleWShort, "WShort", kShort, false, false, false},
    {kNumberStyleWLong, "WLong", kLong, false, false, false},
    {kNumberStyleWShortGermanic, "WShortGermanic", kShort, false, true, false},
    {kNumberStyleWLongGermanic, "WLongGermanic", kLong, false, true, false},
    {kNumberStyleEAsia, "EAsia", kEastAsian, false, false, false},
    {kNumberStyleSAsia, "SAsia", kSouthAsian, false, false, false},
    {kNumberStyleSEAsia, "SEAsia", kSixDigit, false, false, false},
    {kNumberStyleChinese, "Chinese", kEastAsian, true, false, false},
    {kNumberStyleArabicOrdinals, "ArabicOrdinals", kShort, false, true, true},
    {kNumberStyleMLong, "MLong", kMixedLong, false, false, false},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

uint32 NumberStyleFromString(const std::string& name) {
  for (const Style& style : kStyles) {
    if (name == style.name) return style.flag;
  }
  return 0;
}

NumberParts::NumberParts(const std::string& text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && !IsDigit(text[i])) prefix.push_back(text[i++]);
  // A zero moves to the prefix only while another digit follows, so "007" gives "00" and "7", and
  // "000" still keeps one "0" as its digits.
  while (i < n && text[i] == '0' && i + 1 < n && IsDigit(text[i + 1])) {
    prefix.push_back(text[i++]);
  }
  while (i < n && IsDigit(text[i])) digits.push_back(text[i++]);
  while (i < n && !IsDigit(text[i])) suffix.push_back(text[i++]);
  // Anything left is a second run of digits: not one number.
  invalid = digits.empty() || i < n;
}

bool FactorizeNumber(const NumberParts& parts,
                     std::vector<std::string>* readings, uint32 flags) {
  // At most 31 digits keeps positions within 0 to 30, inside the 32-entry tables. The constructor
  // strips leading zeros, so the last test concerns parts whose digits were set by other means.
  if (parts.invalid || parts.digits.size() > 31 ||
      (parts.digits.size() >= 2 && parts.digits[0] == '0')) {
    return false;
  }
  for (const Style& style : kStyles) {
    if ((flags & style.flag) == 0) continue;
    FactorizeNumberInStyle(parts, readings, style.exponents, style.name,
                           style.zero_markers, style.germanic_order,
                           style.ordinal_order);
  }
  return !readings->empty();
}

void FactorizeNumberInStyle(const NumberParts& parts,
                            std::vector<std::string>* readings,
                            const int* exponents, const std::string& style,
                            bool zero_markers, bool germanic_order,
                            bool ordinal_order) {
  const std::string& digits = parts.digits;
  if (digits == "0") {
    readings->push_back(parts.prefix + style + ":0" + parts.suffix);
    return;
  }
  const int n = digits.size();
  std::string markup;
  int last = -1;
  for (int i = 0; i < n; ++i) {
    const int position = n - 1 - i;
    const int exponent = position < 32 ? exponents[position] : 0;
    // A zero is dropped only below the last marker written. At a higher exponent it still has to
    // close its group: in 1200000 the 2 writes [E2], the next zero (1 < 2) is skipped, and the one
    // after it writes [E3], giving 1[E6]2[E2][E3].
    if (exponent < last && digits[i] == '0') {
      if (zero_markers) markup += "[ZERO]";
      continue;
    }
    if (digits[i] != '0') markup.push_back(digits[i]);
    last = 0;
    if (exponent != 0) {
      markup += StringPrintf("[E%d]", exponent);
      last = exponent;
    }
  }
  if (zero_markers) {
    // Runs must collapse first, because the next two patterns expect a single [ZERO]. For 10000000
    // this leaves 1[E3][ZERO][E4][ZERO]; the trailing one goes, then the one between two markers,
    // giving 1[E3][E4]. In 1[E2][ZERO]5 a digit follows, so it stays.
    RE2::GlobalReplace(&markup, R"((\[ZERO\])+)", "[ZERO]");
    RE2::GlobalReplace(&markup, R"(\[ZERO\]$)", "");
    RE2::GlobalReplace(&markup, R"(\]\[ZERO\]\[)", "][");
  }
  if (ordinal_order) {
    std::string a, b, c;
    // Moves the final tens and units to the front: 1984 becomes 8[E1]4[AFTER]1[E3]9[E2]. This has
    // to precede the Germanic swap, since the pattern expects the tens before the units. With
    // nothing ahead of the tens, as in 34, the markup is unchanged.
    if (RE2::FullMatch(markup, R"((.*)(\d\[E1\])(\d?))", &a, &b, &c)) {
      if (!a.empty()) markup = b + c + "[AFTER]" + a;
    } else if (RE2::FullMatch(markup, R"((.+)(\d))", &a, &c)) {
      markup = c + "[AFTER]" + a;
    }
  }
  if (germanic_order) {
    RE2::GlobalReplace(&markup, R"((\d\[E1\])(\d))", "\\2\\1");
  }
  readings->push_back(parts.prefix + style + ":" + markup + parts.suffix);
  // Built from the digits, not the markup: 1984 gives 91[E1][E2] for the first pair and 48[E1] for
  // the second. A zero hundreds digit, as in 2005, gets no such reading.
  if (germanic_order && n == 4 && digits[1] != '0') {
    std::string hundreds;
    hundreds.push_back(digits[1]);
    hundreds.push_back(digits[0]);
    hundreds += "[E1][E2]";
    if (digits[3] != '0') hundreds.push_back(digits[3]);
    if (digits[2] != '0') {
      hundreds.push_back(digits[2]);
      hundreds += "[E1]";
    }
    readings->push_back(parts.prefix + style + "Hundreds:" + hundreds +
                        parts.suffix);
  }
}

}  // namespace tts
}  // namespace zovoru
