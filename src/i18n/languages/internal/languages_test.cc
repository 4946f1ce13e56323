/*
 * Sends the language table through its own reverse lookups and through fixed examples. Loops over
 * 0..182 feed names and codes back into LanguageFromName and LanguageFromCode and expect the same
 * value, while the case tables pin spellings, fallbacks and misses. Values just outside the table,
 * such as -1 and 183, check the out-of-range results.
 */
#include "i18n/languages/internal/languages.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

using namespace i18n::languages;  // NOLINT(build/namespaces)

// Casts without a range check, so tests can pass values the enumeration lacks, such as -1 or 500.
Language L(int value) { return static_cast<Language>(value); }

TEST(LanguageSchemaTest, EnumerationAndDescriptor) {
  EXPECT_TRUE(Language_IsValid(0));
  EXPECT_TRUE(Language_IsValid(182));
  // 183 is NUM_LANGUAGES itself: a valid enumerator, though it has no row in the table. That is
  // also why value_count below is 184 and not 183.
  EXPECT_TRUE(Language_IsValid(183));
  EXPECT_FALSE(Language_IsValid(184));
  EXPECT_FALSE(Language_IsValid(-1));
  const google::protobuf::EnumDescriptor* d = Language_descriptor();
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(d, Language_descriptor());
  EXPECT_EQ("i18n.languages.Language", d->full_name());
  EXPECT_EQ(184, d->value_count());
  EXPECT_EQ(182, d->FindValueByName("WARAY_PHILIPPINES")->number());
  EXPECT_EQ("TG_UNKNOWN_LANGUAGE", d->FindValueByNumber(25)->name());
  // Index and number agree for each value, so the enumeration has no gaps or aliases and the loops
  // in the other tests may cast the integers from 0 to 182.
  for (int i = 0; i < d->value_count(); ++i) {
    EXPECT_EQ(i, d->value(i)->number());
  }
}

TEST(LanguageNameTest, TableMatchesTheEnumeration) {
  // The table's names are the enumerator names except in five rows, and
  // LanguageEnumName always gives the enumerator name.
  for (int i = 0; i < NUM_LANGUAGES; ++i) {
    const std::string enum_name = Language_Name(L(i));
    EXPECT_EQ(enum_name, LanguageEnumName(L(i)));
    Language found;
    // Getting i back also shows that no two rows have names equal up to case, since the map could
    // then return just one of them.
    ASSERT_TRUE(LanguageFromName(LanguageName(L(i)), &found)) << i;
    EXPECT_EQ(i, found);
    if (i == JAPANESE || i == KOREAN || i == CHINESE || i == CHINESE_T ||
        i == UNKNOWN_LANGUAGE) {
      continue;
    }
    EXPECT_EQ(enum_name, LanguageName(L(i)));
  }
  EXPECT_STREQ("Japanese", LanguageName(JAPANESE));
  EXPECT_STREQ("ChineseT", LanguageName(CHINESE_T));
  EXPECT_STREQ("Unknown", LanguageName(UNKNOWN_LANGUAGE));
  EXPECT_STREQ("invalid_language", LanguageName(L(183)));
  EXPECT_STREQ("invalid_language", LanguageName(L(-1)));
  EXPECT_STREQ("NUM_LANGUAGES", LanguageEnumName(L(183)));
  EXPECT_STREQ("NUM_LANGUAGES", LanguageEnumName(L(-1)));
}

TEST(LanguageCodeTest, CodeColumns) {
  EXPECT_EQ(ENGLISH, DefaultLanguage());
  EXPECT_STREQ("ENGLISH", DefaultLanguageName());
  EXPECT_STREQ("en", DefaultLanguageCode());
  EXPECT_STREQ(" invalid_language_code", InvalidLanguageCode());
  EXPECT_STREQ("invalid_language", InvalidLanguageName());

  struct Case {
    Language lang;
    const char* code;
    const char* two;
    const char* three;
  };
  const char* kInvalid = " invalid_language_code";
  // CHINESE stops at its two-letter code and CHEROKEE at its three-letter one; CHINESE_T has
  // neither, so LanguageCode falls through to the alternative zh-TW. The two single-column lookups
  // do not fall back.
  const Case cases[] = {
      {CHINESE, "zh", "zh", "chi"},
      {CHINESE_T, "zh-TW", kInvalid, kInvalid},
      {CHEROKEE, "chr", kInvalid, "chr"},
      {LIMBU, "sit-NP", kInvalid, kInvalid},
      {HEBREW, "iw", "iw", "heb"},
      {SERBO_CROATIAN, "sh", "sh", kInvalid},
      {TG_UNKNOWN_LANGUAGE, "ut", kInvalid, kInvalid},
      {L(183), kInvalid, kInvalid, kInvalid},
      {L(-7), kInvalid, kInvalid, kInvalid},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.code, LanguageCode(c.lang)) << c.lang;
    EXPECT_STREQ(c.two, LanguageCodeTwoLetter(c.lang)) << c.lang;
    EXPECT_STREQ(c.three, LanguageCodeThreeLetter(c.lang)) << c.lang;
  }
  EXPECT_STREQ("zh-CN", LanguageCodeWithChineseRegion(CHINESE));
  EXPECT_STREQ("zh-TW", LanguageCodeWithChineseRegion(CHINESE_T));
  EXPECT_STREQ("fr", LanguageCodeWithChineseRegion(FRENCH));
}

