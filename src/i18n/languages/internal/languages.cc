/*
 * Maps Language values to names and codes and back, all from one table indexed by the enum value.
 * The forward functions check the range and read a row directly. The reverse ones look up two hash
 * maps, one for names and one for codes, which are built from the same table on first use and fold
 * case. The remaining functions classify languages into families, script directions and an index
 * range by comparing enum values. Strings returned here are static, so callers do not free them.
 */
#include "i18n/languages/internal/languages.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "strings/memutil.h"

namespace {

using i18n::languages::NUM_LANGUAGES;

// A null code marks a form the language lacks; the code map skips it and LanguageCode moves on to
// the next field. The name is set in every row, since BuildNameMap uses it as a key without a null
// check.
struct LanguageInfo {
  const char* name;
  const char* code;      // Two-letter code.
  const char* code3;     // Three-letter code.
  const char* alt_code;  // A region-qualified or legacy form.
};

// One row per Language value, in the enumeration's order.
const LanguageInfo kLanguageInfo[] = {
    {"ENGLISH", "en", "eng", nullptr},                                  // 0
    {"DANISH", "da", "dan", nullptr},                                   // 1
    {"DUTCH", "nl", "dut", nullptr},                                    // 2
    {"FINNISH", "fi", "fin", nullptr},                                  // 3
    {"FRENCH", "fr", "fre", nullptr},                                   // 4
    {"GERMAN", "de", "ger", nullptr},                                   // 5
    {"HEBREW", "iw", "heb", "he"},                                      // 6
    {"ITALIAN", "it", "ita", nullptr},                                  // 7
    {"Japanese", "ja", "jpn", nullptr},                                 // 8
    {"Korean", "ko", "kor", nullptr},                                   // 9
    {"NORWEGIAN", "no", "nor", "nb"},                                   // 10
    {"POLISH", "pl", "pol", nullptr},                                   // 11
    {"PORTUGUESE", "pt", "por", nullptr},                               // 12
    {"RUSSIAN", "ru", "rus", nullptr},                                  // 13
    {"SPANISH", "es", "spa", nullptr},                                  // 14
    {"SWEDISH", "sv", "swe", nullptr},                                  // 15
    {"Chinese", "zh", "chi", "zh-CN"},                                  // 16
    {"CZECH", "cs", "cze", nullptr},                                    // 17
    {"GREEK", "el", "gre", nullptr},                                    // 18
    {"ICELANDIC", "is", "ice", nullptr},                                // 19
    {"LATVIAN", "lv", "lav", nullptr},                                  // 20
    {"LITHUANIAN", "lt", "lit", nullptr},                               // 21
    {"ROMANIAN", "ro", "rum", nullptr},                                 // 22
    {"HUNGARIAN", "hu", "hun", nullptr},                                // 23
    {"ESTONIAN", "et", "est", nullptr},                                 // 24
    {"TG_UNKNOWN_LANGUAGE", nullptr, nullptr, "ut"},                    // 25
    {"Unknown", nullptr, nullptr, "un"},                                // 26
    {"BULGARIAN", "bg", "bul", nullptr},                                // 27
    {"CROATIAN", "hr", "scr", nullptr},                                 // 28
    {"SERBIAN", "sr", "scc", nullptr},                                  // 29
    {"IRISH", "ga", "gle", nullptr},                                    // 30
    {"GALICIAN", "gl", "glg", nullptr},                                 // 31
    {"TAGALOG", "tl", "tgl", "fil"},                                    // 32
    {"TURKISH", "tr", "tur", nullptr},                                  // 33
    {"UKRAINIAN", "uk", "ukr", nullptr},                                // 34
    {"HINDI", "hi", "hin", nullptr},                                    // 35
    {"MACEDONIAN", "mk", "mac", nullptr},                               // 36
    {"BENGALI", "bn", "ben", nullptr},                                  // 37
    {"INDONESIAN", "id", "ind", "in"},                                  // 38
    {"LATIN", "la", "lat", nullptr},                                    // 39
    {"MALAY", "ms", "may", nullptr},                                    // 40
    {"MALAYALAM", "ml", "mal", nullptr},                                // 41
    {"WELSH", "cy", "wel", nullptr},                                    // 42
    {"NEPALI", "ne", "nep", nullptr},                                   // 43
    {"TELUGU", "te", "tel", nullptr},                                   // 44
    {"ALBANIAN", "sq", "alb", nullptr},                                 // 45
    {"TAMIL", "ta", "tam", nullptr},                                    // 46
    {"BELARUSIAN", "be", "bel", nullptr},                               // 47
    {"JAVANESE", "jw", "jav", "jv"},                                    // 48
    {"OCCITAN", "oc", "oci", nullptr},                                  // 49
    {"URDU", "ur", "urd", nullptr},                                     // 50
    {"BIHARI", "bh", "bih", nullptr},                                   // 51
    {"GUJARATI", "gu", "guj", nullptr},                                 // 52
    {"THAI", "th", "tha", nullptr},                                     // 53
    {"ARABIC", "ar", "ara", nullptr},                                   // 54
    {"CATALAN", "ca", "cat", nullptr},                                  // 55
    {"ESPERANTO", "eo", "epo", nullptr},                                // 56
    {"BASQUE", "eu", "baq", nullptr},                                   // 57
    {"INTERLINGUA", "ia", "ina", nullptr},                              // 58
    {"KANNADA", "kn", "kan", nullptr},                                  // 59
    {"PUNJABI", "pa", "pan", nullptr},                                  // 60
    {"SCOTS_GAELIC", "gd", "gla", nullptr},                             // 61
    {"SWAHILI", "sw", "swa", nullptr},                                  // 62
    {"SLOVENIAN", "sl", "slv", nullptr},                                // 63
    {"MARATHI", "mr", "mar", nullptr},                                  // 64
    {"MALTESE", "mt", "mlt", nullptr},                                  // 65
    {"VIETNAMESE", "vi", "vie", nullptr},                               // 66
    {"FRISIAN", "fy", "fry", nullptr},                                  // 67
    {"SLOVAK", "sk", "slo", nullptr},                                   // 68
    {"ChineseT", nullptr, nullptr, "zh-TW"},                            // 69
    {"FAROESE", "fo", "fao", nullptr},                                  // 70
    {"SUNDANESE", "su", "sun", nullptr},                                // 71
    {"UZBEK", "uz", "uzb", nullptr},                                    // 72
    {"AMHARIC", "am", "amh", nullptr},                                  // 73
    {"AZERBAIJANI", "az", "aze", nullptr},                              // 74
    {"GEORGIAN", "ka", "geo", nullptr},                                 // 75
    {"TIGRINYA", "ti", "tir", nullptr},                                 // 76
    {"PERSIAN", "fa", "per", nullptr},                                  // 77
    {"BOSNIAN", "bs", "bos", nullptr},                                  // 78
    {"SINHALESE", "si", "sin", nullptr},                                // 79
    {"NORWEGIAN_N", "nn", "nno", nullptr},                              // 80
    {"PORTUGUESE_P", nullptr, nullptr, "pt-PT"},                        // 81
    {"PORTUGUESE_B", nullptr, nullptr, "pt-BR"},                        // 82
    {"XHOSA", "xh", "xho", nullptr},                                    // 83
    {"ZULU", "zu", "zul", nullptr},                                     // 84
    {"GUARANI", "gn", "grn", nullptr},                                  // 85
    {"SESOTHO", "st", "sot", nullptr},                                  // 86
    {"TURKMEN", "tk", "tuk", nullptr},                                  // 87
    {"KYRGYZ", "ky", "kir", nullptr},                                   // 88
    {"BRETON", "br", "bre", nullptr},                                   // 89
    {"TWI", "tw", "twi", nullptr},                                      // 90
    {"YIDDISH", "yi", "yid", "ji"},                                     // 91
    {"SERBO_CROATIAN", "sh", nullptr, "sr-Latn"},                       // 92
    {"SOMALI", "so", "som", nullptr},                                   // 93
    {"UIGHUR", "ug", "uig", nullptr},                                   // 94
    {"KURDISH", "ku", "kur", nullptr},                                  // 95
    {"MONGOLIAN", "mn", "mon", nullptr},                                // 96
    {"ARMENIAN", "hy", "arm", nullptr},                                 // 97
    {"LAOTHIAN", "lo", "lao", nullptr},                                 // 98
    {"SINDHI", "sd", "snd", nullptr},                                   // 99
    {"RHAETO_ROMANCE", "rm", "roh", nullptr},                           // 100
    {"AFRIKAANS", "af", "afr", nullptr},                                // 101
    {"LUXEMBOURGISH", "lb", "ltz", nullptr},                            // 102
    {"BURMESE", "my", "bur", nullptr},                                  // 103
    {"KHMER", "km", "khm", nullptr},                                    // 104
    {"TIBETAN", "bo", "tib", nullptr},                                  // 105
    {"DHIVEHI", "dv", "div", nullptr},                                  // 106
    {"CHEROKEE", nullptr, "chr", nullptr},                              // 107
    {"SYRIAC", nullptr, "syr", nullptr},                                // 108
    {"LIMBU", nullptr, nullptr, "sit-NP"},                              // 109
    {"ORIYA", "or", "ori", nullptr},                                    // 110
    {"ASSAMESE", "as", "asm", nullptr},                                 // 111
    {"CORSICAN", "co", "cos", nullptr},                                 // 112
    {"INTERLINGUE", "ie", "ine", nullptr},                              // 113
    {"KAZAKH", "kk", "kaz", nullptr},                                   // 114
    {"LINGALA", "ln", "lin", nullptr},                                  // 115
    {"MOLDAVIAN", "mo", "mol", "ro-MD"},                                // 116
    {"PASHTO", "ps", "pus", nullptr},                                   // 117
    {"QUECHUA", "qu", "que", nullptr},                                  // 118
    {"SHONA", "sn", "sna", nullptr},                                    // 119
    {"TAJIK", "tg", "tgk", nullptr},                                    // 120
    {"TATAR", "tt", "tat", nullptr},                                    // 121
    {"TONGA", "to", "tog", nullptr},                                    // 122
    {"YORUBA", "yo", "yor", nullptr},                                   // 123
    {"CREOLES_AND_PIDGINS_ENGLISH_BASED", nullptr, "cpe", nullptr},     // 124
    {"CREOLES_AND_PIDGINS_FRENCH_BASED", nullptr, "cpf", nullptr},      // 125
    {"CREOLES_AND_PIDGINS_PORTUGUESE_BASED", nullptr, "cpp", nullptr},  // 126
    {"CREOLES_AND_PIDGINS_OTHER", nullptr, "crp", nullptr},             // 127
    {"MAORI", "mi", "mao", nullptr},                                    // 128
    {"WOLOF", "wo", "wol", nullptr},                                    // 129
    {"ABKHAZIAN", "ab", "abk", nullptr},                                // 130
    {"AFAR", "aa", "aar", nullptr},                                     // 131
    {"AYMARA", "ay", "aym", nullptr},                                   // 132
    {"BASHKIR", "ba", "bak", nullptr},                                  // 133
    {"BISLAMA", "bi", "bis", nullptr},                                  // 134
    {"DZONGKHA", "dz", "dzo", nullptr},                                 // 135
    {"FIJIAN", "fj", "fij", nullptr},                                   // 136
    {"GREENLANDIC", "kl", "kal", nullptr},                              // 137
    {"HAUSA", "ha", "hau", nullptr},                                    // 138
    {"HAITIAN_CREOLE", "ht", "hat", nullptr},                           // 139
    {"INUPIAK", "ik", "ipk", nullptr},                                  // 140
    {"INUKTITUT", "iu", "iku", nullptr},                                // 141
    {"KASHMIRI", "ks", "kas", nullptr},                                 // 142
    {"KINYARWANDA", "rw", "kin", nullptr},                              // 143
    {"MALAGASY", "mg", "mlg", nullptr},                                 // 144
    {"NAURU", "na", "nau", nullptr},                                    // 145
    {"OROMO", "om", "orm", nullptr},                                    // 146
    {"RUNDI", "rn", "run", nullptr},                                    // 147
    {"SAMOAN", "sm", "smo", nullptr},                                   // 148
    {"SANGO", "sg", "sag", nullptr},                                    // 149
    {"SANSKRIT", "sa", "san", nullptr},                                 // 150
    {"SISWANT", "ss", "ssw", nullptr},                                  // 151
    {"TSONGA", "ts", "tso", nullptr},                                   // 152
    {"TSWANA", "tn", "tsn", nullptr},                                   // 153
    {"VOLAPUK", "vo", "vol", nullptr},                                  // 154
    {"ZHUANG", "za", "zha", nullptr},                                   // 155
    {"KHASI", nullptr, "kha", nullptr},                                 // 156
    {"SCOTS", nullptr, "sco", nullptr},                                 // 157
    {"GANDA", "lg", "lug", nullptr},                                    // 158
    {"MANX", "gv", "glv", nullptr},                                     // 159
    {"MONTENEGRIN", nullptr, nullptr, "sr-ME"},                         // 160
    {"AKAN", "ak", "aka", nullptr},                                     // 161
    {"IGBO", "ig", "ibo", nullptr},                                     // 162
    {"MAURITIAN_CREOLE", nullptr, "mfe", nullptr},                      // 163
    {"HAWAIIAN", nullptr, "haw", nullptr},                              // 164
    {"CEBUANO", nullptr, "ceb", nullptr},                               // 165
    {"EWE", "ee", "ewe", nullptr},                                      // 166
    {"GA", nullptr, "gaa", nullptr},                                    // 167
    {"HMONG", nullptr, "hmn", nullptr},                                 // 168
    {"KRIO", nullptr, "kri", nullptr},                                  // 169
    {"LOZI", nullptr, "loz", nullptr},                                  // 170
    {"LUBA_LULUA", nullptr, "lua", nullptr},                            // 171
    {"LUO_KENYA_AND_TANZANIA", nullptr, "luo", nullptr},                // 172
    {"NEWARI", nullptr, "new", nullptr},                                // 173
    {"NYANJA", "ny", "nya", nullptr},                                   // 174
    {"OSSETIAN", "os", "oss", nullptr},                                 // 175
    {"PAMPANGA", nullptr, "pam", nullptr},                              // 176
    {"PEDI", nullptr, "nso", nullptr},                                  // 177
    {"RAJASTHANI", nullptr, "raj", nullptr},                            // 178
    {"SESELWA_CREOLE_FRENCH", nullptr, "crs", nullptr},                 // 179
    {"TUMBUKA", nullptr, "tum", nullptr},                               // 180
    {"VENDA", "ve", "ven", nullptr},                                    // 181
    {"WARAY_PHILIPPINES", nullptr, "war", nullptr},                     // 182
};

// This catches a missing or extra row but not a wrong order: two swapped rows would still compile
// and exchange the names and codes of both languages.
static_assert(sizeof(kLanguageInfo) / sizeof(kLanguageInfo[0]) == NUM_LANGUAGES,
              "one row per language");

// Returned in place of null by the name functions, so their results can be printed or compared
// directly.
const char kInvalidLanguageName[] = "invalid_language";
// The leading space is part of the value, so a comparison against this text has to include it.
const char kInvalidLanguageCode[] = " invalid_language_code";

// Out-of-range values are compared as unsigned, so negative ones are too.
inline bool InRange(Language lang) {
  // With 32-bit ints -1 converts to 4294967295, so one comparison rejects both ends. NUM_LANGUAGES
  // itself is rejected too: valid values run from 0 to 182.
  return static_cast<unsigned int>(lang) <
         static_cast<unsigned int>(NUM_LANGUAGES);
}

// Works on ASCII letters alone and ignores the locale; bytes of 0x80 and above pass through
// unchanged.
inline char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// djb2 over the ASCII-lower-cased bytes; with dash_equals_underscore, '_'
// counts as '-'.
template <bool dash_equals_underscore>
struct FoldedHash {
  // The folding must cover whatever the paired equality ignores, because keys that compare equal
  // have to hash alike or lookups miss them. With the flag set, "zh_TW" and "zh-tw" give the same
  // hash.
  size_t operator()(StringPiece key) const {
    uint32_t h = 5381;
    // For "en", 5381 * 33 + 101 = 177674, then 177674 * 33 + 110 = 5863352. Longer keys wrap
    // modulo 2^32, which is well defined for unsigned values. An empty key hashes to 5381.
    for (int i = 0; i < key.size(); ++i) {
      char c = AsciiToLower(key[i]);
      if (dash_equals_underscore && c == '_') c = '-';
      // The cast keeps bytes of 0x80 and above from being added as negative numbers where char is
      // signed.
      h = h * 33 + static_cast<unsigned char>(c);
    }
    return h;
  }
};

// Names are equal when they have the same bytes ignoring ASCII case.
struct NameEqual {
  // The size test comes first, so the byte comparison stays within both pieces. Separators count
  // as they are: "SCOTS-GAELIC" does not match "SCOTS_GAELIC".
  bool operator()(StringPiece a, StringPiece b) const {
    return a.size() == b.size() &&
           MemCaseCompare(a.data(), b.data(), a.size()) == 0;
  }
};

inline bool IsSeparator(char c) { return c == '-' || c == '_'; }

// Codes are equal when, byte by byte, both are separators or they are equal
// ignoring ASCII case.
struct CodeEqual {
  // Agrees with FoldedHash<true>, which folds the same case and separator differences. "ZH_tw"
  // equals "zh-TW".
  bool operator()(StringPiece a, StringPiece b) const {
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i) {
      // Two separators match whichever they are. A separator against a letter falls through to the
      // next test and fails there.
      if (IsSeparator(a[i]) && IsSeparator(b[i])) continue;
      if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
  }
};

// Hash and equality go together: the name map keeps '-' and '_' apart, the code map treats them as
// one. Changing one half of a pair alone breaks lookups. Keys are views of string literals, so
// they stay valid as long as the map without being copied.
typedef std::unordered_map<StringPiece, Language, FoldedHash<false>, NameEqual>
    NameMap;
typedef std::unordered_map<StringPiece, Language, FoldedHash<true>, CodeEqual>
    CodeMap;

// Names must be unique ignoring case. A clash is not seen at compile time; the CHECK stops the
// process at the first name lookup.
NameMap* BuildNameMap() {
  NameMap* map = new NameMap;
  map->max_load_factor(1.0);
  for (int i = 0; i < NUM_LANGUAGES; ++i) {
    const char* name = kLanguageInfo[i].name;
    auto result = map->insert(
        std::make_pair(StringPiece(name), static_cast<Language>(i)));
    // A refused insert leaves the earlier entry in place and points to it, so the message can
    // print the spelling that came first.
    CHECK(result.second) << "The name " << name << " is already defined as "
                         << result.first->first;
  }
  // Aliases: misspellings that data files use, and the enumerator names the
  // table spells differently. A key already present is kept.
  const std::pair<const char*, Language> kAliases[] = {
      {"HATIAN_CREOLE", i18n::languages::HAITIAN_CREOLE},
      {"QUECHAU", i18n::languages::QUECHUA},
      {"UNKNOWN_LANGUAGE", i18n::languages::UNKNOWN_LANGUAGE},
      {"CHINESE_T", i18n::languages::CHINESE_T},
  };
  // Japanese, Korean and Chinese need no alias because the map ignores case, but "CHINESE_T" does:
  // the underscore makes it differ from "ChineseT". The results of these inserts are not checked,
  // unlike those of the table rows.
  for (const auto& alias : kAliases) {
    map->insert(std::make_pair(StringPiece(alias.first), alias.second));
  }
  return map;
}

// Each code may belong to one row and one field, counted after folding case and separators.
// Repeating a code, even within a single row, trips the CHECK at the first code lookup.
void InsertCode(CodeMap* map, const char* code, Language lang) {
  // Many rows lack one or more codes, so null is normal here and is not an error.
  if (code == nullptr || code[0] == '\0') return;
  auto result = map->insert(std::make_pair(StringPiece(code), lang));
  CHECK(result.second) << "The code " << code << " is already defined as "
                       << result.first->first;
}

// All three fields feed one map, so "no", "nor" and "nb" each lead to NORWEGIAN. A form that is in
// no row is not found: German is listed as "ger", so "deu" fails.
CodeMap* BuildCodeMap() {
  CodeMap* map = new CodeMap;
  map->max_load_factor(1.0);
  for (int i = 0; i < NUM_LANGUAGES; ++i) {
    const Language lang = static_cast<Language>(i);
    InsertCode(map, kLanguageInfo[i].code, lang);
    InsertCode(map, kLanguageInfo[i].code3, lang);
    InsertCode(map, kLanguageInfo[i].alt_code, lang);
  }
  // These extra codes work for parsing alone. LanguageCode reads the table, so LIMBU is still
  // written as "sit-NP" and not as "lif".
  InsertCode(map, "lif", i18n::languages::LIMBU);
  InsertCode(map, "mul", i18n::languages::TG_UNKNOWN_LANGUAGE);
  InsertCode(map, "und", i18n::languages::UNKNOWN_LANGUAGE);
  return map;
}

// Built once on first use (thread-safe) and kept until the process ends.
const NameMap& GetNameMap() {
  // The pointer is static and the map is not deleted, so code that runs during process exit can
  // still look names up.
  static const NameMap* map = BuildNameMap();
  return *map;
}

// Kept apart from the name map, so a program that looks up codes alone does not build the other.
const CodeMap& GetCodeMap() {
  static const CodeMap* map = BuildCodeMap();
  return *map;
}

// Writes *lang on both paths, so callers need not initialise it. The return value is what tells a
// miss from a hit: "und" is found and gives UNKNOWN_LANGUAGE with true, while an unlisted key
// gives the same value with false.
template <typename Map>
bool Find(const Map& map, StringPiece key, Language* lang) {
  auto it = map.find(key);
  if (it == map.end()) {
    *lang = i18n::languages::UNKNOWN_LANGUAGE;
    return false;
  }
  *lang = it->second;
  return true;
}

}  // namespace

