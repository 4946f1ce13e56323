/*
 * Classifies Japanese tokens with regular expressions, rewrites kana and punctuation, cuts
 * hiragana into morae and derives accent positions from them. The patterns and tables are
 * function-local statics, built on first use and only read afterwards, so calls share no changing
 * state. SplitIntoMorae keeps only hiragana and ー, which is why CountMorae and
 * EstimateLoanwordAccent run KatakanaToHiragana first. The rewriting functions apply their tables
 * entry by entry, each entry working on the result of the one before.
 */
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

#include <re2/re2.h>

#include <cstdint>

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

const char kNullInput[] = "Null input string detected.";

// A pattern compiled on first use and kept for the process.
#define JA_PATTERN(name, text)                  \
  const RE2& name() {                           \
    static const RE2* const re = new RE2(text); \
    return *re;                                 \
  }

// Anchors matter for the patterns run through Partial. Full has to cover the whole text anyway, so
// "[A-Z]" accepts exactly one letter there.
JA_PATTERN(UppercaseLetter, "[A-Z]")
JA_PATTERN(LowercaseLetter, "[a-z]")
JA_PATTERN(Kana, "^[ー\\p{Katakana}\\p{Hiragana}]+$")
JA_PATTERN(HiraganaOnly, "^[\\p{Hiragana}ー]+$")
JA_PATTERN(SmallKanaOrLongVowelMark,
           "^[ーぁぃぅぇぉゃゅょっゎァィゥェャュッォョヮ]")
JA_PATTERN(Romaji, "^[a-zA-ZāēīōūĀĒĪŌŪ]+$")
JA_PATTERN(CapitalizedRomaji, "^[A-ZĀĒĪŌŪ][a-zāēīōū]+$")
JA_PATTERN(Alphanumeric, "[a-zA-Z0-9 ]+")
JA_PATTERN(SpecialKana, "[ゃゅょーんっ]")
JA_PATTERN(SpecialMora, "[んーっ]")
JA_PATTERN(Ing, "[いきしちにひみりゐぎじぢびぴぃ]んぐ$")
JA_PATTERN(IndefiniteNumeral, "(数|いく)")
JA_PATTERN(NumeralPos, "(-数詞)|(名詞,数)")
JA_PATTERN(CounterSuffixPos,
           "(接尾辞,名詞的)|(名詞,普通名詞,助数詞可能)|(-助数詞)|(名詞,接尾)|"
           "(接頭詞,名詞接続)")
JA_PATTERN(SymbolPos, "^(記号,一般)|(記号,括弧)")
JA_PATTERN(PunctuationPos, "^(記号,読点)|(記号,句点)")
JA_PATTERN(NounPos, "^名詞,")
JA_PATTERN(ProperNounPos, "^名詞,固有名詞,")
JA_PATTERN(UnknownPos, "^UNKNOWN,")
JA_PATTERN(AccentLabel, "^([BI])\\-(\\d+)$")
JA_PATTERN(WordId, "^(\\S+)_(\\d+)$")
JA_PATTERN(VerbAccent, "(動詞%F[\\-\\d,@]+)")
JA_PATTERN(AdjectiveAccent, "(形容詞%F[\\-\\d,@]+)")
JA_PATTERN(NounAccent, "(名詞%F[\\-\\d,@]+)")
JA_PATTERN(AccentModification, "^M([124])@(\\d+)$")
JA_PATTERN(LeadingNumber, "^\\s*(\\d+)")

#undef JA_PATTERN

const char* const kCounterClasses[kNumCounterClasses] = {
    "^(個|位|時|分|時間|歳|羽|通り|斤|層|アール|センチ|キロ|ドル|度|階|球|巡|"
    "乗|"
    "週|人目|人前|敗|着|度目|代目|貫目|日目|球目|丁目|畳|ヶ月)$",
    "^(間|台|軒|件|票|町|問|台|軒|件|票|町|艘|代|枚|名|面|本|杯|丁)$",
    "^(升)$",
    "^(年|段|番)$",
    "^(貫|版|銭|回|点|巻)$",
    "^(尺|着|角)$",
    "^(円)$",
    "^(曲|石|匹|冊|足|拍|脚|局|発|室|節)$",
    "^(合)$",
    "^(度)$",
    "^(人)$",
    "^(月|日)$",
    "^(寸)$",
};

