/*
 * Converts between script numbers and their names, in both directions, from one table whose order
 * is the numbering. The forward direction indexes the table; the reverse looks up a hash map
 * derived from that same table, with both the stored and the queried names lower-cased so that
 * case does not matter. A bad argument to either function, an index out of range or a null name,
 * stops the program through CHECK, while an unknown name is an ordinary result,
 * UScript_NUM_SCRIPTS.
 */
#include "util/utf8/proptables/script_enum.h"

#include <string>
#include <unordered_map>

#include "base/logging.h"
#include "strings/util.h"

namespace {

// Indexed by UScript value.
const char* const kScriptNames[UScript_NUM_SCRIPTS] = {
    "Common",
    "Latin",
    "Greek",
    "Cyrillic",
    "Armenian",
    "Hebrew",
    "Arabic",
    "Syriac",
    "Thaana",
    "Devanagari",
    "Bengali",
    "Gurmukhi",
    "Gujarati",
    "Oriya",
    "Tamil",
    "Telugu",
    "Kannada",
    "Malayalam",
    "Sinhala",
    "Thai",
    "Lao",
    "Tibetan",
    "Myanmar",
    "Georgian",
    "Hangul",
    "Ethiopic",
    "Cherokee",
    "Canadian_Aboriginal",
    "Ogham",
    "Runic",
    "Khmer",
    "Mongolian",
    "Hiragana",
    "Katakana",
    "Bopomofo",
    "Han",
    "Yi",
    "Old_Italic",
    "Gothic",
    "Deseret",
    "Inherited",
    "Tagalog",
    "Hanunoo",
    "Buhid",
    "Tagbanwa",
    "Limbu",
    "Tai_Le",
    "Linear_B",
    "Ugaritic",
    "Shavian",
    "Osmanya",
    "Cypriot",
    "Braille",
    "Buginese",
    "Coptic",
    "New_Tai_Lue",
    "Glagolitic",
    "Tifinagh",
    "Syloti_Nagri",
    "Old_Persian",
    "Kharoshthi",
    "Balinese",
    "Cuneiform",
    "Phoenician",
    "Phags_Pa",
    "Nko",
    "Sundanese",
    "Lepcha",
    "Ol_Chiki",
    "Vai",
    "Saurashtra",
    "Kayah_Li",
    "Rejang",
    "Lycian",
    "Carian",
    "Lydian",
    "Cham",
    "Tai_Tham",
    "Tai_Viet",
    "Avestan",
    "Egyptian_Hieroglyphs",
    "Samaritan",
    "Lisu",
    "Bamum",
    "Javanese",
    "Meetei_Mayek",
    "Imperial_Aramaic",
    "Old_South_Arabian",
    "Inscriptional_Parthian",
    "Inscriptional_Pahlavi",
    "Old_Turkic",
    "Kaithi",
    "Batak",
    "Brahmi",
    "Mandaic",
    "Chakma",
    "Meroitic_Cursive",
    "Meroitic_Hieroglyphs",
    "Miao",
    "Sharada",
    "Sora_Sompeng",
    "Takri",
    "Caucasian_Albanian",
    "Bassa_Vah",
    "Duployan",
    "Elbasan",
    "Grantha",
    "Pahawh_Hmong",
    "Khojki",
    "Linear_A",
    "Mahajani",
    "Manichaean",
    "Mende_Kikakui",
    "Modi",
    "Mro",
    "Old_North_Arabian",
    "Nabataean",
    "Palmyrene",
    "Pau_Cin_Hau",
    "Old_Permic",
    "Psalter_Pahlavi",
    "Siddham",
    "Khudawadi",
    "Tirhuta",
    "Warang_Citi",
    "Ahom",
    "Anatolian_Hieroglyphs",
    "Hatran",
    "Multani",
    "Old_Hungarian",
    "SignWriting",
};

// Keys are lower-cased names, so a query has to be lower-cased the same way before the lookup.
typedef std::unordered_map<std::string, int> ScriptMap;

// Lower-cased name to script.
ScriptMap BuildScriptMap() {
  ScriptMap map;
  // The load factor is set before reserve because reserve works out its bucket count from it; in
  // this order the inserts below cause no rehash.
  map.max_load_factor(1.0f);
  map.reserve(UScript_NUM_SCRIPTS);
  for (int s = 0; s < UScript_NUM_SCRIPTS; ++s) {
    // Every slot of the table needs a name: an array longer than its initialiser list is filled
    // with null pointers, and a std::string cannot be built from one.
    std::string key = kScriptNames[s];
    LowerString(&key);
    // Two names that differ only in case would share a key and the later index would win, so names
    // must stay distinct after lower-casing.
    map[key] = s;
  }
  return map;
}

}  // namespace

// The returned pointer refers to a string literal, so it stays valid for the whole run and the
// caller must not free it.
const char* ScriptName(int s) {
  CHECK(s >= 0 && s < UScript_NUM_SCRIPTS);
  return kScriptNames[s];
}

int ScriptFromName(const char* script_name) {
  CHECK(script_name != NULL);
  // Built once, on first use, under the language's thread-safe static
  // initialisation; read-only afterwards and destroyed at exit.
  static const ScriptMap map = BuildScriptMap();
  std::string key = script_name;
  LowerString(&key);
  const auto it = map.find(key);
  // The value for an unknown name is one past the last valid script, so callers must test for it
  // before passing the result to ScriptName, whose CHECK rejects it.
  return it == map.end() ? UScript_NUM_SCRIPTS : it->second;
}