// The default is spelled out three times, as enum value, name and code. The three must stay in
// step with each other and with row 0 of the table.
Language DefaultLanguage() { return i18n::languages::ENGLISH; }
const char* DefaultLanguageName() { return "ENGLISH"; }
const char* DefaultLanguageCode() { return "en"; }
// This and the next function expose the same arrays that the lookups below return on failure, so
// callers can recognise a failed result.
const char* InvalidLanguageName() { return kInvalidLanguageName; }
const char* InvalidLanguageCode() { return kInvalidLanguageCode; }

// Gives the table's own spelling, which is mixed case in a few rows: JAPANESE yields "Japanese"
// and CHINESE_T yields "ChineseT". LanguageEnumName yields upper case for these.
const char* LanguageName(Language lang) {
  if (!InRange(lang)) return kInvalidLanguageName;
  return kLanguageInfo[lang].name;
}

// The switch covers the rows whose table name differs from the enumerator, such as "Unknown" for
// UNKNOWN_LANGUAGE. The results for these can be read back by LanguageFromName, through case
// folding or through the aliases in BuildNameMap.
const char* LanguageEnumName(Language lang) {
  switch (lang) {
    case i18n::languages::JAPANESE:
      return "JAPANESE";
    case i18n::languages::KOREAN:
      return "KOREAN";
    case i18n::languages::CHINESE:
      return "CHINESE";
    case i18n::languages::CHINESE_T:
      return "CHINESE_T";
    case i18n::languages::UNKNOWN_LANGUAGE:
      return "UNKNOWN_LANGUAGE";
    default:
      break;
  }
  // An out-of-range value gives the name of the end marker, not "invalid_language" as in
  // LanguageName.
  if (!InRange(lang)) return "NUM_LANGUAGES";
  return kLanguageInfo[lang].name;
}

