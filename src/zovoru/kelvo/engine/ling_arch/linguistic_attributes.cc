#include "zovoru/kelvo/engine/ling_arch/linguistic_attributes.h"

#include <cfloat>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/common/core/string_utils.h"
#include "zovoru/kelvo/engine/common/core/val.h"
#include "zovoru/kelvo/engine/common/core/work_steps.h"

namespace zovoru {
namespace kelvo {

namespace {

typedef std::vector<const LinguisticItem*> Items;

// The text of a scalar feature; false when absent or not a scalar.
bool TextOf(const LinguisticItem* item, const char* name, std::string* text) {
  if (item == nullptr || !item->Contains(name)) return false;
  const Val* value = item->Get(name);
  switch (value->type) {
    case Val::STRING:
      *text = value->AsString();
      return true;
    case Val::INT:
      *text = kelvo::ToString(static_cast<int64>(value->AsInt()));
      return true;
    case Val::FLOAT:
      *text = kelvo::ToString(value->AsFloat());
      return true;
    case Val::BOOL:
      *text = value->AsBool() ? "true" : "false";
      return true;
    default:
      return false;
  }
}

std::string Decimal(int value) { return kelvo::ToString(value); }

// The daughters of `item`: from its first daughter along next links up to
// and including its last daughter (to the stream's end without one).
Items Daughters(const LinguisticItem* item) {
  Items out;
  if (item == nullptr) return out;
  const LinguisticItem* last = item->last_daughter();
  for (const LinguisticItem* d = item->first_daughter(); d != nullptr;
       d = d->next()) {
    CountWorkSteps();
    out.push_back(d);
    if (d == last) break;
  }
  return out;
}

// The items `depth` levels below `item`, walked as daughters in order.
Items Descendants(const LinguisticItem* item, int depth) {
  Items level;
  if (item == nullptr) return level;
  level.push_back(item);
  for (int i = 0; i < depth; ++i) {
    Items below;
    for (const LinguisticItem* it : level) {
      Items d = Daughters(it);
      below.insert(below.end(), d.begin(), d.end());
    }
    level.swap(below);
  }
  return level;
}

const LinguisticItem* Ancestor(const LinguisticItem* item, int depth) {
  for (int i = 0; i < depth && item != nullptr; ++i) item = item->parent();
  return item;
}

bool HoldsItem(const Items& items, const LinguisticItem* item) {
  for (const LinguisticItem* i : items) {
    CountWorkSteps();
    if (i == item) return true;
  }
  return false;
}

}  // namespace

// What the active memo has walked so far; every table is filled on first
// need.
struct LinguisticWalkMemo::Tables {
  // The descendants of an item `depth` levels down, with the first
  // position of each and, per feature, how many of the first k + 1 have
  // the text "1" in it.
  struct Level {
    Items items;
    bool indexed = false;
    std::unordered_map<const LinguisticItem*, int> first;
    std::map<std::string, std::vector<int>> ones;
  };
  // The utterance's phrases from the first: where each token's phrase
  // counts, and the phrase count; `complete` when every phrase had a name.
  struct PhraseWalk {
    std::unordered_map<const LinguisticItem*, int> token_phrase;
    int count = 1;
    bool complete = true;
  };
  // The words of one list from its first, each one's distances to content
  // words in both directions; not `usable` when a word has no name or the
  // links disagree.
  struct WordWalk {
    bool usable = true;
    std::unordered_map<const LinguisticItem*, int> index;
    std::vector<int> content_after, plain_after, content_before, plain_before;
  };
  // The syllables of one list from its first, each one's distance to the
  // nearest stressed syllable in both directions (0 for none); not `usable`
  // when the links disagree.
  struct SyllableWalk {
    bool usable = true;
    std::unordered_map<const LinguisticItem*, int> index;
    std::vector<int> to_next, to_previous;
  };
  // The words under a list of phrases, numbered from the first phrase.
  struct WordNumbers {
    std::unordered_map<const LinguisticItem*, int> index;
    int count = 0;
  };

  std::map<std::pair<const LinguisticItem*, int>, Level> levels;
  std::unordered_map<const LinguisticItem*, const LinguisticItem*> heads;
  std::map<std::pair<const LinguisticItem*, int>, int> phrase_sums;
  std::unordered_map<const LinguisticItem*, PhraseWalk> phrase_walks;
  std::map<std::pair<const LinguisticItem*, const LinguisticAttributes*>,
           WordWalk>
      word_walks;
  std::unordered_map<const LinguisticItem*, SyllableWalk> syllable_walks;
  std::unordered_map<const LinguisticItem*, WordNumbers> word_numbers;
};

namespace {

thread_local LinguisticWalkMemo::Tables* active_memo = nullptr;

typedef LinguisticWalkMemo::Tables::Level Level;

// The memo's descendant level of (item, depth); null without a memo.
Level* MemoLevel(const LinguisticItem* item, int depth) {
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (memo == nullptr) return nullptr;
  auto found = memo->levels.find({item, depth});
  if (found == memo->levels.end()) {
    found = memo->levels.emplace(std::make_pair(item, depth), Level()).first;
    found->second.items = Descendants(item, depth);
  }
  return &found->second;
}

// The position of `item` among the descendants of `ancestor` `depth` levels
// down (its first occurrence), or -1.
int PositionAmong(const LinguisticItem* ancestor, int depth,
                  const LinguisticItem* item) {
  Level* level = MemoLevel(ancestor, depth);
  if (level == nullptr) {
    const Items items = Descendants(ancestor, depth);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == item) return static_cast<int>(i);
    }
    return -1;
  }
  if (!level->indexed) {
    for (size_t i = 0; i < level->items.size(); ++i) {
      level->first.emplace(level->items[i], static_cast<int>(i));
    }
    level->indexed = true;
  }
  auto found = level->first.find(item);
  return found == level->first.end() ? -1 : found->second;
}

int CountDescendants(const LinguisticItem* item, int depth) {
  const Level* level = MemoLevel(item, depth);
  if (level != nullptr) return static_cast<int>(level->items.size());
  return static_cast<int>(Descendants(item, depth).size());
}

// The first item of the list that `item` is in (walking prev links).
const LinguisticItem* ListHead(const LinguisticItem* item) {
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (memo != nullptr) {
    auto found = memo->heads.find(item);
    if (found != memo->heads.end()) return found->second;
  }
  const LinguisticItem* head = item;
  while (head->prev() != nullptr) {
    CountWorkSteps();
    head = head->prev();
  }
  if (memo != nullptr) {
    // Only items whose prev links lead back here share the head.
    memo->heads.emplace(head, head);
    for (const LinguisticItem* i = head;
         i->next() != nullptr && i->next()->prev() == i; i = i->next()) {
      if (!memo->heads.emplace(i->next(), head).second) break;
    }
  }
  return head;
}

// Forward position among the descendants of the ancestor `depth` levels up;
// `failure` when the item is not met.
int ForwardPosition(const LinguisticItem* item, int depth, int failure) {
  const int position = PositionAmong(Ancestor(item, depth), depth, item);
  if (position >= 0) return position + 1;
  KELVO_LOG_ERROR("Cannot find the position of a given item.");
  return failure;
}

int BackwardPosition(const LinguisticItem* item, int depth, int forward) {
  const int n = CountDescendants(Ancestor(item, depth), depth);
  return n + 1 - forward;
}

// Whether a phrase adds to the phrase count: a named non-pause phrase that
// has a next phrase which has a next phrase too.
bool PhraseCounts(const LinguisticItem* phrase, const std::string& name) {
  return name != "sil" && phrase->next() != nullptr &&
         phrase->next()->next() != nullptr;
}

const char* const kHeights[] = {"close",   "nearclose", "closemid", "mid",
                                "openmid", "nearopen",  "open"};
const char* const kPositions[] = {"front", "nearfront", "central", "nearback",
                                  "back"};
const char* const kClassFeatures[] = {"onset_consonant",
                                      "coda_consonant",
                                      "schwa_vowels",
                                      "full_vowels",
                                      "open_syllable_vowel",
                                      "closed_syllable_vowel",
                                      "one_initial",
                                      "three_initial",
                                      "one_final",
                                      "continuant",
                                      "retroflex",
                                      "strident",
                                      "high_vowel",
                                      "low_vowel",
                                      "coronal",
                                      "semi_vowel",
                                      "lax",
                                      "liquid"};

// The list of strings at `name` of `set`; null (logged when `required`)
// when absent or of another kind.
const std::vector<std::string>* StringList(const TreeMap& set,
                                           const std::string& set_name,
                                           const std::string& name,
                                           bool required) {
  if (!set.Contains(name)) {
    if (required) {
      KELVO_LOG_ERROR("Feature '%s' not defined in %s", name.c_str(),
                      set_name.c_str());
    }
    return nullptr;
  }
  const Val* value = set.Get(name);
  if (value->type != Val::STRING_LIST) {
    KELVO_LOG_ERROR("Feature '%s' of %s is not a list of strings", name.c_str(),
                    set_name.c_str());
    return nullptr;
  }
  return &value->AsStringList();
}

const TreeMap* FeatureSet(const TreeMap& params, const char* name) {
  if (!params.Contains(name)) {
    KELVO_LOG_ERROR("Feature '%s' not defined!", name);
    return nullptr;
  }
  const Val* value = params.Get(name);
  if (value->type != Val::FEATS || value->AsFeats() == nullptr) {
    KELVO_LOG_ERROR("Feature '%s' is not a feature set", name);
    return nullptr;
  }
  return value->AsFeats();
}

}  // namespace

