/*
 * Checks run at three levels that feed each other: a single pronunciation, a dictionary entry, and
 * a whole lexicon. CheckLexicon goes through the words and hands each to CheckAndPrintEntry, which
 * collects the reports of CheckEntry; that in turn runs the checks whose switches are on and joins
 * their lists. The phonology built by one of the Init methods supplies the legal phonemes, onsets,
 * codas, rhymes and stresses, so it has to be built before anything is checked. Apart from
 * ReclassifyForeignWords, which edits words and flips a switch while it runs, the checks are const
 * and only read the checker.
 */
#include "zovoru/tts/engine/phonology/analysis/lexicon_checker.h"

#include <cstdio>
#include <map>
#include <utility>

#include "base/logging.h"
#include "strings/stringprintf.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"

namespace zovoru {
namespace tts {
namespace {

typedef LexiconProto::Entry Entry;

}  // namespace

// The && keeps the settings step from running when the phonology fails to build. After a failure
// the phonology has been cleared, while the default pronunciation id and the stress switches still
// hold their earlier values.
bool LexiconChecker::Init(const PhonologyDefinitions& definitions) {
  phonology_.Clear();
  return phonology_.Init(definitions) && TakeSettingsOfPhonology();
}

bool LexiconChecker::InitShared(
    std::shared_ptr<const PhonologyDefinitions> definitions) {
  phonology_.Clear();
  return phonology_.Init(std::move(definitions)) && TakeSettingsOfPhonology();
}

// Overwrites the two stress switches, so values given through their setters last only until the
// next successful initialization; callers who want other values must set them afterwards. With
// locale "en-US" the default pronunciation id becomes "en-US.0", which CheckDefaultPronunciation
// later looks up.
bool LexiconChecker::TakeSettingsOfPhonology() {
  default_pronunciation_id_ = phonology_.locale() + ".0";
  single_primary_stress_required_ =
      phonology_.definitions().single_primary_stress_required();
  allow_unstressed_letters_ =
      phonology_.definitions().allow_unstressed_letters();
  return true;
}

bool LexiconChecker::InitFromTextProto(const std::string& text) {
  if (!phonology_.InitFromTextProto(text)) return false;
  default_pronunciation_id_ = phonology_.locale() + ".0";
  single_primary_stress_required_ =
      phonology_.definitions().single_primary_stress_required();
  allow_unstressed_letters_ =
      phonology_.definitions().allow_unstressed_letters();
  return true;
}

void LexiconChecker::MakeReport(LexiconReport* report,
                                const std::string& description,
                                const std::string& part,
                                const std::string& full,
                                LexiconReport::ReportLevel level) {
  report->Clear();
  report->set_description(description);
  // Empty strings leave the field unset rather than set to "", because FormatReport tests
  // has_part() and has_full() to decide whether to print the brackets and the "found in" text.
  if (!part.empty()) report->set_part(part);
  if (!full.empty()) report->set_full(full);
  report->set_level(level);
}

void LexiconChecker::MakeError(LexiconReport* report,
                               const std::string& description,
                               const std::string& part,
                               const std::string& full) {
  MakeReport(report, description, part, full, LexiconReport::ERROR);
}

// The two arguments must be different vectors, since inserting a vector's own range into itself is
// undefined.
void LexiconChecker::AppendReports(Reports* to, const Reports& from) {
  to->insert(to->end(), from.begin(), from.end());
}

// Builds the entry's text on first use and keeps it in the caller's cache, so an entry without
// problems never pays for ToString() and one with several pays once. A null entry yields the still
// empty cache, which leaves the "full" field of the report unset. The result refers to the cache
// and must not outlive it.
const std::string& LexiconChecker::EntryText(const LexicalWord* entry,
                                             std::string* cache) {
  if (entry != nullptr && cache->empty()) *cache = entry->ToString();
  return *cache;
}

std::string LexiconChecker::FormatReport(const LexiconReport& report) const {
  std::string text = report.description();
  if (report.has_part()) text += " [" + report.part() + "]";
  if (report.has_full()) text += " found in " + report.full();
  return text;
}

namespace {

// Appends an ERROR report.
void AddError(LexiconChecker::Reports* reports, const std::string& description,
              const std::string& part, const std::string& full) {
  reports->emplace_back();
  LexiconChecker::MakeError(&reports->back(), description, part, full);
}

}  // namespace

// Works in stages: all phonemes first, then each syllable's structure, then the optional checks
// across syllable boundaries. The list may hold warnings as well as errors, so a caller that tests
// empty() treats both as a finding.
LexiconChecker::Reports LexiconChecker::CheckPronunciation(
    const LexicalPronunciation& pronunciation, const LexicalWord* entry,
    bool foreign) const {
  Reports reports;
  std::string cache;
  for (const std::string& phoneme : pronunciation.GetPhonemes()) {
    if (phonology_.IsPhoneme(phoneme)) continue;
    if (foreign && phonology_.IsForeignPhoneme(phoneme)) continue;
    AddError(&reports, "illegal phoneme", phoneme, EntryText(entry, &cache));
  }
  // The syllable checks run only on known phonemes. Otherwise one unknown symbol, as in "x a1",
  // could be reported again as an illegal onset.
  if (!reports.empty()) return reports;
  const int n = pronunciation.num_syllables();
  for (int i = 0; i < n; ++i) {
    const LexicalSyllable& syllable = pronunciation.syllable(i);
    // The following syllable is needed because a vowel without a coda is judged by the consonant
    // that begins the next syllable. It is null for the last syllable.
    const LexicalSyllable* next =
        i + 1 < n ? &pronunciation.syllable(i + 1) : nullptr;
    const std::string& vowel = syllable.vowel();
    if (vowel.empty()) {
      AddError(&reports, "Syllable is missing its vowel", "",
               EntryText(entry, &cache));
      // A missing or illegal vowel ends the whole check, including the later syllables and the
      // max-onset and geminate checks, because the rhyme rules below depend on the vowel. Illegal
      // onsets and codas do not stop it, so one syllable can give several reports.
      return reports;
    }
    if (!phonology_.IsVowel(vowel)) {
      AddError(&reports, "illegal vowel", vowel, EntryText(entry, &cache));
      return reports;
    }
    if (!phonology_.IsLegalOnset(syllable.onset(), foreign)) {
      AddError(&reports, "illegal onset", kelvo::Join(syllable.onset(), ","),
               EntryText(entry, &cache));
    }
    if (!phonology_.IsLegalCoda(syllable.coda(), foreign)) {
      AddError(&reports, "illegal coda", kelvo::Join(syllable.coda(), ","),
               EntryText(entry, &cache));
    }
    // Such a vowel needs a consonant after it, but that consonant may belong to the next syllable.
    // "t i1" is reported because nothing follows; an empty coda followed by a syllable with an
    // onset is accepted here.
    if (syllable.coda().empty() && phonology_.IsClosedSyllable(vowel) &&
        (next == nullptr || next->onset().empty())) {
      AddError(&reports, "Closed syllable vowel at end of syllable", vowel,
               EntryText(entry, &cache));
    }
    if (!phonology_.IsLegalRhyme(syllable, next)) {
      // Names the vowel and the first consonant after it, wherever that stands. For "t a1 . l e0"
      // the coda is empty, so the "l" comes from the next onset and the part reads "a l". With no
      // consonant on either side it is the vowel alone.
      std::string part = vowel;
      if (!syllable.coda().empty()) {
        part += " " + syllable.coda().front();
      } else if (next != nullptr && !next->onset().empty()) {
        part += " " + next->onset().front();
      }
      AddError(&reports, "Illegal post-vocalic context", part,
               EntryText(entry, &cache));
    }
  }
  if (check_max_onset_) {
    AppendReports(&reports, CheckMaxOnset(pronunciation, entry));
  }
  if (check_geminates_) {
    AppendReports(&reports, CheckGeminates(pronunciation, entry));
  }
  // Testing foreign before the recursive call is what ends the recursion: the inner call passes
  // false and cannot come back here. Any native finding, even a max-onset or geminate warning,
  // counts as not passing and suppresses this report.
  if (check_foreign_passes_native_ && foreign &&
      CheckPronunciation(pronunciation, entry, false).empty()) {
    AddError(&reports,
             "Word is marked as foreign but passes native phonotactics", "",
             EntryText(entry, &cache));
  }
  return reports;
}

// Looks for consonants that could move from a coda to the following onset with both parts staying
// legal. Foreign rules apply only if an entry is given and is marked foreign; with a null entry
// the native ones are used.
LexiconChecker::Reports LexiconChecker::CheckMaxOnset(
    const LexicalPronunciation& pronunciation, const LexicalWord* entry) const {
  Reports reports;
  std::string cache;
  const bool foreign = entry != nullptr && entry->IsForeign();
  for (int i = 0; i + 1 < pronunciation.num_syllables(); ++i) {
    const LexicalSyllable& a = pronunciation.syllable(i);
    const LexicalSyllable& b = pronunciation.syllable(i + 1);
    std::vector<std::string> coda = a.coda();
    std::vector<std::string> onset = b.onset();
    // Moves one consonant at a time from the end of the coda to the front of the onset and goes on
    // after an illegal split, since a longer onset can be legal where a shorter one is not. For
    // "a1 s . t a0" the first move gives an empty coda and the onset "s t".
    while (!coda.empty()) {
      onset.insert(onset.begin(), coda.back());
      coda.pop_back();
      if (phonology_.IsLegalCoda(coda, foreign) &&
          phonology_.IsLegalOnset(onset, foreign)) {
        // Each hit replaces the one before, so at most one warning is returned per pronunciation:
        // the one for the last boundary with a violation, showing the split that moves the most
        // consonants there.
        reports.clear();
        reports.emplace_back();
        MakeReport(
            &reports.back(),
            StringPrintf("Max-onset violation; prefer /%s %s . %s %s/",
                         a.vowel().c_str(), kelvo::Join(coda, " ").c_str(),
                         kelvo::Join(onset, " ").c_str(), b.vowel().c_str()),
            StringPrintf("%s %s . %s %s", a.vowel().c_str(),
                         kelvo::Join(a.coda(), " ").c_str(),
                         kelvo::Join(b.onset(), " ").c_str(),
                         b.vowel().c_str()),
            EntryText(entry, &cache), LexiconReport::WARNING);
      }
    }
  }
  return reports;
}

// Compares the last coda consonant with the first onset consonant at each syllable boundary and
// warns when they are equal and not listed in legal_geminate. "a1 t . t a0" gives the part "t .
// t"; a boundary with no consonant on one side cannot match.
LexiconChecker::Reports LexiconChecker::CheckGeminates(
    const LexicalPronunciation& pronunciation, const LexicalWord* entry) const {
  Reports reports;
  std::string cache;
  for (int i = 0; i + 1 < pronunciation.num_syllables(); ++i) {
    const LexicalSyllable& a = pronunciation.syllable(i);
    const LexicalSyllable& b = pronunciation.syllable(i + 1);
    if (a.coda().empty() || b.onset().empty()) continue;
    const std::string& consonant = a.coda().back();
    if (consonant != b.onset().front()) continue;
    bool legal = false;
    for (const std::string& geminate :
         phonology_.definitions().legal_geminate()) {
      if (geminate == consonant) legal = true;
    }
    if (legal) continue;
    reports.emplace_back();
    MakeReport(&reports.back(), "Illegal geminate consonant",
               consonant + " . " + consonant, EntryText(entry, &cache),
               LexiconReport::WARNING);
  }
  return reports;
}

LexiconChecker::Reports LexiconChecker::CheckStress(
    const LexicalPronunciation& pronunciation, const LexicalWord* entry) const {
  Reports reports;
  std::string cache;
  for (int i = 0; i < pronunciation.num_syllables(); ++i) {
    const LexicalSyllable& syllable = pronunciation.syllable(i);
    const int stress = syllable.stress();
    if (stress == -1) {
      AddError(&reports, "Missing or illegal stress value",
               std::to_string(stress), EntryText(entry, &cache));
    }
    // Runs for a stress of -1 too, so such a syllable is also put to the phonology's own rule for
    // its vowel.
    if (!phonology_.IsLegalStress(stress, syllable.vowel())) {
      AddError(&reports, "Illegal stress value found on vowel",
               syllable.vowel(), EntryText(entry, &cache));
    }
  }
  if (single_primary_stress_required_) {
    const int count = CountPrimaryStresses(pronunciation);
    if (count >= 2) {
      AddError(&reports,
               "Only one primary stress allowed in each pronunciation", "",
               EntryText(entry, &cache));
    }
    // The exemption covers only a missing primary stress. Two or more are reported for function
    // words and letters as well. Letters are exempt only while allow_unstressed_letters_ is on,
    // and a null entry is never exempt.
    const bool exempt =
        entry != nullptr && (entry->IsFunctionWord() ||
                             (entry->IsLetter() && allow_unstressed_letters_));
    if (count <= 0 && !exempt) {
      AddError(&reports, "Missing primary stress syllable", "",
               EntryText(entry, &cache));
    }
  }
  return reports;
}

// Adds up the syllables whose stress is one of the phonology's primary values; when the phonology
// lists none, stress 1 is taken as primary. "t a1 . n a1" has stress 1 twice and gives 2. A value
// absent from the pronunciation adds 0, because the map creates it on lookup.
int LexiconChecker::CountPrimaryStresses(
    const LexicalPronunciation& pronunciation) const {
  std::map<int, int> counts;
  for (int stress : pronunciation.GetStresses()) ++counts[stress];
  const auto& primary = phonology_.definitions().primary_stress();
  if (primary.empty()) return counts[1];
  int total = 0;
  for (int value : primary) total += counts[value];
  return total;
}

// Unlike CheckPronunciation, this reports the pronunciation's own text as the place of the error,
// so the report has a "full" field even when no entry is known.
LexiconChecker::Reports LexiconChecker::CheckPhonemes(
    const LexicalPronunciation& pronunciation, bool allow_archiphonemes) const {
  Reports reports;
  for (const std::string& phoneme : pronunciation.GetPhonemes()) {
    if (!phonology_.IsPhoneme(phoneme) ||
        (!allow_archiphonemes && phonology_.IsArchiphoneme(phoneme))) {
      AddError(&reports, "illegal phoneme", phoneme, pronunciation.ToString());
    }
  }
  return reports;
}

void LexiconChecker::CheckPronunciationText(const std::string& text,
                                            bool foreign, bool function_word,
                                            Reports* reports) const {
  reports->clear();
  LexicalPronunciation pronunciation(phonology_.shared_legal_vowels());
  std::string error;
  // Text that cannot be parsed gives a single report with the parser's message, and the other
  // checks are skipped because there is no pronunciation to work on.
  if (!pronunciation.FromString(text, &error)) {
    AddError(reports, error, "", text);
    return;
  }
  AppendReports(reports, CheckPronunciation(pronunciation, nullptr, foreign));
  AppendReports(reports, CheckPhonemes(pronunciation, true));
  // This temporary word exists to carry the syntax: CheckStress excuses a missing primary stress
  // only through an entry, so a function word has to be presented as one. The phoneme checks above
  // get no entry.
  LexicalWord word(phonology_.shared_legal_vowels());
  word.set_pronunciation("pron", pronunciation);
  if (function_word) word.set_syntax(Entry::FUNCTION);
  AppendReports(reports, CheckStress(pronunciation, &word));
}

// Returns true only when nothing at all was reported, so a mere warning also gives false. Callers
// who want to accept warnings have to look at the report levels, as CheckAndPrintEntry does.
bool LexiconChecker::CheckEntry(const LexicalWord& entry,
                                Reports* reports) const {
  reports->clear();
  std::string cache;
  if (entry.num_pronunciations() == 0) {
    AddError(reports, "All entries must have at least one pronunciation", "",
             EntryText(&entry, &cache));
  }
  // Silence is written as the pseudo-phoneme "sil" and has no spelling, so the ordinary rules
  // would reject it; CheckSilenceEntry holds its own. The checks after this block still apply to
  // it as far as their switches and its syntax allow.
  if (entry.id() != "sil") {
    if (entry.num_spellings() == 0) {
      AddError(reports, "All entries must have at least one spelling", "",
               EntryText(&entry, &cache));
    }
    for (const auto& item : entry.pronunciations()) {
      if (check_phonotactics_) {
        AppendReports(reports, CheckPronunciation(item.second, &entry,
                                                  entry.IsForeign()));
      }
      if (check_stress_) {
        AppendReports(reports, CheckStress(item.second, &entry));
      }
    }
    if (check_default_pronunciation_) {
      AppendReports(reports, CheckDefaultPronunciation(entry));
    }
  }
  if (check_spellings_ && entry.syntax() != Entry::SPELLING_EXCEPTION) {
    for (const auto& item : entry.spellings()) {
      AppendReports(reports, CheckSpelling(item.second, entry));
    }
  }
  if (check_wordids_) {
    // Spelling exceptions skip the patterns for spellings and word ids, but not the "_letter" test
    // that follows.
    if (entry.syntax() != Entry::SPELLING_EXCEPTION) {
      AppendReports(reports, CheckWordId(entry.id(), entry));
    }
    if (!entry.IsLetter() && entry.id().find("_letter") != std::string::npos) {
      AddError(reports, "_letter in wordid of non-LETTER word", entry.id(),
               EntryText(&entry, &cache));
    }
  }
  if (check_duplicates_) AppendReports(reports, CheckDuplicates(entry));
  if (entry.syntax() == Entry::FUNCTION && check_function_words_) {
    AppendReports(reports, CheckFunctionWord(entry));
  }
  return reports->empty();
}

LexiconChecker::Reports LexiconChecker::CheckSpelling(
    const std::string& spelling, const LexicalWord& entry) const {
  Reports reports;
  if (!phonology_.spelling_regex().FullMatch(spelling)) {
    AddError(&reports, "Illegal characters in spelling definition", spelling,
             entry.ToString());
  }
  return reports;
}

LexiconChecker::Reports LexiconChecker::CheckWordId(
    const std::string& id, const LexicalWord& entry) const {
  Reports reports;
  if (!phonology_.wordid_regex().FullMatch(id)) {
    AddError(&reports, "Illegal characters in wordid definition", id,
             entry.ToString());
  }
  return reports;
}

LexiconChecker::Reports LexiconChecker::CheckDefaultPronunciation(
    const LexicalWord& entry) const {
  Reports reports;
  if (entry.num_pronunciations() > 0 &&
      !entry.HasPronunciation(default_pronunciation_id_)) {
    AddError(&reports, "Word is missing a default pronunciation", "",
             entry.ToString());
  }
  return reports;
}

LexiconChecker::Reports LexiconChecker::CheckDuplicates(
    const LexicalWord& entry) const {
  Reports reports;
  if (entry.num_pronunciations() >= 2) {
    std::set<std::string> texts, unsyllabified;
    for (const auto& item : entry.pronunciations()) {
      const std::string text = item.second.ToString();
      // insert() returns false in its second member when the text is already present, so the first
      // of several equal pronunciations is accepted and each later one is reported.
      if (!texts.insert(text).second) {
        AddError(&reports, entry.id() + " contains a duplicate pronunciation",
                 text, "");
        // An exact duplicate also has the same flattened text, so without this it would be
        // reported a second time as a syllabification-only variant.
        continue;
      }
      std::string flat = text;
      // Dropping the syllable marks makes variants comparable: "d a1 . s a1 . s a1" and "d a1 s .
      // a1 s . a1" both become "d a1 s a1 s a1".
      kelvo::ReplaceAll(&flat, " . ", " ");
      if (!unsyllabified.insert(flat).second) {
        AddError(&reports,
                 entry.id() + " contains a syllabification-only variant", flat,
                 "");
      }
    }
  }
  if (entry.num_spellings() >= 2) {
    std::set<std::string> seen;
    for (const auto& item : entry.spellings()) {
      if (!seen.insert(item.second).second) {
        AddError(&reports, "Duplicate spelling", "", item.second);
      }
    }
  }
  return reports;
}

LexiconChecker::Reports LexiconChecker::CheckDuplicatePronunciations(
    const LexicalWord& entry) const {
  Reports reports;
  std::set<std::string> keys;
  for (const auto& item : entry.pronunciations()) {
    // The key is the id up to its first dot plus the phonemes, so "en-US.0" and "en-US.1" are
    // compared with each other but not with ids of another prefix. An id without a dot is used
    // whole, since find() then returns npos.
    const std::string key = item.first.substr(0, item.first.find('.')) + ":" +
                            kelvo::Join(item.second.GetPhonemes(), ",");
    if (!keys.insert(key).second) {
      AddError(&reports, "duplicate pronunciation found", "", "");
    }
  }
  return reports;
}

// Requires a full form, with at least one primary stress, and a reduced form, with every stress 0,
// among the pronunciations. A pronunciation whose only nonzero stresses are not primary counts as
// neither. One without any stress values counts as reduced, because the loop finds nothing against
// it.
LexiconChecker::Reports LexiconChecker::CheckFunctionWord(
    const LexicalWord& entry) const {
  Reports reports;
  bool full = false, reduced = false;
  for (const auto& item : entry.pronunciations()) {
    if (CountPrimaryStresses(item.second) > 0) full = true;
    bool all_unstressed = true;
    for (int stress : item.second.GetStresses()) {
      if (stress != 0) all_unstressed = false;
    }
    if (all_unstressed) reduced = true;
  }
  const std::string text = entry.ToString();
  if (!full) AddError(&reports, "Function word missing full form", "", text);
  if (!reduced) {
    AddError(&reports, "Function word missing reduced form", "", text);
  }
  return reports;
}

LexiconChecker::Reports LexiconChecker::CheckSilenceEntry(
    const LexicalWord& entry) const {
  Reports reports;
  const std::string text = entry.ToString();
  if (entry.num_pronunciations() != 1) {
    AddError(&reports,
             "Illegal definition for silence: must contain exactly one "
             "pronunciation for \"sil\"",
             "", text);
  }
  // An entry without pronunciation has no first one to look at.
  if (entry.num_pronunciations() > 0 &&
      entry.pronunciations().begin()->second.ToString() != "sil") {
    AddError(&reports,
             "Silence pronuncuation must be a single phoneme: \"sil\"", "",
             text);
  }
  // Adds nothing for an entry without pronunciations, which the count check above has already
  // reported.
  AppendReports(&reports, CheckDefaultPronunciation(entry));
  if (entry.num_spellings() > 0) {
    AddError(&reports, "Silence definition must not have any spellings", "",
             text);
  }
  if (entry.syntax() != Entry::SILENCE) {
    AddError(&reports, "Silence syntax must be SILENCE", "", text);
  }
  return reports;
}

void LexiconChecker::PrintReports(const Reports& reports) const {
  for (const LexiconReport& report : reports) {
    std::printf("Lexicon %s: %s\n",
                report.level() == LexiconReport::WARNING ? "warning" : "error",
                FormatReport(report).c_str());
  }
  std::fflush(stdout);
}

bool LexiconChecker::CheckAndPrintEntry(const LexicalWord& entry) const {
  Reports reports;
  // The return value is ignored on purpose: it is false for warnings too, while here only a report
  // of level ERROR makes the entry fail.
  CheckEntry(entry, &reports);
  PrintReports(reports);
  for (const LexiconReport& report : reports) {
    if (report.level() == LexiconReport::ERROR) return false;
  }
  return true;
}

bool LexiconChecker::CheckSilenceDefinition(
    const FlexibleLexicon& lexicon) const {
  auto it = lexicon.words().find("sil");
  if (it == lexicon.words().end()) {
    std::printf(
        "Lexicon must contain a definition for silence in the form: w {id: "
        "\"sil\" p {id: \"<ID>\" v: \"sil\"}\n");
    std::fflush(stdout);
    return false;
  }
  const Reports reports = CheckSilenceEntry(*it->second);
  PrintReports(reports);
  return reports.empty();
}

// Reports distinct words that share a spelling and have exactly the same list of pronunciations,
// in the same order; a partial overlap is not reported. Words are grouped afresh for each
// spelling, so a pair can be named once for each ambiguous spelling it shares.
bool LexiconChecker::CheckHomographs(const FlexibleLexicon& lexicon) const {
  Reports reports;
  std::vector<std::string> spellings = lexicon.GetAmbiguousSpellings();
  for (const std::string& spelling : spellings) {
    const auto index = lexicon.spelling_index().find(spelling);
    if (index == lexicon.spelling_index().end()) continue;
    std::map<std::string, std::vector<std::string>> seen;
    for (const LexicalWord* word : index->second) {
      if (word->IsLetter() || word->IsFunctionWord()) continue;
      std::vector<std::string> texts;
      for (const auto& item : word->pronunciations()) {
        texts.push_back(item.second.ToString());
      }
      for (const auto& item : seen) {
        if (item.second == texts) {
          AddError(&reports,
                   StringPrintf("Homographs %s and %s have the same "
                                "pronunciation",
                                item.first.c_str(), word->id().c_str()),
                   "", "");
        }
      }
      // Stored only after the comparison, so a word is compared with those before it and not with
      // itself.
      seen[word->id()] = texts;
    }
  }
  PrintReports(reports);
  return reports.empty();
}

// Keeps going after a failure so that one run prints every problem. failed_ids may be null; it is
// added to without being cleared and receives only ids of entries with errors. A failed silence or
// homograph check changes the result but adds no id of its own.
bool LexiconChecker::CheckLexicon(const FlexibleLexicon& lexicon,
                                  std::set<std::string>* failed_ids) const {
  bool ok = true;
  if (check_silence_) ok = CheckSilenceDefinition(lexicon);
  for (const auto& item : lexicon.words()) {
    if (!CheckAndPrintEntry(*item.second)) {
      ok = false;
      if (failed_ids != nullptr) failed_ids->insert(item.first);
    }
  }
  if (check_duplicates_ && !CheckHomographs(lexicon)) ok = false;
  return ok;
}

// Gives a foreign word a native syntax as soon as one of its pronunciations for this locale passes
// the native checks. The max-onset switch is off meanwhile, because its warnings would make the
// report list non-empty and keep the word foreign; geminate warnings still do so if that check is
// on. As the switch is a member, no other check may run on this checker at the same time.
void LexiconChecker::ReclassifyForeignWords(FlexibleLexicon* lexicon) {
  const bool max_onset = check_max_onset_;
  check_max_onset_ = false;
  for (const auto& item : lexicon->words()) {
    LexicalWord* word = item.second.get();
    if (!word->IsForeign()) continue;
    for (const auto& pron : word->pronunciations()) {
      // Only ids that begin with the locale count: for "en-US", "en-US.1" is examined and an id
      // shorter than the locale is passed over.
      if (pron.first.compare(0, phonology_.locale().size(),
                             phonology_.locale()) != 0) {
        continue;
      }
      if (!CheckPronunciation(pron.second, word, false).empty()) continue;
      switch (word->syntax()) {
        case Entry::FOREIGN_FUNCTION_AR:
          word->set_syntax(Entry::FUNCTION_AR);
          break;
        case Entry::FOREIGN_LETTER:
          word->set_syntax(Entry::LETTER);
          break;
        default:
          // Foreign types other than the two above lose their category here and become
          // UNSPECIFIED.
          word->set_syntax(Entry::UNSPECIFIED);
      }
      // Leaves the loop over pronunciations, as the breaks inside the switch only leave the
      // switch. The word is no longer looked at once its syntax has been changed.
      break;
    }
  }
  check_max_onset_ = max_onset;
}

}  // namespace tts
}  // namespace zovoru