// Picks the first form present, in the order two-letter, three-letter, alternative. HEBREW gives
// "iw" although "he" is listed too, CHEROKEE has no two-letter code and gives "chr", and
// PORTUGUESE_B gives "pt-BR". LanguageFromCode maps each of these back to the same language.
const char* LanguageCode(Language lang) {
  if (!InRange(lang)) return kInvalidLanguageCode;
  const LanguageInfo& info = kLanguageInfo[lang];
  if (info.code != nullptr) return info.code;
  if (info.code3 != nullptr) return info.code3;
  if (info.alt_code != nullptr) return info.alt_code;
  // Each row now has at least one code, so this is reached just by a new row that has none.
  return kInvalidLanguageCode;
}

// Unlike LanguageCode this does not fall back to another form: CHINESE_T has no two-letter code,
// so it yields the invalid code and not "zh-TW".
const char* LanguageCodeTwoLetter(Language lang) {
  if (!InRange(lang) || kLanguageInfo[lang].code == nullptr) {
    return kInvalidLanguageCode;
  }
  return kLanguageInfo[lang].code;
}

// Also without a fallback. SERBO_CROATIAN has the two-letter "sh" but no three-letter code, so it
// yields the invalid code here.
const char* LanguageCodeThreeLetter(Language lang) {
  if (!InRange(lang) || kLanguageInfo[lang].code3 == nullptr) {
    return kInvalidLanguageCode;
  }
  return kLanguageInfo[lang].code3;
}

