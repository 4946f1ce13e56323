/*
 * Checks the homograph resolver from the outside: definitions written in the protobuf text format
 * go into a map, a small utterance is built with one word marked HOMOGRAPH, and Apply has to write
 * the expected word id. Table rows also compare the last diagnostic note, because an id alone
 * doesn't show which test chose it; a note exists only when Apply runs with diagnostics on. Rows
 * usually list a losing definition first, so that falling through to the first-rule tie break
 * gives a different id from the one expected. Smaller tests cover map building, the precedence
 * list and IsCapitalizedWord without resolving a word.
 */
#include "zovoru/tts/engine/textnorm/base/resolve_homographs_simple.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using textnorm_testing::FromText;

// Every text note the resolver recorded, in order.
std::vector<std::string> Notes(const Utterance& utterance) {
  // The notes are flattened stream by stream, so the back of the vector is the last operation of
  // the last stream. LastNote depends on this order.
  std::vector<std::string> notes;
  for (const auto& stream :
       utterance.diagnostics().textnorm().stream_diagnostics()) {
    for (const auto& operation : stream.operation()) {
      notes.push_back(operation.code_diagnostic());
    }
  }
  return notes;
}

// One word per entry, "spelling" or "spelling/id"; "sil" is a silence word.
// Word k belongs to token k, a WORD token named like the spelling unless
// `tokens` gives the tokens in the text format.
Utterance MakeUtterance(const std::vector<std::string>& words,
                        const std::string& tokens = "",
                        const std::string& sentence = "") {
  Utterance utterance;
  // The sentence stays unset unless a caller passes one; only the tests on the say element's level
  // need it.
  if (!sentence.empty()) {
    *utterance.mutable_sentence() = FromText<Sentence>(sentence);
  }
  LinguisticStructure* structure = utterance.mutable_linguistic();
  // This assignment replaces the whole structure, so it has to come before any word is added. The
  // pointer stays valid because the message it points to is overwritten in place.
  if (!tokens.empty()) *structure = FromText<LinguisticStructure>(tokens);
  // Given tokens replace the generated ones completely. Mixing both would shift the token indices
  // that the parent links refer to.
  const bool make_tokens = tokens.empty();
  for (size_t k = 0; k < words.size(); ++k) {
    Word* word = structure->add_words();
    // Without a slash, find returns npos and substr(0, npos) yields the whole entry, so plain
    // spellings need no separate branch.
    const size_t slash = words[k].find('/');
    word->set_spelling(words[k].substr(0, slash));
    // An entry that ends in the slash, such as "Lead/", gets an id that is present but empty. This
    // differs from having no id, and the resolver treats the two cases differently.
    if (slash != std::string::npos) word->set_id(words[k].substr(slash + 1));
    // A silence word is recognised by its id, so "sil" gets it here without the entry having to
    // spell out "sil/sil".
    if (words[k] == "sil") word->set_id("sil");
    word->set_type(Word::WORD);
    // The link is set even when the caller supplied the tokens, so word k expects a token k to
    // exist. Callers with another layout must overwrite the links afterwards, as ContextTests
    // does.
    word->mutable_links()->set_parent(static_cast<int>(k));
    if (make_tokens) {
      // Tokens are appended in step with the words, which keeps the index of each new token equal
      // to the parent link just written.
      Token* token = structure->add_tokens();
      token->set_name(word->spelling());
      token->set_type(Token::WORD);
    }
  }
  return utterance;
}

class ResolveHomographsSimpleTest : public ::testing::Test {
 protected:
  // Resolves word `index` (made a homograph) with the definitions given in
  // the text format and returns its id ("<none>" without one).
  std::string Resolve(const std::string& definitions, Utterance* utterance,
                      int index, const TextnormParams& params = {}) {
    HomographMap map;
    // BuildHomographMap appends to the lists it finds, so a fresh map for each call keeps
    // definitions from leaking between table rows.
    ResolveHomographsSimple::BuildHomographMap(
        FromText<HomographDefinitions>(definitions), &map);
    ResolveHomographsSimple resolver;
    EXPECT_TRUE(resolver.Init(map, &locale_, params));
    // MakeUtterance types its words as WORD, which Apply skips. Changing only this one leaves a
    // single word to resolve, so the last note belongs to it.
    utterance->mutable_linguistic()->mutable_words(index)->set_type(
        Word::HOMOGRAPH);
    // Diagnostics must be on here, since the callers read the decision's trace through LastNote
    // after this returns.
    EXPECT_TRUE(resolver.Apply(utterance, /*diagnostics=*/true));
    const Word& word = utterance->linguistic().words(index);
    // Testing has_id first keeps a missing id apart from an empty one, which id() alone would both
    // return as an empty string.
    return word.has_id() ? word.id() : "<none>";
  }