// k must lie in [0, kNumCounterClasses); MatchesCounterClass checks this before calling, and
// nothing here does. The first call compiles all classes.
const RE2& CounterClass(int k) {
  static const std::vector<const RE2*>* const table = [] {
    auto* t = new std::vector<const RE2*>;
    for (const char* p : kCounterClasses) t->push_back(new RE2(p));
    return t;
  }();
  return *(*table)[k];
}

// Each row holds the katakana of one vowel and the vowel letters that lengthen it. The エ row also
// takes イ and the オ row also takes ウ, as in ケイ and コウ.
const std::vector<const RE2*>& LongVowelTable() {
  static const std::vector<const RE2*>* const table = [] {
    auto* t = new std::vector<const RE2*>;
    for (const char* p : {"([アカサタナハマヤラワガザダバパァャヮ])ア",
                          "([イキシチニヒミリギジヂビピィ])イ",
                          "([ウクスツヌフムユルヴグズヅブプゥュ])ウ",
                          "([エケセテネヘメレゲゼデベペェ])[イエ]",
                          "([オコソトノホモヨロヲゴゾドボポォョ])[ウオ]"}) {
      t->push_back(new RE2(p));
    }
    return t;
  }();
  return *table;
}

struct Replacement {
  const RE2* pattern;
  const char* rewrite;
};

// The order of the entries is part of the result, because later patterns look for characters that
// earlier ones produce.
const std::vector<Replacement>& NormalizationTable() {
  static const std::vector<Replacement>* const table = [] {
    auto* t = new std::vector<Replacement>;
    // Folding the dash variants into "-" has to come first, since the entry joining a letter and a
    // digit knows only "-": "A－4" becomes "A-4" and then "A4".
    t->push_back({new RE2("(\u00AD|\u058A|\u05BE|\u1400|\u1806|\u2010|\u2011|"
                          "\u2012|\u2013|\u2014|\u2015|\u207B|\u208B|\u2212|"
                          "\u2E3A|\u2E3B|\uFE63|\uFF0D)"),
                  "-"});
    t->push_back({new RE2("(\\d)ー(\\d)"), "\\1-\\2"});
    t->push_back({new RE2("([a-zA-Z])-(\\d)"), "\\1\\2"});
    t->push_back({new RE2("\u309A"), ""});
    t->push_back({new RE2("(\\d)・(\\d)"), "\\1-\\2"});
    // This entry feeds the next one: "ア=イ" becomes "ア・イ" here and "ア イ" there. Swapped, the ・
    // would remain in the text.
    t->push_back(
        {new RE2("([\\p{Katakana}ー])(=)(\\p{Katakana})"), "\\1・\\3"});
    t->push_back(
        {new RE2("([\\p{Katakana}ー])(・)([\\p{Katakana}ー])"), "\\1 \\3"});
    t->push_back({new RE2("(\\p{Han})\\s+(\\p{Han})"), "\\1\\2"});
    return t;
  }();
  return *table;
}

bool Full(const std::string& text, const RE2& re) {
  return RE2::FullMatch(text, re);
}
bool Partial(const std::string& text, const RE2& re) {
  return RE2::PartialMatch(text, re);
}

// The small hiragana that join the kana before them into one mora. っ (0x3063) is left out because
// it counts as a mora of its own.
bool IsSmallKana(char32_t c) {
  switch (c) {
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049:
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E:
      return true;
    default:
      return false;
  }
}

// One capture with its trailing comma removed.
bool ExtractAccentFeature(const std::string& field, const RE2& re,
                          std::string* feature) {
  std::string captured;
  if (!RE2::PartialMatch(field, re, &captured)) return false;
  // The patterns' character class includes the comma, so a match can run into the separator before
  // the next entry: "動詞%F2@1,形容詞%F1" captures "動詞%F2@1," and gives "動詞%F2@1".
  if (!captured.empty() && captured.back() == ',') captured.pop_back();
  *feature = captured;
  return true;
}

}  // namespace

std::string KatakanaToHiragana(StringPiece text) {
  if (text.data() == nullptr) {
    LOG(ERROR) << kNullInput;
    return "";
  }
  std::string output;
  yarlo::tts::KatakanaToHiragana(text.data(), text.size(), &output);
  return output;
}