void LogItemDump(const std::string& message, const LinguisticItem* item) {
  KELVO_LOG_ERROR("%s Item dump: %s", message.c_str(),
                  item == nullptr ? "NULL" : item->ToString().c_str());
}

LinguisticAttributes::LinguisticAttributes() = default;

LinguisticAttributes::~LinguisticAttributes() {
  Clear();
  compiled_ = false;
}

void LinguisticAttributes::RegisterFeatures() {
  typedef LinguisticAttributes L;
  const std::pair<const char*, FeatureFunction> entries[] = {
      {"name", &L::Name},
      {"left_stress", &L::LeftStress},
      {"right_stress", &L::Stress},
      {"stress", &L::Stress},
      {"emphasis", &L::Emphasis},
      {"phrasing", &L::Phrasing},
      {"height", &L::Height},
      {"tar_height", &L::TarHeight},
      {"vpos", &L::Vpos},
      {"tar_vpos", &L::TarVpos},
      {"poa", &L::Poa},
      {"manner", &L::MannerFeature},
      {"voicing", &L::Voicing},
      {"rounding", &L::Rounding},
      {"tar_rounding", &L::TarRounding},
      {"voicing_type", &L::VoicingType},
      {"description", &L::Description},
      {"diphthong", &L::Diphthong},
      {"quantity", &L::Quantity},
      {"manner_group", &L::MannerGroup},
      {"diphthong_tar_height", &L::TarHeight},
      {"diphthong_tar_vpos", &L::TarVpos},
      {"diphthong_tar_rounding", &L::TarRounding},
      {"forward_position_of_phoneme_in_syllable",
       &L::ForwardPositionOfPhonemeInSyllable},
      {"backward_position_of_phoneme_in_syllable",
       &L::BackwardPositionOfPhonemeInSyllable},
      {"forward_position_of_syllable_in_word",
       &L::ForwardPositionOfSyllableInWord},
      {"backward_position_of_syllable_in_word",
       &L::BackwardPositionOfSyllableInWord},
      {"forward_position_of_syllable_in_phrase",
       &L::ForwardPositionOfSyllableInPhrase},
      {"backward_position_of_syllable_in_phrase",
       &L::BackwardPositionOfSyllableInPhrase},
      {"backward_position_of_word_in_phrase",
       &L::BackwardPositionOfWordInPhrase},
      {"forward_position_of_word_in_phrase", &L::ForwardPositionOfWordInPhrase},
      {"backward_position_of_phrase_in_utterance",
       &L::BackwardPositionOfPhraseInUtterance},
      {"forward_position_of_phrase_in_utterance",
       &L::ForwardPositionOfPhraseInUtterance},
      {"num_phrases_in_utterance", &L::NumPhrasesInUtterance},
      {"word_type", &L::WordType},
      {"sonorant_pollution", &L::SonorantPollution},
      {"tobi_end_tone", &L::TobiEndTone},
      {"syllable_vowel_name", &L::SyllableVowelName},
      {"word_pos", &L::WordPos},
      {"num_stressed_syllables_before_this_in_phrase",
       &L::NumStressedSylBeforeThisInPhrase},
      {"num_stressed_syllables_after_this_in_phrase",
       &L::NumStressedSylAfterThisInPhrase},
      {"num_syllables_to_previous_stressed_syllable",
       &L::NumSyllablesToPreviousStressedSyl},
      {"num_syllables_to_next_stressed_syllable",
       &L::NumSyllablesToNextStressedSyl},
      {"num_content_words_before_this_in_phrase",
       &L::NumContentWordsBeforeThisInPhrase},
      {"num_content_words_after_this_in_phrase",
       &L::NumContentWordsAfterThisInPhrase},
      {"num_words_to_next_content_word", &L::NumWordsToNextContentWord},
      {"num_words_to_previous_content_word", &L::NumWordsToPreviousContentWord},
      {"forward_position_of_word_in_utterance",
       &L::ForwardPositionOfWordInUtterance},
      {"num_phonemes_in_syllable", &L::NumPhonemesInSyllable},
      {"num_syllables_in_word", &L::NumSyllablesInWord},
      {"num_syllables_in_phrase", &L::NumSyllablesInPhrase},
      {"num_syllables_in_utterance", &L::NumSyllablesInUtterance},
      {"num_words_in_phrase", &L::NumWordsInPhrase},
      {"num_words_in_utterance", &L::NumWordsInUtterance},
  };
  for (const auto& entry : entries)
    feature_functions_[entry.first] = entry.second;
  for (const char* name : kClassFeatures) {
    feature_functions_[name] = &L::PhoneClass;
  }
}

bool LinguisticAttributes::Compile(const TreeMap& params) {
  if (compiled_) return true;
  if (!params.Contains("phone_defs")) {
    KELVO_LOG_ERROR("phone_defs not defined");
    return false;
  }
  // Every required part is checked before anything changes, so a refused
  // tree leaves the object as it was.
  const TreeMap* phone_defs = FeatureSet(params, "phone_defs");
  const TreeMap* word_types = FeatureSet(params, "word_type");
  const TreeMap* features = FeatureSet(params, "features");
  if (phone_defs == nullptr || word_types == nullptr || features == nullptr) {
    return false;
  }
  const std::vector<std::string>* all =
      StringList(*phone_defs, "phone_defs", "all", true);
  const std::vector<std::string>* stress =
      StringList(*features, "features", "stress", true);
  if (all == nullptr || stress == nullptr) return false;
  if (features->Contains("vowel") &&
      StringList(*features, "features", "description", true) == nullptr) {
    return false;
  }

  RegisterFeatures();
  for (const auto& entry : phone_defs->map()) {
    if (entry.second->type != Val::STRING_LIST) continue;
    SymbolSet& set = phone_def_[entry.first];
    set.clear();
    const std::vector<std::string>& list = entry.second->AsStringList();
    for (size_t i = 0; i < list.size(); ++i) {
      set[list[i]] = static_cast<int>(i);
    }
  }
  for (const auto& entry : word_types->map()) {
    if (entry.second->type != Val::STRING_LIST) continue;
    SymbolSet& set = word_type_[entry.first];
    set.clear();
    const std::vector<std::string>& list = entry.second->AsStringList();
    for (size_t i = 0; i < list.size(); ++i) {
      set[list[i]] = static_cast<int>(i);
    }
  }
  phone_mapping_.Build(*all);
  stress_.Clear();
  for (const std::string& value : *stress) stress_.Add(value);

  const std::pair<SymbolTable*, const char*> tables[] = {
      {&sonorant_pollution_, "sonorant_pollution"},
      {&phrasing_, "phrasing"},
      {&height_, "height"},
      {&vpos_, "vpos"},
      {&rounding_, "rounding"},
      {&voicing_, "voicing"},
      {&poa_, "poa"},
      {&manner_, "manner"},
      {&vowel_, "vowel"},
      {&diphthong_tar_height_, "diphthong_tar_height"},
      {&diphthong_tar_vpos_, "diphthong_tar_vpos"},
      {&diphthong_tar_rounding_, "diphthong_tar_rounding"},
      {&quantity_, "quantity"},
      {&manner_group_, "manner_group"},
      {&onset_consonant_, "onset_consonant"},
      {&coda_consonant_, "coda_consonant"},
      {&schwa_vowels_, "schwa_vowels"},
      {&full_vowels_, "full_vowels"},
      {&open_syllable_vowel_, "open_syllable_vowel"},
      {&closed_syllable_vowel_, "closed_syllable_vowel"},
      {&one_initial_, "one_initial"},
      {&three_initial_, "three_initial"},
      {&one_final_, "one_final"},
      {&continuant_, "continuant"},
      {&retroflex_, "retroflex_"},
      {&strident_, "strident"},
      {&high_vowel_, "high_vowel"},
      {&low_vowel_, "low_vowel"},
      {&coronal_, "coronal"},
      {&semi_vowel_, "semi_vowel"},
      {&lax_, "lax"},
      {&liquid_, "liquid"},
      {&wordtype_, "word_type"},
      {&emphasis_, "emphasis"},
  };
  for (const auto& table : tables) {
    if (!features->Contains(table.second)) continue;
    // The vowel table takes its values from the description list.
    const char* source = table.first == &vowel_ ? "description" : table.second;
    const std::vector<std::string>* values =
        StringList(*features, "features", source, false);
    table.first->Clear();
    if (values != nullptr) {
      for (const std::string& value : *values) table.first->Add(value);
    }
    if (table.first == &wordtype_) wordtype_.Add("content");
  }
  compiled_ = true;
  return true;
}