  // The last note of the resolver.
  static std::string LastNote(const Utterance& utterance) {
    const std::vector<std::string> notes = Notes(utterance);
    // Calling back() on an empty vector is undefined, so a run without notes yields an empty
    // string and shows up as an ordinary failed comparison.
    return notes.empty() ? "" : notes.back();
  }

  // The resolver keeps only a pointer to the locale, so it lives in the fixture and outlasts the
  // resolvers created in the test bodies.
  LanguageLocale locale_{"en"};
};

// Neither definition has a condition or a default mark, which leaves only the last resort, taking
// the first one in the list.
constexpr char kTwoPlain[] = R"(
  definition { spelling: "lead" wordid: "lead_metal" }
  definition { spelling: "lead" wordid: "lead_verb" })";

TEST_F(ResolveHomographsSimpleTest, DecisionFrameAndItsTraces) {
  // The rows move from the strongest decision to the weakest. In the first, "lead" is followed by
  // "on" and is not sentence final, yet its single definition wins because no condition is
  // examined. In the row with two defaults, "b" is expected although "a" comes first in the list
  // and "c" is also marked: the first default beats the first definition.
  const struct {
    std::vector<std::string> words;
    int index;
    std::string definitions;
    std::string id;
    std::string trace;  // the end of the decision's note
  } cases[] = {
      // One definition wins whatever it says.
      {{"lead", "on"},
       0,
       R"(definition { spelling: "lead" wordid: "x" sentence_final: true })",
       "x",
       "] because of [only one rule given]."},
      {{"lead", "on"},
       0,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b" sentence_initial: true })",
       "b",
       "] because of [sentence initial]."},
      // A following silence word ends the sentence.
      {{"the", "lead", "sil"},
       1,
       R"(definition { spelling: "lead" wordid: "a" sentence_initial: true }
          definition { spelling: "lead" wordid: "b" sentence_final: true })",
       "b",
       "] because of [sentence final]."},
      // A final definition before an initial one wins when both apply.
      {{"lead"},
       0,
       R"(definition { spelling: "lead" wordid: "f" sentence_final: true }
          definition { spelling: "lead" wordid: "i" sentence_initial: true })",
       "f",
       "] because of [sentence final]."},
      {{"the", "lead", "on"},
       1,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b" is_default: true }
          definition { spelling: "lead" wordid: "c" is_default: true })",
       "b",
       "] because of [default choice]."},
      {{"the", "lead", "on"},
       1,
       kTwoPlain,
       "lead_metal",
       "] because of [choosing the first rule as tie break]."},
  };
  for (const auto& c : cases) {
    Utterance utterance = MakeUtterance(c.words);
    EXPECT_EQ(Resolve(c.definitions, &utterance, c.index), c.id) << c.id;
    // The expected note is assembled around the row's trace; the second row, for example, gives
    // "Resolving homograph [lead] to [b] because of [sentence initial]."
    EXPECT_EQ(LastNote(utterance), "Resolving homograph [" + c.words[c.index] +
                                       "] to [" + c.id + c.trace);
    // Resolution only adds the id. The word keeps its type, so has_id is what tells a resolved
    // homograph from an open one.
    EXPECT_EQ(utterance.linguistic().words(c.index).type(), Word::HOMOGRAPH);
  }
}

