// Readings of a number and the counter word after it, read together. The
// pair may have a fixed reading (exception rules, matched on the two
// written forms joined); otherwise the counter's category (from a built-in
// label in its features, or from the rules' categories matched on its
// written form and base reading) names a list of rewrite rules: the first
// that changes the number's reading also decides the counter's reading:
// kept ("*"), its first kana voiced ("VOICED": か→が, は→ば, ...) or
// semi-voiced ("UNVOICED": は→ぱ, ...), or replaced by a literal reading.
// All the data come from a SuffixWordVerbalizerRules message.
//
//   SuffixWordVerbalizer verbalizer;
//   if (!verbalizer.Init(rules)) ...;  // a pattern that does not compile
//   verbalizer.Verbalize("3", "本", "さん", "ほん", features, &n, &s);
//
// After Init the verbalizer is only read and may serve several threads.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_NUMBER_SUFFIX_SUFFIX_WORD_VERBALIZER_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_NUMBER_SUFFIX_SUFFIX_WORD_VERBALIZER_H_

#include <re2/re2.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "strings/stringpiece.h"
#include "zovoru/tts/engine/textnorm/japanese/number_suffix/suffix_word_verbalizer_rules.pb.h"

namespace zovoru {
namespace tts {
namespace japanese {

class SuffixWordVerbalizerInterface {
 public:
  virtual void Verbalize(StringPiece number_word, StringPiece suffix_word,
                         StringPiece number_reading, StringPiece suffix_reading,
                         StringPiece suffix_features,
                         std::string* new_number_reading,
                         std::string* new_suffix_reading) const = 0;
  virtual ~SuffixWordVerbalizerInterface() = default;
};

class SuffixWordVerbalizer : public SuffixWordVerbalizerInterface {
 public:
  SuffixWordVerbalizer();
  ~SuffixWordVerbalizer() override = default;

  // Replaces all rule data. False (ERROR "Failed to compile [<pattern>].")
  // when a pattern does not compile; the verbalizer must then not be used.
  bool Init(const SuffixWordVerbalizerRules& rules);

  void Verbalize(StringPiece number_word, StringPiece suffix_word,
                 StringPiece number_reading, StringPiece suffix_reading,
                 StringPiece suffix_features, std::string* new_number_reading,
                 std::string* new_suffix_reading) const override;

  // The counter's reading in its base form, from field 11 of its features
  // when field 14 names a changed form.
  static std::string GetBaseReading(const std::string& reading,
                                    const std::string& features);
  // "*": the base; "VOICED" / "UNVOICED": its first kana changed; any other
  // directive: the directive itself. A first byte that is not UTF-8: ERROR
  // "Illegal UTF8 input." and the base unchanged.
  static std::string ChangeInitialSound(const std::string& base,
                                        const std::string& directive);
  // The rule name for the counter, or "".
  std::string FindRuleName(const std::string& suffix_word,
                           const std::string& base,
                           const std::string& features) const;

  // Number of distinct compiled patterns.
  size_t NumCompiledPatterns() const { return patterns_.size(); }

 private:
  struct Category {
    const RE2* re;
    const RE2* reading_re;
    std::string rule;
  };
  // A null `re` marks the end of a list.
  struct Rewrite {
    const RE2* re = nullptr;
    std::string number_output;
    std::string suffix_output;
  };
  struct Exception {
    const RE2* re;
    std::string number_output;
    std::string suffix_output;
  };

  const RE2* CompileRegexp(const std::string& pattern);
  void ApplyRewriteRules(const std::string& name,
                         const std::string& number_reading,
                         const std::string& base,
                         std::string* new_number_reading,
                         std::string* new_suffix_reading) const;

  std::unordered_set<std::string> builtin_rule_names_;
  std::unordered_map<std::string, std::unique_ptr<RE2>> patterns_;
  std::vector<Category> categories_;
  std::unordered_map<std::string, std::vector<Rewrite>> rewrites_;
  std::vector<Exception> exceptions_;
};

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_JAPANESE_NUMBER_SUFFIX_SUFFIX_WORD_VERBALIZER_H_