bool LinguisticAttributes::CalculateFeature(
    const LinguisticUtterance& utterance, const std::string& feature_name,
    const LinguisticItem& item, std::string* value) const {
  auto found = feature_functions_.find(feature_name);
  if (found == feature_functions_.end()) {
    KELVO_LOG_ERROR("Couldn't find definition for feature: %s",
                    feature_name.c_str());
    return false;
  }
  if (found->second == &LinguisticAttributes::PhoneClass) *value = feature_name;
  if (!(this->*(found->second))(utterance, item, value)) {
    KELVO_LOG_ERROR("Failed to calculate feature for %s", feature_name.c_str());
    return false;
  }
  return true;
}

bool LinguisticAttributes::GetFeatureDefinition(const std::string& phone,
                                                const std::string& definition,
                                                bool log_missing) const {
  auto found = phone_def_.find(definition);
  if (found == phone_def_.end()) {
    if (log_missing) {
      KELVO_LOG_ERROR("Missing feature definition in phone_def: %s",
                      definition.c_str());
    }
    return false;
  }
  return found->second.count(phone) != 0;
}

bool LinguisticAttributes::GetWordTypeFeatureDefinition(
    const std::string& word, const std::string& definition,
    bool log_missing) const {
  auto found = word_type_.find(definition);
  if (found == word_type_.end()) {
    if (log_missing) {
      KELVO_LOG_ERROR("Missing feature definition in word_type: %s",
                      definition.c_str());
    }
    return false;
  }
  return found->second.count(word) != 0;
}

void LinguisticAttributes::Clear() {
  phone_def_.clear();
  word_type_.clear();
}

// --- Phone-class features.

namespace {

// The phoneme's name, or the item dump with `message` and false.
bool NameChecked(const LinguisticItem& item, std::string* name,
                 const char* message = "Phoneme doesn't have name!") {
  if (TextOf(&item, "name", name)) return true;
  LogItemDump(message, &item);
  return false;
}

}  // namespace

bool LinguisticAttributes::FirstSetHolding(const std::string& phone,
                                           const std::vector<const char*>& sets,
                                           std::string* value) const {
  for (const char* set : sets) {
    if (GetFeatureDefinition(phone, set, true)) {
      *value = set;
      return true;
    }
  }
  return false;
}

bool LinguisticAttributes::Name(const LinguisticUtterance&,
                                const LinguisticItem& item,
                                std::string* value) const {
  if (!TextOf(&item, "name", value)) {
    KELVO_LOG_ERROR("Feature 'name' not found");
    return false;
  }
  return true;
}

bool LinguisticAttributes::Description(const LinguisticUtterance&,
                                       const LinguisticItem& item,
                                       std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (FirstSetHolding(phone, {"vowel", "consonant"}, value)) return true;
  *value = "none";
  KELVO_LOG_ERROR("No description feature for: %s", phone.c_str());
  return false;
}

bool LinguisticAttributes::VowelClass(const LinguisticItem& item,
                                      const std::vector<const char*>& sets,
                                      const char* what,
                                      std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (!GetFeatureDefinition(phone, "vowel", true)) {
    *value = "none";
    return true;
  }
  if (FirstSetHolding(phone, sets, value)) return true;
  KELVO_LOG_ERROR("Couldn't find %s description for \"%s\"", what,
                  phone.c_str());
  return false;
}

bool LinguisticAttributes::Height(const LinguisticUtterance&,
                                  const LinguisticItem& item,
                                  std::string* value) const {
  return VowelClass(
      item, std::vector<const char*>(std::begin(kHeights), std::end(kHeights)),
      "vowel height", value);
}

bool LinguisticAttributes::Vpos(const LinguisticUtterance&,
                                const LinguisticItem& item,
                                std::string* value) const {
  return VowelClass(
      item,
      std::vector<const char*>(std::begin(kPositions), std::end(kPositions)),
      "vowel position", value);
}

bool LinguisticAttributes::Poa(const LinguisticUtterance&,
                               const LinguisticItem& item,
                               std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (GetFeatureDefinition(phone, "vowel", true)) {
    *value = "none";
    return true;
  }
  if (FirstSetHolding(phone,
                      {"labial", "dental", "alveolar", "postalveolar",
                       "palatal", "velar", "glottal", "retroflex"},
                      value)) {
    return true;
  }
  KELVO_LOG_ERROR("Couldn't find place of articulation feature for \"%s\"",
                  phone.c_str());
  return false;
}

bool LinguisticAttributes::GetManner(const std::string& phone,
                                     std::string* value) const {
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (GetFeatureDefinition(phone, "vowel", true)) {
    *value = "none";
    return true;
  }
  if (FirstSetHolding(phone,
                      {"stop", "fricative", "trill", "approximant", "lateral",
                       "nasal", "affricate"},
                      value)) {
    return true;
  }
  KELVO_LOG_ERROR("Cannot find manner feature for \"%s\"", phone.c_str());
  return false;
}

std::string LinguisticAttributes::Manner(const std::string& phone) const {
  std::string value;
  if (!GetManner(phone, &value)) return std::string();
  return value;
}

bool LinguisticAttributes::IsVowel(const std::string& phone) const {
  return GetFeatureDefinition(phone, "vowel", true);
}

bool LinguisticAttributes::MannerFeature(const LinguisticUtterance&,
                                         const LinguisticItem& item,
                                         std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  return GetManner(phone, value);
}

bool LinguisticAttributes::Voicing(const LinguisticUtterance&,
                                   const LinguisticItem& item,
                                   std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (FirstSetHolding(phone, {"voiced", "unvoiced"}, value)) return true;
  KELVO_LOG_ERROR("Couldn't find voicing feature for \"%s\"", phone.c_str());
  return false;
}

bool LinguisticAttributes::Rounding(const LinguisticUtterance&,
                                    const LinguisticItem& item,
                                    std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (FirstSetHolding(phone, {"rounded", "unrounded"}, value)) return true;
  KELVO_LOG_ERROR("Couldn't find rounding feature for \"%s\"", phone.c_str());
  return false;
}

bool LinguisticAttributes::Quantity(const LinguisticUtterance&,
                                    const LinguisticItem& item,
                                    std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (!GetFeatureDefinition(phone, "vowel", true)) {
    *value = "none";
    return true;
  }
  if (FirstSetHolding(phone, {"long", "short"}, value)) return true;
  KELVO_LOG_ERROR("Couldn't find quantity feature for \"%s\"", phone.c_str());
  return false;
}

bool LinguisticAttributes::MannerGroup(const LinguisticUtterance&,
                                       const LinguisticItem& item,
                                       std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  if (FirstSetHolding(phone, {"obstruent", "sonorant"}, value)) return true;
  KELVO_LOG_ERROR("Cannot find manner group feature for \"%s\"", phone.c_str());
  return false;
}

