// LexiconChecker: validates pronunciations, lexicon entries and whole
// editable lexicons against a phonology, describing every problem as a
// LexiconReport (level WARNING or ERROR). Checks never fail as operations:
// an empty report list means nothing was found.
//
//   LexiconChecker checker;
//   if (!checker.Init(definitions)) ...;
//   checker.set_check_max_onset(false);
//   std::vector<LexiconReport> reports =
//       checker.CheckPronunciation(pronunciation, nullptr, true);
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_ANALYSIS_LEXICON_CHECKER_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_ANALYSIS_LEXICON_CHECKER_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zovoru/tts/engine/phonology/analysis/report.pb.h"
#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/base/lexical_word.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"

namespace zovoru {
namespace tts {

class FlexibleLexicon;

class LexiconChecker {
 public:
  typedef std::vector<LexiconReport> Reports;

  LexiconChecker() = default;
  LexiconChecker(const LexiconChecker&) = delete;
  LexiconChecker& operator=(const LexiconChecker&) = delete;
  virtual ~LexiconChecker() = default;

  // (Re)builds the phonology; on success sets the default pronunciation id
  // to locale + ".0" and copies the two stress switches from the record.
  virtual bool Init(const PhonologyDefinitions& definitions);
  // The same over a shared record (not copied); not null.
  bool InitShared(std::shared_ptr<const PhonologyDefinitions> definitions);
  bool InitFromTextProto(const std::string& text);
  const Phonology& phonology() const { return phonology_; }

 private:
  // The default pronunciation id and the stress switches of the phonology
  // just built; true.
  bool TakeSettingsOfPhonology();

 public:
#define LEXICON_CHECKER_SWITCH(name, initial)      \
 public:                                           \
  bool name() const { return name##_; }            \
  void set_##name(bool value) { name##_ = value; } \
                                                   \
 private:                                          \
  bool name##_ = initial;

  LEXICON_CHECKER_SWITCH(check_phonotactics, true)
  LEXICON_CHECKER_SWITCH(check_stress, true)
  LEXICON_CHECKER_SWITCH(single_primary_stress_required, true)
  LEXICON_CHECKER_SWITCH(allow_unstressed_letters, false)
  LEXICON_CHECKER_SWITCH(check_function_words, true)
  LEXICON_CHECKER_SWITCH(check_wordids, true)
  LEXICON_CHECKER_SWITCH(check_duplicates, true)
  LEXICON_CHECKER_SWITCH(check_spellings, true)
  LEXICON_CHECKER_SWITCH(check_default_pronunciation, true)
  LEXICON_CHECKER_SWITCH(check_geminates, true)
  LEXICON_CHECKER_SWITCH(check_max_onset, true)
  LEXICON_CHECKER_SWITCH(reserved_check, true)
  LEXICON_CHECKER_SWITCH(check_silence, true)
#undef LEXICON_CHECKER_SWITCH

 public:
  void set_check_foreign_passes_native(bool value) {
    check_foreign_passes_native_ = value;
  }

  // Pronunciation checks; `entry` may be null.
  Reports CheckPronunciation(const LexicalPronunciation& pronunciation,
                             const LexicalWord* entry, bool foreign) const;
  Reports CheckStress(const LexicalPronunciation& pronunciation,
                      const LexicalWord* entry) const;
  Reports CheckMaxOnset(const LexicalPronunciation& pronunciation,
                        const LexicalWord* entry) const;
  Reports CheckGeminates(const LexicalPronunciation& pronunciation,
                         const LexicalWord* entry) const;
  Reports CheckPhonemes(const LexicalPronunciation& pronunciation,
                        bool allow_archiphonemes) const;
  int CountPrimaryStresses(const LexicalPronunciation& pronunciation) const;
  void CheckPronunciationText(const std::string& text, bool foreign,
                              bool function_word, Reports* reports) const;

  // Entry and lexicon checks.
  virtual bool CheckEntry(const LexicalWord& entry, Reports* reports) const;
  virtual Reports CheckSpelling(const std::string& spelling,
                                const LexicalWord& entry) const;
  Reports CheckWordId(const std::string& id, const LexicalWord& entry) const;
  Reports CheckDefaultPronunciation(const LexicalWord& entry) const;
  Reports CheckDuplicates(const LexicalWord& entry) const;
  Reports CheckDuplicatePronunciations(const LexicalWord& entry) const;
  Reports CheckFunctionWord(const LexicalWord& entry) const;
  Reports CheckSilenceEntry(const LexicalWord& entry) const;
  // Printing goes to standard output as "Lexicon <warning|error>: <text>".
  void PrintReports(const Reports& reports) const;
  bool CheckAndPrintEntry(const LexicalWord& entry) const;
  bool CheckSilenceDefinition(const FlexibleLexicon& lexicon) const;
  bool CheckHomographs(const FlexibleLexicon& lexicon) const;
  bool CheckLexicon(const FlexibleLexicon& lexicon,
                    std::set<std::string>* failed_ids) const;
  void ReclassifyForeignWords(FlexibleLexicon* lexicon);

  // Report helpers.
  static void MakeReport(LexiconReport* report, const std::string& description,
                         const std::string& part, const std::string& full,
                         LexiconReport::ReportLevel level);
  static void MakeError(LexiconReport* report, const std::string& description,
                        const std::string& part, const std::string& full);
  static void AppendReports(Reports* to, const Reports& from);
  static const std::string& EntryText(const LexicalWord* entry,
                                      std::string* cache);
  virtual std::string FormatReport(const LexiconReport& report) const;

 private:
  Phonology phonology_;
  bool check_foreign_passes_native_ = false;
  std::string default_pronunciation_id_;
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_ANALYSIS_LEXICON_CHECKER_H_
