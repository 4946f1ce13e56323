#include "zovoru/tts/engine/textnorm/base/homograph_role_rules.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using textnorm_testing::FromText;
using Unit = HomographRoleRules::Unit;

// Word classes and rules of a small noun/verb grammar: a noun before "of"
// and after a determiner or a possessive ("-'s"); an -s verb after "he",
// adverbs passed over; a verb before "the" when nothing or a capitalized
// word is before; a noun after a number; the verb of an -ed form after
// "had".
const char kRules[] = R"(
  word_class { name: "det" word: "the" word: "a" }
  word_class { name: "ed_form" word: "-ed" }
  word_class { name: "poss" word: "his" word: "-'s" }
  word_class { name: "adverb" word: "never" word: "often" }
  role_rule { role: "noun" role: "noun_s" slot { offset: 1 word: "of" } }
  role_rule { role: "verb_s" slot { offset: -1 word: "he" }
              skip_class: "adverb" }
  role_rule { role: "noun" role: "noun_s"
              slot { offset: -1 word_class: "det" word_class: "poss" } }
  role_rule { role: "verb" role: "verb_s"
              slot { offset: -1 absent: true }
              slot { offset: 1 word: "the" } }
  role_rule { role: "verb_s"
              slot { offset: -1 capitalized: true not_word_class: "det" }
              slot { offset: -2 } }
  role_rule { role: "noun_s" slot { offset: -1 semclass: "cardinal" } }
  role_rule { role: "verb" slot { offset: -1 word: "had" }
              homograph_class: "ed_form" }
)";

std::vector<HomographDefinition> Readings(const std::string& spelling,
                                          const std::string& noun_role,
                                          const std::string& verb_role) {
  std::vector<HomographDefinition> readings(2);
  readings[0].set_spelling(spelling);
  readings[0].set_wordid(spelling);
  readings[0].set_role(noun_role);
  readings[0].set_is_default(true);
  readings[1].set_spelling(spelling);
  readings[1].set_wordid(spelling + "_v");
  readings[1].set_role(verb_role);
  return readings;
}

// Units from spellings, the nearest first; "Name" is capitalized, "#" a
// cardinal number.
std::vector<Unit> Units(const std::vector<std::string>& spellings) {
  std::vector<Unit> units;
  for (const std::string& spelling : spellings) {
    Unit unit;
    unit.spelling = spelling;
    if (spelling == "Name") {
      unit.spelling = "name";
      unit.capitalized = true;
    }
    if (spelling == "#") unit.semclass = "cardinal";
    units.push_back(unit);
  }
  return units;
}

TEST(HomographRoleRulesTest, ChoosesTheReadingOfTheFirstRuleThatHolds) {
  HomographRoleRules rules;
  std::string error;
  ASSERT_TRUE(rules.Init(FromText<HomographDefinitions>(kRules), &error))
      << error;
  const std::vector<HomographDefinition> base = Readings("w", "noun", "verb");
  const std::vector<HomographDefinition> s_form =
      Readings("ws", "noun_s", "verb_s");
  const std::vector<HomographDefinition> ed_form =
      Readings("wed", "adjective", "verb");
  struct Case {
    const std::vector<HomographDefinition>* readings;
    std::vector<std::string> before;
    std::vector<std::string> after;
    const char* wordid;  // "" for none
    int rule;
  };
  const Case cases[] = {
      {&base, {"the"}, {"of"}, "w", 0},
      {&s_form, {"he"}, {"of"}, "ws", 0},
      {&s_form, {"he"}, {"the"}, "ws_v", 1},
      // The adverbs are passed over, other words are not.
      {&s_form, {"never", "often", "he"}, {}, "ws_v", 1},
      {&s_form, {"always", "he"}, {}, "", -1},
      // A base form has no verb_s reading: the rule is passed over.
      {&base, {"he"}, {"the"}, "", -1},
      {&base, {}, {"the"}, "w_v", 3},
      {&base, {"a"}, {}, "w", 2},
      {&base, {"john's"}, {}, "w", 2},
      {&base, {"'s"}, {}, "", -1},
      {&s_form, {}, {"the"}, "ws_v", 3},
      {&s_form, {"it"}, {"the"}, "", -1},
      {&s_form, {"Name", "and"}, {}, "ws_v", 4},
      {&s_form, {"Name"}, {}, "", -1},
      {&s_form, {"#"}, {}, "ws", 5},
      {&base, {"#"}, {}, "", -1},
      // The rule of the -ed forms holds for their spellings only.
      {&ed_form, {"had"}, {}, "wed_v", 6},
      {&ed_form, {"has"}, {}, "", -1},
      {&base, {"had"}, {}, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readings->front().spelling() + " after " +
                 (c.before.empty() ? "nothing" : c.before.front()));
    int rule = -1;
    const HomographDefinition* chosen =
        rules.Choose(*c.readings, Units(c.before), Units(c.after), &rule);
    EXPECT_EQ(chosen == nullptr ? "" : chosen->wordid(), c.wordid);
    EXPECT_EQ(rule, chosen == nullptr ? -1 : c.rule);
  }
  EXPECT_EQ(rules.Describe(1), "role rule 1 (verb_s: -1)");
  EXPECT_EQ(rules.Describe(6), "role rule 6 (verb: 0 ed_form -1)");
  EXPECT_EQ(rules.Describe(99), "");
}

