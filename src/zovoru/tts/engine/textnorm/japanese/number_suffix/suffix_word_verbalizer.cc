/*
 * Turns rule data into compiled patterns once, then answers each query by trying the sources in a
 * fixed order: exceptions on the joined written forms, then a rule name for the counter, then the
 * rewrite list of that name. The patterns live in one map keyed by their text, and the rule tables
 * hold bare pointers into it. Init must therefore succeed before the first query and must not run
 * while queries do. When no rule fits, the number's reading comes back unchanged and the counter
 * gets its base reading.
 */
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/suffix_word_verbalizer.h"

#include "base/logging.h"
#include "zarvelclient/ime/yarlo/tts/japanese_segmenter.h"
#include "zovoru/tts/engine/textnorm/japanese/base/japanese_text_util.h"

namespace zovoru {
namespace tts {
namespace japanese {
namespace {

// A null piece becomes the empty string, so the rest of the code works on ordinary strings.
std::string ToString(StringPiece piece) {
  return piece.data() == nullptr ? std::string()
                                 : std::string(piece.data(), piece.size());
}

}  // namespace

// No label is contained in another, so a label in the features cannot match under a second name.
SuffixWordVerbalizer::SuffixWordVerbalizer()
    : builtin_rule_names_{"ハ半濁", "ハ混合", "ヒ半濁", "ヒ混合",
                          "フ半濁", "フ混合", "ヘ半濁", "ヘ混合",
                          "ホ半濁", "ホ混合", "ワ半濁"} {}

// Returns a pointer owned by patterns_, valid until the next Init; growth of the map moves the
// owners, not the RE2 objects. A pattern used twice, such as "^本$" in a category and an exception,
// is compiled once. Failures return null and are not stored.
const RE2* SuffixWordVerbalizer::CompileRegexp(const std::string& pattern) {
  auto found = patterns_.find(pattern);
  if (found != patterns_.end()) return found->second.get();
  RE2::Options options;
  options.set_log_errors(false);
  std::unique_ptr<RE2> re(new RE2(pattern, options));
  if (!re->ok()) {
    LOG(ERROR) << "Failed to compile [" << pattern << "].";
    return nullptr;
  }
  const RE2* compiled = re.get();
  patterns_[pattern] = std::move(re);
  return compiled;
}

bool SuffixWordVerbalizer::Init(const SuffixWordVerbalizerRules& rules) {
  // All four are cleared together because the first three point into the fourth.
  categories_.clear();
  rewrites_.clear();
  exceptions_.clear();
  patterns_.clear();
  for (const auto& category : rules.category()) {
    const RE2* re = CompileRegexp(category.re());
    // An empty pattern compiles and matches any text, so an empty reading_re leaves the choice to
    // the written form.
    const RE2* reading_re = CompileRegexp(category.reading_re());
    if (re == nullptr || reading_re == nullptr) return false;
    categories_.push_back({re, reading_re, category.rule()});
  }
  for (const auto& rule : rules.rule()) {
    // A named rule lacking its pattern or an output becomes an end marker with a null pattern, and
    // rules after it in the same list are never tried. A rule without a name is dropped.
    if (rule.has_name() && rule.has_re() && rule.has_number_output() &&
        rule.has_suffix_output()) {
      Rewrite rewrite;
      rewrite.re = CompileRegexp(rule.re());
      if (rewrite.re == nullptr) return false;
      rewrite.number_output = rule.number_output();
      rewrite.suffix_output = rule.suffix_output();
      rewrites_[rule.name()].push_back(rewrite);
    } else if (rule.has_name()) {
      rewrites_[rule.name()].push_back(Rewrite());
    }
  }
  for (const auto& exception : rules.exception_rule()) {
    const RE2* re = CompileRegexp(exception.re());
    if (re == nullptr) return false;
    exceptions_.push_back(
        {re, exception.number_output(), exception.suffix_output()});
  }
  return true;
}

std::string SuffixWordVerbalizer::GetBaseReading(const std::string& reading,
                                                 const std::string& features) {
  if (features.empty()) return reading;
  std::vector<std::string> fields;
  SplitCsv(features, &fields);
  // Index 14 is the highest one read, hence at least fifteen fields.
  if (fields.size() < 15) return reading;
  if (fields[14] == "*" || fields[14] == "基本形") return reading;
  const std::string base = KatakanaToHiragana(fields[11]);
  // With ほん given, カイ in field 11 and 連用形 in field 14, the result is かい. If field 11 is no valid
  // reading, the given one is kept.
  return IsValidReading(base) ? base : reading;
}

std::string SuffixWordVerbalizer::FindRuleName(
    const std::string& suffix_word, const std::string& base,
    const std::string& features) const {
  if (base.empty() || suffix_word.empty()) return "";
  if (!features.empty()) {
    // The label may stand anywhere in the features and wins over the categories. Its rewrite list
    // must still come from the rule data.
    for (const std::string& name : builtin_rule_names_) {
      if (features.find(name) != std::string::npos) return name;
    }
  }
  for (const Category& category : categories_) {
    // PartialMatch does not anchor, so a pattern needs its own ^ and $ to cover the whole text.
    // The first category that fits wins.
    if (RE2::PartialMatch(suffix_word, *category.re) &&
        RE2::PartialMatch(base, *category.reading_re)) {
      return category.rule;
    }
  }
  return "";
}

std::string SuffixWordVerbalizer::ChangeInitialSound(
    const std::string& base, const std::string& directive) {
  if (directive == "*") return base;
  const bool voiced = directive == "VOICED";
  // A literal is returned before the base is looked at, so it replaces even an empty one.
  if (!voiced && directive != "UNVOICED") return directive;
  if (base.empty()) return base;
  size_t length = 0;
  const char32_t c = yarlo::tts::Utf8ToCodePoint(
      base.data(), base.data() + base.size(), &length);
  if (length == 0) {
    // A first byte that starts no character is a failure, never U+FFFD.
    LOG(ERROR) << "Illegal UTF8 input.";
    return base;
  }
  char32_t changed = c;
  if (voiced) {
    // From か to ち the plain kana have odd code points and the voiced form follows. The small っ at
    // 0x3063 shifts this, so つ, て and と are even. From は to ほ each kana takes three code points,
    // plain, voiced and semi-voiced, with the plain one divisible by 3.
    if (c >= 0x304B && c <= 0x3061 && c % 2 == 1) {
      changed = c + 1;
    } else if (c >= 0x3064 && c <= 0x3068 && c % 2 == 0) {
      changed = c + 1;
    } else if (c >= 0x306F && c <= 0x307B && c % 3 == 0) {
      changed = c + 1;
    } else if (c == 0x308F) {
      changed = 0x3070;
    }
  } else {
    // ほ is 0x307B, and adding 2 gives ぽ, 0x307D. Kana outside the は row, apart from わ, stay as
    // they are.
    if (c >= 0x306F && c <= 0x307B && c % 3 == 0) {
      changed = c + 2;
    } else if (c == 0x308F) {
      changed = 0x3071;
    }
  }
  std::string result;
  yarlo::tts::CodePointToUtf8(changed, &result);
  // Only the bytes of the first character are replaced: ちょう gives ぢ followed by ょう.
  return result + base.substr(length);
}

void SuffixWordVerbalizer::ApplyRewriteRules(
    const std::string& name, const std::string& number_reading,
    const std::string& base, std::string* new_number_reading,
    std::string* new_suffix_reading) const {
  if (new_number_reading == nullptr || new_suffix_reading == nullptr) {
    LOG(ERROR) << "Null output arguments.";
    return;
  }
  *new_number_reading = number_reading;
  *new_suffix_reading = base;
  // Both outputs already hold the unchanged readings, so each return from here on leaves a
  // complete pair.
  auto found = rewrites_.find(name);
  if (found == rewrites_.end()) {
    LOG(ERROR) << "Could not find rewrite rule [" << name << "].";
    return;
  }
  for (const Rewrite& rewrite : found->second) {
    if (rewrite.re == nullptr) return;
    std::string candidate = number_reading;
    // GlobalReplace counts matches, not differences, so さん rewritten to さん still selects its rule
    // and the counter's change with it.
    if (RE2::GlobalReplace(&candidate, *rewrite.re, rewrite.number_output) >
        0) {
      *new_number_reading = candidate;
      *new_suffix_reading = ChangeInitialSound(base, rewrite.suffix_output);
      return;
    }
  }
}

void SuffixWordVerbalizer::Verbalize(StringPiece number_word,
                                     StringPiece suffix_word,
                                     StringPiece number_reading,
                                     StringPiece suffix_reading,
                                     StringPiece suffix_features,
                                     std::string* new_number_reading,
                                     std::string* new_suffix_reading) const {
  if (new_number_reading == nullptr || new_suffix_reading == nullptr) {
    LOG(ERROR) << "Null output arguments.";
    return;
  }
  const std::string number = ToString(number_word);
  const std::string suffix = ToString(suffix_word);
  const std::string number_read = ToString(number_reading);
  const std::string features = ToString(suffix_features);
  const std::string joined = number + suffix;
  for (const Exception& exception : exceptions_) {
    // The joined text has no mark between number and counter. In the number output "*" keeps the
    // reading, while the counter output is copied literally.
    if (RE2::PartialMatch(joined, *exception.re)) {
      *new_number_reading = exception.number_output == "*"
                                ? number_read
                                : exception.number_output;
      *new_suffix_reading = exception.suffix_output;
      return;
    }
  }
  // The base reading comes first because the categories match on it.
  const std::string base = GetBaseReading(ToString(suffix_reading), features);
  const std::string name = FindRuleName(suffix, base, features);
  if (name.empty()) {
    *new_number_reading = number_read;
    *new_suffix_reading = base;
    return;
  }
  ApplyRewriteRules(name, number_read, base, new_number_reading,
                    new_suffix_reading);
}

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