// CHINESE needs the special case because LanguageCode prefers its two-letter "zh". CHINESE_T needs
// none, as its sole code is already "zh-TW".
const char* LanguageCodeWithChineseRegion(Language lang) {
  if (lang == i18n::languages::CHINESE) return "zh-CN";
  return LanguageCode(lang);
}

// Matches whole names ignoring case, aliases included. On a miss *lang becomes UNKNOWN_LANGUAGE,
// which is also what the listed name "Unknown" gives, along with true.
bool LanguageFromName(StringPiece name, Language* lang) {
  return Find(GetNameMap(), name, lang);
}

// Matches the whole code and does not strip a region: "zh_tw" is found because "zh-TW" is listed,
// but "en-US" is not found and does not fall back to "en".
bool LanguageFromCode(StringPiece code, Language* lang) {
  return Find(GetCodeMap(), code, lang);
}

// The order matters where a text is both a code and a name. "GA" is taken as the code of IRISH,
// although LanguageFromName finds a row named "GA". When the code lookup misses, the name lookup
// overwrites the UNKNOWN_LANGUAGE it left in *lang.
bool LanguageFromCodeOrName(StringPiece code_or_name, Language* lang) {
  return LanguageFromCode(code_or_name, lang) ||
         LanguageFromName(code_or_name, lang);
}

