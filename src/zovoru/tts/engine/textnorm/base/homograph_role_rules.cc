/*
 * Chooses the reading of a homograph from the words around it by ordered role rules. Init turns
 * the definitions into word classes and rules that refer to classes by index; it must succeed
 * before Choose has rules to try. GatherUnits collects the neighbours on each side, nearest first,
 * and Choose tests the rules in order against them, returning the reading for the first rule that
 * holds. Each rule tried is charged to the work budget of the text, and a spent budget ends the
 * search without a choice.
 */
#include "zovoru/tts/engine/textnorm/base/homograph_role_rules.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"

namespace zovoru {
namespace tts {

void HomographRoleRules::set_source(const std::string& path) {
  spender_ = path.empty() ? std::string("Homograph role rules")
                          : "Homograph role rules of \"" + path + "\"";
}

// All or nothing: the old contents go first, and any failure leaves no classes and no rules.
// Classes are read before the rules, so a rule may name any class whatever its place in the
// definitions.
bool HomographRoleRules::Init(const HomographDefinitions& definitions,
                              std::string* error) {
  classes_.clear();
  class_names_.clear();
  rules_.clear();
  std::map<std::string, int> by_name;
  for (const HomographWordClass& source : definitions.word_class()) {
    if (by_name.count(source.name()) > 0) {
      *error = "word class \"" + source.name() + "\" is defined twice";
      classes_.clear();
      class_names_.clear();
      return false;
    }
    // Taken before the push below, so the number is the position the class will have in both
    // classes_ and class_names_, which must stay in step.
    by_name[source.name()] = static_cast<int>(classes_.size());
    WordClass word_class;
    for (const std::string& entry : source.word()) {
      // Entries come in four forms: "king" is a word, "-ing" an ending, "!king" an excluded word
      // and "!-ing" an excluded ending. The length tests let a lone "!" or "-" stand for itself as
      // a word.
      const bool excluded = entry.size() > 1 && entry[0] == '!';
      const std::string word = excluded ? entry.substr(1) : entry;
      if (word.size() > 1 && word[0] == '-') {
        (excluded ? word_class.not_suffixes : word_class.suffixes)
            .Add(word.substr(1));
      } else {
        (excluded ? word_class.not_words : word_class.words).insert(word);
      }
    }
    classes_.push_back(std::move(word_class));
    class_names_.push_back(source.name());
  }
  const auto find_class = [&](const std::string& name, int rule, int* index) {
    auto found = by_name.find(name);
    if (found == by_name.end()) {
      *error = "role rule " + std::to_string(rule) +
               " names the undefined word class \"" + name + "\"";
      return false;
    }
    *index = found->second;
    return true;
  };
  bool ok = true;
  for (int r = 0; ok && r < definitions.role_rule_size(); ++r) {
    const HomographRoleRule& source = definitions.role_rule(r);
    Rule rule;
    if (source.role_size() == 0 || source.slot_size() == 0) {
      *error = "role rule " + std::to_string(r) + " has no role or no slot";
      ok = false;
      break;
    }
    rule.roles.assign(source.role().begin(), source.role().end());
    if ((source.has_skip_class() &&
         !find_class(source.skip_class(), r, &rule.skip_class)) ||
        (source.has_homograph_class() &&
         !find_class(source.homograph_class(), r, &rule.homograph_class))) {
      ok = false;
      break;
    }
    for (const HomographRoleSlot& from : source.slot()) {
      Slot slot;
      // Offsets count neighbours, -1 being the nearest before and 1 the nearest after. UnitAt
      // counts down from the distance and stops at 0; starting from 0 it would go to -1 and never
      // find a unit.
      if (from.offset() == 0) {
        *error = "role rule " + std::to_string(r) + " has a slot at offset 0";
        ok = false;
        break;
      }
      slot.offset = from.offset();
      slot.absent = from.absent();
      slot.capitalized = from.capitalized();
      slot.words.insert(from.word().begin(), from.word().end());
      slot.semclasses.assign(from.semclass().begin(), from.semclass().end());
      for (const std::string& name : from.word_class()) {
        int index;
        // Once a lookup has failed, `ok` stops the later ones, so *error keeps the first undefined
        // name.
        ok = ok && find_class(name, r, &index);
        if (ok) slot.classes.push_back(index);
      }
      for (const std::string& name : from.not_word_class()) {
        int index;
        ok = ok && find_class(name, r, &index);
        if (ok) slot.not_classes.push_back(index);
      }
      if (!ok) break;
      rule.slots.push_back(std::move(slot));
    }
    // A rule is added only when complete; a failure in its slots also ends the outer loop through
    // `ok`.
    if (ok) rules_.push_back(std::move(rule));
  }
  if (!ok) {
    classes_.clear();
    class_names_.clear();
    rules_.clear();
  }
  return ok;
}

bool HomographRoleRules::HasRoles(
    const std::vector<HomographDefinition>& readings) {
  for (const HomographDefinition& reading : readings) {
    if (reading.has_role()) return true;
  }
  return false;
}

// Walks outward from the homograph: with index 2 of 5, `before` gets units 1 and 0 and `after`
// gets 3 and 4, up to kUnitsPerSide each. The order matters, since UnitAt counts from the front of
// either list.
void HomographRoleRules::GatherUnits(
    int index, int count, const std::function<bool(int, Unit*)>& unit_of,
    std::vector<Unit>* before, std::vector<Unit>* after) {
  before->clear();
  after->clear();
  for (const int step : {-1, 1}) {
    std::vector<Unit>* side = step < 0 ? before : after;
    for (int j = index + step;
         j >= 0 && j < count && side->size() < kUnitsPerSide; j += step) {
      Unit unit;
      // The first position without a unit closes the side, so words beyond it cannot influence the
      // choice.
      if (!unit_of(j, &unit)) break;
      side->push_back(std::move(unit));
    }
  }
}

// Keeps the distinct lengths sorted beside the set: "ing", "ed" and "ly" give lengths {2, 3}. The
// length is read before the string is moved away.
void HomographRoleRules::Endings::Add(std::string ending) {
  const size_t length = ending.size();
  if (!endings.insert(std::move(ending)).second) return;
  const auto at = std::lower_bound(lengths.begin(), lengths.end(), length);
  if (at == lengths.end() || *at != length) lengths.insert(at, length);
}

// Makes one lookup per distinct length instead of one per ending, each counted as a step. For
// "walking" and lengths {2, 3}, "ng" misses and "ing" is found after two steps.
bool HomographRoleRules::Endings::EndOf(const std::string& spelling,
                                        int64_t* steps) const {
  if (endings.empty()) return false;
  std::string ending;
  for (const size_t length : lengths) {
    // An ending must be shorter than the word, so "ing" does not match the word "ing" itself. As
    // the lengths ascend, no later one can fit either.
    if (length >= spelling.size()) break;
    ++*steps;
    ending.assign(spelling, spelling.size() - length, length);
    if (endings.count(ending) > 0) return true;
  }
  return false;
}

// Exclusions are tested first and win: with "-ing" and "!king", "walking" is in the class and
// "king" is not.
bool HomographRoleRules::InClass(int index, const std::string& spelling,
                                 int64_t* steps) const {
  const WordClass& word_class = classes_[index];
  ++*steps;
  if (word_class.not_words.count(spelling) > 0 ||
      word_class.not_suffixes.EndOf(spelling, steps)) {
    return false;
  }
  return word_class.words.count(spelling) > 0 ||
         word_class.suffixes.EndOf(spelling, steps);
}

// Units of the skip class are passed over without being counted. With offset -2, "the" in the skip
// class and the units "the", "old", "man", "old" counts as one and "man" is returned. The sign is
// ignored here, as the caller has already picked the side; null means that the side has too few
// units.
const HomographRoleRules::Unit* HomographRoleRules::UnitAt(
    const std::vector<Unit>& units, int offset, int skip_class,
    int64_t* steps) const {
  int remaining = std::abs(offset);
  for (const Unit& unit : units) {
    if (skip_class >= 0 && InClass(skip_class, unit.spelling, steps)) {
      continue;
    }
    if (--remaining == 0) return &unit;
  }
  return nullptr;
}

bool HomographRoleRules::Holds(const Slot& slot, const Unit* unit,
                               int64_t* steps) const {
  // An absent slot asks only that there is no unit; its other conditions are not looked at.
  if (slot.absent) return unit == nullptr;
  if (unit == nullptr) return false;
  // Excluded classes veto first, whatever else the slot would accept.
  for (int index : slot.not_classes) {
    if (InClass(index, unit->spelling, steps)) return false;
  }
  // With no positive condition left, any unit that escaped the veto will do.
  if (slot.classes.empty() && slot.words.empty() && !slot.capitalized &&
      slot.semclasses.empty()) {
    return true;
  }
  // The positive conditions are alternatives: one that fits is enough.
  if (slot.capitalized && unit->capitalized) return true;
  if (slot.words.count(unit->spelling) > 0) return true;
  for (int index : slot.classes) {
    if (InClass(index, unit->spelling, steps)) return true;
  }
  for (const std::string& semclass : slot.semclasses) {
    if (unit->semclass == semclass) return true;
  }
  return false;
}

// Earlier rules take precedence. Null means that no rule held or that the budget ran out, and
// *rule is then left as it was.
const HomographDefinition* HomographRoleRules::Choose(
    const std::vector<HomographDefinition>& readings,
    const std::vector<Unit>& before, const std::vector<Unit>& after,
    int* rule) const {
  TextWorkScope work;
  TextWorkSpender spender(spender_);
  // The conditional yields a temporary string, which the reference keeps alive to the end of the
  // function.
  const std::string& spelling =
      readings.empty() ? std::string() : readings.front().spelling();
  for (size_t r = 0; r < rules_.size(); ++r) {
    const Rule& candidate = rules_[r];
    // A step for the rule, its roles and the readings they are sought in,
    // and one for each lookup in a word class.
    int64_t steps =
        1 + static_cast<int64_t>(candidate.roles.size() * readings.size());
    const HomographDefinition* chosen = nullptr;
    if (candidate.homograph_class < 0 ||
        (!readings.empty() &&
         InClass(candidate.homograph_class, spelling, &steps))) {
      // Roles form the outer loop, so the order in the rule decides before the order of the
      // readings does.
      for (const std::string& role : candidate.roles) {
        for (const HomographDefinition& reading : readings) {
          if (reading.has_role() && reading.role() == role) {
            chosen = &reading;
            break;
          }
        }
        if (chosen != nullptr) break;
      }
    }
    bool holds = chosen != nullptr;
    // All slots must hold; the first that fails ends the rule and saves the remaining lookups.
    for (size_t s = 0; holds && s < candidate.slots.size(); ++s) {
      const Slot& slot = candidate.slots[s];
      const Unit* unit = UnitAt(slot.offset < 0 ? before : after, slot.offset,
                                candidate.skip_class, &steps);
      holds = Holds(slot, unit, &steps);
    }
    // Charged before the result is used, so even a rule that holds gives no reading once the
    // budget is spent.
    if (!work.Charge(steps)) {
      ReportTextWorkSpent(spender_, spelling);
      return nullptr;
    }
    if (!holds) continue;
    if (rule != nullptr) *rule = static_cast<int>(r);
    return chosen;
  }
  return nullptr;
}

std::string HomographRoleRules::Describe(int index) const {
  // An index out of range gives an empty text, so a caller can pass a number that stands for no
  // rule.
  if (index < 0 || index >= static_cast<int>(rules_.size())) return "";
  const Rule& rule = rules_[index];
  // Rule 0 with roles noun and verb and one slot at -1 for a class "det" reads "role rule 0
  // (noun/verb: -1 det)". Single words, capitalization, semclasses and the skip class are not
  // shown.
  std::string text = "role rule " + std::to_string(index) + " (";
  for (size_t i = 0; i < rule.roles.size(); ++i) {
    text += (i > 0 ? "/" : "") + rule.roles[i];
  }
  text += ":";
  // Offset 0 marks the homograph itself; Init refuses it for slots, so the two cannot be confused.
  if (rule.homograph_class >= 0) {
    text += " 0 " + class_names_[rule.homograph_class];
  }
  for (const Slot& slot : rule.slots) {
    text += " " + std::to_string(slot.offset);
    if (slot.absent) text += " none";
    for (int c : slot.classes) text += " " + class_names_[c];
    for (int c : slot.not_classes) text += " !" + class_names_[c];
  }
  return text + ")";
}

}  // namespace tts
}  // namespace zovoru
