/*
 * Applies Russian grammar rules to attribute maps, partly through word tables that
 * InitRussianLexiconTables fills. The Add functions derive an attribute from a word and its
 * analysis, and the Filter functions use the same predicates to prune lists of forms. The Apply
 * functions rewrite case or gender in place across a sentence's analyses. Initialization must come
 * before the rules that consult the tables, because the readers take no lock and would find the
 * tables empty.
 */
#include "nlp/morphology/languages/ru/russian_lexicon_utils.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "base/logging.h"
#include "i18n/utf8/case_conversion.h"
#include "strings/numbers.h"

namespace nlp {
namespace morphology {

namespace {

struct Tables {
  std::map<std::string, std::string> suppletive_stems;
  std::set<std::string> oblique_cases;
  std::set<std::string> address_words;
};

// The object is never deleted, so the tables stay usable while other static objects are destroyed
// at exit.
Tables& RussianTables() {
  static Tables* const tables = new Tables;
  return *tables;
}

std::mutex& TablesMutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

// Read and written only while TablesMutex is held.
bool tables_initialized = false;

std::string Lower(const std::string& text) {
  static const LanguageLocale* const locale =
      new LanguageLocale(LocaleForLanguageCode("ru"));
  return Utf8ToLower(*locale, text);
}

// The value of a key, or the empty string.
std::string Get(const AttributeMap& analysis, const std::string& key) {
  const auto it = analysis.find(key);
  return it == analysis.end() ? std::string() : it->second;
}

// Bytes of multi-byte UTF-8 characters are 0x80 or higher, so none of them can pass for a digit.
bool HasDigit(const std::string& word) {
  for (const char c : word) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  // Without the size test the unsigned subtraction would wrap for a short s, and compare would
  // throw.
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void InitRussianLexiconTables() {
  // The lock covers both the check and the filling, so a concurrent caller waits and then finds
  // complete tables.
  std::lock_guard<std::mutex> lock(TablesMutex());
  if (tables_initialized) return;
  Tables& tables = RussianTables();
  tables.suppletive_stems = {
      {"человек", "люд"}, {"год", "лет"}, {"ребенок", "дет"}};
  tables.oblique_cases = {"dative", "instrumental", "prepositional"};
  tables.address_words = {"д.",     "дом",  "вл.",      "владение", "к.",
                          "корпус", "стр.", "строение", "/",        "дробь"};
  tables_initialized = true;
}

bool IsFormOfToBe(const AttributeMap& analysis) {
  return Get(analysis, kPosKey) == "verb_present_future" &&
         Lower(Get(analysis, kBaseFormKey)) == "быть";
}

bool IsPresentFormOfToBe(const std::string& word) {
  return Lower(word) == "есть";
}

bool AddTenseAttribute(const std::string& word, AttributeMap* analysis) {
  if (!IsFormOfToBe(*analysis)) return false;
  // insert keeps a tense that is already there, and the result is still true.
  analysis->insert({"tense", IsPresentFormOfToBe(word) ? "present" : "future"});
  return true;
}

std::string GetSuppletiveStem(const AttributeMap& analysis) {
  const auto& stems = RussianTables().suppletive_stems;
  // The keys are lower-case, so a base form "Год" has to be lowered to find "лет".
  const auto it = stems.find(Lower(Get(analysis, kBaseFormKey)));
  return it == stems.end() ? std::string() : it->second;
}

bool AddSuppletiveAttribute(const std::string& word, AttributeMap* analysis) {
  const std::string stem = GetSuppletiveStem(*analysis);
  if (stem.empty()) return false;
  // For base "человек" the stem is "люд": "Людей" gives "true" and "человека" gives "false".
  analysis->insert(
      {"suppletive", StartsWith(Lower(word), stem) ? "true" : "false"});
  return true;
}

bool IsArchaicForm(const std::string& word, const AttributeMap& analysis) {
  const std::string base = Lower(Get(analysis, kBaseFormKey));
  // Only bases in "ый" or "ий" qualify: with "белый" in the instrumental, "белою" is archaic and
  // "белой" is not.
  if (!EndsWith(base, "ый") && !EndsWith(base, "ий")) return false;
  if (Get(analysis, "case") != "instrumental") return false;
  const std::string lower = Lower(word);
  for (const char* ending : {"ою", "ею", "оюся", "еюся"}) {
    if (EndsWith(lower, ending)) return true;
  }
  return false;
}

bool AddArchaicAttribute(const std::string& word, AttributeMap* analysis) {
  if (!IsArchaicForm(word, *analysis)) return false;
  analysis->insert({"archaic", "true"});
  return true;
}

void ApplyObliqueCaseToNumbers(const std::vector<std::string>& words,
                               std::vector<AttributeMap>* analyses) {
  const auto& oblique = RussianTables().oblique_cases;
  std::string next_case;
  const size_t n = std::min(words.size(), analyses->size());
  // Walking backwards has the following word's case ready when a number is reached; the test
  // before the decrement lets the unsigned index stop at 0.
  for (size_t k = n; k-- > 0;) {
    AttributeMap& analysis = (*analyses)[k];
    // The case is saved before it may be overwritten, so it does not spread over several numbers:
    // in "2 3 книгами" only "3" becomes instrumental.
    const std::string own = Get(analysis, "case");
    if (HasDigit(words[k]) && oblique.count(next_case) != 0) {
      analysis["case"] = next_case;
    }
    next_case = own;
  }
}

void ApplyNominativeAfterAddressWords(const std::vector<std::string>& words,
                                      std::vector<AttributeMap>* analyses) {
  const auto& address_words = RussianTables().address_words;
  bool after_address = false;
  const size_t n = std::min(words.size(), analyses->size());
  for (size_t k = 0; k < n; ++k) {
    AttributeMap& analysis = (*analyses)[k];
    const std::string base = Get(analysis, kBaseFormKey);
    if (after_address && HasDigit(words[k])) analysis["case"] = "nominative";
    // Recomputed for each word, so only a number directly after the address word is affected. The
    // base form is compared as it stands, without lower-casing.
    after_address = address_words.count(base) != 0;
  }
}

void ApplyAnimateAccusative(const std::vector<std::string>& /*words*/,
                            std::vector<AttributeMap>* analyses) {
  for (AttributeMap& analysis : *analyses) {
    if (Get(analysis, "animacy") != "animate" ||
        Get(analysis, "case") != "accusative") {
      continue;
    }
    const std::string gn = Get(analysis, "gender-number");
    // A non-empty "gender-number" decides alone; the separate gender and number are consulted only
    // without it.
    if (!gn.empty()) {
      if (gn == "masculine-singular" || gn == "undefined-plural") {
        analysis["case"] = "genitive";
      }
    } else if (Get(analysis, "gender") == "masculine" ||
               Get(analysis, "number") == "plural") {
      analysis["case"] = "genitive";
    }
  }
}

void ApplyGenderToNumbers(const std::vector<std::string>& words,
                          std::vector<AttributeMap>* analyses) {
  std::string next_gender, next_word;
  const size_t n = std::min(words.size(), analyses->size());
  for (size_t k = n; k-- > 0;) {
    AttributeMap& analysis = (*analyses)[k];
    const std::string own = Get(analysis, "gender");
    // A following "/" blocks the copy even if its analysis has a gender, and an empty gender never
    // replaces the number's own.
    if (HasDigit(words[k]) && !next_gender.empty() && next_word != "/") {
      analysis["gender"] = next_gender;
    }
    next_gender = own;
    next_word = words[k];
  }
}

void FilterFormsByTense(const AttributeMap& analysis,
                        std::vector<std::string>* forms) {
  const std::string tense = Get(analysis, "tense");
  if (tense.empty()) return;
  if (!IsFormOfToBe(analysis)) {
    LOG(ERROR) << "Tense attribute present but this is not a form of 'to be'.";
  }
  std::vector<std::string> kept;
  for (const std::string& form : *forms) {
    // Any tense other than "present" keeps the forms that are not "есть"; the list may end up
    // empty.
    if (IsPresentFormOfToBe(form) == (tense == "present")) kept.push_back(form);
  }
  forms->swap(kept);
}

void FilterFormsBySuppletion(const AttributeMap& analysis,
                             std::vector<std::string>* forms) {
  const std::string s = Get(analysis, "suppletive");
  if (s.empty()) return;
  bool want = false;
  // A value that cannot be parsed as a boolean counts as false.
  if (!safe_strtob(s, &want)) want = false;
  const std::string stem = GetSuppletiveStem(analysis);
  if (stem.empty()) {
    LOG(ERROR) << "Suppletive attribute set but no known suppletive form.";
  }
  std::vector<std::string> kept;
  for (const std::string& form : *forms) {
    if (StartsWith(Lower(form), stem) == want) kept.push_back(form);
  }
  forms->swap(kept);
}

void FilterArchaicForms(const AttributeMap& analysis,
                        std::vector<std::string>* forms) {
  std::vector<std::string> kept;
  for (const std::string& form : *forms) {
    if (!IsArchaicForm(form, analysis)) kept.push_back(form);
  }
  // If every form is archaic the list stays as it was, so this filter never empties it.
  if (!kept.empty()) forms->swap(kept);
}

}  // namespace morphology
}  // namespace nlp
