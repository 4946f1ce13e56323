/*
 * Drives the resolver from text-format definitions and tokens and checks the resulting tokens
 * together with the diagnostic notes and the error log. Most tests go through the fixture's Run,
 * which builds a fresh resolver and utterance, so no state passes between runs except the grammar,
 * which SetUp loads, and the captured log. In the tests that choose between several readings, the
 * first definition is usually the one that the fallback would take, so another result proves that
 * a condition was at work.
 */
#include "zovoru/tts/engine/textnorm/homograph_resolution/resolve_token_homographs.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using ::testing::HasSubstr;
using textnorm_testing::FromText;

// Flattens the notes of all diagnostic streams into one list, in the order they were recorded, so
// that tests can count them and compare them by position.
std::vector<std::string> Notes(const Utterance& utterance) {
  std::vector<std::string> notes;
  for (const auto& stream :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    for (const auto& operation : stream.operation()) {
      notes.push_back(operation.code_diagnostic());
    }
  }
  return notes;
}

class ResolveTokenHomographsTest : public ::testing::Test {
 protected:
  // Both rules accept "lead". TO_CARDINAL produces text that parses as token fields, while GARBAGE
  // rewrites successfully but yields text that cannot be merged, so the two kinds of failure can
  // be tested apart.
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("TO_CARDINAL", Cross("lead", "cardinal { integer: \"1\" }"));
    archive.Add("GARBAGE", Cross("lead", "%%% {"));
    ASSERT_TRUE(archive.LoadInto(&grammar_));
  }

  // Runs the resolver (definitions in the text format) over the tokens (the
  // text format of a linguistic structure) and returns the utterance.
  Utterance Run(const std::string& definitions, const std::string& tokens,
                const std::string& sentence = "") {
    ResolveTokenHomographs resolver;
    EXPECT_TRUE(resolver.SetupFromDefinitions(
        &grammar_, FromText<HomographDefinitions>(definitions)));
    Utterance utterance;
    *utterance.mutable_linguistic() = FromText<LinguisticStructure>(tokens);
    // Without a sentence the say list stays empty, which is what the tests that do not deal with
    // levels need.
    if (!sentence.empty()) {
      *utterance.mutable_sentence() = FromText<Sentence>(sentence);
    }
    ::testing::internal::CaptureStderr();
    // Stderr is captured just around Apply, so log_ holds the errors of this resolution and not
    // those of the setup. Diagnostics are on because the tests read the notes.
    EXPECT_TRUE(resolver.Apply(&utterance, /*diagnostics=*/true));
    log_ = ::testing::internal::GetCapturedStderr();
    return utterance;
  }

  GrmManager grammar_;
  std::string log_;
};