TEST(LanguageFromCodeTest, Lookups) {
  struct Case {
    const char* code;
    bool found;
    Language lang;
  };
  // HEBREW is reached by iw, he and heb, though LanguageCode gives iw. Separators are
  // interchangeable but not optional, so pt_br is found and ptBR is not. un and und are hits that
  // store UNKNOWN_LANGUAGE, so the return value alone tells them from a miss.
  const Case cases[] = {
      {"iw", true, HEBREW},
      {"he", true, HEBREW},
      {"heb", true, HEBREW},
      {"pt-BR", true, PORTUGUESE_B},
      {"pt_br", true, PORTUGUESE_B},
      {"PT_BR", true, PORTUGUESE_B},
      {"lif", true, LIMBU},
      {"sit-NP", true, LIMBU},
      {"sit_np", true, LIMBU},
      {"und", true, UNKNOWN_LANGUAGE},
      {"un", true, UNKNOWN_LANGUAGE},
      {"mul", true, TG_UNKNOWN_LANGUAGE},
      {"EN", true, ENGLISH},
      {"war", true, WARAY_PHILIPPINES},
      {"xx", false, UNKNOWN_LANGUAGE},
      {"", false, UNKNOWN_LANGUAGE},
      {"ptBR", false, UNKNOWN_LANGUAGE},
      {"english", false, UNKNOWN_LANGUAGE},
  };
  for (const Case& c : cases) {
    // Preset to ENGLISH so that a miss which left lang untouched would show, as UNKNOWN_LANGUAGE
    // is expected then.
    Language lang = ENGLISH;
    EXPECT_EQ(c.found, LanguageFromCode(c.code, &lang)) << c.code;
    EXPECT_EQ(c.lang, lang) << c.code;
  }
  EXPECT_STREQ("PORTUGUESE_B", LanguageNameFromCode("pt-br"));
  EXPECT_STREQ("invalid_language", LanguageNameFromCode("xx"));
  // Every code of every row finds its row.
  for (int i = 0; i < NUM_LANGUAGES; ++i) {
    Language lang;
    // A row without a code would send the invalid code into the lookup and fail; two rows sharing
    // a preferred code would fail on one of them.
    EXPECT_TRUE(LanguageFromCode(LanguageCode(L(i)), &lang)) << i;
    EXPECT_EQ(i, lang);
  }
}

TEST(LanguageFromNameTest, Lookups) {
  struct Case {
    const char* name;
    bool found;
    Language lang;
  };
  // Unlike codes, names must match in their separators, so HAITIAN-CREOLE misses.
  const Case cases[] = {
      {"japanese", true, JAPANESE},
      {"JAPANESE", true, JAPANESE},
      {"chinese_t", true, CHINESE_T},
      {"ChineseT", true, CHINESE_T},
      {"Hatian_Creole", true, HAITIAN_CREOLE},
      {"HAITIAN_CREOLE", true, HAITIAN_CREOLE},
      {"quechau", true, QUECHUA},
      {"unknown_language", true, UNKNOWN_LANGUAGE},
      {"Unknown", true, UNKNOWN_LANGUAGE},
      {"zh", false, UNKNOWN_LANGUAGE},
      {"", false, UNKNOWN_LANGUAGE},
      {"HAITIAN-CREOLE", false, UNKNOWN_LANGUAGE},
  };
  for (const Case& c : cases) {
    Language lang = ENGLISH;
    EXPECT_EQ(c.found, LanguageFromName(c.name, &lang)) << c.name;
    EXPECT_EQ(c.lang, lang) << c.name;
  }
  Language lang;
  EXPECT_TRUE(LanguageFromCodeOrName("Korean", &lang));
  EXPECT_EQ(KOREAN, lang);
  EXPECT_TRUE(LanguageFromCodeOrName("ko", &lang));
  EXPECT_EQ(KOREAN, lang);
  // lang still holds KOREAN here, so the check below proves that the failed lookup overwrote it.
  EXPECT_FALSE(LanguageFromCodeOrName("Klingon", &lang));
  EXPECT_EQ(UNKNOWN_LANGUAGE, lang);
}

TEST(LanguageFromNameTest, FirstLookupsFromManyThreads) {
  // The maps are built once even when the first lookups race.
  std::vector<std::thread> threads;
  // One int per thread: neighbouring ints are separate memory locations, so the threads may write
  // without a lock, which the packed bits of a vector of bool would not allow.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([t, &ok] {
      Language a, b;
      ok[t] = LanguageFromName("Finnish", &a) && LanguageFromCode("fi", &b) &&
              a == FINNISH && b == FINNISH;
    });
  }
  for (std::thread& t : threads) t.join();
  for (int v : ok) EXPECT_EQ(1, v);
}

