// Names and codes of the languages of the Language enumeration, and lookups
// in the other direction.
//
// Every Language value from ENGLISH (0) to WARAY_PHILIPPINES (182) has one
// row in a static table: a name and up to three codes (two-letter,
// three-letter, alternative). Values outside 0..182, negative ones included,
// are out of range: they get the invalid name or code and belong to no
// group. All returned strings are static.
//
// Lookups by name or code build their map on first use (thread-safe) and
// never fail: an unknown key gives UNKNOWN_LANGUAGE and false.
#ifndef I18N_LANGUAGES_INTERNAL_LANGUAGES_H_
#define I18N_LANGUAGES_INTERNAL_LANGUAGES_H_

#include "i18n/languages/proto/languages.pb.h"
#include "strings/stringpiece.h"

using i18n::languages::Language;

// ENGLISH, "ENGLISH" and "en".
Language DefaultLanguage();
const char* DefaultLanguageName();
const char* DefaultLanguageCode();

// "invalid_language" and " invalid_language_code" (with a leading blank).
const char* InvalidLanguageName();
const char* InvalidLanguageCode();

// The table's name: the enumerator's identifier, except "Japanese",
// "Korean", "Chinese", "Unknown" and "ChineseT". "invalid_language" out of
// range.
const char* LanguageName(Language lang);

// The enumerator's identifier ("JAPANESE" where LanguageName says
// "Japanese"); "NUM_LANGUAGES" out of range.
const char* LanguageEnumName(Language lang);

// The two-letter code if there is one, else the three-letter code, else the
// alternative code, else InvalidLanguageCode().
const char* LanguageCode(Language lang);
// The two-letter (three-letter) code or InvalidLanguageCode().
const char* LanguageCodeTwoLetter(Language lang);
const char* LanguageCodeThreeLetter(Language lang);
// "zh-CN" for CHINESE, otherwise LanguageCode.
const char* LanguageCodeWithChineseRegion(Language lang);

// Looks a name up, ignoring ASCII case. Besides the table's names the map
// knows "HATIAN_CREOLE", "QUECHAU", "UNKNOWN_LANGUAGE" and "CHINESE_T".
// Stores the language and returns true, or stores UNKNOWN_LANGUAGE and
// returns false.
bool LanguageFromName(StringPiece name, Language* lang);

// Looks a code up, ignoring ASCII case and treating '-' and '_' alike
// ("pt-BR" = "pt_br"). Knows every code of the table and "lif", "mul" and
// "und". Same results as LanguageFromName.
bool LanguageFromCode(StringPiece code, Language* lang);

// LanguageFromCode, and LanguageFromName when that fails.
bool LanguageFromCodeOrName(StringPiece code_or_name, Language* lang);

// LanguageName of the language the code names, or "invalid_language".
const char* LanguageNameFromCode(StringPiece code);

// Exactly "cn", "tw", "kr", "jp", "it" and "ch" (case matters) name CHINESE,
// CHINESE_T, KOREAN, JAPANESE, ITALIAN and GERMAN; anything else gives
// UNKNOWN_LANGUAGE.
void LanguageFromCountryCode(StringPiece code, Language* lang);

// Writes code as language_REGION into buffer: '-' and '_' become '_', the
// part before the first separator is lower-cased and the rest upper-cased
// (ASCII). Returns false, leaving the empty string when buffer_size > 0,
// when the code and its NUL do not fit.
bool NormalizeLocaleCode(StringPiece code, char* buffer, int buffer_size);

// Groups of languages.
bool IsCjkLanguage(Language lang);         // JAPANESE, KOREAN, CHINESE(_T)
bool IsChineseLanguage(Language lang);     // CHINESE, CHINESE_T
bool IsNorwegianLanguage(Language lang);   // NORWEGIAN, NORWEGIAN_N
bool IsPortugueseLanguage(Language lang);  // PORTUGUESE, _P, _B
bool IsRomanianLanguage(Language lang);    // ROMANIAN, MOLDAVIAN

// True for equal in-range values and for two variants of one group
// (Chinese, Norwegian, Portuguese, Romanian).
bool IsSameLanguage(Language a, Language b);

// Languages written right to left.
bool IsRightToLeftLanguage(Language lang);
// The above and the languages that are also written in a right-to-left
// script.
bool HasRightToLeftScript(Language lang);

// The values 9 (KOREAN) through 17 (CZECH).
bool IsLanguageNineToSeventeen(Language lang);

#endif  // I18N_LANGUAGES_INTERNAL_LANGUAGES_H_