// The decision order over the neighbours, the sentence and the token.
TEST_F(ResolveTokenHomographsTest, DecisionOrder) {
  // Two definitions are needed, as a single one would be applied without looking at its
  // conditions. The placeholders take the conditions of "a" and "b". Since "a" comes first and is
  // the fallback, "b" can win only through its condition.
  const char kTwo[] = R"(
    definition { spelling: "lead" wordid: "a" %s }
    definition { spelling: "lead" wordid: "b" %s })";
  // The trace column tells which step decided, which the word id alone would not show. It starts
  // at the bracket that closes the word id, and it is empty both for the default and for the
  // fallback.
  const struct {
    std::string first, second;  // conditions of the two definitions
    std::string tokens;         // "lead" is the homograph token
    std::string id;
    std::string trace;  // the end of the note, "" for no note
  } cases[] = {
      {"", R"(context { pattern: "the lead" })",
       R"(tokens { name: "The" spelling: "the" }
          tokens { name: "Lead" spelling: "lead" })",
       "b", "] based on large context [the lead]"},
      {"", R"(context { pattern: "lead the" index: 0 })",
       R"(tokens { spelling: "lead" } tokens { name: "the" })", "b",
       "] based on large context [lead the] index [0]"},
      {"", R"(context { pattern: "lead" full_match_only: true })",
       R"(tokens { phrase_break: true } tokens { spelling: "lead" }
          tokens { phrase_break: true })",
       "b", "] based on large context [lead]"},
      {"", R"(follow_semclass: "cardinal")",
       R"(tokens { cardinal { integer: "3" } } tokens { spelling: "lead" })",
       "b", "] based on previous semclass [cardinal]"},
      // Behind a punctuation token the token after it is compared.
      {"", R"(before_semclass: "cardinal")",
       R"(tokens { spelling: "lead" } tokens { type: PUNCT name: "," }
          tokens { cardinal { integer: "3" } } tokens { name: "x" })",
       "b", "] based on semclass after sil [cardinal]"},
      {"", R"(follow_word: "very")",
       R"(tokens { name: "very" } tokens { spelling: "lead" })", "b",
       "] based on previous word [very]"},
      // A stop word by spelling is still a word by its name.
      {"", R"(before_word: "Very" stop_word: "very")",
       R"(tokens { spelling: "lead" } tokens { name: "Very" spelling: "very" })",
       "b", "] based on next word [Very]"},
      // Punctuation before the homograph: sentence initial.
      {"", "sentence_initial: true",
       R"(tokens { type: PUNCT name: "," } tokens { spelling: "lead" }
          tokens { name: "x" })",
       "b", "] as sentence initial."},
      {"", "follow_proper: true",
       R"(tokens { name: "Smith" type: WORD } tokens { spelling: "lead" }
          tokens { name: "x" })",
       "b", "] as previous word is proper."},
      {R"(text: "lead")", R"(text: "Lead")",
       R"(tokens { name: "x" } tokens { name: "Lead" spelling: "lead" }
          tokens { name: "x" })",
       "b", "] by case-sensitive text."},
      {"", R"(pos_category: "NOUN")",
       R"(tokens { name: "x" } tokens { spelling: "lead"
          syntax { category: "NOUN" } } tokens { name: "x" })",
       "b", "] based on POS category [NOUN]"},
      {"", "is_default: true",
       R"(tokens { name: "x" } tokens { spelling: "lead" } tokens { name: "x" })",
       "b", ""},
      // Nothing holds: the first definition, without a note.
      {"", "",
       R"(tokens { name: "x" } tokens { spelling: "lead" } tokens { name: "x" })",
       "a", ""},
  };
  for (const auto& c : cases) {
    char definitions[1024];
    snprintf(definitions, sizeof(definitions), kTwo, c.first.c_str(),
             c.second.c_str());
    const Utterance utterance = Run(definitions, c.tokens);
    const LinguisticStructure& structure = utterance.linguistic();
    const Token* token = nullptr;
    // The token is found by its spelling, since its index differs between the cases. This works
    // because both readings give a word id, which leaves the spelling in place.
    for (const Token& t : structure.tokens()) {
      if (t.spelling() == "lead") token = &t;
    }
    ASSERT_NE(token, nullptr) << c.trace;
    EXPECT_EQ(token->wordid(), c.id) << c.second;
    EXPECT_EQ(token->type(), Token::HOMOGRAPH) << c.second;
    const std::vector<std::string> notes = Notes(utterance);
    // Two cases have no trace of their own. The fallback to "a" must leave no note, while the
    // default for "b" must leave exactly one, worded differently from the other steps.
    if (c.trace.empty()) {
      if (c.id == "a") {
        EXPECT_TRUE(notes.empty());
      } else {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_THAT(notes[0], HasSubstr("] to default: [b]"));
      }
    } else {
      // One note exactly: a step that was tried and did not hold must not leave a trace.
      ASSERT_EQ(notes.size(), 1u) << c.second;
      EXPECT_THAT(notes[0], HasSubstr("] to [b" + c.trace)) << c.second;
      EXPECT_EQ(notes[0].rfind("Resolving [", 0), 0u);
    }
  }
}

TEST_F(ResolveTokenHomographsTest, TokenSelection) {
  // The sole definition asks for the end of the sentence, yet no "lead" here is the last token.
  // That the readings are applied nevertheless shows that a single rule is not tested.
  const char kOne[] = R"(definition { spelling: "lead" wordid: "x"
                                      sentence_final: true })";
  const Utterance utterance = Run(kOne, R"(
      tokens { spelling: "lead" skip: true wordid: "kept" }
      tokens { spelling: "lead" skip: true }
      tokens { name: "lead" }
      tokens { name: "lead" verbatim: "lead" }
      tokens { name: "lead" spelling: "" verbatim: "lead" }
      tokens { name: "x" })");
  const LinguisticStructure& s = utterance.linguistic();
  EXPECT_EQ(s.tokens(0).wordid(), "kept");
  EXPECT_EQ(s.tokens(1).wordid(), "x");  // a single rule, whatever it says
  // It has a name but neither a spelling nor a verbatim field, so it is not looked up at all.
  EXPECT_FALSE(s.tokens(2).has_wordid());
  EXPECT_EQ(s.tokens(3).wordid(), "x");
  EXPECT_EQ(s.tokens(3).spelling(), "lead");  // set to the key
  EXPECT_EQ(s.tokens(4).wordid(), "x");
  EXPECT_TRUE(s.tokens(4).has_spelling());
  EXPECT_EQ(s.tokens(4).spelling(), "");  // present but empty stays
  const std::vector<std::string> notes = Notes(utterance);
  ASSERT_GE(notes.size(), 2u);
  // Notes follow the order of the tokens: the first token is skipped and the second is resolved,
  // although it is marked skip too, because it has no word id.
  EXPECT_THAT(notes[0], HasSubstr("Skipping resolution for token ["));
  EXPECT_THAT(notes[1], HasSubstr("] to [x] as there is only one rule."));
}