TEST_F(ResolveHomographsSimpleTest, WordsThatAreNotExaminedOrHaveNoRules) {
  // Only the capitalised spelling has a definition, so the lower-case "lead" at index 2 can
  // succeed only if the lookup folds case, which it must not do.
  HomographMap map;
  ResolveHomographsSimple::BuildHomographMap(
      FromText<HomographDefinitions>(
          R"(definition { spelling: "Lead" wordid: "x" })"),
      &map);
  ResolveHomographsSimple resolver;
  resolver.Init(map, &locale_, TextnormParams());
  Utterance utterance = MakeUtterance({"Lead", "Lead/", "lead"});
  // A WORD is never examined; a homograph with an (empty) id is left alone;
  // lookup is exact.
  utterance.mutable_linguistic()->mutable_words(1)->set_type(Word::HOMOGRAPH);
  utterance.mutable_linguistic()->mutable_words(2)->set_type(Word::HOMOGRAPH);
  ::testing::internal::CaptureStderr();
  // Apply returns true even though word 2 cannot be resolved. The failure is visible only in the
  // log and in the word's missing id.
  EXPECT_TRUE(resolver.Apply(&utterance, /*diagnostics=*/false));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("No homograph resolution rules found for [lead]"));
  EXPECT_FALSE(utterance.linguistic().words(0).has_id());
  EXPECT_EQ(utterance.linguistic().words(1).id(), "");
  EXPECT_FALSE(utterance.linguistic().words(2).has_id());
  // With the flag off, not even an empty diagnostics message may be created, although an error was
  // logged.
  EXPECT_FALSE(utterance.has_diagnostics());

  ::testing::internal::CaptureStderr();
  // Word 2 still has no id after the first run, so this run examines it again and fails again,
  // this time leaving a note. Stderr is captured only to keep the repeated error out of the test
  // output.
  resolver.Apply(&utterance, /*diagnostics=*/true);
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(LastNote(utterance),
              HasSubstr("Failed to resolve homograph of word ["));

  Utterance empty;
  EXPECT_TRUE(resolver.Apply(&empty, true));
  // A size of zero shows that no field was set. Reaching for a mutable submessage before checking
  // that there are words would already mark it present and make the size nonzero.
  EXPECT_EQ(empty.ByteSizeLong(), 0u);
}

TEST_F(ResolveHomographsSimpleTest, MorphosyntacticPrecedenceComesFromParams) {
  ResolveHomographsSimple resolver;
  resolver.Init(HomographMap(), &locale_, TextnormParams());
  // ElementsAre checks the order as well as the names, because the list is a precedence and not a
  // set.
  EXPECT_THAT(resolver.morphosyntactic_precedence(),
              ElementsAre("POS", "gender", "number", "gender-number", "case",
                          "BASE_FORM", "animacy", "person", "suppletive"));
  ResolveHomographsSimple only_case;
  only_case.Init(HomographMap(), &locale_,
                 FromText<TextnormParams>(
                     R"(homograph_morphosyntactic_precedence: "case")"));
  // A configured list replaces the built-in names instead of extending them: one entry in the
  // parameters leaves exactly one in the resolver.
  EXPECT_THAT(only_case.morphosyntactic_precedence(), ElementsAre("case"));
}

TEST_F(ResolveHomographsSimpleTest, BuildsMapsInFileOrder) {
  // The two definitions of "a" are separated by one of "b", so the test also shows that grouping
  // by spelling keeps the relative order. Both are marked default, which makes the choice between
  // them visible.
  const auto definitions = FromText<HomographDefinitions>(R"(
    definition { spelling: "a" wordid: "a1" is_default: true }
    definition { spelling: "b" wordid: "b1" }
    definition { spelling: "a" wordid: "a2" is_default: true })");
  HomographMap map;
  // A blank definition is planted under a spelling that the input lacks, so that its survival
  // proves that the map was only appended to.
  map["c"].emplace_back();
  EXPECT_TRUE(ResolveHomographsSimple::BuildHomographMap(definitions, &map));
  ASSERT_EQ(map["a"].size(), 2u);
  EXPECT_EQ(map["a"][1].wordid(), "a2");
  EXPECT_EQ(map.count("c"), 1u);  // not cleared
  // The "z" entry is planted to be wiped, since this function clears its map, unlike
  // BuildHomographMap.
  std::map<std::string, std::string> defaults = {{"z", "z"}};
  // The first default of a spelling, as the resolver's default choice.
  ResolveHomographsSimple::BuildDefaultWordIds(definitions, &defaults);
  // Comparing the whole map checks three things at once: "z" is gone, "b" is absent because it has
  // no default, and "a" maps to "a1" and not to the later default "a2".
  EXPECT_EQ(defaults, (std::map<std::string, std::string>{{"a", "a1"}}));
}

