// Phonology: the phoneme inventory and phonotactics of one language variety,
// built once from a PhonologyDefinitions record and then only read.
//
//   Phonology phonology;
//   if (!phonology.Init(definitions)) ...;      // validates and indexes
//   phonology.IsVowel("a");                      // feature queries
//   phonology.IsLegalOnset({"s", "t"}, false);   // cluster queries
//   LexicalWord word(phonology.shared_legal_vowels());
//
// "sil" (silence) is never a phoneme of the inventory, yet it always has a
// phone id and maps to itself among the phoneme alternatives.
#ifndef ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOLOGY_H_
#define ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOLOGY_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zovoru/tts/engine/base/regexp.h"
#include "zovoru/tts/engine/phonology/base/phonology_defs.pb.h"

namespace zovoru {
namespace tts {

class LexicalSyllable;

class Phonology {
 public:
  Phonology();
  // A copy shares the other's definitions and builds its indexes afresh
  // (an uninitialised or failed phonology copies as an empty one).
  Phonology(const Phonology& other);
  Phonology& operator=(const Phonology& other) = delete;
  virtual ~Phonology();

  // Copies the record (without the fields its schema does not know) and
  // builds every index; false (after ERROR records) when the record is
  // inconsistent. Expects a new or cleared object.
  bool Init(const PhonologyDefinitions& definitions);
  // The same over a record that is shared, not copied: the syllabifier,
  // stress assigner and generator of a voice hold the one record that its
  // phonology resource read. `definitions` must not be null.
  bool Init(std::shared_ptr<const PhonologyDefinitions> definitions);
  // Clear, then parse the text-format record and Init from it. False after
  // one ERROR record with a short account when the text does not parse.
  bool InitFromTextProto(const std::string& text);
  // Back to the constructed state.
  void Clear();

  // Inventory. The native phoneme definition of the name, or null.
  virtual const PhonemeDefinition* GetPhonemeDefinition(
      const std::string& name) const;
  bool IsPhoneme(const std::string& name) const;
  bool IsForeignPhoneme(const std::string& name) const;
  bool AreNativePhonemes(const std::vector<std::string>& names) const;
  bool AreForeignPhonemes(const std::vector<std::string>& names) const;
  // The phone id of a native phoneme or "sil"; -1 for anything else.
  int GetPhoneId(const std::string& name) const;

  // Features: 0 or false for a name that is not a native phoneme.
  PhonemeDefinition::PlaceOfArticulation GetPlaceOfArticulation(
      const std::string& name) const;
  PhonemeDefinition::Manner GetManner(const std::string& name) const;
  PhonemeDefinition::Height GetHeight(const std::string& name) const;
  PhonemeDefinition::Position GetPosition(const std::string& name) const;
  PhonemeDefinition::Length GetLength(const std::string& name) const;
  bool IsVowel(const std::string& name) const;
  bool IsRounded(const std::string& name) const;
  bool IsSchwa(const std::string& name) const;
  bool IsArchiphoneme(const std::string& name) const;
  bool IsClosedSyllable(const std::string& name) const;
  bool IsSyllabicConsonant(const std::string& name) const;
  bool IsVoiced(const std::string& name) const;
  bool IsFullVowel(const std::string& name) const;
  bool IsOpenSyllableVowel(const std::string& name) const;
  bool IsObstruent(const std::string& name) const;

  // Stress.
  bool IsPrimaryStress(int stress) const;
  bool IsSecondaryStress(int stress) const;
  bool IsStressed(int stress) const;
  std::set<std::string> GetStressDefinition(int stress) const;
  bool IsLegalStress(int stress, const std::string& vowel) const;
  // The legal vowels computed afresh from the record, vowels in written
  // order (legal_vowels() is the list Init built).
  std::vector<std::string> GetLegalVowels() const;

  // Clusters: an empty list is legal; otherwise some cluster of the native
  // list (or, with allow_foreign, of the foreign list) must match position
  // by position.
  bool IsLegalOnset(const std::vector<std::string>& phonemes,
                    bool allow_foreign) const;
  bool IsLegalCoda(const std::vector<std::string>& phonemes,
                   bool allow_foreign) const;

  // Rhymes. The consonant "" stands for the end of an open syllable.
  bool IsLegalRhyme(const std::string& vowel, const std::string& consonant,
                    bool ignoring_syllabification) const;
  bool IsLegalRhyme(const std::string& vowel,
                    const std::string& consonant) const;
  bool IsLegalRhyme(const LexicalSyllable& syllable,
                    const LexicalSyllable* next) const;
  std::set<std::string> GetBannedCodas(const std::string& vowel) const;
  std::set<std::string> GetPermittedCodas(const std::string& vowel) const;

