#include "zovoru/tts/engine/textnorm/base/homograph_role_rules.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using textnorm_testing::FromText;
using Unit = HomographRoleRules::Unit;

// Word classes and rules of a small noun/verb grammar: a noun before "of"
// and after a determiner or a possessive ("-'s"); an -s verb after "he",
// adverbs passed over; a verb before "the" when nothing or a capitalized
// word is before; a noun after a number.
const char kRules[] = R"(
  word_class { name: "det" word: "the" word: "a" }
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

// The units around an item, the nearest first, up to a phrase boundary and
// to kUnitsPerSide on each side.
TEST(HomographRoleRulesTest, GathersTheUnitsOfThePhraseOnEachSide) {
  const std::vector<std::string> items = {"a", "b", "|", "c", "h", "d", "e",
                                          "f", "g", "i", "j", "k", "l"};
  const auto unit_of = [&items](int j, Unit* unit) {
    if (items[j] == "|") return false;
    unit->spelling = items[j];
    return true;
  };
  const auto spellings = [](const std::vector<Unit>& units) {
    std::string text;
    for (const Unit& unit : units) text += unit.spelling;
    return text;
  };
  std::vector<Unit> before, after;
  HomographRoleRules::GatherUnits(4, static_cast<int>(items.size()), unit_of,
                                  &before, &after);
  EXPECT_EQ(spellings(before), "c");
  EXPECT_EQ(spellings(after), "defgij");
  ASSERT_EQ(HomographRoleRules::kUnitsPerSide, 6u);
  HomographRoleRules::GatherUnits(0, static_cast<int>(items.size()), unit_of,
                                  &before, &after);
  EXPECT_EQ(spellings(before), "");
  EXPECT_EQ(spellings(after), "b");
  HomographRoleRules::GatherUnits(12, static_cast<int>(items.size()), unit_of,
                                  &before, &after);
  EXPECT_EQ(spellings(before), "kjigfe");
  EXPECT_EQ(spellings(after), "");
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
