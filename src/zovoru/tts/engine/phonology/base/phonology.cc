/*
 * Turns a phonology definition message into lookup tables and answers questions about phonemes,
 * stress, consonant clusters, rhymes and diphones from them. Every way of loading ends in the
 * Init() that takes a shared pointer, which builds and checks the tables in a fixed order because
 * later steps read earlier ones. The tables are mostly added to and not emptied, so an object that
 * has been set up needs Clear() before another Init(). After loading, the queries are const: they
 * start from a phoneme name, find its definition or table row, and give a neutral answer for
 * unknown names. The message itself is shared between copies, while each copy builds its own
 * tables.
 */
#include "zovoru/tts/engine/phonology/base/phonology.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/tts/engine/base/text_message_parse.h"
#include "zovoru/tts/engine/phonology/base/lexical_syllable.h"

namespace zovoru {
namespace tts {
namespace {

// Not a phoneme of the definitions, yet it gets a phone id and an entry among the alternatives, so
// the name is reserved.
const char kSilence[] = "sil";

// Pieces between blanks, empty pieces dropped.
std::vector<std::string> SplitBlanks(const std::string& text) {
  return kelvo::Split(text, ' ');
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Starts with an empty message, not a null pointer, so that queries made before Init() simply find
// nothing. The vowel list must exist too, because Init() fills it in place.
Phonology::Phonology()
    : definitions_(std::make_shared<const PhonologyDefinitions>()),
      legal_vowels_(new std::vector<std::string>) {}

// Shares the message but rebuilds the tables, so the copy has a vowel list of its own. A non-empty
// locale_ is the sign that there is something to rebuild: Init() sets it to at least "-". The path
// is copied by hand because Init() does not touch it.
Phonology::Phonology(const Phonology& other) : Phonology() {
  if (!other.locale_.empty()) Init(other.definitions_);
  source_path_ = other.source_path_;
}

Phonology::~Phonology() {}

bool Phonology::Init(const PhonologyDefinitions& definitions) {
  // The caller passed this object's own message, so the pointer is shared and no copy is made.
  if (&definitions == definitions_.get()) return Init(definitions_);
  // A private copy lets the caller change or destroy its message afterwards; the tables and
  // returned pointers refer to this one.
  auto copy = std::make_shared<PhonologyDefinitions>(definitions);
  DropUnknownFields(copy.get());
  return Init(std::shared_ptr<const PhonologyDefinitions>(std::move(copy)));
}

// Takes the message as it is, without a copy. The first failing step returns false at once and
// leaves the tables built so far in place, so an object whose Init() failed is only partly filled
// and must not be queried as if it were loaded.
bool Phonology::Init(std::shared_ptr<const PhonologyDefinitions> definitions) {
  definitions_ = std::move(definitions);
  if (!SetupPhonemeIndex(&phoneme_index_)) {
    LOG(ERROR) << "Error: !(SetupPhonemeIndex(&phoneme_index_))";
    return false;
  }
  // Has to come before the cluster checks, which look up foreign names here. Being a set, it
  // accepts a name listed twice, unlike the native index.
  foreign_phonemes_.clear();
  for (const PhonemeDefinition& def : definitions_->foreign_phoneme_def()) {
    foreign_phonemes_.insert(def.name());
  }
  if (!SetupPhoneIds(&phone_id_)) {
    LOG(ERROR) << "Error: !(SetupPhoneIds(&phone_id_))";
    return false;
  }
  if (!CheckClusters(definitions_->onset(), false)) {
    LOG(ERROR) << "Checking native onset clusters failed.";
    return false;
  }
  if (!CheckClusters(definitions_->coda(), false)) {
    LOG(ERROR) << "Checking native coda clusters failed.";
    return false;
  }
  if (!CheckClusters(definitions_->foreign_onset(), true)) {
    LOG(ERROR) << "Checking foreign onset clusters failed.";
    return false;
  }
  if (!CheckClusters(definitions_->foreign_coda(), true)) {
    LOG(ERROR) << "Checking foreign coda clusters failed.";
    return false;
  }
  // "en" and "US" give "en-US". On a new object, a failure in the steps above leaves this empty,
  // and a copy of that object then stays empty as well.
  locale_ = definitions_->language() + "-" + definitions_->region();
  if (!wordid_regex_.Compile(definitions_->wordid_definition())) {
    LOG(ERROR) << "Failed to compile wordid_definition regex: "
               << definitions_->wordid_definition();
    return false;
  }
  if (!spelling_regex_.Compile(definitions_->spelling_definition())) {
    LOG(ERROR) << "Failed to compile spelling_definition regex: "
               << definitions_->spelling_definition();
    return false;
  }
  SetupRhymes();
  if (!SetupVowelsAndStress(&stresses_, legal_vowels_.get(), &stress_defs_)) {
    LOG(ERROR) << "Error: !(SetupVowelsAndStress( &stresses_, &legal_vowels_, "
                  "&stress_defs_))";
    return false;
  }
  // Looks consonants up in phoneme_index_, so it depends on the first step.
  if (!CheckCompoundMergeRules()) {
    LOG(ERROR) << "Error: !(CheckCompoundMergeRules())";
    return false;
  }
  if (!SetupPhonemeAlternatives(&phoneme_alternatives_)) {
    LOG(ERROR) << "Error: !(SetupPhonemeAlternatives(&phoneme_alternatives_))";
    return false;
  }
  return true;
}

// Clears first and parses into a separate message, so text that does not parse leaves an empty
// phonology and not the previous one.
bool Phonology::InitFromTextProto(const std::string& text) {
  Clear();
  auto parsed = std::make_shared<PhonologyDefinitions>();
  std::string detail;
  if (!ParseTextMessage(text, parsed.get(), &detail)) {
    LOG(ERROR) << "Phonology definitions that do not parse: " << detail;
    return false;
  }
  DropUnknownFields(parsed.get());
  return Init(std::shared_ptr<const PhonologyDefinitions>(std::move(parsed)));
}

// Brings the object back to the state of a new one. The message is replaced, not emptied, since
// copies made earlier may still share it.
void Phonology::Clear() {
  definitions_ = std::make_shared<const PhonologyDefinitions>();
  locale_.clear();
  source_path_.clear();
  phoneme_index_.clear();
  foreign_phonemes_.clear();
  phone_id_.clear();
  spelling_regex_.Clear();
  wordid_regex_.Clear();
  stress_defs_.clear();
  banned_rhymes_.clear();
  permitted_rhymes_.clear();
  banned_rhymes_ignoring_syllabification_.clear();
  permitted_rhymes_ignoring_syllabification_.clear();
  // A fresh list: holders of the old one keep theirs unchanged.
  legal_vowels_.reset(new std::vector<std::string>);
  stresses_.clear();
  phoneme_alternatives_.clear();
}

// Maps each name to its position in phoneme_def, which is how GetPhonemeDefinition() gets from a
// name to the full definition. emplace() refuses a name that is already there, and that refusal is
// the duplicate check.
bool Phonology::SetupPhonemeIndex(std::map<std::string, int>* index) {
  for (int i = 0; i < definitions_->phoneme_def_size(); ++i) {
    const PhonemeDefinition& def = definitions_->phoneme_def(i);
    if (!index->emplace(def.name(), i).second) {
      LOG(ERROR) << "Duplicate phoneme encountered: " << def.DebugString();
      return false;
    }
  }
  return true;
}

// Numbers the native phonemes and silence together from 0 in byte order of their names: with "t"
// and "a" the ids are a 0, sil 1, t 2. Adding a phoneme therefore shifts the id of each name that
// sorts after it. Foreign phonemes get no id unless they are native too.
bool Phonology::SetupPhoneIds(std::map<std::string, int>* ids) {
  std::set<std::string> names;
  for (const auto& item : phoneme_index_) names.insert(item.first);
  // Silence joins before the numbering so that it takes its sorted place; a phoneme of that name
  // would make the two share one id.
  if (!names.insert(kSilence).second) {
    LOG(ERROR) << "'sil' may not be an existing phoneme in the phonology.";
    return false;
  }
  int id = 0;
  for (const std::string& name : names) {
    if (!ids->emplace(name, id++).second) {
      LOG(ERROR) << "Error: !(InsertIfNotPresent(ids, item.first, id++))";
      return false;
    }
  }
  return true;
}

// Goes on after a bad group so that one run logs all of them, and reports the failure at the end.
bool Phonology::CheckClusters(
    const google::protobuf::RepeatedPtrField<ConsonantCluster>& clusters,
    bool foreign) const {
  bool ok = true;
  for (const ConsonantCluster& cluster : clusters) {
    for (const std::string& group : cluster.group()) {
      const std::vector<std::string> pieces = SplitBlanks(group);
      if (!foreign) {
        if (!AreNativePhonemes(pieces)) {
          LOG(ERROR) << "Cluster definition contains illegal phonemes: "
                     << group;
          ok = false;
        }
        continue;
      }
      // A foreign group must be native throughout or foreign throughout. If "t" is only native and
      // "x" only foreign, then "t" and "x" pass as separate groups, but "t x" fails because "t" is
      // not a foreign phoneme.
      if (AreNativePhonemes(pieces)) continue;
      for (const std::string& piece : pieces) {
        if (!IsForeignPhoneme(piece)) {
          LOG(ERROR) << "Cluster definition contains illegal foreign phonemes: "
                     << group;
          ok = false;
          // One message per group is enough, however many of its pieces are unknown.
          break;
        }
      }
    }
  }
  return ok;
}

// One vowel may hold several codas, hence one row per pair. Every rhyme goes into the plain table;
// those that ignore syllabification are also put into a second one, which IsLegalRhyme() uses when
// the consonant belongs to the next syllable.
void Phonology::SetupRhymes() {
  for (const Rhyme& rhyme : definitions_->banned_rhyme()) {
    for (const std::string& coda : rhyme.coda()) {
      banned_rhymes_.emplace(rhyme.vowel(), coda);
      if (rhyme.ignore_syllabification()) {
        banned_rhymes_ignoring_syllabification_.emplace(rhyme.vowel(), coda);
      }
    }
  }
  for (const Rhyme& rhyme : definitions_->permitted_rhyme()) {
    for (const std::string& coda : rhyme.coda()) {
      permitted_rhymes_.emplace(rhyme.vowel(), coda);
      if (rhyme.ignore_syllabification()) {
        permitted_rhymes_ignoring_syllabification_.emplace(rhyme.vowel(), coda);
      }
    }
  }
}

// Builds the stress tables and then checks that both sides name the same vowels: each phoneme
// marked as a vowel needs some stress, and each vowel with a stress must be such a phoneme. Stress
// 1 with the vowels "e a" adds "a1" and "e1" to the legal list.
bool Phonology::SetupVowelsAndStress(
    std::vector<int>* stresses, std::vector<std::string>* legal_vowels,
    std::map<int, std::set<std::string>>* stress_defs) {
  std::set<std::string> stress_defined;
  for (const StressDefinition& def : definitions_->stress_def()) {
    const std::vector<std::string> pieces = SplitBlanks(def.vowels());
    // The set sorts the vowels and drops repeats, so one definition adds each vowel to the legal
    // list once.
    const std::set<std::string> vowels(pieces.begin(), pieces.end());
    // A stress value may be defined only once; its vowels have to be listed together in that
    // definition.
    if (!stress_defs->emplace(def.stress(), vowels).second) {
      LOG(ERROR) << "Duplicate stress value found in stress definitions: "
                 << def.stress();
      return false;
    }
    stresses->push_back(def.stress());
    for (const std::string& vowel : vowels) {
      stress_defined.insert(vowel);
      legal_vowels->push_back(vowel + std::to_string(def.stress()));
    }
  }
  std::set<std::string> vowels_in_phoneme_defs;
  for (const PhonemeDefinition& def : definitions_->phoneme_def()) {
    if (!def.vowel()) continue;
    if (!vowels_in_phoneme_defs.insert(def.name()).second) {
      LOG(ERROR)
          << "Error: !(InsertIfNotPresent(&vowels_in_phoneme_defs, vowel))";
      return false;
    }
    if (stress_defined.count(def.name()) == 0) {
      LOG(ERROR) << "Vowel in phoneme definitions not found in any stress "
                    "definition: "
                 << def.name();
      return false;
    }
  }
  // The other direction: this catches a vowel that is misspelled in a stress definition or not
  // marked as a vowel among the phonemes.
  for (const std::string& vowel : stress_defined) {
    if (vowels_in_phoneme_defs.count(vowel) == 0) {
      LOG(ERROR) << "Vowel in stress defs not found in phoneme definitions: "
                 << vowel;
      return false;
    }
  }
  return true;
}

// A rule without a '.' is logged but does not change the result; a piece that is not a native
// consonant ends the check with false.
bool Phonology::CheckCompoundMergeRules() const {
  for (const MergeCompounds& rule : definitions_->compound_merge_rules()) {
    if (rule.original().find('.') == std::string::npos) {
      LOG(ERROR) << "Original should have a syllable boundary: "
                 << rule.original();
    }
    if (rule.replacement().find('.') == std::string::npos) {
      LOG(ERROR) << "Replacement should have a syllable boundary: "
                 << rule.replacement();
    }
    std::vector<std::string> pieces = SplitBlanks(rule.original());
    const std::vector<std::string> more = SplitBlanks(rule.replacement());
    pieces.insert(pieces.end(), more.begin(), more.end());
    for (const std::string& piece : pieces) {
      // The boundary marker is the one piece that is not a phoneme. It needs blanks around it:
      // "t.d" would be looked up as a single name and rejected.
      if (piece == ".") continue;
      if (!IsPhoneme(piece) || IsVowel(piece)) {
        LOG(ERROR) << "Consonant in compound rule does not exist, separate "
                   << "them with a single space: " << piece;
        return false;
      }
    }
  }
  return true;
}

bool Phonology::SetupPhonemeAlternatives(
    std::map<std::string, std::vector<std::string>>* alternatives) {
  // Without a fallback map the table stays empty, not even holding each phoneme for itself, so
  // ExpandDiphone() then fails for any unit.
  if (definitions_->phoneme_fallback_map_size() == 0) return true;
  for (const auto& entry : definitions_->phoneme_fallback_map()) {
    // The phoneme heads its own list: "a" with the group "e o" gives a, e, o. ExpandDiphone()
    // keeps this order.
    std::vector<std::string> list =
        SplitBlanks(entry.phoneme() + " " + entry.group());
    if (!alternatives->emplace(entry.phoneme(), std::move(list)).second) {
      LOG(ERROR) << "Two groups of phoneme alternatives found for "
                 << entry.phoneme();
      return false;
    }
  }
  // emplace() leaves existing rows alone, so phonemes with a group keep it and the others stand
  // for themselves.
  for (const auto& item : phoneme_index_) {
    alternatives->emplace(item.first, std::vector<std::string>{item.first});
  }
  // Lets units that begin or end in silence be expanded as well.
  alternatives->emplace(kSilence, std::vector<std::string>{kSilence});
  return true;
}

// Only native phonemes are found. The pointer leads into the current message, so it must not be
// kept across Clear() or a new Init().
const PhonemeDefinition* Phonology::GetPhonemeDefinition(
    const std::string& name) const {
  auto it = phoneme_index_.find(name);
  if (it == phoneme_index_.end()) return nullptr;
  return &definitions_->phoneme_def(it->second);
}

bool Phonology::IsPhoneme(const std::string& name) const {
  return GetPhonemeDefinition(name) != nullptr;
}

bool Phonology::IsForeignPhoneme(const std::string& name) const {
  return foreign_phonemes_.count(name) != 0;
}

// True for an empty list, so a cluster group without any pieces passes the checks.
bool Phonology::AreNativePhonemes(const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    if (!IsPhoneme(name)) return false;
  }
  return true;
}

bool Phonology::AreForeignPhonemes(
    const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    if (!IsForeignPhoneme(name)) return false;
  }
  return true;
}

// -1 can't be mistaken for a phone, as ids start at 0.
int Phonology::GetPhoneId(const std::string& name) const {
  auto it = phone_id_.find(name);
  return it == phone_id_.end() ? -1 : it->second;
}

// Makes one getter per field. An unknown name and a field that is not set both give 0 or false, so
// callers can't tell the two apart. The has_ test matters for enums: an unset one would otherwise
// read as its declared default, which need not be 0.
#define PHONOLOGY_FEATURE(Type, Method, field)                          \
  Type Phonology::Method(const std::string& name) const {               \
    const PhonemeDefinition* def = GetPhonemeDefinition(name);          \
    return def != nullptr && def->has_##field() ? def->field()          \
                                                : static_cast<Type>(0); \
  }

PHONOLOGY_FEATURE(PhonemeDefinition::PlaceOfArticulation,
                  GetPlaceOfArticulation, poa)
PHONOLOGY_FEATURE(PhonemeDefinition::Manner, GetManner, manner)
PHONOLOGY_FEATURE(PhonemeDefinition::Height, GetHeight, height)
PHONOLOGY_FEATURE(PhonemeDefinition::Position, GetPosition, position)
PHONOLOGY_FEATURE(PhonemeDefinition::Length, GetLength, length)
PHONOLOGY_FEATURE(bool, IsVowel, vowel)
PHONOLOGY_FEATURE(bool, IsRounded, rounded)
PHONOLOGY_FEATURE(bool, IsSchwa, schwa)
PHONOLOGY_FEATURE(bool, IsArchiphoneme, archi)
PHONOLOGY_FEATURE(bool, IsClosedSyllable, closed_syllable)
PHONOLOGY_FEATURE(bool, IsSyllabicConsonant, syllabic_consonant)

#undef PHONOLOGY_FEATURE

bool Phonology::IsVoiced(const std::string& name) const {
  // Vowels count as voiced without being marked so. A vowel that is a syllabic consonant does not
  // get this for free and needs its own voiced mark.
  const PhonemeDefinition* def = GetPhonemeDefinition(name);
  if (def == nullptr) return false;
  return def->voiced() || (def->vowel() && !def->syllabic_consonant());
}

bool Phonology::IsFullVowel(const std::string& name) const {
  const PhonemeDefinition* def = GetPhonemeDefinition(name);
  return def != nullptr && def->vowel() && !def->schwa();
}

bool Phonology::IsOpenSyllableVowel(const std::string& name) const {
  const PhonemeDefinition* def = GetPhonemeDefinition(name);
  return def != nullptr && def->vowel() && !def->closed_syllable();
}

bool Phonology::IsObstruent(const std::string& name) const {
  const PhonemeDefinition::Manner manner = GetManner(name);
  return manner == PhonemeDefinition::AFFRICATE ||
         manner == PhonemeDefinition::STOP ||
         manner == PhonemeDefinition::FRICATIVE;
}

bool Phonology::IsPrimaryStress(int stress) const {
  for (int value : definitions_->primary_stress()) {
    if (value == stress) return true;
  }
  return false;
}

bool Phonology::IsSecondaryStress(int stress) const {
  for (int value : definitions_->secondary_stress()) {
    if (value == stress) return true;
  }
  return false;
}

bool Phonology::IsStressed(int stress) const {
  return IsPrimaryStress(stress) || IsSecondaryStress(stress);
}

// A stress that is not defined gives an empty set, the same as one defined without vowels.
std::set<std::string> Phonology::GetStressDefinition(int stress) const {
  auto it = stress_defs_.find(stress);
  return it == stress_defs_.end() ? std::set<std::string>() : it->second;
}

// Takes the bare vowel, "a" with 1 and not "a1", because the sets hold names without stress.
bool Phonology::IsLegalStress(int stress, const std::string& vowel) const {
  auto it = stress_defs_.find(stress);
  return it != stress_defs_.end() && it->second.count(vowel) != 0;
}

// Read afresh from the message, so the order and any repeats are those of the definitions. The
// shared list built by SetupVowelsAndStress() is sorted within each stress: for "e a" with stress
// 1 this gives e1, a1 and that one a1, e1.
std::vector<std::string> Phonology::GetLegalVowels() const {
  std::vector<std::string> result;
  for (const StressDefinition& def : definitions_->stress_def()) {
    for (const std::string& vowel : SplitBlanks(def.vowels())) {
      result.push_back(vowel + std::to_string(def.stress()));
    }
  }
  return result;
}

// Each group of a cluster lists the phonemes allowed at one position. The groups "p t" and "r"
// accept "p r" and "t r", but not "r" alone or "p t r", since the lengths have to agree.
bool Phonology::IsLegalCluster(
    const google::protobuf::RepeatedPtrField<ConsonantCluster>& clusters,
    const std::vector<std::string>& phonemes) const {
  for (const ConsonantCluster& cluster : clusters) {
    if (static_cast<size_t>(cluster.group_size()) != phonemes.size()) continue;
    bool match = true;
    for (size_t k = 0; k < phonemes.size() && match; ++k) {
      match = IsPhonemeInGroup(cluster.group(static_cast<int>(k)), phonemes[k]);
    }
    if (match) return true;
  }
  return false;
}

bool Phonology::IsLegalOnset(const std::vector<std::string>& phonemes,
                             bool allow_foreign) const {
  // No consonants at all is legal without being listed. Foreign clusters are tried only if the
  // caller allows them and no native one matched.
  if (phonemes.empty()) return true;
  if (IsLegalCluster(definitions_->onset(), phonemes)) return true;
  return allow_foreign &&
         IsLegalCluster(definitions_->foreign_onset(), phonemes);
}

bool Phonology::IsLegalCoda(const std::vector<std::string>& phonemes,
                            bool allow_foreign) const {
  if (phonemes.empty()) return true;
  if (IsLegalCluster(definitions_->coda(), phonemes)) return true;
  return allow_foreign &&
         IsLegalCluster(definitions_->foreign_coda(), phonemes);
}

// A vowel with permitted codas accepts only those; a vowel without any accepts whatever is not
// banned. If "a" permits just "t", then "a n" fails although nothing bans it, while another vowel
// may take "n".
bool Phonology::IsLegalRhyme(const std::string& vowel,
                             const std::string& consonant,
                             bool ignoring_syllabification) const {
  const RhymeMap& permitted = ignoring_syllabification
                                  ? permitted_rhymes_ignoring_syllabification_
                                  : permitted_rhymes_;
  const RhymeMap& banned = ignoring_syllabification
                               ? banned_rhymes_ignoring_syllabification_
                               : banned_rhymes_;
  auto range = permitted.equal_range(vowel);
  if (range.first != range.second) {
    bool found = false;
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == consonant) found = true;
    }
    if (!found) return false;
  }
  // Runs for permitted codas too, so a pair that stands in both tables is illegal.
  range = banned.equal_range(vowel);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == consonant) return false;
  }
  return true;
}