std::string HiraganaToKatakana(StringPiece text) {
  if (text.data() == nullptr) {
    LOG(ERROR) << kNullInput;
    return "";
  }
  std::string output;
  yarlo::tts::HiraganaToKatakana(text.data(), text.size(), &output);
  return output;
}

std::string NormalizeInputText(StringPiece text) {
  // A null text counts as empty here and logs nothing, unlike in the two kana conversions.
  const std::string copy = text.data() == nullptr
                               ? std::string()
                               : std::string(text.data(), text.size());
  std::string result;
  yarlo::tts::TrimAsciiWhitespace(copy, &result);
  for (const Replacement& r : NormalizationTable()) {
    RE2::GlobalReplace(&result, *r.pattern, r.rewrite);
  }
  return result;
}

void ToLongVowelMarksInPlace(std::string* text) {
  if (text == nullptr) return;
  // The captured kana stays and only the vowel after it turns into ー: トウキョウ becomes トーキョー. In セイカイ
  // only セイ changes, giving セーカイ, because カ is in the row that takes ア alone. Hiragana passes
  // through unchanged.
  for (const RE2* re : LongVowelTable()) {
    RE2::GlobalReplace(text, *re, "\\1ー");
  }
}

std::string ToLongVowelMarks(StringPiece text) {
  std::string result = text.data() == nullptr
                           ? std::string()
                           : std::string(text.data(), text.size());
  ToLongVowelMarksInPlace(&result);
  return result;
}

std::string ReplaceArchaicKana(StringPiece text) {
  static const char* const kPairs[][2] = {
      {"ヅ", "ズ"}, {"づ", "ず"}, {"ヂ", "ジ"}, {"ぢ", "じ"}, {"ゑ", "え"},
      {"ヱ", "エ"}, {"ゐ", "い"}, {"ヰ", "イ"}, {"ヲ", "オ"}, {"を", "お"},
      {"ヷ", "ワ"}, {"ヸ", "イ"}, {"ヹ", "エ"}, {"ヺ", "オ"}};
  std::string result = text.data() == nullptr
                           ? std::string()
                           : std::string(text.data(), text.size());
  // No replacement is itself a key of the table, so the order of the pairs does not matter.
  // Searching by bytes is sound because one UTF-8 character never matches in the middle of
  // another.
  for (const auto& pair : kPairs) {
    const std::string from = pair[0];
    const std::string to = pair[1];
    for (size_t pos = result.find(from); pos != std::string::npos;
         pos = result.find(from, pos + to.size())) {
      result.replace(pos, from.size(), to);
    }
  }
  return result;
}

void SplitCsv(const std::string& features, std::vector<std::string>* fields) {
  if (fields == nullptr) return;
  fields->clear();
  yarlo::tts::SplitCsvLine(features, fields);
}

// Cuts hiragana into morae in one pass: しゃしん gives しゃ, し, ん, and がっこう gives が, っ, こ, う. A null
// text gives an ERROR record and no morae.
std::vector<std::string> SplitIntoMorae(StringPiece text) {
  std::vector<std::string> morae;
  if (text.data() == nullptr) {
    LOG(ERROR) << kNullInput;
    return morae;
  }
  const char* p = text.data();
  const char* const end = p + text.size();
  // 0 means that the last mora can still take a small kana. Any other value is the character that
  // closed it.
  char32_t previous = 0;
  while (p < end) {
    size_t length = 0;
    const char32_t c = yarlo::tts::Utf8ToCodePoint(p, end, &length);
    if (length == 0) {
      // Not a UTF-8 character: step over one byte and drop it.
      ++p;
      continue;
    }
    const std::string character(p, length);
    p += length;
    // Everything except hiragana and ー is dropped, katakana and kanji included, and previous keeps
    // its value across the dropped character.
    if ((c < 0x3041 || c > 0x3096) && c != 0x30FC) continue;
    if (IsSmallKana(c)) {
      // A small kana joins the mora before it only if that mora is still open. At the start of the
      // text, or after っ, ん, ー or another small kana, it stands alone: きゃぁ gives きゃ, ぁ.
      if (previous == 0 && !morae.empty()) {
        morae.back() += character;
      } else {
        morae.push_back(character);
      }
      previous = c;
      continue;
    }
    morae.push_back(character);
    previous = (c == 0x3063 || c == 0x3093 || c == 0x30FC) ? c : 0;
  }
  return morae;
}