bool LinguisticAttributes::Diphthong(const LinguisticUtterance&,
                                     const LinguisticItem& item,
                                     std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil") {
    *value = "sil";
  } else if (GetFeatureDefinition(phone, "diphthong", true)) {
    *value = "diphthong";
  } else if (GetFeatureDefinition(phone, "vowel", true) ||
             GetFeatureDefinition(phone, "consonant", true)) {
    *value = "none";
  } else {
    KELVO_LOG_ERROR("Couldn't find diphthong feature for \"%s\"",
                    phone.c_str());
    return false;
  }
  return true;
}

bool LinguisticAttributes::VoicingType(const LinguisticUtterance&,
                                       const LinguisticItem& item,
                                       std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (phone == "sil" || GetFeatureDefinition(phone, "unvoiced", true)) {
    *value = "unvoiced";
  } else if (!TextOf(&item, "voicing_type", value)) {
    *value = "none";
  }
  return true;
}

bool LinguisticAttributes::DiphthongTarget(const LinguisticUtterance& utterance,
                                           const LinguisticItem& item,
                                           FeatureFunction plain,
                                           const std::vector<const char*>& sets,
                                           const char* missing,
                                           std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (!GetFeatureDefinition(phone, "diphthong", false)) {
    return (this->*plain)(utterance, item, value);
  }
  for (const char* set : sets) {
    if (GetFeatureDefinition(phone, std::string("target_") + set, false)) {
      *value = set;
      return true;
    }
  }
  KELVO_LOG_ERROR("%s description for \"%s\"", missing, phone.c_str());
  return false;
}

bool LinguisticAttributes::TarHeight(const LinguisticUtterance& utterance,
                                     const LinguisticItem& item,
                                     std::string* value) const {
  return DiphthongTarget(
      utterance, item, &LinguisticAttributes::Height,
      std::vector<const char*>(std::begin(kHeights), std::end(kHeights)),
      "Cannot find vowel height", value);
}

bool LinguisticAttributes::TarVpos(const LinguisticUtterance& utterance,
                                   const LinguisticItem& item,
                                   std::string* value) const {
  return DiphthongTarget(
      utterance, item, &LinguisticAttributes::Vpos,
      std::vector<const char*>(std::begin(kPositions), std::end(kPositions)),
      "Couldn't find vowel target position", value);
}

bool LinguisticAttributes::TarRounding(const LinguisticUtterance& utterance,
                                       const LinguisticItem& item,
                                       std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (!GetFeatureDefinition(phone, "diphthong", true)) {
    return Rounding(utterance, item, value);
  }
  if (GetFeatureDefinition(phone, "target_rounded", true)) {
    *value = "rounded";
  } else if (GetFeatureDefinition(phone, "target_unrounded", true)) {
    *value = "unrounded";
  } else {
    KELVO_LOG_ERROR("Couldn't find rounding feature for \"%s\"", phone.c_str());
    return false;
  }
  return true;
}

bool LinguisticAttributes::PhoneClass(const LinguisticUtterance&,
                                      const LinguisticItem& item,
                                      std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone)) return false;
  if (!GetFeatureDefinition(phone, *value, true)) *value = "none";
  return true;
}

bool LinguisticAttributes::LeftStress(const LinguisticUtterance&,
                                      const LinguisticItem& item,
                                      std::string* value) const {
  const LinguisticItem* prev = item.prev();
  if (prev == nullptr || prev->parent() == nullptr) {
    *value = "-1";
    return true;
  }
  // A syllable without stress is a malformed utterance: reported, not fatal.
  if (!TextOf(prev->parent(), "stress", value)) {
    LogItemDump("Feature 'stress' not defined!", prev->parent());
    return false;
  }
  return true;
}

bool LinguisticAttributes::Stress(const LinguisticUtterance&,
                                  const LinguisticItem& item,
                                  std::string* value) const {
  const LinguisticItem* syllable = item.parent();
  if (syllable == nullptr) {
    *value = "sil";
    return true;
  }
  if (TextOf(syllable, "stress", value)) return true;
  std::string word;
  if (!TextOf(syllable->parent(), "name", &word)) word = "UNKNOWN";
  KELVO_LOG_ERROR("Bad lexicon entry for word \"%s\" (no stress!)",
                  word.c_str());
  return false;
}

bool LinguisticAttributes::Emphasis(const LinguisticUtterance&,
                                    const LinguisticItem& item,
                                    std::string* value) const {
  const LinguisticItem* word =
      item.parent() == nullptr ? nullptr : item.parent()->parent();
  if (!TextOf(word, "emphasis", value)) *value = "false";
  return true;
}

bool LinguisticAttributes::Phrasing(const LinguisticUtterance&,
                                    const LinguisticItem& item,
                                    std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone, "Phoneme doesn't have a name!")) return false;
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  const LinguisticItem* syllable = item.parent();
  const LinguisticItem* word =
      syllable == nullptr ? nullptr : syllable->parent();
  bool question = false;
  if (word != nullptr && word->Contains("question")) {
    const Val* flag = word->Get("question");
    question = flag->type == Val::BOOL && flag->AsBool();
  }
  // A phoneme without a syllable is treated like the end of the sentence.
  const LinguisticItem* next = syllable == nullptr ? nullptr : syllable->next();
  if (next == nullptr || next->next() == nullptr) {
    *value = question ? "s-final-q" : "s-final";
    return true;
  }
  std::string stress;
  if (!TextOf(next, "stress", &stress)) {
    std::string word_name;
    if (!TextOf(word, "name", &word_name)) word_name = "UNKNOWN";
    KELVO_LOG_ERROR(
        "word \"%s\": phone \"%s\": Next syllable does not contain stress!",
        word_name.c_str(), phone.c_str());
    return false;
  }
  *value = stress == "sil" ? "p-final" : "mid";
  return true;
}

// --- Position features.

int LinguisticAttributes::ForwardPositionInParent(
    const LinguisticItem* item) const {
  return ForwardPosition(item, 1, 0);
}
int LinguisticAttributes::ForwardPositionInGrandparent(
    const LinguisticItem* item) const {
  return ForwardPosition(item, 2, -999);
}
int LinguisticAttributes::ForwardPositionInGreatGrandparent(
    const LinguisticItem* item) const {
  return ForwardPosition(item, 3, -999);
}
int LinguisticAttributes::BackwardPositionInParent(
    const LinguisticItem* item) const {
  return BackwardPosition(item, 1, ForwardPositionInParent(item));
}
int LinguisticAttributes::BackwardPositionInGrandparent(
    const LinguisticItem* item) const {
  return BackwardPosition(item, 2, ForwardPositionInGrandparent(item));
}
int LinguisticAttributes::BackwardPositionInGreatGrandparent(
    const LinguisticItem* item) const {
  return BackwardPosition(item, 3, ForwardPositionInGreatGrandparent(item));
}

namespace {

// The memo's walk over the utterance's phrases from the first, or null.
const LinguisticWalkMemo::Tables::PhraseWalk* MemoPhraseWalk(
    const LinguisticUtterance& utterance) {
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (memo == nullptr) return nullptr;
  const LinguisticItem* head = utterance.Phrase()->head();
  auto found = memo->phrase_walks.find(head);
  if (found != memo->phrase_walks.end()) return &found->second;
  LinguisticWalkMemo::Tables::PhraseWalk& walk = memo->phrase_walks[head];
  for (const LinguisticItem* phrase = head; phrase != nullptr;
       phrase = phrase->next()) {
    for (const LinguisticItem* token : Daughters(phrase)) {
      walk.token_phrase.emplace(token, walk.count);
    }
    std::string name;
    if (!TextOf(phrase, "name", &name)) {
      walk.complete = false;
      break;
    }
    if (PhraseCounts(phrase, name)) ++walk.count;
  }
  return &walk;
}

}  // namespace

int LinguisticAttributes::NumPhrases(
    const LinguisticUtterance& utterance) const {
  const auto* walk = MemoPhraseWalk(utterance);
  if (walk != nullptr && walk->complete) return walk->count;
  int count = 1;
  for (const LinguisticItem* phrase = utterance.Phrase()->head();
       phrase != nullptr; phrase = phrase->next()) {
    std::string name;
    if (!TextOf(phrase, "name", &name)) {
      LogItemDump("Phrase does not contain name!", phrase);
      return 0;
    }
    if (PhraseCounts(phrase, name)) ++count;
  }
  return count;
}