bool Phonology::IsLegalRhyme(const std::string& vowel,
                             const std::string& consonant) const {
  return IsLegalRhyme(vowel, consonant, false);
}

// The consonant after the vowel decides. It is the first of the syllable's own coda, or else the
// first of the next onset, where only rules that ignore syllabification apply. With neither, the
// vowel is looked up without a consonant in the plain tables.
bool Phonology::IsLegalRhyme(const LexicalSyllable& syllable,
                             const LexicalSyllable* next) const {
  if (!syllable.coda().empty()) {
    return IsLegalRhyme(syllable.vowel(), syllable.coda().front(), false);
  }
  if (next != nullptr && !next->onset().empty()) {
    return IsLegalRhyme(syllable.vowel(), next->onset().front(), true);
  }
  return IsLegalRhyme(syllable.vowel(), "", false);
}

// Covers only the rules that ignore syllabification; a coda banned just within its own syllable is
// not in the result, though IsLegalRhyme() would reject it.
std::set<std::string> Phonology::GetBannedCodas(
    const std::string& vowel) const {
  std::set<std::string> result;
  auto range = banned_rhymes_ignoring_syllabification_.equal_range(vowel);
  for (auto it = range.first; it != range.second; ++it) {
    result.insert(it->second);
  }
  return result;
}