TEST(LanguageFromCountryCodeTest, ExactCodesOnly) {
  struct Case {
    const char* code;
    Language lang;
  };
  const Case cases[] = {
      {"cn", CHINESE},          {"tw", CHINESE_T},
      {"kr", KOREAN},           {"jp", JAPANESE},
      {"it", ITALIAN},          {"ch", GERMAN},
      {"CN", UNKNOWN_LANGUAGE}, {"cn ", UNKNOWN_LANGUAGE},
      {"us", UNKNOWN_LANGUAGE}, {"", UNKNOWN_LANGUAGE},
  };
  for (const Case& c : cases) {
    Language lang = ENGLISH;
    LanguageFromCountryCode(c.code, &lang);
    EXPECT_EQ(c.lang, lang) << c.code;
  }
}

TEST(NormalizeLocaleCodeTest, FormsAndBufferLimits) {
  char buffer[32];
  EXPECT_TRUE(NormalizeLocaleCode("EN-us", buffer, sizeof(buffer)));
  EXPECT_STREQ("en_US", buffer);
  EXPECT_TRUE(NormalizeLocaleCode("zh-hant-tw", buffer, sizeof(buffer)));
  EXPECT_STREQ("zh_HANT_TW", buffer);
  EXPECT_TRUE(NormalizeLocaleCode("", buffer, sizeof(buffer)));
  EXPECT_STREQ("", buffer);
  // pt_BR takes 5 characters and a NUL, so 6 bytes are just enough and 5 are one too few.
  EXPECT_TRUE(NormalizeLocaleCode("pt-br", buffer, 6));
  EXPECT_STREQ("pt_BR", buffer);
  EXPECT_FALSE(NormalizeLocaleCode("pt-br", buffer, 5));
  EXPECT_STREQ("", buffer);
  // Filled with x so that a write despite size 0 would show. Even the empty code needs one byte
  // for its NUL and fails below.
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_FALSE(NormalizeLocaleCode("pt-br", buffer, 0));
  EXPECT_EQ('x', buffer[0]);
  EXPECT_FALSE(NormalizeLocaleCode("", buffer, 0));
  EXPECT_EQ('x', buffer[0]);
}

TEST(LanguageGroupsTest, Membership) {
  EXPECT_TRUE(IsCjkLanguage(KOREAN));
  EXPECT_TRUE(IsCjkLanguage(CHINESE_T));
  EXPECT_FALSE(IsCjkLanguage(THAI));
  EXPECT_TRUE(IsPortugueseLanguage(PORTUGUESE_P));
  EXPECT_TRUE(IsNorwegianLanguage(NORWEGIAN_N));
  EXPECT_TRUE(IsRomanianLanguage(MOLDAVIAN));

  struct Case {
    Language a, b;
    bool same;
  };
  // 500 equals 500 and -1 equals -1, yet both pairs are expected to be false, because equality
  // counts just for values within the table.
  const Case cases[] = {
      {PORTUGUESE_B, PORTUGUESE, true},
      {MOLDAVIAN, ROMANIAN, true},
      {ENGLISH, ENGLISH, true},
      {CHINESE_T, CHINESE, true},
      {NORWEGIAN, NORWEGIAN_N, true},
      {CHINESE, JAPANESE, false},
      {ENGLISH, L(500), false},
      {L(500), L(500), false},
      {L(-1), L(-1), false},
      {ENGLISH, FRENCH, false},
      {NORWEGIAN, PORTUGUESE, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.same, IsSameLanguage(c.a, c.b)) << c.a << " " << c.b;
    EXPECT_EQ(c.same, IsSameLanguage(c.b, c.a)) << c.a << " " << c.b;
  }

  int rtl = 0, rtl_script = 0, nine_to_seventeen = 0;
  // Runs one step past either end of the table, so a predicate that accepted -1 or 183 would raise
  // its count above the expected total.
  for (int i = -1; i <= NUM_LANGUAGES; ++i) {
    rtl += IsRightToLeftLanguage(L(i));
    rtl_script += HasRightToLeftScript(L(i));
    nine_to_seventeen += IsLanguageNineToSeventeen(L(i));
    if (IsRightToLeftLanguage(L(i))) {
      EXPECT_TRUE(HasRightToLeftScript(L(i)));
    }
  }
  // The totals fix the group sizes: 11 right-to-left languages, 11 more with such a script as
  // well, and 17 - 9 + 1 = 9. Adding a language to a group means changing its total here.
  EXPECT_EQ(11, rtl);
  EXPECT_EQ(22, rtl_script);
  EXPECT_EQ(9, nine_to_seventeen);
  EXPECT_TRUE(IsRightToLeftLanguage(KASHMIRI));
  EXPECT_FALSE(IsRightToLeftLanguage(HAUSA));
  EXPECT_TRUE(HasRightToLeftScript(HAUSA));
  EXPECT_TRUE(IsLanguageNineToSeventeen(KOREAN));
  EXPECT_TRUE(IsLanguageNineToSeventeen(CZECH));
  EXPECT_FALSE(IsLanguageNineToSeventeen(JAPANESE));
}

}  // namespace