// The conversion is needed because SplitIntoMorae would drop the katakana: キャット becomes きゃっと and
// counts 3.
int CountMorae(StringPiece text) {
  const std::string hiragana = KatakanaToHiragana(text);
  return static_cast<int>(SplitIntoMorae(hiragana).size());
}

// Position 0 and the last mora are both allowed, so さくら accepts 0 to 3. The text is expected in
// hiragana, as there is no conversion here.
bool IsValidAccentPosition(StringPiece text, int position) {
  if (position < 0) return false;
  return position <= static_cast<int>(SplitIntoMorae(text).size());
}

bool IsValidReading(const std::string& reading) {
  if (!Full(reading, HiraganaOnly())) return false;
  // The pattern is anchored at the start, so this looks at the first character only. A reading
  // must not begin with a small kana or ー, with っ as the one exception; 3 is its length in UTF-8
  // bytes. An empty reading has already failed above.
  if (!Partial(reading, SmallKanaOrLongVowelMark())) return true;
  return reading.compare(0, 3, "っ") == 0;
}

// Guesses the accented mora, counted from 1, or 0 for no accent. The usual place is the third mora
// from the end: アイスクリーム has 7 morae and gives 5.
int EstimateLoanwordAccent(StringPiece text) {
  const std::string h = KatakanaToHiragana(text);
  const std::vector<std::string> m = SplitIntoMorae(h);
  const int n = static_cast<int>(m.size());
  if (n < 4) return 1;
  // トレーニング has 6 morae and ends in にんぐ, so it gives 0. The test needs the hiragana form, since its
  // pattern lists only hiragana.
  if (n >= 5 && EndsWithIng(h)) return 0;
  // k is an index from 0, so n - 3 is the third mora from the end. It is at least 1 here because
  // shorter words have returned.
  int k = n - 3;
  const std::string kLongN = "ーん";
  const bool ends_with_long_n =
      h.size() >= kLongN.size() &&
      h.compare(h.size() - kLongN.size(), kLongN.size(), kLongN) == 0;
  // A word ending in ん, ー or っ starts one mora earlier: コンピューター has 6 morae, k becomes 2 (ぴゅ) and
  // the result is 3. Words ending in ーん are exempt: スクリーン keeps k = 2 (り) and gives 3. The loop
  // below then steps back over special morae but stops at index 0.
  if (!ends_with_long_n && ContainsSpecialMora(m[n - 1])) k = n - 4;
  while (k >= 1 && ContainsSpecialMora(m[k])) --k;
  return k + 1;
}

bool JoinReadingsWithAccent(const std::vector<ReadingWithAccent>& parts,
                            std::string* reading, int* accent) {
  if (reading == nullptr || accent == nullptr) return false;
  // Both outputs are reset before anything else can return, so old values never survive. An accent
  // of -1 means that none was determined.
  reading->clear();
  *accent = -1;
  if (parts.empty()) {
    *accent = 0;
    return true;
  }
  int total = 0;
  int accented = 0;
  for (const ReadingWithAccent& part : parts) {
    if (part.reading.empty()) return true;
    *reading += part.reading;
    if (part.accent != 0) {
      total += part.accent;
      ++accented;
    } else {
      total += CountMorae(part.reading);
    }
  }
  if (accented == 1) {
    *accent = total;
    return true;
  }
  // When no part has an accent the joined word has none either, and the sum of morae is not used.
  if (accented == 0) {
    *accent = 0;
    return true;
  }
  // Two or more accented parts do not yield a single position: *reading is complete, but *accent
  // is still -1.
  return false;
}

// The pattern takes no sign, so -1 cannot be confused with a parsed number. RE2 also refuses
// digits that do not fit an int, which gives -1 as well. Blanks in front are skipped: " 12人" gives
// 12.
int ParseLeadingNumber(const std::string& text) {
  int number = -1;
  if (!RE2::PartialMatch(text, LeadingNumber(), &number)) return -1;
  return number;
}

// Reports success separately from the value. *number is written only on success, and a null number
// merely tests whether the text starts with one.
bool ExtractLeadingNumber(const std::string& text, int* number) {
  int value = 0;
  if (!RE2::PartialMatch(text, LeadingNumber(), &value)) return false;
  if (number != nullptr) *number = value;
  return true;
}