const char* LanguageNameFromCode(StringPiece code) {
  Language lang;
  // The early return keeps the two kinds of unknown apart: an unlisted code gives
  // "invalid_language", while the listed code "und" goes on to give "Unknown".
  if (!LanguageFromCode(code, &lang)) return kInvalidLanguageName;
  return LanguageName(lang);
}

// Country codes are a separate set from language codes: "tw" means CHINESE_T here, but
// LanguageFromCode reads it as TWI. There is no return value, so UNKNOWN_LANGUAGE is the one sign
// of a miss.
void LanguageFromCountryCode(StringPiece code, Language* lang) {
  static const std::pair<const char*, Language> kCountries[] = {
      {"cn", i18n::languages::CHINESE}, {"tw", i18n::languages::CHINESE_T},
      {"kr", i18n::languages::KOREAN},  {"jp", i18n::languages::JAPANESE},
      {"it", i18n::languages::ITALIAN}, {"ch", i18n::languages::GERMAN},
  };
  for (const auto& country : kCountries) {
    // The comparison is exact, with no case folding as in the maps, so "CN" is not matched.
    // Callers need to pass lower case.
    if (code == country.first) {
      *lang = country.second;
      return;
    }
  }
  *lang = i18n::languages::UNKNOWN_LANGUAGE;
}