TEST_F(ResolveTokenHomographsTest, A11yLevel) {
  // The definitions are deliberately not sorted by level, with the intermediate one last, so
  // picking the first that qualifies would give "all" where "mid" is expected. "plain" has no
  // level and is reached only by the fallback.
  const char kDefinitions[] = R"(
    definition { spelling: "lead" wordid: "plain" }
    definition { spelling: "lead" wordid: "basic" textnorm_level: TEXTNORM_BASIC }
    definition { spelling: "lead" wordid: "all" textnorm_level: TEXTNORM_ALL }
    definition { spelling: "lead" wordid: "mid" textnorm_level: TEXTNORM_INTERMEDIATE })";
  const char kSentence[] = R"(
      say { text: "a" textnorm_level: TEXTNORM_INTERMEDIATE }
      say { text: "b" textnorm_level: TEXTNORM_ALL }
      say { text: "c" })";
  // Parent 0 is the intermediate say: "basic" is too low, "all" and "mid" qualify, and the lower
  // one, "mid", wins. Parent 1 asks for the full level, which leaves "all" alone. The other cases
  // skip the step and end with "plain".
  const struct {
    std::string links;
    std::string id;
  } cases[] = {
      {"links { parent: 0 }", "mid"},
      {"links { parent: 1 }", "all"},
      {"links { parent: 2 }", "plain"},  // no level on the say
      {"links { parent: -1 }", "plain"},
      {"", "plain"},
      // A parent outside the say list skips the step instead of reading
      // past the list.
      {"links { parent: 3 }", "plain"},
      {"links { parent: 1000 }", "plain"},
  };
  for (const auto& c : cases) {
    const Utterance utterance =
        Run(kDefinitions,
            "tokens { name: \"x\" } tokens { spelling: \"lead\" " + c.links +
                " } tokens { name: \"y\" }",
            kSentence);
    EXPECT_EQ(utterance.linguistic().tokens(1).wordid(), c.id) << c.links;
  }
  // Run once more to read the note. It is the first one, as the level step comes before the
  // context tests.
  const Utterance utterance = Run(
      kDefinitions,
      R"(tokens { name: "x" } tokens { spelling: "lead" links { parent: 0 } })",
      kSentence);
  EXPECT_THAT(Notes(utterance)[0],
              HasSubstr("] to [mid] based on a11y level."));
}

TEST_F(ResolveTokenHomographsTest, TranslationRules) {
  // All four definitions are defaults, so one step tries them in turn: the first gives output that
  // cannot be merged, the second names a rule that does not exist, the third has neither rule nor
  // word id, and the fourth succeeds. Each failure has to pass on to the next definition.
  const Utterance utterance = Run(R"(
      definition { spelling: "lead" wordid: "bad" translation_rule: "GARBAGE"
                   is_default: true }
      definition { spelling: "lead" wordid: "missing" translation_rule: "NONE"
                   is_default: true }
      definition { spelling: "lead" wordid: "" is_default: true }
      definition { spelling: "lead" wordid: "card"
                   translation_rule: "TO_CARDINAL" is_default: true })",
                                  R"(tokens { name: "x" }
      tokens { name: "Lead" spelling: "lead" type: WORD } tokens { name: "y" })");
  const Token& token = utterance.linguistic().tokens(1);
  EXPECT_EQ(token.type(), Token::SEMIOTIC_CLASS);
  EXPECT_FALSE(token.has_spelling());
  EXPECT_EQ(token.cardinal().integer(), "1");
  // The name survives because the rule's output does not mention it and the output is merged into
  // a copy of the token.
  EXPECT_EQ(token.name(), "Lead");
  EXPECT_THAT(log_, HasSubstr("Failed to merge grammar output [%%% {]"));
  // The spelling "lead" in this message also shows that the failed merge before it left the token
  // unchanged.
  EXPECT_THAT(log_, HasSubstr("Failed to rewrite homograph [lead] with rule "
                              "NONE."));
  // Searched for among all notes, because the final success adds a note as well.
  bool without_resolution = false;
  for (const std::string& note : Notes(utterance)) {
    if (note.find("] without resolution.") != std::string::npos) {
      without_resolution = true;
    }
  }
  EXPECT_TRUE(without_resolution);
}