// An empty result means that no such rule restricts the vowel, not that it allows no coda.
std::set<std::string> Phonology::GetPermittedCodas(
    const std::string& vowel) const {
  std::set<std::string> result;
  auto range = permitted_rhymes_ignoring_syllabification_.equal_range(vowel);
  for (auto it = range.first; it != range.second; ++it) {
    result.insert(it->second);
  }
  return result;
}

// Finds the phoneme that differs in voicing alone. It flips voicing in a copy, blanks the name and
// compares serialized bytes, so every other field must agree, in being set or unset as well as in
// value. The first match in definition order wins. On false the result is untouched, and only an
// unknown phoneme is logged.
bool Phonology::GetVoicingCounterpart(const std::string& phoneme,
                                      std::string* result) const {
  const PhonemeDefinition* def = GetPhonemeDefinition(phoneme);
  if (def == nullptr) {
    LOG(ERROR) << "Phoneme '" << phoneme << "' not found";
    return false;
  }
  PhonemeDefinition target(*def);
  target.set_voiced(!def->voiced());
  target.set_name("");
  const std::string wanted = target.SerializePartialAsString();
  for (const PhonemeDefinition& entry : definitions_->phoneme_def()) {
    PhonemeDefinition candidate(entry);
    candidate.set_name("");
    if (candidate.SerializePartialAsString() == wanted) {
      *result = entry.name();
      return true;
    }
  }
  return false;
}