bool IsUppercaseLetter(const std::string& t) {
  return Full(t, UppercaseLetter());
}
bool IsLowercaseLetter(const std::string& t) {
  return Full(t, LowercaseLetter());
}
bool IsKana(const std::string& t) { return Full(t, Kana()); }
// The pattern is a single character class, so Full accepts one character exactly, while
// IsValidReading uses the same pattern to test how a longer text begins.
bool IsSmallKanaOrLongVowelMark(const std::string& t) {
  return Full(t, SmallKanaOrLongVowelMark());
}
bool IsCapitalizedRomaji(const std::string& t) {
  return Full(t, CapitalizedRomaji());
}
// The class includes the blank, so "B 52" passes; an empty text does not.
bool IsAlphanumeric(const std::string& t) { return Full(t, Alphanumeric()); }
// Partial still decides about the whole text, because this pattern and the one for romaji are
// anchored at both ends.
bool IsHiraganaOnly(const std::string& t) { return Partial(t, HiraganaOnly()); }
bool IsRomaji(const std::string& t) { return Partial(t, Romaji()); }
bool ContainsAlphanumeric(const std::string& t) {
  return Partial(t, Alphanumeric());
}
bool ContainsSpecialKana(const std::string& t) {
  return Partial(t, SpecialKana());
}
bool ContainsSpecialMora(const std::string& t) {
  return Partial(t, SpecialMora());
}
// The kana before んぐ must be one of those listed, which end in the vowel い: にんぐ matches and そんぐ
// does not. The text must be hiragana.
bool EndsWithIng(const std::string& t) { return Partial(t, Ing()); }
bool IsIndefiniteNumeral(const std::string& t) {
  return Partial(t, IndefiniteNumeral());
}
bool IsNumeralPos(const std::string& t) { return Partial(t, NumeralPos()); }
bool IsCounterSuffixPos(const std::string& t) {
  return Partial(t, CounterSuffixPos());
}
bool IsSymbolPos(const std::string& t) { return Partial(t, SymbolPos()); }
bool IsPunctuationPos(const std::string& t) {
  return Partial(t, PunctuationPos());
}
bool IsNounPos(const std::string& t) { return Partial(t, NounPos()); }
bool IsProperNounPos(const std::string& t) {
  return Partial(t, ProperNounPos());
}
bool IsUnknownPos(const std::string& t) { return Partial(t, UnknownPos()); }
bool MatchesAccentLabel(const std::string& t) {
  return Partial(t, AccentLabel());
}

// An index out of range gives false and never reaches the table. Each class is anchored at both
// ends, so text must be the bare counter. The classes overlap: 度 is in 0 and 9, so a match in one
// does not rule out another.
bool MatchesCounterClass(const std::string& text, int k) {
  if (k < 0 || k >= kNumCounterClasses) return false;
  return Partial(text, CounterClass(k));
}

// The greedy first group splits at the last underscore: "はし_2" gives はし and 2, and "a_1_2" gives
// "a_1" and 2.
bool ParseWordId(const std::string& word_id, std::string* reading,
                 int* accent) {
  return RE2::PartialMatch(word_id, WordId(), reading, accent);
}

bool ExtractVerbAccentFeature(const std::string& field, std::string* feature) {
  return ExtractAccentFeature(field, VerbAccent(), feature);
}
bool ExtractAdjectiveAccentFeature(const std::string& field,
                                   std::string* feature) {
  return ExtractAccentFeature(field, AdjectiveAccent(), feature);
}
bool ExtractNounAccentFeature(const std::string& field, std::string* feature) {
  return ExtractAccentFeature(field, NounAccent(), feature);
}

// "M2@1" gives kind 2 and value 1. Only the kinds 1, 2 and 4 are accepted, so "M3@1" fails.
bool ParseAccentModification(const std::string& code, int* kind, int* value) {
  return RE2::PartialMatch(code, AccentModification(), kind, value);
}

// "B-2" gives the tag "B" and the number 2. The hyphen is a separator and not a sign, so the
// number is never negative.
bool ParseAccentLabel(const std::string& label, std::string* tag, int* number) {
  return RE2::PartialMatch(label, AccentLabel(), tag, number);
}

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