TEST_F(ResolveTokenHomographsTest, ContextWithoutTheHomographIsLogged) {
  // The pattern "x y" does not contain "lead", so the phrase cannot be anchored. This is logged
  // and the search continues, and "b" still wins as the sentence-final reading.
  const Utterance utterance =
      Run(R"(
      definition { spelling: "lead" wordid: "a" }
      definition { spelling: "lead" wordid: "b" context { pattern: "x y" }
                   sentence_final: true })",
          R"(tokens { name: "x" } tokens { spelling: "lead" })");
  EXPECT_THAT(log_, HasSubstr("Could not find homograph [lead] in phrase"));
  EXPECT_EQ(utterance.linguistic().tokens(1).wordid(), "b");
}

// The role rules come after a spelling's own conditions and before its
// default, over the tokens of the phrase (punctuation ends it), with the
// capitals and semiotic classes of the tokens.
TEST_F(ResolveTokenHomographsTest, RoleRulesAfterOwnConditions) {
  // "armed" is both a word condition of the noun and a member of the subject class, which would
  // choose the verb. The case with "armed" can therefore show which of the two comes first.
  const HomographDefinitions definitions = FromText<HomographDefinitions>(R"(
    definition { spelling: "rebels" wordid: "rebels" role: "noun_s"
                 is_default: true follow_word: "armed" }
    definition { spelling: "rebels" wordid: "rebels_v" role: "verb_s" }
    word_class { name: "subject" word: "she" word: "armed" }
    role_rule { role: "verb_s" slot { offset: -1 word_class: "subject" } }
    role_rule { role: "noun_s" slot { offset: -1 semclass: "cardinal" } }
    role_rule { role: "verb_s" slot { offset: -1 capitalized: true }
                slot { offset: -2 } })");
  // One rules object is shared by the resolvers of all cases, and its Init must succeed before it
  // is handed out.
  auto rules = std::make_shared<HomographRoleRules>();
  std::string error;
  ASSERT_TRUE(rules->Init(definitions, &error)) << error;
  // The same "she rebels" runs with and without the rules, giving the verb and then the default
  // noun. "and Mary rebels" meets the third rule, whose slot at -2 needs a second token to the
  // left, so "Mary rebels" alone falls back to the noun. After a comma "she" is out of the rules'
  // reach.
  const struct {
    std::string tokens;
    bool rules;
    std::string id;
  } cases[] = {
      {R"(tokens { name: "She" spelling: "she" } tokens { spelling: "rebels" })",
       true, "rebels_v"},
      {R"(tokens { name: "She" spelling: "she" } tokens { spelling: "rebels" })",
       false, "rebels"},
      {R"(tokens { name: "armed" spelling: "armed" }
          tokens { spelling: "rebels" })",
       true, "rebels"},
      {R"(tokens { name: "she" spelling: "she" } tokens { type: PUNCT name: "," }
          tokens { spelling: "rebels" })",
       true, "rebels"},
      {R"(tokens { name: "and" } tokens { name: "Mary" type: WORD }
          tokens { spelling: "rebels" })",
       true, "rebels_v"},
      {R"(tokens { name: "Mary" type: WORD } tokens { spelling: "rebels" })",
       true, "rebels"},
      {R"(tokens { name: "she" } tokens { cardinal { integer: "3" } }
          tokens { spelling: "rebels" })",
       true, "rebels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens);
    ResolveTokenHomographs resolver;
    ASSERT_TRUE(resolver.SetupFromDefinitions(&grammar_, definitions));
    // Left unset in one case to show that the resolver then goes straight from its own conditions
    // to the default.
    if (c.rules) resolver.set_role_rules(rules);
    Utterance utterance;
    *utterance.mutable_linguistic() = FromText<LinguisticStructure>(c.tokens);
    ASSERT_TRUE(resolver.Apply(&utterance, /*diagnostics=*/true));
    const LinguisticStructure& structure = utterance.linguistic();
    // The homograph is the last token in each of the cases, so it can be found by position.
    EXPECT_EQ(structure.tokens(structure.tokens_size() - 1).wordid(), c.id);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