// Steps 2 to 5: the word's own token and its say element.
TEST_F(ResolveHomographsSimpleTest, TestsOnTheWordsToken) {
  // A token's parent link is an index into these say elements: 0 has the level
  // TEXTNORM_INTERMEDIATE, 1 has TEXTNORM_ALL, 2 has none, and 7, used in the last row, lies past
  // the end. For say 0 the definition with the same level beats the TEXTNORM_ALL one listed before
  // it, while two TEXTNORM_ALL definitions resolve to the first.
  const char kSentence[] = R"(
    say { text: "x" textnorm_level: TEXTNORM_INTERMEDIATE }
    say { text: "y" textnorm_level: TEXTNORM_ALL }
    say { text: "z" })";
  const struct {
    std::string token;  // fields of token 1 in the text format
    std::string definitions;
    std::string id;
    std::string trace;
  } cases[] = {
      {R"(name: "Polish")",
       R"(definition { spelling: "w" wordid: "a" text: "polish" }
          definition { spelling: "w" wordid: "b" text: "Polish" })",
       "b", "] by case-sensitive text."},
      {R"(type: WORD)",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" text: "" })",
       "b", "] by case-sensitive text."},
      {R"(syntax { category: "NOUN" })",
       R"(definition { spelling: "w" wordid: "a" pos_category: "VERB" }
          definition { spelling: "w" wordid: "b" pos_category: "ADJ"
                       pos_category: "NOUN" })",
       "b", "] based on POS category [NOUN]"},
      {R"(links { parent: 0 })",
       R"(definition { spelling: "w" wordid: "a" textnorm_level: TEXTNORM_ALL }
          definition { spelling: "w" wordid: "b"
                       textnorm_level: TEXTNORM_INTERMEDIATE }
          definition { spelling: "w" wordid: "c"
                       textnorm_level: TEXTNORM_BASIC })",
       "b", "] based on a11y level."},
      {R"(links { parent: 0 })",
       R"(definition { spelling: "w" wordid: "a" textnorm_level: TEXTNORM_ALL }
          definition { spelling: "w" wordid: "b" textnorm_level: TEXTNORM_ALL })",
       "a", "] based on a11y level."},
      // Only lower levels, no level on the say, a say index outside the
      // list: nothing.
      {R"(links { parent: 1 })",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b"
                       textnorm_level: TEXTNORM_BASIC })",
       "a", "] because of [choosing the first rule as tie break]."},
      {R"(links { parent: 2 })",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" textnorm_level: TEXTNORM_ALL })",
       "a", "] because of [choosing the first rule as tie break]."},
      {R"(links { parent: 7 })",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" textnorm_level: TEXTNORM_ALL })",
       "a", "] because of [choosing the first rule as tie break]."},
  };
  for (const auto& c : cases) {
    // The row's fields become token 1, the parent of "w", because MakeUtterance links word k to
    // token k. Token 0 belongs to "the" and only fills the place before it.
    Utterance utterance = MakeUtterance(
        {"the", "w"},
        "tokens { name: \"the\" type: WORD } tokens { " + c.token + " }",
        kSentence);
    EXPECT_EQ(Resolve(c.definitions, &utterance, 1), c.id) << c.token;
    EXPECT_EQ(LastNote(utterance),
              "Resolving homograph [w] to [" + c.id + c.trace)
        << c.token;
  }
}