// Lower-cases up to the first separator, upper-cases after it, and writes each separator as '_'.
// "ZH-tw" becomes "zh_TW" and "sr-Latn" becomes "sr_LATN". The code is not looked up in the table,
// so unlisted text is converted as well. It must not lie in buffer, whose first byte is cleared
// before the code is read.
bool NormalizeLocaleCode(StringPiece code, char* buffer, int buffer_size) {
  // Leaves an empty string for callers that use the buffer after a failure. A size of zero or less
  // means nothing is written at all.
  if (buffer_size > 0) buffer[0] = '\0';
  // The output has one byte per input byte plus the terminator, so the five bytes of "zh-TW" need
  // a buffer of at least six. Equal sizes are refused because the terminator would not fit.
  if (code.size() >= buffer_size) return false;
  bool region = false;
  char* out = buffer;
  for (int i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (IsSeparator(c)) {
      *out++ = '_';
      // This stays set until the end, so the parts after a second separator are upper-cased too.
      region = true;
    } else if (region) {
      *out++ = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    } else {
      *out++ = AsciiToLower(c);
    }
  }
  *out = '\0';
  return true;
}

// Relies on IsChineseLanguage for both Chinese values, so a variant added there counts here and in
// IsSameLanguage as well.
bool IsCjkLanguage(Language lang) {
  return lang == i18n::languages::JAPANESE || lang == i18n::languages::KOREAN ||
         IsChineseLanguage(lang);
}

