// Number forms and kanji numerals of NumberUtil.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/base/double_array.h"
#include "zarvelclient/ime/yarlo/base/number_util.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

const char* const kHalfDigits[] = {"0", "1", "2", "3", "4",
                                   "5", "6", "7", "8", "9"};
const char* const kFullDigits[] = {"０", "１", "２", "３", "４",
                                   "５", "６", "７", "８", "９"};
const char* const kKanjiDigits[] = {"〇", "一", "二", "三", "四",
                                    "五", "六", "七", "八", "九"};
// Index 0 is empty because zeros are skipped before this table is read; an input of zeros alone
// gets 零 directly.
const char* const kDaijiDigits[] = {"",   "壱", "弐", "参", "四",
                                    "五", "六", "七", "八", "九"};
const char* const kKanjiUnits[] = {"", "十", "百", "千"};
const char* const kDaijiUnits[] = {"", "拾", "百", "阡"};
const char* const kKanjiGroups[] = {"", "万", "億", "兆", "京"};
const char* const kDaijiGroups[] = {"", "萬", "億", "兆", "京"};

constexpr char kNumber[] = "数字";
constexpr uint64 kMax = 18446744073709551615ull;

bool AllDigits(StringPiece s) {
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The numeral replacement table: a character and its Arabic value.
struct Numeral {
  char32 c;
  const char* value;
};
// Zero appears only as 0x96F6. 〇 (0x3007) has no entry, so parsing stops at it and replacement
// leaves it alone.
const Numeral kNumerals[] = {
    {0x96F6, "0"},
    {0x4E00, "1"},
    {0x4E8C, "2"},
    {0x4E09, "3"},
    {0x56DB, "4"},
    {0x4E94, "5"},
    {0x516D, "6"},
    {0x4E03, "7"},
    {0x516B, "8"},
    {0x4E5D, "9"},
    {0x58F1, "1"},
    {0x5F10, "2"},
    {0x53C2, "3"},
    {0x5341, "10"},
    {0x62FE, "10"},
    {0x5EFF, "20"},
    {0x5345, "30"},
    {0x534C, "40"},
    {0x767E, "100"},
    {0x5343, "1000"},
    {0x4E07, "10000"},
    {0x5104, "100000000"},
    {0x5146, "1000000000000"},
    {0x4EAC, "10000000000000000"},
};

// The Arabic text of a numeral character; null when it is none.
const char* NumeralValue(char32 c) {
  if (c >= '0' && c <= '9') return kHalfDigits[c - '0'];
  if (c >= 0xFF10 && c <= 0xFF19) return kHalfDigits[c - 0xFF10];
  for (const Numeral& n : kNumerals) {
    if (n.c == c) return n.value;
  }
  return nullptr;
}

// Compares before adding, so the sum cannot wrap. Operands are taken by value, which lets callers
// pass one of them as the result too.
bool AddChecked(uint64 a, uint64 b, uint64* sum) {
  if (a > kMax - b) return false;
  *sum = a + b;
  return true;
}

bool MulChecked(uint64 a, uint64 b, uint64* product) {
  if (a != 0 && b > kMax / a) return false;
  *product = a * b;
  return true;
}

// Reading of a kanji number from its list of numeral values.
class UnitReader {
 public:
  explicit UnitReader(const std::vector<uint64>& values)
      : v_(values), end_(values.size()) {}

  // Handles one group per pass: thousand, hundred and ten terms, a single digit, then a unit of at
  // least 10000 or the end. 1億2万3 arrives as 1, 100000000, 2, 10000, 3; the passes add 1 *
  // 100000000, 2 * 10000 and 3, giving 100020003.
  bool Read(uint64* number) {
    uint64 total = 0;
    bool have_prev = false;
    uint64 prev_unit = 0;
    for (;;) {
      uint64 group = 0;
      bool read_any = false;
      // Going down once allows each unit at most once per group: in 十十 the second 10 finds no slot
      // and is refused below as a unit under 10000.
      for (uint64 unit : {1000ull, 100ull, 10ull}) {
        uint64 term;
        if (ReadTerm(unit, &term)) {
          if (!AddChecked(group, term, &group)) return false;
          read_any = true;
        }
      }
      if (i_ < end_ && v_[i_] <= 9) {
        if (!AddChecked(group, v_[i_], &group)) return false;
        ++i_;
        read_any = true;
      }
      // A group needs a value, so a bare 万 fails, and so does 1万00, whose zeros ReadTerm skips
      // without counting.
      if (!read_any) return false;
      if (i_ < end_) {
        const uint64 unit = v_[i_];
        // Group units must fall strictly from left to right, so 一万一万 fails at its second 10000.
        if (unit < 10000 || (have_prev && unit >= prev_unit)) return false;
        uint64 product;
        if (!MulChecked(group, unit, &product) ||
            !AddChecked(total, product, &total)) {
          return false;
        }
        ++i_;
        have_prev = true;
        prev_unit = unit;
        if (i_ == end_) break;
        continue;
      }
      if (!AddChecked(total, group, &total)) return false;
      break;
    }
    *number = total;
    return true;
  }

 private:
  // Reads the unit alone, a digit followed by it, or a run of plain digits. On false, i_ has at
  // most moved past zeros, so the next smaller unit or the single-digit step can try the same
  // value.
  bool ReadTerm(uint64 unit, uint64* term) {
    while (i_ < end_ && v_[i_] == 0) ++i_;
    if (i_ >= end_) return false;
    const uint64 cur = v_[i_];
    if (cur > 9) {
      // 廿 is two tens in one character, so 廿五 gives 20 + 5; 30 and 40 match no unit and make Read
      // fail.
      if (cur == unit || (unit == 10 && cur == 20)) {
        *term = cur;
        ++i_;
        return true;
      }
      return false;
    }
    if (i_ + 1 >= end_) return false;
    const uint64 next = v_[i_ + 1];
    if (next > 9) {
      if (next != unit) return false;
      // An explicit 1 is accepted only before 1000. For 一百 the 1 is then read as a lone digit, and
      // the 100 after it makes Read fail.
      if ((unit == 100 || unit == 10) && cur == 1) return false;
      *term = cur * unit;
      i_ += 2;
      return true;
    }
    // A run of digits read as one decimal number.
    size_t j = i_;
    uint64 m = 0;
    bool overflow = false;
    // In 1万2345 the run after 10000 makes m = 2345, which fills the whole group in one term.
    for (; j < end_ && v_[j] <= 9; ++j) {
      if (!MulChecked(m, 10, &m) || !AddChecked(m, v_[j], &m)) {
        overflow = true;
        break;
      }
    }
    // The run must fit the places from `unit` down and be followed by the end or a group unit. For
    // 12345万 m is 12345, not below 10 * 1000, so end_ drops to 0 and Read fails with nothing read.
    if (!overflow && m < 10 * unit && (j == end_ || v_[j] > 9999)) {
      *term = m;
      i_ = j;
      return true;
    }
    end_ = i_;  // reading ends here
    return false;
  }

  const std::vector<uint64>& v_;
  size_t end_;
  size_t i_ = 0;
};

// Collects numerals up to the first character that is none, then computes the number from plain
// digits or through UnitReader. On failure `kanji_output` still holds the numerals read, while
// `arabic_output` is empty.
bool ParseKanji(StringPiece input, bool trim_leading_zeros,
                std::string* kanji_output, std::string* arabic_output,
                std::string* suffix, bool allow_suffix) {
  CHECK(kanji_output);
  CHECK(arabic_output);
  kanji_output->clear();
  arabic_output->clear();
  std::vector<uint64> values;
  values.reserve(input.size());
  const char* p = input.data();
  const char* end = input.data() + input.size();
  while (p < end) {
    size_t length = 0;
    const char32 c = Util::DecodeUtf8Char(p, end, &length);
    const char* text = length == 0 ? nullptr : NumeralValue(c);
    uint64 value;
    if (text == nullptr || !NumberUtil::SafeStrToUInt64(text, &value)) break;
    // Half-width and full-width digits are rewritten as kanji digits and other numerals are kept
    // as typed, so 1万2千 becomes 一万二千.
    if ((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19)) {
      kanji_output->append(kKanjiDigits[value]);
    } else {
      kanji_output->append(p, length);
    }
    values.push_back(value);
    p += length;
  }
  // Comes before the check for an empty list, so `suffix` is set even when no numeral was found.
  if (p < end) {
    if (!allow_suffix) return false;
    CHECK(suffix);
    suffix->assign(p, end - p);
  }
  if (values.empty()) return false;
  // Digits alone are positional, as in 007; one larger value such as 十 switches the whole input to
  // unit reading.
  bool digit_mode = true;
  for (uint64 v : values) {
    if (v > 9) digit_mode = false;
  }
  uint64 number = 0;
  if (digit_mode) {
    for (uint64 v : values) {
      if (!MulChecked(number, 10, &number) || !AddChecked(number, v, &number)) {
        return false;
      }
    }
  } else if (!UnitReader(values).Read(&number)) {
    return false;
  }
  if (!trim_leading_zeros) {
    size_t zeros = 0;
    while (zeros < values.size() && values[zeros] == 0) ++zeros;
    // The printed number supplies one 0 itself: 000 counts three zeros, adds two and prints 0,
    // giving 000 again.
    if (zeros == values.size()) --zeros;
    arabic_output->append(zeros, '0');
  }
  char buffer[24];
  std::snprintf(buffer, sizeof(buffer), "%llu",
                static_cast<unsigned long long>(number));
  arabic_output->append(buffer);
  return true;
}

}  // namespace