TEST_F(ResolveHomographsSimpleTest, MorphosyntacticFeatures) {
  // In the first row the token has POS and case. Definition "a" gives only POS and drops out, so
  // "b" wins. In the second the token has only POS, so the differing case values of the two
  // definitions are ignored, both stay in, and the first is taken.
  const struct {
    std::string analysis;  // the token's first analysis
    std::string definitions;
    std::string id;
  } cases[] = {
      // A set that lacks a feature of the token's analysis drops out.
      {"POS=NOUN~~case=gen",
       R"(definition { spelling: "w" wordid: "a"
                       morphosyntactic_features: "POS=NOUN" }
          definition { spelling: "w" wordid: "b"
                       morphosyntactic_features: "POS=NOUN~~case=gen" })",
       "b"},
      // Features the token does not mention are not compared.
      {"POS=NOUN",
       R"(definition { spelling: "w" wordid: "a"
                       morphosyntactic_features: "POS=NOUN~~case=gen" }
          definition { spelling: "w" wordid: "b"
                       morphosyntactic_features: "POS=NOUN~~case=nom" })",
       "a"},
      // The base form also matches lower-cased, only in that direction.
      {"Lead~~POS=NOUN",
       R"(definition { spelling: "w" wordid: "a"
                       morphosyntactic_features: "lid~~POS=NOUN" }
          definition { spelling: "w" wordid: "b"
                       morphosyntactic_features: "lead~~POS=NOUN" })",
       "b"},
      {"lead~~POS=NOUN",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b"
                       morphosyntactic_features: "Lead~~POS=NOUN" })",
       "a"},
      // A feature outside the precedence list is never compared; a
      // malformed analysis counts as none.
      {"POS=NOUN~~colour=red",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b"
                       morphosyntactic_features: "POS=NOUN~~colour=blue" })",
       "b"},
      {"a=b=c",
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b"
                       morphosyntactic_features: "POS=NOUN" })",
       "a"},
  };
  for (const auto& c : cases) {
    // The second analyzer field contradicts the first with POS=VERB, so a resolver reading the
    // wrong one is caught: in the first row neither definition would fit, and the tie break would
    // give "a" instead of "b".
    Utterance utterance = MakeUtterance(
        {"the", "w"},
        "tokens { name: \"the\" } tokens { syntax { "
        "pendrell_analyzer_features: \"" +
            c.analysis + "\" vokam_analyzer_features: \"POS=VERB\" } }");
    EXPECT_EQ(Resolve(c.definitions, &utterance, 1), c.id) << c.analysis;
  }
  // The loop compares ids only, so the note's wording is checked here once, with the definitions
  // of the first row, where "b" is chosen by its features.
  Utterance utterance =
      MakeUtterance({"the", "w"}, R"(tokens { name: "the" } tokens { syntax {
          pendrell_analyzer_features: "POS=NOUN~~case=gen" } })");
  Resolve(cases[0].definitions, &utterance, 1);
  EXPECT_EQ(LastNote(utterance),
            "Resolving homograph [w] to [b] because of [morphosyntactic "
            "features=[POS=NOUN~~case=gen]].");
}

