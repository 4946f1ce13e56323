// The role rules of a voice's homograph definitions: conditions on the
// words around a homograph that hold for a whole class of spellings at once
// (after a determiner a noun, after a subject pronoun a verb ...), each
// choosing the reading whose `role` it names. Both homograph resolvers try
// them after a spelling's own conditions and before its default.
//
//   HomographRoleRules rules;
//   if (!rules.Init(definitions, &error)) ...;
//   const HomographDefinition* chosen =
//       rules.Choose(readings, before, after, &rule);
//
// After Init the object is only read. A lookup in a word class costs the
// length of the spelling looked up, however many words and endings the class
// holds (they are indexed by Init); what Choose does is charged to the budget
// of work of the piece of text being worked on (text_work_budget.h), a step
// for every rule tried and for every ending looked up, so that no file of
// rules makes a piece cost more than its budget.
#ifndef ZOVORU_TTS_ENGINE_TEXTNORM_BASE_HOMOGRAPH_ROLE_RULES_H_
#define ZOVORU_TTS_ENGINE_TEXTNORM_BASE_HOMOGRAPH_ROLE_RULES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zovoru/tts/engine/textnorm/homograph_resolution/homograph_definitions.pb.h"

namespace zovoru {
namespace tts {

class HomographRoleRules {
 public:
  // A word around the homograph as the rules see it.
  struct Unit {
    std::string spelling;
    bool capitalized = false;
    std::string semclass;
  };

  // Compiles the word classes and rules of `definitions` (replacing any
  // earlier ones). False with *error set when a rule has no role or no
  // slot, a slot's offset is 0, or a rule names a class that is not
  // defined; the object then holds no rules.
  bool Init(const HomographDefinitions& definitions, std::string* error);

  bool empty() const { return rules_.empty(); }

  // The file the rules came from, which the record of a piece whose budget
  // they spent names; none by default.
  void set_source(const std::string& path);

  // How many units on each side of a homograph the rules are given.
  static constexpr size_t kUnitsPerSide = 6;

  // The units around item `index` of a sequence of `count` items (the words
  // or the tokens of a sentence), the nearest first, up to kUnitsPerSide on
  // each side: `unit_of`(j, unit) fills the unit of item j, or returns
  // false where item j ends the phrase (a pause, punctuation), which ends
  // that side.
  static void GatherUnits(int index, int count,
                          const std::function<bool(int, Unit*)>& unit_of,
                          std::vector<Unit>* before, std::vector<Unit>* after);

  // Whether any of the readings has a role.
  static bool HasRoles(const std::vector<HomographDefinition>& readings);

  // The reading chosen by the first rule that holds for the units `before`
  // the homograph and `after` it (each the nearest first, up to the phrase
  // boundary) and for the readings' spelling (a rule's homograph class),
  // and names a role of one of the readings; null when none does, or when
  // the piece's budget is spent (after its one record). *rule (when not
  // null) receives the rule's index.
  const HomographDefinition* Choose(
      const std::vector<HomographDefinition>& readings,
      const std::vector<Unit>& before, const std::vector<Unit>& after,
      int* rule) const;

  // A short description of rule `index` for the resolvers' traces.
  std::string Describe(int index) const;

 private:
  // Endings, each found by its length and bytes: a lookup tries only the
  // lengths that some ending has.
  struct Endings {
    std::unordered_set<std::string> endings;
    // The distinct lengths of the endings, shortest first.
    std::vector<size_t> lengths;
    void Add(std::string ending);
    // Whether `spelling` is longer than one of the endings and ends with it;
    // adds the lookups made to *steps.
    bool EndOf(const std::string& spelling, int64_t* steps) const;
  };
  struct WordClass {
    std::unordered_set<std::string> words;
    Endings suffixes;
    // The spellings and endings kept out of the class.
    std::unordered_set<std::string> not_words;
    Endings not_suffixes;
  };
  struct Slot {
    int offset = 0;
    bool absent = false;
    std::vector<int> classes;
    std::unordered_set<std::string> words;
    bool capitalized = false;
    std::vector<std::string> semclasses;
    std::vector<int> not_classes;
  };
  struct Rule {
    std::vector<std::string> roles;
    std::vector<Slot> slots;
    int skip_class = -1;
    // The class the homograph's own spelling must be a word of, -1 for any.
    int homograph_class = -1;
  };

  // Each adds the lookups it made to *steps.
  bool InClass(int index, const std::string& spelling, int64_t* steps) const;
  // The unit at `offset` of the slot's side, passing over the words of
  // `skip_class`; null when there is none.
  const Unit* UnitAt(const std::vector<Unit>& units, int offset, int skip_class,
                     int64_t* steps) const;
  bool Holds(const Slot& slot, const Unit* unit, int64_t* steps) const;

  std::vector<WordClass> classes_;
  std::vector<std::string> class_names_;
  std::vector<Rule> rules_;
  // The name under which the rules charge a piece's budget.
  std::string spender_ = "Homograph role rules";
};

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_TEXTNORM_BASE_HOMOGRAPH_ROLE_RULES_H_