// Cuts the digits into groups of four from the right and builds four spellings side by side. For
// 10305 the groups 0001 and 0305 give 1万305, １万３０５, 一万三百五 and 壱萬参百五. On false nothing is appended.
bool NumberUtil::FormatWithKanjiUnits(StringPiece input,
                                      std::vector<NumberForm>* output) {
  CHECK(output);
  if (input.empty() || !AllDigits(input)) return false;
  bool all_zero = true;
  for (int i = 0; i < input.size(); ++i) all_zero &= input[i] == '0';
  if (all_zero) {
    output->emplace_back("零", "大字", NumberForm::STYLE_DAIJI);
    return true;
  }
  // Twenty digits make five groups, one for each entry of the group unit tables. Longer runs of
  // zeros have already returned above.
  if (input.size() > 20) return false;
  std::string padded((4 - input.size() % 4) % 4, '0');
  input.AppendToString(&padded);
  const size_t groups = padded.size() / 4;
  std::string half, full, kanji, daiji;
  for (size_t g = 0; g < groups; ++g) {
    const size_t place = groups - 1 - g;
    const char* digits = padded.data() + 4 * g;
    bool wrote = false;
    bool started = false;
    for (int k = 0; k < 4; ++k) {
      const int d = digits[k] - '0';
      const int pos = 3 - k;
      // Drops the leading zeros of each group, while inner ones stay in the digit forms: 0305
      // gives 305.
      if (d != 0) started = true;
      if (started) {
        half += kHalfDigits[d];
        full += kFullDigits[d];
      }
      if (d == 0) continue;
      wrote = true;
      // This form omits 一 before 十, 百 and 千, so 1100 is 千百, while the other keeps it: 壱阡壱百.
      if (!(d == 1 && pos > 0)) kanji += kKanjiDigits[d];
      kanji += kKanjiUnits[pos];
      daiji += kDaijiDigits[d];
      daiji += kDaijiUnits[pos];
    }
    // A group of zeros gets no unit: 100000000 is 1億, without 万.
    if (wrote) {
      half += kKanjiGroups[place];
      full += kKanjiGroups[place];
      kanji += kKanjiGroups[place];
      daiji += kDaijiGroups[place];
    }
  }
  // The length includes leading zeros, so 00012 gets 12 and １２ although it has no group unit.
  if (input.size() > 4) {
    output->emplace_back(half, kNumber, NumberForm::STYLE_UNITS_HALFWIDTH);
    output->emplace_back(full, kNumber, NumberForm::STYLE_UNITS_FULLWIDTH);
  }
  output->emplace_back(kanji, "漢数字", NumberForm::STYLE_KANJI);
  output->emplace_back(daiji, "大字", NumberForm::STYLE_DAIJI);
  if (daiji.find("弐拾") != std::string::npos) {
    std::string nijuu;
    Util::ReplaceSubstring(daiji, "弐拾", "廿", true, &nijuu);
    output->emplace_back(nijuu, "大字", NumberForm::STYLE_DAIJI);
  }
  // Compares the padded text, so 010 also gets the short form, but 00010, padded to eight digits,
  // does not.
  if (padded == "0010") {
    output->emplace_back("拾", "大字", NumberForm::STYLE_DAIJI);
  }
  if (padded == "1000") {
    output->emplace_back("阡", "大字", NumberForm::STYLE_DAIJI);
  }
  return true;
}

