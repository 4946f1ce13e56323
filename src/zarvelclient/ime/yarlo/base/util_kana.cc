// Kana and width conversions: each is a longest-match rewrite over a rule
// table compiled into a double-array trie on first use.
#include <cstring>
#include <string>
#include <vector>

#include "zarvelclient/ime/yarlo/base/double_array.h"
#include "zarvelclient/ime/yarlo/base/util.h"

namespace yarlo {
namespace {

#include "zarvelclient/ime/yarlo/base/kana_rules.inc"

std::string Utf8(char32 c) {
  std::string s;
  Util::AppendCodePointAsUtf8(c, &s);
  return s;
}

// Rules whose strings are built at run time keep their storage here.
class RuleList {
 public:
  void Add(const std::string& key, const std::string& output,
           int give_back = 0) {
    storage_.emplace_back(key, output);
    give_back_.push_back(give_back);
  }
  void AddInverse(const RuleList& other) {
    for (const auto& pair : other.storage_) Add(pair.second, pair.first);
  }
  ConversionTable Build() const {
    std::vector<ConversionRule> rules;
    for (size_t i = 0; i < storage_.size(); ++i) {
      rules.push_back({storage_[i].first.c_str(), storage_[i].second.c_str(),
                       give_back_[i]});
    }
    return ConversionTable(rules);
  }