// Tells which sonorant follows. A consonant that is not a liquid gives "0" whatever comes next.
// After an empty phoneme, a vowel or a liquid, a following liquid or nasal gives its own name, a
// vowel gives "v" and the rest "0". With "n" a nasal and "t" a stop, "a" before "n" gives "n", but
// "t" before "n" gives "0".
std::string Phonology::GetFollowingSonorant(const std::string& phoneme,
                                            const std::string& next) const {
  auto is_liquid = [this](const std::string& name) {
    const PhonemeDefinition::Manner manner = GetManner(name);
    return manner == PhonemeDefinition::APPROXIMANT ||
           manner == PhonemeDefinition::LATERAL;
  };
  if (!phoneme.empty() && !IsVowel(phoneme) && !is_liquid(phoneme)) return "0";
  if (next.empty()) return "0";
  // Tested before the vowel case, so a vowel whose manner is one of these is returned by name and
  // not as "v".
  if (is_liquid(next) || GetManner(next) == PhonemeDefinition::NASAL) {
    return next;
  }
  if (IsVowel(next)) return "v";
  return "0";
}

bool Phonology::HasPhonemeFallbackMap() const {
  return definitions_->phoneme_fallback_map_size() > 0;
}

// Builds the names for a position k in a cluster of n consonants, up to the longest cluster
// defined, native or foreign. With onsets of up to 2 these are i11, i12 and i22, plus #i11 and
// #i12, because only the first consonant can start a word. Codas mirror this: f11, f12, f22, then
// f11# and f22#, where the consonant is the last one.
std::set<std::string> Phonology::GetPositionClasses() const {
  std::set<std::string> classes;
  int onset_max = 0;
  for (const auto* list :
       {&definitions_->onset(), &definitions_->foreign_onset()}) {
    for (const ConsonantCluster& cluster : *list) {
      onset_max = std::max(onset_max, cluster.group_size());
    }
  }
  for (int k = 1; k <= onset_max; ++k) {
    for (int n = k; n <= onset_max; ++n) {
      const std::string name = "i" + std::to_string(k) + std::to_string(n);
      classes.insert(name);
      if (k == 1) classes.insert("#" + name);
    }
  }
  int coda_max = 0;
  for (const auto* list :
       {&definitions_->coda(), &definitions_->foreign_coda()}) {
    for (const ConsonantCluster& cluster : *list) {
      coda_max = std::max(coda_max, cluster.group_size());
    }
  }
  for (int k = 1; k <= coda_max; ++k) {
    for (int n = k; n <= coda_max; ++n) {
      const std::string name = "f" + std::to_string(k) + std::to_string(n);
      classes.insert(name);
      if (n == k) classes.insert(name + "#");
    }
  }
  // Vowel and silence classes do not depend on the clusters and are there even without
  // definitions.
  for (const char* fixed : {"v", "#v", "v#", "#v#", "sil", "#sil#"}) {
    classes.insert(fixed);
  }
  return classes;
}