// Steps 6 to 9: the neighbours.
TEST_F(ResolveHomographsSimpleTest, ContextTests) {
  // The parents in the rows are indices into this list: 0 is a plain word, 1 a cardinal, 2 a
  // capitalised name and 3 the same name in full capitals. Many words link to token 0 whatever
  // their spelling, since pattern and neighbour tests compare the words' spellings, not token
  // names.
  const char kTokens[] = R"(
    tokens { name: "the" type: WORD }
    tokens { cardinal { integer: "3" } type: SEMIOTIC_CLASS }
    tokens { name: "Smith" type: WORD }
    tokens { name: "SMITH" type: WORD })";
  // In "lead of the lead" the homograph is word 3. Without an index, "a" places its first pattern
  // word there and would need "of" at word 4, past the end. With index 3, "b" covers words 0 to 3
  // and matches. For full matches, "sil the lead sil" leaves only silence outside the pattern,
  // while "pipe" in "the lead pipe" is a real word and blocks it.
  const struct {
    std::vector<std::string> words;
    std::vector<int> parents;  // token of each word (-1: none)
    int index;
    std::string definitions;
    std::string id;
    std::string trace;
  } cases[] = {
      {{"x", "w", "y"},
       {1, 0, 0},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" follow_semclass: "cardinal" })",
       "b",
       "] because of [follow_semclass=[cardinal]]."},
      // A silence word hides the previous word.
      {{"sil", "w", "y"},
       {1, 0, 0},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" follow_semclass: "cardinal" })",
       "a",
       "] because of [choosing the first rule as tie break]."},
      // Before a silence word the word after it is compared.
      {{"x", "w", "sil", "y"},
       {0, 0, 0, 1},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" before_semclass: "cardinal" })",
       "b",
       "] because of [before_semclass=[cardinal] (skipping one token)]."},
      {{"x", "w", "sil"},
       {0, 0, 1},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" before_semclass: "cardinal" })",
       "a",
       "] because of [choosing the first rule as tie break]."},
      // A word without a token has the empty class.
      {{"x", "w"},
       {-1, 0},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" follow_semclass: "" })",
       "b",
       "] because of [follow_semclass=[]]."},
      {{"x", "the", "lead"},
       {0, 0, 0},
       2,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b"
                       context { pattern: "the  lead" } })",
       "b",
       "] because of [matching pattern [the  lead]]."},
      {{"lead", "x"},
       {0, 0},
       0,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b"
                       context { pattern: "the lead" } })",
       "a",
       "] because of [choosing the first rule as tie break]."},
      // The pattern's first "lead" is the homograph unless an index says.
      {{"lead", "of", "the", "lead"},
       {0, 0, 0, 0},
       3,
       R"(definition { spelling: "lead" wordid: "a"
                       context { pattern: "lead of the lead" } }
          definition { spelling: "lead" wordid: "b"
                       context { pattern: "lead of the lead" index: 3 } })",
       "b",
       "] because of [matching pattern [lead of the lead]]."},
      {{"sil", "the", "lead", "sil"},
       {0, 0, 0, 0},
       2,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b"
                       context { pattern: "the lead" full_match_only: true } })",
       "b",
       "] because of [matching pattern [the lead] (full match)]."},
      {{"the", "lead", "pipe"},
       {0, 0, 0},
       1,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b"
                       context { pattern: "the lead" full_match_only: true } })",
       "a",
       "] because of [choosing the first rule as tie break]."},
      {{"the", "very", "lead"},
       {0, 0, 0},
       2,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b" follow_word: "the"
                       stop_word: "very" })",
       "b",
       "] because of [follow_word [the]]."},
      {{"lead", "the"},
       {0, 0},
       0,
       R"(definition { spelling: "lead" wordid: "a" }
          definition { spelling: "lead" wordid: "b" before_word: "the" })",
       "b",
       "] because of [before_word [the]]."},
      {{"x", "w", "Smith"},
       {0, 0, 2},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" before_proper: true })",
       "b",
       "] because of [before_proper [ word with id=[], spelling=[Smith]]]."},
      {{"x", "w", "SMITH"},
       {0, 0, 3},
       1,
       R"(definition { spelling: "w" wordid: "a" }
          definition { spelling: "w" wordid: "b" before_proper: true })",
       "a",
       "] because of [choosing the first rule as tie break]."},
  };
  for (const auto& c : cases) {
    Utterance utterance = MakeUtterance(c.words, kTokens);
    for (size_t k = 0; k < c.parents.size(); ++k) {
      // MakeUtterance has linked word k to token k, which is not the layout wanted here, so each
      // link is overwritten from the row before the resolver runs.
      Word* word = utterance.mutable_linguistic()->mutable_words(k);
      if (c.parents[k] < 0) {
        // Dropping the links message altogether, rather than storing -1 as an index, produces the
        // word without a parent that the resolver must handle.
        word->clear_links();
      } else {
        word->mutable_links()->set_parent(c.parents[k]);
      }
    }
    EXPECT_EQ(Resolve(c.definitions, &utterance, c.index), c.id) << c.trace;
    EXPECT_EQ(LastNote(utterance), "Resolving homograph [" + c.words[c.index] +
                                       "] to [" + c.id + c.trace);
  }
}