 private:
  std::vector<std::pair<std::string, std::string>> storage_;
  std::vector<int> give_back_;
};

const char kVoicedU[] = "\xE3\x81\x86\xE3\x82\x9B";  // う゛

RuleList HiraganaToKatakanaRules() {
  RuleList rules;
  for (char32 c = 0x3041; c <= 0x3094; ++c) rules.Add(Utf8(c), Utf8(c + 0x60));
  rules.Add(kVoicedU, Utf8(0x30F4));
  return rules;
}

RuleList KatakanaToHiraganaRules() {
  RuleList rules;
  for (char32 c = 0x30A1; c <= 0x30F4; ++c) rules.Add(Utf8(c), Utf8(c - 0x60));
  return rules;
}

RuleList AsciiToFullWidthRules() {
  RuleList rules;
  for (char32 c = 0x20; c <= 0x7E; ++c) {
    char32 wide = c + 0xFEE0;
    switch (c) {
      case ' ':
        wide = 0x3000;
        break;
      case '"':
        wide = 0x201D;
        break;
      case '\'':
        wide = 0x2019;
        break;
      case '-':
        wide = 0x2212;
        break;
      case '\\':
        wide = 0xFFE5;
        break;
      case '~':
        wide = 0x301C;
        break;
    }
    rules.Add(std::string(1, static_cast<char>(c)), Utf8(wide));
  }
  return rules;
}

RuleList HalfToFullKatakanaRules() {
  // U+FF61 to U+FF9F in order, then their full-width forms.
  static const char kFull[] =
      "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテト"
      "ナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  static const char kVoicedBases[] = "ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ";
  static const char kVoiced[] = "ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
  static const char kSemiVoiced[] = "パピプペポ";
  RuleList rules;
  std::vector<std::string> full;
  Util::SplitIntoUtf8Chars(kFull, &full);
  CHECK(full.size() == 63u);
  for (char32 c = 0xFF61; c <= 0xFF9F; ++c)
    rules.Add(Utf8(c), full[c - 0xFF61]);
  std::vector<std::string> bases, voiced, semi;
  Util::SplitIntoUtf8Chars(kVoicedBases, &bases);
  Util::SplitIntoUtf8Chars(kVoiced, &voiced);
  Util::SplitIntoUtf8Chars(kSemiVoiced, &semi);
  const std::string dakuten = Utf8(0xFF9E), handakuten = Utf8(0xFF9F);
  for (size_t i = 0; i < bases.size(); ++i) {
    rules.Add(bases[i] + dakuten, voiced[i]);
  }
  for (size_t i = 0; i < semi.size(); ++i) {
    rules.Add(bases[15 + i] + handakuten, semi[i]);  // ﾊ ﾋ ﾌ ﾍ ﾎ
  }
  rules.Add("ｳ" + dakuten, "ヴ");
  rules.Add("ｦ" + dakuten, "ヲ゛");
  rules.Add("ﾜ" + dakuten, "ワ゛");
  return rules;
}

template <typename MakeRules>
const ConversionTable& Table(MakeRules make) {
  // Each caller passes its own lambda type, so each gets its own table.
  static const ConversionTable* table = new ConversionTable(make().Build());
  return *table;
}

const ConversionTable& HiraganaToKatakanaTable() {
  return Table([] { return HiraganaToKatakanaRules(); });
}
const ConversionTable& KatakanaToHiraganaTable() {
  return Table([] { return KatakanaToHiraganaRules(); });
}
const ConversionTable& AsciiToFullWidthTable() {
  return Table([] { return AsciiToFullWidthRules(); });
}
const ConversionTable& FullWidthToAsciiTable() {
  return Table([] {
    RuleList rules;
    rules.AddInverse(AsciiToFullWidthRules());
    return rules;
  });
}
const ConversionTable& HalfToFullKatakanaTable() {
  return Table([] { return HalfToFullKatakanaRules(); });
}
const ConversionTable& FullToHalfKatakanaTable() {
  return Table([] {
    RuleList rules;
    rules.AddInverse(HalfToFullKatakanaRules());
    return rules;
  });
}
const ConversionTable& VoicedUTable() {
  return Table([] {
    RuleList rules;
    rules.Add(kVoicedU, Utf8(0x3094));
    return rules;
  });
}
const ConversionTable& HiraganaToRomajiTable() {
  static const ConversionTable* table = new ConversionTable(
      kHiraganaToRomajiRules,
      sizeof(kHiraganaToRomajiRules) / sizeof(kHiraganaToRomajiRules[0]));
  return *table;
}
const ConversionTable& RomajiToHiraganaTable() {
  static const ConversionTable* table = new ConversionTable(
      kRomajiToHiraganaRules,
      sizeof(kRomajiToHiraganaRules) / sizeof(kRomajiToHiraganaRules[0]));
  return *table;
}

void Convert(const ConversionTable& table, StringPiece input,
             std::string* output) {
  Util::ConvertUsingDoubleArray(table.units(), table.outputs(), input, output);
}

void ConvertTwice(const ConversionTable& first, const ConversionTable& second,
                  StringPiece input, std::string* output) {
  std::string middle;
  Convert(first, input, &middle);
  Convert(second, middle, output);
}

}  // namespace

void Util::ConvertUsingDoubleArray(const DoubleArrayUnit* units,
                                   const char* outputs, StringPiece input,
                                   std::string* output) {
  output->clear();
  const char* p = input.data();
  const char* const end = p + input.size();
  while (p < end) {
    // Longest key that is a prefix of [p, end).
    int32 base = units[0].base;
    int32 value = -1;
    size_t matched = 0;
    size_t walked = 0;
    for (;;) {
      if (base >= 0 && units[base].check == static_cast<uint32>(base) &&
          units[base].base < 0) {
        value = -units[base].base - 1;
        matched = walked;
      }
      if (p + walked >= end || base < 0) break;
      const int32 next = base + static_cast<unsigned char>(p[walked]) + 1;
      if (units[next].check != static_cast<uint32>(base)) break;
      base = units[next].base;
      ++walked;
    }
    if (value < 0 || matched == 0) {
      size_t n = Utf8CharLength(p);
      if (n > static_cast<size_t>(end - p)) n = end - p;
      output->append(p, n);
      p += n;
      continue;
    }
    const char* text = outputs + value;
    const size_t text_length = std::strlen(text);
    output->append(text, text_length);
    const size_t give_back = static_cast<unsigned char>(text[text_length + 1]);
    // Always move forward, whatever the table says.
    p += matched > give_back ? matched - give_back : matched;
  }
}

void Util::HiraganaToKatakana(StringPiece input, std::string* output) {
  Convert(HiraganaToKatakanaTable(), input, output);
}
void Util::KatakanaToHiragana(StringPiece input, std::string* output) {
  Convert(KatakanaToHiraganaTable(), input, output);
}
void Util::HiraganaToHalfWidthKatakana(StringPiece input, std::string* output) {
  ConvertTwice(HiraganaToKatakanaTable(), FullToHalfKatakanaTable(), input,
               output);
}
void Util::HiraganaToRomaji(StringPiece input, std::string* output) {
  Convert(HiraganaToRomajiTable(), input, output);
}
void Util::HiraganaToFullWidthRomaji(StringPiece input, std::string* output) {
  ConvertTwice(HiraganaToRomajiTable(), AsciiToFullWidthTable(), input, output);
}
void Util::RomajiToHiragana(StringPiece input, std::string* output) {
  Convert(RomajiToHiraganaTable(), input, output);
}
void Util::AsciiToFullWidth(StringPiece input, std::string* output) {
  Convert(AsciiToFullWidthTable(), input, output);
}
void Util::FullWidthToAscii(StringPiece input, std::string* output) {
  Convert(FullWidthToAsciiTable(), input, output);
}
void Util::HalfWidthKatakanaToFullWidth(StringPiece input,
                                        std::string* output) {
  Convert(HalfToFullKatakanaTable(), input, output);
}
void Util::FullWidthKatakanaToHalfWidth(StringPiece input,
                                        std::string* output) {
  Convert(FullToHalfKatakanaTable(), input, output);
}
void Util::ConvertToHalfWidth(StringPiece input, std::string* output) {
  ConvertTwice(FullWidthToAsciiTable(), FullToHalfKatakanaTable(), input,
               output);
}
void Util::ConvertToFullWidth(StringPiece input, std::string* output) {
  ConvertTwice(AsciiToFullWidthTable(), HalfToFullKatakanaTable(), input,
               output);
}
void Util::NormalizeVoicedU(StringPiece input, std::string* output) {
  Convert(VoicedUTable(), input, output);
}

}  // namespace yarlo