int LinguisticAttributes::ForwardPositionOfPhrase(
    const LinguisticUtterance& utterance, const LinguisticItem* phoneme) const {
  const LinguisticItem* token = Ancestor(phoneme, 3);
  const auto* walk = MemoPhraseWalk(utterance);
  if (walk != nullptr && token != nullptr) {
    auto found = walk->token_phrase.find(token);
    if (found != walk->token_phrase.end()) return found->second;
  }
  int count = 1;
  for (const LinguisticItem* phrase = utterance.Phrase()->head();
       phrase != nullptr; phrase = phrase->next()) {
    if (token != nullptr && HoldsItem(Daughters(phrase), token)) {
      return count;
    }
    std::string name;
    if (!TextOf(phrase, "name", &name)) {
      LogItemDump("Phrase does not contain name!", phrase);
      return -999;
    }
    if (PhraseCounts(phrase, name)) ++count;
  }
  KELVO_LOG_ERROR("Failed to find token in phrase");
  return -999;
}

int LinguisticAttributes::BackwardPositionOfPhrase(
    const LinguisticUtterance& utterance, const LinguisticItem* phoneme) const {
  return NumPhrases(utterance) + 1 -
         ForwardPositionOfPhrase(utterance, phoneme);
}

#define KELVO_POSITION_FEATURE(Feature, expression)              \
  bool LinguisticAttributes::Feature(const LinguisticUtterance&, \
                                     const LinguisticItem& item, \
                                     std::string* value) const { \
    *value = Decimal(expression);                                \
    return true;                                                 \
  }
KELVO_POSITION_FEATURE(ForwardPositionOfPhonemeInSyllable,
                       ForwardPositionInParent(&item))
KELVO_POSITION_FEATURE(BackwardPositionOfPhonemeInSyllable,
                       BackwardPositionInParent(&item))
KELVO_POSITION_FEATURE(ForwardPositionOfSyllableInWord,
                       ForwardPositionInParent(item.parent()))
KELVO_POSITION_FEATURE(BackwardPositionOfSyllableInWord,
                       BackwardPositionInParent(item.parent()))
KELVO_POSITION_FEATURE(ForwardPositionOfWordInPhrase,
                       ForwardPositionInGrandparent(Ancestor(&item, 2)))
KELVO_POSITION_FEATURE(BackwardPositionOfWordInPhrase,
                       BackwardPositionInGrandparent(Ancestor(&item, 2)))
KELVO_POSITION_FEATURE(ForwardPositionOfSyllableInPhrase,
                       ForwardPositionInGreatGrandparent(item.parent()))
KELVO_POSITION_FEATURE(BackwardPositionOfSyllableInPhrase,
                       BackwardPositionInGreatGrandparent(item.parent()))
KELVO_POSITION_FEATURE(ForwardPositionOfTokenInPhrase,
                       ForwardPositionInParent(Ancestor(&item, 3)))
KELVO_POSITION_FEATURE(BackwardPositionOfTokenInPhrase,
                       BackwardPositionInParent(Ancestor(&item, 3)))
KELVO_POSITION_FEATURE(ForwardPositionOfSyllableInToken,
                       ForwardPositionInGrandparent(item.parent()))
KELVO_POSITION_FEATURE(BackwardPositionOfSyllableInToken,
                       BackwardPositionInGrandparent(item.parent()))
KELVO_POSITION_FEATURE(NumPhonemesInSyllable, NumDescendants(item.parent(), 1))
KELVO_POSITION_FEATURE(NumSyllablesInWord,
                       NumDescendants(Ancestor(&item, 2), 1))
KELVO_POSITION_FEATURE(NumSyllablesInToken,
                       NumDescendants(Ancestor(&item, 3), 2))
KELVO_POSITION_FEATURE(NumSyllablesInPhrase,
                       NumDescendants(Ancestor(&item, 4), 3))
KELVO_POSITION_FEATURE(NumWordsInPhrase, NumDescendants(Ancestor(&item, 4), 2))
KELVO_POSITION_FEATURE(NumTokensInPhrase, NumDescendants(Ancestor(&item, 4), 1))
KELVO_POSITION_FEATURE(NumSyllablesInUtterance, CountOverPhrases(item, 3))
KELVO_POSITION_FEATURE(NumWordsInUtterance, CountOverPhrases(item, 2))
KELVO_POSITION_FEATURE(NumTokensInUtterance, CountOverPhrases(item, 1))
KELVO_POSITION_FEATURE(NumStressedSylBeforeThisInPhrase,
                       NumOnesUpToItem(item.parent(), "stress", 3))
KELVO_POSITION_FEATURE(NumStressedSylAfterThisInPhrase,
                       NumOnesPastItem(item.parent(), "stress", 3))
#undef KELVO_POSITION_FEATURE

bool LinguisticAttributes::ForwardPositionOfPhraseInUtterance(
    const LinguisticUtterance& utterance, const LinguisticItem& item,
    std::string* value) const {
  *value = Decimal(ForwardPositionOfPhrase(utterance, &item));
  return true;
}

bool LinguisticAttributes::BackwardPositionOfPhraseInUtterance(
    const LinguisticUtterance& utterance, const LinguisticItem& item,
    std::string* value) const {
  *value = Decimal(BackwardPositionOfPhrase(utterance, &item));
  return true;
}

bool LinguisticAttributes::NumPhrasesInUtterance(
    const LinguisticUtterance& utterance, const LinguisticItem&,
    std::string* value) const {
  *value = Decimal(NumPhrases(utterance));
  return true;
}

bool LinguisticAttributes::WordType(const LinguisticUtterance&,
                                    const LinguisticItem& item,
                                    std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone, "Phoneme does not contain name!")) {
    return false;
  }
  if (phone == "sil") {
    *value = "sil";
    return true;
  }
  std::string word;
  if (!TextOf(Ancestor(&item, 2), "name", &word)) {
    LogItemDump("Word does not contain name!", &item);
    return false;
  }
  *value = GetFeatureDefinition(word, "word_type", true) ? word : "content";
  return true;
}

bool LinguisticAttributes::SonorantPollution(const LinguisticUtterance&,
                                             const LinguisticItem& item,
                                             std::string* value) const {
  std::string phone;
  if (!NameChecked(item, &phone, "Phoneme does not contain name!")) {
    return false;
  }
  const bool sonorant = GetFeatureDefinition(phone, "vowel", true) ||
                        GetFeatureDefinition(phone, "approximant", true) ||
                        GetFeatureDefinition(phone, "lateral", true);
  if (!sonorant || item.next() == nullptr) {
    *value = "0";
    return true;
  }
  std::string next;
  if (!TextOf(item.next(), "name", &next)) {
    LogItemDump("Next phoneme does not contain name!", item.next());
    return false;
  }
  if (GetFeatureDefinition(next, "nasal", true) ||
      GetFeatureDefinition(next, "approximant", true) ||
      GetFeatureDefinition(next, "lateral", true)) {
    *value = next;
  } else if (GetFeatureDefinition(next, "vowel", true)) {
    *value = "v";
  } else {
    *value = "0";
  }
  return true;
}

bool LinguisticAttributes::SyllableVowelName(const LinguisticUtterance&,
                                             const LinguisticItem& item,
                                             std::string* value) const {
  for (const LinguisticItem* daughter : Daughters(item.parent())) {
    std::string name;
    if (!TextOf(daughter, "name", &name)) {
      LogItemDump("Phoneme does not contain name!", daughter);
      return false;
    }
    if (GetFeatureDefinition(name, "vowel", true)) {
      *value = name;
      return true;
    }
  }
  *value = "sil";
  return true;
}

bool LinguisticAttributes::WordPos(const LinguisticUtterance&,
                                   const LinguisticItem&,
                                   std::string* value) const {
  *value = "content";
  return true;
}

bool LinguisticAttributes::TobiEndTone(const LinguisticUtterance&,
                                       const LinguisticItem&,
                                       std::string* value) const {
  *value = "L";
  return true;
}