bool NumberUtil::FormatGrouped(StringPiece input,
                               std::vector<NumberForm>* output) {
  CHECK(output);
  int dot = -1;
  for (int i = 0; i < input.size(); ++i) {
    if (input[i] == '.') {
      if (dot >= 0) return false;
      dot = i;
    } else if (input[i] < '0' || input[i] > '9') {
      return false;
    }
  }
  const StringPiece integer = dot < 0 ? input : input.substr(0, dot);
  // The fraction keeps its dot, so 1234. has a nonempty fraction and its dot is printed again.
  const StringPiece fraction = dot < 0 ? StringPiece() : input.substr(dot);
  // An empty integer part has no digit to group.
  if (integer.empty() || integer[0] == '0') return false;
  for (int width = 0; width < 2; ++width) {
    const char* const* table = width == 0 ? kHalfDigits : kFullDigits;
    const char* separator = width == 0 ? "," : "，";
    std::string text;
    for (int i = 0; i < integer.size(); ++i) {
      // The count of digits left, this one included, places the separator: in 1234567 before index
      // 1 (6 left) and index 4 (3 left).
      if (i > 0 && (integer.size() - i) % 3 == 0) text += separator;
      text += table[integer[i] - '0'];
    }
    if (!fraction.empty()) {
      text += width == 0 ? "." : "．";
      for (int i = 1; i < fraction.size(); ++i)
        text += table[fraction[i] - '0'];
    }
    output->emplace_back(text, kNumber,
                         width == 0 ? NumberForm::STYLE_GROUPED_HALFWIDTH
                                    : NumberForm::STYLE_GROUPED_FULLWIDTH);
  }
  return true;
}