// Combines every alternative of the left phoneme with every one of the right. If "a" stands for a
// and e, and "t" for itself, then "a-t" gives "a-t" and "e-t". The unit itself comes first, as
// each list starts with its own phoneme.
bool Phonology::ExpandDiphone(const std::string& unit,
                              std::vector<std::string>* out) const {
  const std::vector<std::string> pieces = kelvo::Split(unit, '-');
  if (pieces.size() != 2) {
    LOG(ERROR) << "Current unit is not a diphone: " << unit;
    return false;
  }
  auto left = phoneme_alternatives_.find(pieces[0]);
  if (left == phoneme_alternatives_.end()) {
    LOG(ERROR) << "Failed to find mapping for phoneme: " << pieces[0];
    return false;
  }
  auto right = phoneme_alternatives_.find(pieces[1]);
  if (right == phoneme_alternatives_.end()) {
    LOG(ERROR) << "Failed to find mapping for phoneme: " << pieces[1];
    return false;
  }
  // Reached only once both sides are known, so a failed call leaves the caller's list as it was.
  out->clear();
  out->reserve(left->second.size() * right->second.size());
  for (const std::string& l : left->second) {
    for (const std::string& r : right->second) out->push_back(l + "-" + r);
  }
  return true;
}

// Goes by the vowel mark alone, so syllabic consonants marked as vowels are included. Foreign
// phonemes are left out here and in GetConsonantPhonemes().
std::set<std::string> GetVowelPhonemes(const Phonology& phonology) {
  std::set<std::string> result;
  for (const PhonemeDefinition& def : phonology.definitions().phoneme_def()) {
    if (def.vowel()) result.insert(def.name());
  }
  return result;
}