bool LinguisticAttributes::IsFirstPhonemeOfWord(const LinguisticItem* phoneme) {
  const LinguisticItem* word = Ancestor(phoneme, 2);
  return word != nullptr && word->first_daughter() != nullptr &&
         word->first_daughter()->first_daughter() == phoneme;
}

bool LinguisticAttributes::IsLastPhonemeOfWord(const LinguisticItem* phoneme) {
  const LinguisticItem* word = Ancestor(phoneme, 2);
  return word != nullptr && word->last_daughter() != nullptr &&
         word->last_daughter()->last_daughter() == phoneme;
}

bool LinguisticAttributes::IsLastPhonemeOfSyllable(
    const LinguisticItem* phoneme) {
  return phoneme != nullptr && phoneme->parent() != nullptr &&
         phoneme->parent()->last_daughter() == phoneme;
}

std::string LinguisticAttributes::WordStartMark(const LinguisticItem* p) {
  return IsFirstPhonemeOfWord(p) ? "#" : "";
}
std::string LinguisticAttributes::WordEndMark(const LinguisticItem* p) {
  return IsLastPhonemeOfWord(p) ? "#" : "";
}
std::string LinguisticAttributes::SyllableStartMark(const LinguisticItem* p) {
  return p != nullptr && p->parent() != nullptr &&
                 p->parent()->first_daughter() == p
             ? "."
             : "";
}
std::string LinguisticAttributes::SyllableEndMark(const LinguisticItem* p) {
  return IsLastPhonemeOfSyllable(p) ? "." : "";
}
std::string LinguisticAttributes::BoundaryMark(const LinguisticItem* p) {
  if (IsLastPhonemeOfWord(p)) return "#";
  if (IsLastPhonemeOfSyllable(p)) return ".";
  return "-";
}

std::string LinguisticAttributes::SyllablePositionCode(
    const LinguisticItem* phoneme) const {
  std::string phone;
  if (phoneme == nullptr || !TextOf(phoneme, "name", &phone)) {
    LogItemDump("Phoneme doesn't have name!", phoneme);
    return std::string();
  }
  if (phone == "sil") return "sil";
  const Items daughters = Daughters(phoneme->parent());
  std::vector<bool> vowel(daughters.size());
  int onset = 0;
  int coda = 0;
  bool seen = false;
  for (size_t i = 0; i < daughters.size(); ++i) {
    std::string name;
    if (!TextOf(daughters[i], "name", &name)) {
      LogItemDump("Phoneme does not contain name!", daughters[i]);
      return std::string();
    }
    vowel[i] = IsVowel(name);
    if (vowel[i]) {
      seen = true;
    } else if (seen) {
      ++coda;
    } else {
      ++onset;
    }
  }
  int onset_index = 0;
  int coda_index = 0;
  seen = false;
  std::string code;
  for (size_t i = 0; i < daughters.size(); ++i) {
    code = WordStartMark(daughters[i]);
    if (vowel[i]) {
      code += "v";
      seen = true;
    } else if (!seen) {
      code += "i" + Decimal(++onset_index) + Decimal(onset) +
              WordEndMark(daughters[i]);
    } else {
      code += "f" + Decimal(++coda_index) + Decimal(coda) +
              WordEndMark(daughters[i]);
    }
    if (daughters[i] == phoneme) return code;
  }
  return code;
}

// --- Count and distance features.

int LinguisticAttributes::NumDescendants(const LinguisticItem* item,
                                         int depth) const {
  return CountDescendants(item, depth);
}

namespace {

// With a memo: how many of the descendants of `ancestor` `depth` levels down
// have the text "1" in `feature`, counted up to each of them in turn.
const std::vector<int>* MemoOnes(const LinguisticItem* ancestor, int depth,
                                 const std::string& feature) {
  Level* level = MemoLevel(ancestor, depth);
  if (level == nullptr) return nullptr;
  auto found = level->ones.find(feature);
  if (found != level->ones.end()) return &found->second;
  std::vector<int>& ones = level->ones[feature];
  ones.reserve(level->items.size());
  int count = 0;
  for (const LinguisticItem* i : level->items) {
    std::string text;
    if (TextOf(i, feature.c_str(), &text) && text == "1") ++count;
    ones.push_back(count);
  }
  return &ones;
}

}  // namespace

int LinguisticAttributes::NumOnesUnderAncestor(const LinguisticItem* item,
                                               const std::string& feature,
                                               int depth) const {
  const LinguisticItem* ancestor = Ancestor(item, depth);
  const std::vector<int>* ones = MemoOnes(ancestor, depth, feature);
  if (ones != nullptr) return ones->empty() ? 0 : ones->back();
  int count = 0;
  for (const LinguisticItem* i : Descendants(ancestor, depth)) {
    std::string text;
    if (TextOf(i, feature.c_str(), &text) && text == "1") ++count;
  }
  return count;
}

int LinguisticAttributes::NumOnesUpToItem(const LinguisticItem* item,
                                          const std::string& feature,
                                          int depth) const {
  const LinguisticItem* ancestor = Ancestor(item, depth);
  const std::vector<int>* ones = MemoOnes(ancestor, depth, feature);
  if (ones != nullptr) {
    const int position = PositionAmong(ancestor, depth, item);
    if (position >= 0) return (*ones)[position];
  } else {
    int count = 0;
    for (const LinguisticItem* i : Descendants(ancestor, depth)) {
      std::string text;
      if (TextOf(i, feature.c_str(), &text) && text == "1") ++count;
      if (i == item) return count;
    }
  }
  KELVO_LOG_ERROR("Cannot find the position of a given item.");
  return -999;
}

int LinguisticAttributes::NumOnesPastItem(const LinguisticItem* item,
                                          const std::string& feature,
                                          int depth) const {
  return NumOnesUnderAncestor(item, feature, depth) -
         NumOnesUpToItem(item, feature, depth);
}

int LinguisticAttributes::CountOverPhrases(const LinguisticItem& item,
                                           int depth) const {
  const LinguisticItem* phrase = Ancestor(&item, 4);
  if (phrase == nullptr) return 0;
  phrase = ListHead(phrase);
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (memo != nullptr) {
    auto found = memo->phrase_sums.find({phrase, depth});
    if (found != memo->phrase_sums.end()) return found->second;
  }
  const LinguisticItem* head = phrase;
  int count = 0;
  for (; phrase != nullptr; phrase = phrase->next()) {
    count += NumDescendants(phrase, depth);
  }
  if (memo != nullptr) memo->phrase_sums[{head, depth}] = count;
  return count;
}

namespace {

// With a memo: the walk over the list of words that `word` is in, made with
// `attributes`' word types; null without a memo.
const LinguisticWalkMemo::Tables::WordWalk* MemoWordWalk(
    const LinguisticItem* word, const LinguisticAttributes* attributes) {
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (memo == nullptr) return nullptr;
  const LinguisticItem* head = ListHead(word);
  auto found = memo->word_walks.find({head, attributes});
  if (found != memo->word_walks.end()) return &found->second;
  LinguisticWalkMemo::Tables::WordWalk& walk =
      memo->word_walks[{head, attributes}];
  std::vector<bool> sil, content;
  const LinguisticItem* previous = nullptr;
  for (const LinguisticItem* w = head; w != nullptr; w = w->next()) {
    std::string name;
    if (!TextOf(w, "name", &name) || w->prev() != previous ||
        !walk.index.emplace(w, static_cast<int>(sil.size())).second) {
      walk.usable = false;
      return &walk;
    }
    sil.push_back(name == "sil");
    content.push_back(
        !attributes->GetFeatureDefinition(name, "word_type", false));
    previous = w;
  }
  const int n = static_cast<int>(sil.size());
  walk.content_after.assign(n, 0);
  walk.plain_after.assign(n, 0);
  walk.content_before.assign(n, 0);
  walk.plain_before.assign(n, 0);
  for (int i = n - 2; i >= 0; --i) {
    if (sil[i + 1]) continue;
    walk.content_after[i] =
        (content[i + 1] ? 1 : 0) + walk.content_after[i + 1];
    if (!content[i + 1]) walk.plain_after[i] = 1 + walk.plain_after[i + 1];
  }
  for (int i = 1; i < n; ++i) {
    if (sil[i - 1]) continue;
    walk.content_before[i] =
        (content[i - 1] ? 1 : 0) + walk.content_before[i - 1];
    if (!content[i - 1]) walk.plain_before[i] = 1 + walk.plain_before[i - 1];
  }
  return &walk;
}

}  // namespace