bool IsChineseLanguage(Language lang) {
  return lang == i18n::languages::CHINESE || lang == i18n::languages::CHINESE_T;
}

// These family tests compare against fixed enum values, so an out-of-range value gives false
// without a range check.
bool IsNorwegianLanguage(Language lang) {
  return lang == i18n::languages::NORWEGIAN ||
         lang == i18n::languages::NORWEGIAN_N;
}

bool IsPortugueseLanguage(Language lang) {
  return lang == i18n::languages::PORTUGUESE ||
         lang == i18n::languages::PORTUGUESE_P ||
         lang == i18n::languages::PORTUGUESE_B;
}

// Moldavian counts as a form of Romanian here; its alternative code in the table is "ro-MD".
bool IsRomanianLanguage(Language lang) {
  return lang == i18n::languages::ROMANIAN ||
         lang == i18n::languages::MOLDAVIAN;
}

// Treats the members of one family as the same language: PORTUGUESE and PORTUGUESE_B match,
// NORWEGIAN and DANISH do not. A language in none of the four families matches itself alone, so
// SERBIAN and MONTENEGRIN differ. The order of the arguments makes no difference.
bool IsSameLanguage(Language a, Language b) {
  // This has to come before the equality test, because an invalid value is not the same language
  // even as itself. UNKNOWN_LANGUAGE is within range and does match itself.
  if (!InRange(a) || !InRange(b)) return false;
  if (a == b) return true;
  // Once either side is in a family, the answer is whether both are. No language is in two
  // families, so the order of these blocks does not affect the result, and a new family must keep
  // to that.
  if (IsChineseLanguage(a) || IsChineseLanguage(b)) {
    return IsChineseLanguage(a) && IsChineseLanguage(b);
  }
  if (IsNorwegianLanguage(a) || IsNorwegianLanguage(b)) {
    return IsNorwegianLanguage(a) && IsNorwegianLanguage(b);
  }
  if (IsPortugueseLanguage(a) || IsPortugueseLanguage(b)) {
    return IsPortugueseLanguage(a) && IsPortugueseLanguage(b);
  }
  // The last family needs no test for either side first, since the answer is false in any case
  // unless both are Romanian.
  return IsRomanianLanguage(a) && IsRomanianLanguage(b);
}