  // Derived values.
  bool GetVoicingCounterpart(const std::string& phoneme,
                             std::string* result) const;
  std::string GetFollowingSonorant(const std::string& phoneme,
                                   const std::string& next) const;

  // Diphone units.
  bool HasPhonemeFallbackMap() const;
  std::set<std::string> GetPositionClasses() const;
  bool ExpandDiphone(const std::string& unit,
                     std::vector<std::string>* out) const;

  // Accessors.
  const PhonologyDefinitions& definitions() const { return *definitions_; }
  // The record for other holders to share; it outlives the phonology as
  // long as a holder keeps it.
  const std::shared_ptr<const PhonologyDefinitions>& shared_definitions()
      const {
    return definitions_;
  }
  const std::string& locale() const { return locale_; }
  // The file the definitions were read from, for records that refuse
  // what they hold; empty when no file was named (set by the loader).
  const std::string& source_path() const { return source_path_; }
  void set_source_path(std::string path) { source_path_ = std::move(path); }
  const std::vector<std::string>& legal_vowels() const {
    return *legal_vowels_;
  }
  // The legal-vowel list for lexical records to hold; it outlives the
  // phonology as long as a holder keeps it.
  std::shared_ptr<const std::vector<std::string>> shared_legal_vowels() const {
    return legal_vowels_;
  }
  const std::vector<int>& stresses() const { return stresses_; }
  const RegExp& wordid_regex() const { return wordid_regex_; }
  const RegExp& spelling_regex() const { return spelling_regex_; }
  const std::string& language() const { return definitions_->language(); }
  const std::string& region() const { return definitions_->region(); }
  const std::string& legalizing_vowel() const {
    return definitions_->legalizing_vowel();
  }

 private:
  typedef std::multimap<std::string, std::string> RhymeMap;

  bool SetupPhonemeIndex(std::map<std::string, int>* index);
  bool SetupPhoneIds(std::map<std::string, int>* ids);
  bool CheckClusters(
      const google::protobuf::RepeatedPtrField<ConsonantCluster>& clusters,
      bool foreign) const;
  void SetupRhymes();
  bool SetupVowelsAndStress(std::vector<int>* stresses,
                            std::vector<std::string>* legal_vowels,
                            std::map<int, std::set<std::string>>* stress_defs);
  bool CheckCompoundMergeRules() const;
  bool SetupPhonemeAlternatives(
      std::map<std::string, std::vector<std::string>>* alternatives);
  bool IsLegalCluster(
      const google::protobuf::RepeatedPtrField<ConsonantCluster>& clusters,
      const std::vector<std::string>& phonemes) const;

  // Never null.
  std::shared_ptr<const PhonologyDefinitions> definitions_;
  std::string locale_;
  std::string source_path_;
  std::map<std::string, int> phoneme_index_;
  // The names of `foreign_phoneme_def`, for lookups in time independent of
  // the list's length.
  std::unordered_set<std::string> foreign_phonemes_;
  std::map<std::string, int> phone_id_;
  RegExp spelling_regex_;
  RegExp wordid_regex_;
  std::map<int, std::set<std::string>> stress_defs_;
  RhymeMap banned_rhymes_;
  RhymeMap permitted_rhymes_;
  RhymeMap banned_rhymes_ignoring_syllabification_;
  RhymeMap permitted_rhymes_ignoring_syllabification_;
  // Shared with the lexical records that parse pronunciations against it.
  std::shared_ptr<std::vector<std::string>> legal_vowels_;
  std::vector<int> stresses_;
  std::map<std::string, std::vector<std::string>> phoneme_alternatives_;
};

// New sets of the native vowel and non-vowel phoneme names.
std::set<std::string> GetVowelPhonemes(const Phonology& phonology);
std::set<std::string> GetConsonantPhonemes(const Phonology& phonology);

// Takes the stress off a phone written with its stress digit: a non-empty
// phone sets *stress to its last character's digit value (-1 when that is no
// digit) and loses every digit; an empty phone changes nothing.
void ExtractStress(std::string* phone, int* stress);
// The phone without any digit.
std::string StripStress(const std::string& phone);
// Whether the blank-separated cluster group lists the phoneme.
bool IsPhonemeInGroup(const std::string& group, const std::string& phoneme);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_PHONOLOGY_BASE_PHONOLOGY_H_