bool LinguisticAttributes::ContentWalk(const LinguisticItem& item, bool forward,
                                       bool count_content,
                                       const char* missing_parent,
                                       std::string* value) const {
  const LinguisticItem* word = Ancestor(&item, 2);
  if (word == nullptr) {
    KELVO_LOG_ERROR("%s", missing_parent);
    return false;
  }
  // The memo serves only word types that are defined: a missing definition
  // is logged by every walk.
  const auto* walk =
      phone_def_.count("word_type") != 0 ? MemoWordWalk(word, this) : nullptr;
  if (walk != nullptr && walk->usable) {
    auto found = walk->index.find(word);
    if (found != walk->index.end()) {
      const int i = found->second;
      const std::vector<int>& counts =
          forward ? (count_content ? walk->content_after : walk->plain_after)
                  : (count_content ? walk->content_before : walk->plain_before);
      *value = Decimal(counts[i]);
      return true;
    }
  }
  int count = 0;
  for (const LinguisticItem* w = forward ? word->next() : word->prev();
       w != nullptr; w = forward ? w->next() : w->prev()) {
    std::string name;
    if (!TextOf(w, "name", &name)) {
      LogItemDump("Word doesn't have name!", w);
      return false;
    }
    if (name == "sil") break;
    const bool content = !GetFeatureDefinition(name, "word_type", true);
    if (count_content) {
      if (content) ++count;
    } else {
      if (content) break;
      ++count;
    }
  }
  *value = Decimal(count);
  return true;
}

bool LinguisticAttributes::NumWordsToPreviousContentWord(
    const LinguisticUtterance&, const LinguisticItem& item,
    std::string* value) const {
  return ContentWalk(item, false, false,
                     "Missing parent in NumWordsToPreviousContentWord", value);
}
bool LinguisticAttributes::NumWordsToNextContentWord(const LinguisticUtterance&,
                                                     const LinguisticItem& item,
                                                     std::string* value) const {
  return ContentWalk(item, true, false,
                     "Missing parent in NumWordsToNextContentWord.", value);
}
bool LinguisticAttributes::NumContentWordsBeforeThisInPhrase(
    const LinguisticUtterance&, const LinguisticItem& item,
    std::string* value) const {
  return ContentWalk(item, false, true,
                     "Missing parent in NumContentWordsBeforeThisInPhrase",
                     value);
}
bool LinguisticAttributes::NumContentWordsAfterThisInPhrase(
    const LinguisticUtterance&, const LinguisticItem& item,
    std::string* value) const {
  return ContentWalk(item, true, true,
                     "Missing parent in NumContentWordsAfterThisInPhrase",
                     value);
}

namespace {

bool IsStressed(const LinguisticItem* syllable) {
  std::string stress;
  return TextOf(syllable, "stress", &stress) && stress == "1";
}

// With a memo: the walk over the list of syllables that `syllable` is in;
// null without a memo.
const LinguisticWalkMemo::Tables::SyllableWalk* MemoSyllableWalk(
    const LinguisticItem* syllable) {
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (memo == nullptr) return nullptr;
  const LinguisticItem* head = ListHead(syllable);
  auto found = memo->syllable_walks.find(head);
  if (found != memo->syllable_walks.end()) return &found->second;
  LinguisticWalkMemo::Tables::SyllableWalk& walk = memo->syllable_walks[head];
  std::vector<bool> stressed;
  const LinguisticItem* previous = nullptr;
  for (const LinguisticItem* s = head; s != nullptr; s = s->next()) {
    if (s->prev() != previous ||
        !walk.index.emplace(s, static_cast<int>(stressed.size())).second) {
      walk.usable = false;
      return &walk;
    }
    stressed.push_back(IsStressed(s));
    previous = s;
  }
  const int n = static_cast<int>(stressed.size());
  walk.to_next.assign(n, 0);
  walk.to_previous.assign(n, 0);
  for (int i = n - 2; i >= 0; --i) {
    if (stressed[i + 1]) {
      walk.to_next[i] = 1;
    } else if (walk.to_next[i + 1] != 0) {
      walk.to_next[i] = walk.to_next[i + 1] + 1;
    }
  }
  for (int i = 1; i < n; ++i) {
    if (stressed[i - 1]) {
      walk.to_previous[i] = 1;
    } else if (walk.to_previous[i - 1] != 0) {
      walk.to_previous[i] = walk.to_previous[i - 1] + 1;
    }
  }
  return &walk;
}

}  // namespace

bool LinguisticAttributes::StressedDistance(const LinguisticItem& item,
                                            bool forward,
                                            const char* missing_parent,
                                            std::string* value) const {
  const LinguisticItem* syllable = item.parent();
  if (syllable == nullptr) {
    KELVO_LOG_ERROR("%s", missing_parent);
    return false;
  }
  const auto* walk = MemoSyllableWalk(syllable);
  if (walk != nullptr && walk->usable) {
    auto found = walk->index.find(syllable);
    if (found != walk->index.end()) {
      const int i = found->second;
      *value = Decimal(forward ? walk->to_next[i] : walk->to_previous[i]);
      return true;
    }
  }
  int distance = 0;
  for (const LinguisticItem* s = forward ? syllable->next() : syllable->prev();
       s != nullptr; s = forward ? s->next() : s->prev()) {
    ++distance;
    std::string stress;
    if (TextOf(s, "stress", &stress) && stress == "1") {
      *value = Decimal(distance);
      return true;
    }
  }
  *value = "0";
  return true;
}

bool LinguisticAttributes::NumSyllablesToPreviousStressedSyl(
    const LinguisticUtterance&, const LinguisticItem& item,
    std::string* value) const {
  return StressedDistance(item, false,
                          "Missing parent in NumSyllablesToPreviousStressedSyl",
                          value);
}
bool LinguisticAttributes::NumSyllablesToNextStressedSyl(
    const LinguisticUtterance&, const LinguisticItem& item,
    std::string* value) const {
  return StressedDistance(
      item, true, "Missing parent in NumSyllablesToNextStressedSyl", value);
}

bool LinguisticAttributes::ForwardPositionOfWordInUtterance(
    const LinguisticUtterance&, const LinguisticItem& item,
    std::string* value) const {
  const LinguisticItem* word = Ancestor(&item, 2);
  const LinguisticItem* phrase = Ancestor(&item, 4);
  int index = 0;
  LinguisticWalkMemo::Tables* memo = active_memo;
  if (phrase != nullptr && memo != nullptr) {
    phrase = ListHead(phrase);
    auto found = memo->word_numbers.find(phrase);
    if (found == memo->word_numbers.end()) {
      LinguisticWalkMemo::Tables::WordNumbers& numbers =
          memo->word_numbers[phrase];
      for (const LinguisticItem* p = phrase; p != nullptr; p = p->next()) {
        for (const LinguisticItem* w : Descendants(p, 2)) {
          numbers.index.emplace(w, numbers.count++);
        }
      }
      found = memo->word_numbers.find(phrase);
    }
    auto number = found->second.index.find(word);
    *value = Decimal(number != found->second.index.end() ? number->second
                                                         : found->second.count);
    return true;
  }
  if (phrase != nullptr) {
    while (phrase->prev() != nullptr) phrase = phrase->prev();
    for (; phrase != nullptr; phrase = phrase->next()) {
      for (const LinguisticItem* w : Descendants(phrase, 2)) {
        if (w == word) {
          *value = Decimal(index);
          return true;
        }
        ++index;
      }
    }
  }
  *value = Decimal(index);
  return true;
}

// --- Phone-position codes and substitution costs.