std::set<std::string> GetConsonantPhonemes(const Phonology& phonology) {
  std::set<std::string> result;
  for (const PhonemeDefinition& def : phonology.definitions().phoneme_def()) {
    if (!def.vowel()) result.insert(def.name());
  }
  return result;
}

// Only the last character decides the stress, but digits are removed everywhere: "a1" gives "a"
// and 1, "a" gives -1, and "a12" gives "a" and 2. LexicalSyllable differs here, as it keeps a
// digit that belongs to the vowel's name. An empty phone leaves the stress as it was, so callers
// should set it beforehand.
void ExtractStress(std::string* phone, int* stress) {
  if (phone->empty()) return;
  // Read before the digits are erased below, which would take the stress with them.
  const char last = phone->back();
  *stress = IsAsciiDigit(last) ? last - '0' : -1;
  phone->erase(std::remove_if(phone->begin(), phone->end(), IsAsciiDigit),
               phone->end());
}

std::string StripStress(const std::string& phone) {
  std::string result = phone;
  result.erase(std::remove_if(result.begin(), result.end(), IsAsciiDigit),
               result.end());
  return result;
}

// Compares whole pieces, not substrings: "h" is not in the group "t th".
bool IsPhonemeInGroup(const std::string& group, const std::string& phoneme) {
  for (const std::string& piece : kelvo::Split(group, ' ')) {
    if (piece == phoneme) return true;
  }
  return false;
}

}  // namespace tts
}  // namespace zovoru