// Decides by language alone, not by looking at any text. Values not listed, out-of-range ones
// included, give false.
bool IsRightToLeftLanguage(Language lang) {
  switch (lang) {
    case i18n::languages::HEBREW:
    case i18n::languages::URDU:
    case i18n::languages::ARABIC:
    case i18n::languages::PERSIAN:
    case i18n::languages::YIDDISH:
    case i18n::languages::UIGHUR:
    case i18n::languages::SINDHI:
    case i18n::languages::DHIVEHI:
    case i18n::languages::SYRIAC:
    case i18n::languages::PASHTO:
    case i18n::languages::KASHMIRI:
      return true;
    default:
      return false;
  }
}

// A wider set than IsRightToLeftLanguage: it adds languages such as PUNJABI and KURDISH, for which
// that function gives false. True here therefore does not settle the direction of a given text. A
// language added to the narrower function is covered here through the first test.
bool HasRightToLeftScript(Language lang) {
  if (IsRightToLeftLanguage(lang)) return true;
  switch (lang) {
    case i18n::languages::PUNJABI:
    case i18n::languages::UZBEK:
    case i18n::languages::AZERBAIJANI:
    case i18n::languages::TURKMEN:
    case i18n::languages::KYRGYZ:
    case i18n::languages::KURDISH:
    case i18n::languages::KAZAKH:
    case i18n::languages::TAJIK:
    case i18n::languages::TATAR:
    case i18n::languages::WOLOF:
    case i18n::languages::HAUSA:
      return true;
    default:
      return false;
  }
}

// Compares enum values and so depends on their order: KOREAN is 9 and CZECH is 17, both included.
// The values between them, such as POLISH (11) and CHINESE (16), qualify by position and not by
// any shared trait, so renumbering would change the result.
bool IsLanguageNineToSeventeen(Language lang) {
  return lang >= i18n::languages::KOREAN && lang <= i18n::languages::CZECH;
}