bool LinguisticAttributes::SetPhoneFeatures(LinguisticUtterance* utterance,
                                            bool on_specification,
                                            bool diphone) const {
  std::string prev = "sil";
  for (LinguisticItem* syllable = utterance->Syllable()->head();
       syllable != nullptr; syllable = syllable->next()) {
    std::string word_name;
    if (!TextOf(syllable->parent(), "name", &word_name)) {
      KELVO_LOG_ERROR("Word does not contain name: %s",
                      syllable->parent() == nullptr
                          ? "NULL"
                          : syllable->parent()->ToString().c_str());
      return false;
    }
    const Items daughters = Daughters(syllable);
    std::vector<std::string> names(daughters.size());
    std::vector<bool> vowel(daughters.size());
    int onset_count = 0;
    int coda_count = 0;
    bool seen = false;
    for (size_t i = 0; i < daughters.size(); ++i) {
      if (!TextOf(daughters[i], "name", &names[i])) {
        KELVO_LOG_ERROR("Phoneme does not contain name: %s",
                        daughters[i]->ToString().c_str());
        return false;
      }
      vowel[i] = GetFeatureDefinition(names[i], "vowel", true);
      if (vowel[i]) {
        seen = true;
      } else if (seen) {
        ++coda_count;
      } else {
        ++onset_count;
      }
    }
    int onset = 0;
    int coda = 0;
    seen = false;
    for (size_t i = 0; i < daughters.size(); ++i) {
      LinguisticItem* phoneme = const_cast<LinguisticItem*>(daughters[i]);
      LinguisticItem* target =
          on_specification ? phoneme->first_daughter() : phoneme;
      if (target == nullptr) continue;
      const std::string before = IsFirstPhonemeOfWord(phoneme) ? "#" : "";
      const std::string after = IsLastPhonemeOfWord(phoneme) ? "#" : "";
      std::string code;
      if (names[i] == "sil") {
        code = "sil";
      } else if (vowel[i]) {
        code = before + "v" + after;
        seen = true;
      } else if (!seen) {
        code = before + "i" + Decimal(++onset) + Decimal(onset_count) + after;
      } else {
        code = before + "f" + Decimal(++coda) + Decimal(coda_count) + after;
      }
      const std::string value = diphone ? prev + "-" + code : code;
      if (target->Contains("mf") && target->Get("mf")->type != Val::FEATS) {
        target->Erase("mf");
      }
      target->AddFeatureSet("mf");
      target->Get("mf")->AsFeats()->Set("phon_pos",
                                        new Val(Val::MakeString(value)));
      if (diphone) prev = code;
    }
  }
  for (LinguisticItem* phoneme = utterance->Phoneme()->head();
       phoneme != nullptr; phoneme = phoneme->next()) {
    std::string name;
    if (!TextOf(phoneme, "name", &name)) {
      KELVO_LOG_ERROR("%s Item dump: %s", "Phone doesn't have a name!",
                      phoneme->ToString().c_str());
      return false;
    }
    if (name != "sil") continue;
    if (phoneme->Contains("mf") && phoneme->Get("mf")->type != Val::FEATS) {
      phoneme->Erase("mf");
    }
    phoneme->AddFeatureSet("mf");
    phoneme->Get("mf")->AsFeats()->Set("phon_pos",
                                       new Val(Val::MakeString("#sil#")));
  }
  return true;
}

namespace {

// The "sub" set of cost parameters; null (logged) when absent.
const TreeMap* SubSet(const TreeMap& parameters) {
  if (!parameters.Contains("sub") ||
      parameters.Get("sub")->type != Val::FEATS ||
      parameters.Get("sub")->AsFeats() == nullptr) {
    KELVO_LOG_ERROR("Feature 'sub' not defined!");
    return nullptr;
  }
  return parameters.Get("sub")->AsFeats();
}

float Number(const Val* value) {
  switch (value->type) {
    case Val::INT:
      return static_cast<float>(value->AsInt());
    case Val::FLOAT:
      return value->AsFloat();
    case Val::STRING:
      return StringToFloat(value->AsString());
    default:
      return StringToFloat(Val::ToString(*value));
  }
}

std::string Before(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  return at == std::string::npos ? text : text.substr(0, at);
}

std::string After(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

}  // namespace

float SubstitutionCost(const std::string& feature_name, const std::string& a,
                       const std::string& b, const TreeMap& parameters) {
  if (feature_name == "phon_pos" ||
      feature_name == "joint+segment+this+phon_pos") {
    return PhonPosSubstitutionCost(a, b, parameters);
  }
  return TableSubstitutionCost(a, b, parameters);
}

float TableSubstitutionCost(const std::string& a, const std::string& b,
                            const TreeMap& parameters) {
  if (a == b) return 0.0f;
  const TreeMap* sub = SubSet(parameters);
  if (sub == nullptr) return 0.0f;
  const std::string key = a + "_" + b;
  if (sub->Contains(key)) return Number(sub->Get(key));
  if (!sub->Contains("default")) {
    KELVO_LOG_ERROR("Feature 'default' not defined!");
    return 0.0f;
  }
  return Number(sub->Get("default"));
}

float PhonPosSubstitutionCost(const std::string& a, const std::string& b,
                              const TreeMap& parameters) {
  const TreeMap* sub = SubSet(parameters);
  if (sub == nullptr) return 0.0f;
  if (a == b) return 0.0f;
  if (sub->Contains("word_boundary")) {
    const bool a_boundary = a.find("#-#") != std::string::npos;
    const bool b_boundary = b.find("#-#") != std::string::npos;
    if (a_boundary != b_boundary) return Number(sub->Get("word_boundary"));
    if (sub->size() == 1) return 0.0f;
  }
  const std::string exact = a + "%" + b;
  if (sub->Contains(exact)) return Number(sub->Get(exact));
  const std::string a_left = Before(a, '-'), a_right = After(a, '-');
  const std::string b_left = Before(b, '-'), b_right = After(b, '-');
  float best = FLT_MAX;
  float best_value = 0.0f;  // With no entry to choose, nothing costs.
  for (const auto& entry : sub->map()) {
    const std::string& key = entry.first;
    if (key == "word_boundary") continue;
    const std::string first = Before(key, '%');
    const std::string second = After(key, '%');
    float score = PhonPosMatchCost(a_left, Before(key, '-'));
    score += PhonPosMatchCost(a_right, After(first, '-'));
    score += PhonPosMatchCost(b_left, Before(second, '-'));
    score += PhonPosMatchCost(b_right, After(second, '-'));
    if (score < best) {
      best = score;
      best_value = Number(entry.second);
    }
  }
  return best_value;
}

float PhonPosMatchCost(const std::string& code, const std::string& pattern) {
  if (code == pattern) return 0.0f;
  std::string cb, ct, cn, ca, pb, pt, pn, pa;
  SplitPhonPos(code, &cb, &ct, &cn, &ca);
  SplitPhonPos(pattern, &pb, &pt, &pn, &pa);
  if (ct != pt) {
    return pt == "c" && (ct == "i" || ct == "f") ? 1.0f : 20.0f;
  }
  float cost = 0.0f;
  if (cb != pb) cost += pb == "*" ? 1.0f : 5.0f;
  if (cn != pn) cost += pn == "**" ? 1.0f : 5.0f;
  if (ca != pa) cost += pa == "*" ? 1.0f : 5.0f;
  return cost;
}

void SplitPhonPos(const std::string& code, std::string* boundary_before,
                  std::string* type, std::string* pos_number,
                  std::string* boundary_after) {
  const char first = code.empty() ? '\0' : code[0];
  const char last = code.empty() ? '\0' : code[code.size() - 1];
  *boundary_before = first == '*' ? "*" : first == '#' ? "#" : "~";
  *boundary_after = last == '*' ? "*" : last == '#' ? "#" : "~";
  if (code == "sil") {
    *boundary_before = "#";
    *boundary_after = "#";
    *type = "sil";
    *pos_number = "**";
    return;
  }
  if (code.find('v') != std::string::npos) {
    *type = "v";
    *pos_number = "**";
    return;
  }
  // An empty code or a lone mark has no type and no number.
  const size_t start = (first == '*' || first == '#' || first == '~') ? 1 : 0;
  *type = start < code.size() ? code.substr(start, 1) : std::string();
  *pos_number =
      start + 1 < code.size() ? code.substr(start + 1, 2) : std::string();
}

LinguisticWalkMemo::LinguisticWalkMemo() {
  if (active_memo == nullptr) {
    tables_ = std::make_unique<Tables>();
    active_memo = tables_.get();
  }
}

LinguisticWalkMemo::~LinguisticWalkMemo() {
  if (tables_ != nullptr && active_memo == tables_.get()) {
    active_memo = nullptr;
  }
}

}  // namespace kelvo
}  // namespace zovoru
