/*
 * Runs one table of inputs and expected outputs through the three conversions, once for each of
 * two locales, and checks that a locale keeps the code it was made from. The table covers mappings
 * that change the byte length, embedded NULs, malformed bytes and characters with a separate
 * titlecase form.
 */
#include "i18n/utf8/case_conversion.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(LanguageLocaleTest, FromCodeAndLanguage) {
  EXPECT_EQ("tr", LocaleForLanguageCode("tr").code());
  EXPECT_EQ("zh-TW", LocaleForLanguage(i18n::languages::CHINESE_T).code());
  EXPECT_EQ("en", LocaleForLanguage(i18n::languages::ENGLISH).code());
  LanguageLocale copy = LocaleForLanguageCode("de");
  copy = LocaleForLanguageCode("fr");
  EXPECT_EQ("fr", copy.code());
}

TEST(CaseConversionTest, Conversions) {
  enum Op { kLower, kUpper, kCapitalize };
  struct Case {
    Op op;
    std::string in;
    std::string out;
  };
  // Literals are split after some escapes because a hex escape takes in as many hex digits as
  // follow: in \x9Fe the e would become part of the number. The string with a NUL inside is built
  // with an explicit length, as the plain constructor would stop at the NUL.
  const Case cases[] = {
      {kUpper,
       "stra\xC3\x9F"
       "e",
       "STRASSE"},
      {kUpper, "\xC4\xB1", "I"},         // U+0131
      {kLower, "\xC4\xB0", "i"},         // U+0130
      {kUpper, "\xC7\x86", "\xC7\x84"},  // U+01C6 -> U+01C4
      {kLower, "\xC7\x85", "\xC7\x86"},  // U+01C5 -> U+01C6
      {kLower, "H\xC3\x89LLO W\xC3\x96RLD", "h\xC3\xA9llo w\xC3\xB6rld"},
      {kUpper, "\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93"},
      {kLower, "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret
      {kLower, "", ""},
      {kUpper, std::string("a\0b", 3), std::string("A\0B", 3)},
      {kLower, "\xE1\xBA\x9E", "\xC3\x9F"},  // U+1E9E -> U+00DF
      {kUpper, "\xE1\xBA\x9E", "\xE1\xBA\x9E"},
      // Bytes that begin no well-formed character are kept.
      {kLower,
       "A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},
      {kUpper, "\xC0\x80z", "\xC0\x80Z"},
      {kCapitalize,
       "\xC7\x86"
       "a",
       "\xC7\x85"
       "a"},
      {kCapitalize, "\xC3\x89lan", "\xC3\x89lan"},
      {kCapitalize, "\xC3\xA9lan", "\xC3\x89lan"},
      {kCapitalize, "1abc", "1abc"},
      {kCapitalize, "abc DEF", "Abc DEF"},
      {kCapitalize, "Abc", "Abc"},
      {kCapitalize,
       "\xC7\x85"
       "a",
       "\xC7\x85"
       "a"},  // titlecase stays
      {kCapitalize,
       "\xC3\x9F"
       "a",
       "\xC3\x9F"
       "a"},  // no one-rune mapping
      {kCapitalize, "", ""},
      {kCapitalize,
       "\xFF"
       "a",
       "\xFF"
       "a"},
  };
  // Turkish has its own rules for dotted and dotless i, so running the same table under tr shows
  // that the locale does not affect the result: U+0130 still lowers to a plain i.
  for (const char* code : {"en", "tr"}) {
    const LanguageLocale locale = LocaleForLanguageCode(code);
    for (const Case& c : cases) {
      std::string got;
      switch (c.op) {
        case kLower:
          got = Utf8ToLower(locale, c.in);
          break;
        case kUpper:
          got = Utf8ToUpper(locale, c.in);
          break;
        case kCapitalize:
          got = Utf8Capitalize(locale, c.in);
          break;
      }
      // On failure the operation prints as its number, 0 for kLower to 2 for kCapitalize.
      EXPECT_EQ(c.out, got)
          << code << " op " << c.op << " " << testing::PrintToString(c.in);
    }
  }
}

}  // namespace