bool NumberUtil::FormatDigitByDigit(StringPiece input,
                                    std::vector<NumberForm>* output) {
  CHECK(output);
  if (input.empty() || !AllDigits(input)) return false;
  std::string kanji, full;
  for (int i = 0; i < input.size(); ++i) {
    kanji += kKanjiDigits[input[i] - '0'];
    full += kFullDigits[input[i] - '0'];
  }
  output->emplace_back(kanji, "漢数字", NumberForm::STYLE_KANJI_DIGITS);
  output->emplace_back(full, kNumber, NumberForm::STYLE_PLAIN);
  return true;
}

bool NumberUtil::FormatAsSymbols(StringPiece input,
                                 std::vector<NumberForm>* output) {
  CHECK(output);
  if (input.empty() || !AllDigits(input)) return false;
  bool appended = false;
  // A 1 and 100 zeros exceeds uint64, so it is matched as text before the conversion below fails.
  if (input.size() == 101 && input[0] == '1' &&
      input.substr(1).find_first_not_of('0') == StringPiece::npos) {
    output->emplace_back("Googol", "", NumberForm::STYLE_PLAIN);
    appended = true;
  }
  uint64 value;
  if (!SafeStrToUInt64(input, &value)) return appended;
  std::string text;
  if (value >= 1 && value <= 12) {
    Util::CodePointToUtf8(0x2160 + static_cast<char32>(value) - 1, &text);
    output->emplace_back(text, "ローマ数字(大文字)",
                         NumberForm::STYLE_ROMAN_UPPER);
    Util::CodePointToUtf8(0x2170 + static_cast<char32>(value) - 1, &text);
    output->emplace_back(text, "ローマ数字(小文字)",
                         NumberForm::STYLE_ROMAN_LOWER);
    appended = true;
  }
  if (value >= 1 && value <= 50) {
    // The circled numbers lie in three ranges: 20 gives 0x2473, 21 gives 0x3251, 36 gives 0x32B1
    // and 50 gives 0x32BF.
    const char32 c = value <= 20   ? 0x2460 + static_cast<char32>(value) - 1
                     : value <= 35 ? 0x3251 + static_cast<char32>(value) - 21
                                   : 0x32B1 + static_cast<char32>(value) - 36;
    Util::CodePointToUtf8(c, &text);
    output->emplace_back(text, "丸数字", NumberForm::STYLE_CIRCLED);
    appended = true;
  }
  return appended;
}