TEST(HomographRoleRulesTest, ReadingsWithoutRolesAreNotChosen) {
  HomographRoleRules rules;
  std::string error;
  ASSERT_TRUE(rules.Init(FromText<HomographDefinitions>(kRules), &error));
  std::vector<HomographDefinition> readings = Readings("w", "noun", "verb");
  for (HomographDefinition& reading : readings) reading.clear_role();
  EXPECT_FALSE(HomographRoleRules::HasRoles(readings));
  EXPECT_EQ(rules.Choose(readings, Units({"the"}), Units({"of"}), nullptr),
            nullptr);
}

TEST(HomographRoleRulesTest, BadRulesAreRefusedAndLeaveNone) {
  const char* const bad[] = {
      R"(role_rule { role: "noun" slot { offset: -1 word_class: "det" } })",
      R"(role_rule { role: "noun" slot { offset: 1 not_word_class: "x" } })",
      R"(role_rule { role: "noun" slot { offset: 1 } skip_class: "x" })",
      R"(role_rule { role: "noun" slot { offset: 1 } homograph_class: "x" })",
      R"(role_rule { role: "noun" slot { offset: 0 word: "of" } })",
      R"(role_rule { slot { offset: 1 word: "of" } })",
      R"(role_rule { role: "noun" })",
      R"(word_class { name: "a" } word_class { name: "a" })",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    HomographRoleRules rules;
    std::string error;
    ASSERT_TRUE(rules.Init(FromText<HomographDefinitions>(kRules), &error));
    EXPECT_FALSE(rules.Init(FromText<HomographDefinitions>(text), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(rules.empty());
    EXPECT_EQ(rules.Choose(Readings("w", "noun", "verb"), Units({"the"}),
                           Units({"of"}), nullptr),
              nullptr);
  }
}

// An entry with "!" keeps its spelling, or the spellings with its ending,
// out of the class whatever the other entries put in.
TEST(HomographRoleRulesTest, ExcludedEntriesKeepWordsOutOfAClass) {
  HomographRoleRules rules;
  std::string error;
  ASSERT_TRUE(rules.Init(FromText<HomographDefinitions>(R"(
      word_class { name: "plural" word: "-s" word: "men" word: "!-ss"
                   word: "!this" word: "!men" }
      role_rule { role: "verb" slot { offset: -1 word_class: "plural" } })"),
                         &error))
      << error;
  const std::vector<HomographDefinition> base = Readings("w", "noun", "verb");
  const std::pair<const char*, bool> cases[] = {
      {"cats", true}, {"boss", false}, {"glass", false}, {"this", false},
      {"men", false}, {"s", false},    {"ss", true},     {"bus", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(rules.Choose(base, Units({c.first}), {}, nullptr) != nullptr,
              c.second);
  }
}

// Definitions of `rules` role rules, each after a word of a class of
// `endings` endings ("-a0", "-a1" ...) and of `words` words ("w0" ...).
HomographDefinitions LargeClassRules(int endings, int words, int rules) {
  HomographDefinitions definitions;
  HomographWordClass* large = definitions.add_word_class();
  large->set_name("large");
  for (int i = 0; i < endings; ++i) large->add_word("-a" + std::to_string(i));
  for (int i = 0; i < words; ++i) large->add_word("w" + std::to_string(i));
  for (int r = 0; r < rules; ++r) {
    HomographRoleRule* rule = definitions.add_role_rule();
    rule->add_role("verb");
    HomographRoleSlot* slot = rule->add_slot();
    slot->set_offset(-1);
    slot->add_word_class("large");
  }
  return definitions;
}

// A lookup in a word class costs what the spelling looked up is, however
// many endings and words the class holds, and every rule tried is charged
// to the piece's budget: the work grows with the rules tried, and a budget
// that they pass stops the choice with its one record.
TEST(HomographRoleRulesTest, RulesChargeThePieceBudgetWhateverTheClasses) {
  const std::vector<HomographDefinition> base = Readings("w", "noun", "verb");
  struct Case {
    int endings, words, rules;
    const char* before;
    bool chosen;
  };
  const Case cases[] = {
      // Nothing before the homograph is in the class: every rule is tried.
      {10, 10, 100, "zzz", false},
      {100000, 10, 100, "zzz", false},
      {10, 100000, 100, "zzz", false},
      {10, 10, 200, "zzz", false},
      {10, 10, 400, "zzz", false},
      // The first rule holds: "ba99999" ends with an ending, "w7" is a word.
      {100000, 10, 400, "ba99999", true},
      {10, 10, 400, "w7", true},
  };
  std::vector<int64_t> spent;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.endings) + " endings, " +
                 std::to_string(c.words) + " words, " +
                 std::to_string(c.rules) + " rules, " + c.before);
    HomographRoleRules rules;
    std::string error;
    ASSERT_TRUE(
        rules.Init(LargeClassRules(c.endings, c.words, c.rules), &error))
        << error;
    TextWorkBudget budget;
    TextWorkScope scope(&budget);
    int rule = -1;
    EXPECT_EQ(rules.Choose(base, Units({c.before}), {}, &rule) != nullptr,
              c.chosen);
    if (c.chosen) {
      EXPECT_EQ(rule, 0);
    }
    EXPECT_FALSE(budget.Spent());
    spent.push_back(budget.spent());
  }
  // The size of the class costs nothing; the rules cost alike each.
  EXPECT_GT(spent[0], 0);
  EXPECT_EQ(spent[1], spent[0]);
  EXPECT_EQ(spent[2], spent[0]);
  EXPECT_EQ(spent[3], 2 * spent[0]);
  EXPECT_EQ(spent[4], 4 * spent[0]);
  EXPECT_LT(spent[5] * 100, spent[4]);

  // A budget that the rules pass: no reading, one record naming them.
  HomographRoleRules rules;
  std::string error;
  ASSERT_TRUE(rules.Init(LargeClassRules(10, 10, 400), &error)) << error;
  TextWorkBudget budget(spent[4] / 2);
  budget.set_piece("the zzz w");
  TextWorkScope scope(&budget);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(rules.Choose(base, Units({"zzz"}), {}, nullptr), nullptr);
  EXPECT_EQ(rules.Choose(base, Units({"w7"}), {}, nullptr), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(budget.Spent());
  EXPECT_EQ(budget.refused(), 2);
  EXPECT_NE(log.find("Homograph role rules stopped: the piece of text \"the "
                     "zzz w\" spent its budget"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("stopped"), log.rfind("stopped")) << log;
}

// The units around an item, the nearest first, up to a phrase boundary and
// to kUnitsPerSide on each side: in a phrase longer than that on both
// sides, each side holds the kUnitsPerSide items nearest the homograph.
TEST(HomographRoleRulesTest, GathersTheUnitsOfThePhraseOnEachSide) {
  const int side = static_cast<int>(HomographRoleRules::kUnitsPerSide);
  ASSERT_GT(side, 0);
  // "|" ends a phrase; the items of the long phrase are their positions.
  std::vector<std::string> items = {"a", "b", "|"};
  const int first = static_cast<int>(items.size());
  for (int i = 0; i < 2 * side + 3; ++i) items.push_back(std::to_string(i));
  const int count = static_cast<int>(items.size());
  const auto unit_of = [&items](int j, Unit* unit) {
    if (items[j] == "|") return false;
    unit->spelling = items[j];
    return true;
  };
  const auto spellings = [](const std::vector<Unit>& units) {
    std::vector<std::string> out;
    for (const Unit& unit : units) out.push_back(unit.spelling);
    return out;
  };
  // The items from `from` on, `step` apart, `n` of them.
  const auto run = [&items](int from, int step, int n) {
    std::vector<std::string> out;
    for (int j = from; n-- > 0; j += step) out.push_back(items[j]);
    return out;
  };
  std::vector<Unit> before, after;
  // Near the boundary: the side before stops there.
  HomographRoleRules::GatherUnits(first + 1, count, unit_of, &before, &after);
  EXPECT_EQ(spellings(before), run(first, -1, 1));
  EXPECT_EQ(spellings(after), run(first + 2, 1, side));
  // In the middle of the long phrase, both sides are full.
  const int middle = first + side + 1;
  HomographRoleRules::GatherUnits(middle, count, unit_of, &before, &after);
  EXPECT_EQ(spellings(before), run(middle - 1, -1, side));
  EXPECT_EQ(spellings(after), run(middle + 1, 1, side));
  // At the ends of the sequence.
  HomographRoleRules::GatherUnits(0, count, unit_of, &before, &after);
  EXPECT_TRUE(before.empty());
  EXPECT_EQ(spellings(after), run(1, 1, 1));
  HomographRoleRules::GatherUnits(count - 1, count, unit_of, &before, &after);
  EXPECT_EQ(spellings(before), run(count - 2, -1, side));
  EXPECT_TRUE(after.empty());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