// The role rules come after a spelling's own conditions and before its
// default; they look at the words of the phrase only (a pause ends it).
TEST_F(ResolveHomographsSimpleTest, RoleRulesAfterOwnConditions) {
  // "armed" is both the follow_word of the noun reading and a member of the class "subject", so in
  // "armed rebels" the own condition and the role rule both apply. The expected "rebels" shows
  // that the own condition is tried first. The definitions of "lead" carry no role, so the rule
  // has nothing to select among them.
  const HomographDefinitions definitions = FromText<HomographDefinitions>(R"(
    definition { spelling: "rebels" wordid: "rebels" role: "noun_s"
                 is_default: true follow_word: "armed" }
    definition { spelling: "rebels" wordid: "rebels_v" role: "verb_s" }
    definition { spelling: "lead" wordid: "lead" is_default: true }
    definition { spelling: "lead" wordid: "lead_v" }
    word_class { name: "subject" word: "she" word: "armed" }
    role_rule { role: "verb_s" slot { offset: -1 word_class: "subject" } })");
  auto rules = std::make_shared<HomographRoleRules>();
  std::string error;
  // Parsing the rules must succeed before going on, since the rows below would otherwise fail for
  // a reason that has nothing to do with the order of the tests.
  ASSERT_TRUE(rules->Init(definitions, &error)) << error;
  HomographMap map;
  ResolveHomographsSimple::BuildHomographMap(definitions, &map);
  // In "she rebels" the slot at offset -1 holds "she", a member of "subject", so rule 0 selects
  // the definition with role verb_s. In "she sil rebels" that slot falls on the pause, the rule
  // does not match, and the default is read.
  const struct {
    std::vector<std::string> words;
    int index;
    bool rules;
    std::string id;
    std::string trace;
  } cases[] = {
      {{"she", "rebels"},
       1,
       true,
       "rebels_v",
       "] because of [role rule 0 (verb_s: -1 subject)]."},
      {{"she", "rebels"}, 1, false, "rebels", "] because of [default choice]."},
      // Its own condition first.
      {{"armed", "rebels"},
       1,
       true,
       "rebels",
       "] because of [follow_word [armed]]."},
      {{"she", "sil", "rebels"},
       2,
       true,
       "rebels",
       "] because of [default choice]."},
      // Readings without roles are left to the default.
      {{"she", "lead"}, 1, true, "lead", "] because of [default choice]."},
  };
  for (const auto& c : cases) {
    // Several rows expect the same id, so the scope also names whether the rules were set.
    SCOPED_TRACE(c.id + (c.rules ? " with rules" : ""));
    Utterance utterance = MakeUtterance(c.words);
    // The fixture's Resolve builds its resolver internally and leaves no chance to attach rules,
    // so the steps are repeated here. The map and the rules are shared by the rows, while each
    // gets its own resolver, so rules set for one cannot reach the next.
    ResolveHomographsSimple resolver;
    ASSERT_TRUE(resolver.Init(map, &locale_, {}));
    if (c.rules) resolver.set_role_rules(rules);
    utterance.mutable_linguistic()->mutable_words(c.index)->set_type(
        Word::HOMOGRAPH);
    ASSERT_TRUE(resolver.Apply(&utterance, /*diagnostics=*/true));
    EXPECT_EQ(utterance.linguistic().words(c.index).id(), c.id);
    EXPECT_EQ(LastNote(utterance), "Resolving homograph [" + c.words[c.index] +
                                       "] to [" + c.id + c.trace);
  }
}

TEST(IsCapitalizedWordTest, Cases) {
  // Each false row breaks one condition: "SMITH" has further capitals, "S" is shorter than two
  // bytes, "smith" starts in lower case, and PUNCT is not an accepted type. The raw string passes
  // the octal escapes on to the text-format parser, which turns them into bytes; the first of
  // these lies outside the ASCII capitals, so that name is rejected too.
  const struct {
    std::string token;
    bool capitalized;
  } cases[] = {
      {R"(name: "Smith" type: WORD)", true},
      {R"(name: "Smith" type: HOMOGRAPH)", true},
      {R"(name: "Smith" type: EXL)", true},
      {R"(name: "SMITH" type: WORD)", false},
      {R"(name: "S" type: WORD)", false},
      {R"(name: "smith" type: WORD)", false},
      {R"(name: "\303\211mile" type: WORD)", false},
      {R"(name: "Smith" type: PUNCT)", false},
      {R"(name: "Smith")", true},  // an unset type reads as WORD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCapitalizedWord(FromText<Token>(c.token)), c.capitalized)
        << c.token;
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