bool NumberUtil::FormatInRadixes(StringPiece input,
                                 std::vector<NumberForm>* output) {
  CHECK(output);
  uint64 value;
  if (input.empty() || !AllDigits(input) || !SafeStrToUInt64(input, &value)) {
    return false;
  }
  // Octal is the longest: a 0, 22 digits for the largest uint64 and the terminator fill all 24
  // bytes.
  char buffer[24];
  const unsigned long long v = value;  // NOLINT: the format's type
  // Below 10, or below 8 for octal, the digits equal the decimal ones, so the form is left out; 0
  // and 1 get no form and return false.
  if (value >= 10) {
    std::snprintf(buffer, sizeof(buffer), "0x%llx", v);
    output->emplace_back(buffer, "16進数", NumberForm::STYLE_HEX);
  }
  if (value >= 8) {
    std::snprintf(buffer, sizeof(buffer), "0%llo", v);
    output->emplace_back(buffer, "8進数", NumberForm::STYLE_OCTAL);
  }
  if (value >= 2) {
    std::string bits;
    // The lowest bit comes first, hence the insertion in front: 9 gives 1001.
    for (uint64 x = value; x != 0; x >>= 1)
      bits.insert(bits.begin(), '0' + (x & 1));
    output->emplace_back("0b" + bits, "2進数", NumberForm::STYLE_BINARY);
    return true;
  }
  return false;
}

namespace {

// The numeral replacement table as a rewrite table, built on first use.
const ConversionTable& NumeralTable() {
  static const ConversionTable* table = [] {
    std::vector<std::string> keys, values;
    for (char32 c = '0'; c <= '9'; ++c) {
      keys.emplace_back(1, static_cast<char>(c));
      values.push_back(kHalfDigits[c - '0']);
    }
    for (char32 c = 0xFF10; c <= 0xFF19; ++c) {
      keys.emplace_back();
      Util::AppendCodePointAsUtf8(c, &keys.back());
      values.push_back(kHalfDigits[c - 0xFF10]);
    }
    for (const Numeral& n : kNumerals) {
      keys.emplace_back();
      Util::AppendCodePointAsUtf8(n.c, &keys.back());
      values.push_back(n.value);
    }
    // Pointers are taken only after both vectors are full, because growth would move the strings
    // and could leave them dangling.
    std::vector<ConversionRule> rules;
    for (size_t i = 0; i < keys.size(); ++i) {
      rules.push_back({keys[i].c_str(), values[i].c_str(), 0});
    }
    return new ConversionTable(rules);
  }();
  return *table;
}

}  // namespace

// Replaces each numeral by its own digits without computing a value: 二十三 becomes 2, 10 and 3, thus
// 2103.
void NumberUtil::ReplaceKanjiNumerals(StringPiece input, std::string* output) {
  const ConversionTable& table = NumeralTable();
  Util::ConvertUsingDoubleArray(table.units(), table.outputs(), input, output);
}

bool NumberUtil::ParseKanjiNumber(StringPiece input, bool trim_leading_zeros,
                                  std::string* kanji_output,
                                  std::string* arabic_output) {
  return ParseKanji(input, trim_leading_zeros, kanji_output, arabic_output,
                    nullptr, false);
}

// `suffix` is written only when text is left over, so a caller that reuses the string must clear
// it first.
bool NumberUtil::ParseKanjiNumberWithSuffix(StringPiece input,
                                            bool trim_leading_zeros,
                                            std::string* kanji_output,
                                            std::string* arabic_output,
                                            std::string* suffix) {
  return ParseKanji(input, trim_leading_zeros, kanji_output, arabic_output,
                    suffix, true);
}

}  // namespace yarlo
