// Case conversion of whole UTF-8 strings.
//
// The conversions take a locale for the language of the text, but the rules
// are the same for every language: ASCII letters convert as in the C locale,
// other characters by their simple (one-rune) case mappings, and only U+00DF
// expands (to "SS" in Utf8ToUpper). A byte that does not begin a well-formed
// character is copied unchanged.
#ifndef I18N_UTF8_CASE_CONVERSION_H_
#define I18N_UTF8_CASE_CONVERSION_H_

#include <string>
#include <utility>

#include "i18n/languages/internal/languages.h"

// The language a text is in, as a language code.
class LanguageLocale {
 public:
  LanguageLocale() = default;  // The empty code.
  explicit LanguageLocale(std::string code) : code_(std::move(code)) {}

  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

// A locale holding a copy of code.
LanguageLocale LocaleForLanguageCode(const std::string& code);
// A locale holding LanguageCode(language).
LanguageLocale LocaleForLanguage(Language language);

std::string Utf8ToLower(const LanguageLocale& locale, const std::string& text);
std::string Utf8ToUpper(const LanguageLocale& locale, const std::string& text);
// The text with its first character in titlecase, unless that character is
// already uppercase (then the text is returned as it is). The rest of the text
// is not changed.
std::string Utf8Capitalize(const LanguageLocale& locale,
                           const std::string& text);

#endif  // I18N_UTF8_CASE_CONVERSION_H_
