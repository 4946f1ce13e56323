#include "zovoru/tts/engine/textnorm/base/verbalize_grm.h"

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/portable/fst/best_path_testutil.h"
#include "zovoru/tts/engine/nlp/fst/compose_connected.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"
#include "zovoru/tts/engine/textnorm/utils/textnorm_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Concat;
using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::ParensPair;
using grm_archive_testing::Union;

using ::testing::EndsWith;
using ::testing::HasSubstr;
using textnorm_testing::FromText;

class FakeLexicon : public WordLookup {
 public:
  std::vector<std::string> GetWordIdsFromSpelling(
      const std::string& spelling) const override {
    std::vector<std::string> ids;
    for (const auto& word : words) {
      if (word.second == spelling) ids.push_back(word.first);
    }
    return ids;
  }
  bool HasSpelling(const std::string& spelling) const override {
    return !GetWordIdsFromSpelling(spelling).empty();
  }
  bool GetWord(const std::string& id,
               std::string* first_spelling) const override {
    auto it = words.find(id);
    if (it == words.end()) return false;
    *first_spelling = it->second;
    return true;
  }
  bool HasPronunciation(const std::string& id,
                        const std::string& pronunciation) const override {
    return id == "x_y" && pronunciation == "en-US.1";
  }
  // Word id -> spelling.
  std::map<std::string, std::string> words = {
      {"x_y", "xy"}, {"x", "x"}, {"twelve", "twelve"}, {"w", "w"}};
};

// A rule with a parenthesised part, for the PDT composition.
Fst Parenthesised(const std::string& input, const std::string& output) {
  Fst open, close;
  open.AddState();
  open.AddState();
  open.SetStart(0);
  open.SetFinal(1, 0);
  close = open;
  open.AddArc(0, fst::StdArc(1000, 1000, 0, 1));
  close.AddArc(0, fst::StdArc(1001, 1001, 0, 1));
  return Concat({open, Cross(input, output), close});
}

class VerbalizeGrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive& archive = archive_;
    archive.Add(
        "ALL",
        Union({Cross(R"(cardinal { integer: "12" })", "twelve"),
               Cross(R"(cardinal { integer: "3" })",
                     " three  sil|long x_y|1 x|1 sil|nope sil|"),
               Cross(R"(verbatim: "ab")", "a b"),
               Cross(R"(time { hours: 1 } duplicator { date { year: "1" } )"
                     R"(date { year: "1" } })",
                     "twice"),
               Parenthesised(R"(letters: "q")", "queue"),
               Cross("xx", "double")}));
    archive.Add("PARENS", ParensPair(1000, 1001));
    archive.Add("REDUP", Cross(R"(letters: "r")", "x"));
    ASSERT_TRUE(archive.LoadInto(&grammar_));
    ASSERT_TRUE(
        verbalize_.Setup(&grammar_, TextnormParams(), "en", "US", &lexicon_));
  }

  // Verbalizes the tokens (text format, one per entry); returns the words
  // as "id/spelling/pause" texts.
  std::vector<std::string> Words(const std::vector<std::string>& tokens,
                                 bool* ok = nullptr, std::string* log = nullptr,
                                 Utterance* result = nullptr) {
    Utterance utterance;
    for (size_t i = 0; i < tokens.size(); ++i) {
      Token* token = utterance.mutable_linguistic()->add_tokens();
      *token = FromText<Token>(tokens[i]);
      token->mutable_links()->set_own_index(i);
    }
    ::testing::internal::CaptureStderr();
    const bool applied = verbalize_.Apply(&utterance, true);
    const std::string captured = ::testing::internal::GetCapturedStderr();
    if (ok != nullptr) *ok = applied;
    if (log != nullptr) *log = captured;
    std::vector<std::string> words;
    for (const Word& word : utterance.linguistic().words()) {
      std::string text = word.id() + "/" + word.spelling();
      if (word.has_pause_length())
        text += "/" + FloatToText(word.pause_length());
      words.push_back(text);
    }
    if (result != nullptr) *result = utterance;
    return words;
  }

  GrammarArchive archive_;
  GrmManager grammar_;
  FakeLexicon lexicon_;
  VerbalizeGrm verbalize_;
};

TEST_F(VerbalizeGrmTest, Setup) {
  EXPECT_EQ(verbalize_.default_variant(), "en-US.0");
  ASSERT_EQ(verbalize_.rules().size(), 1u);
  EXPECT_EQ(verbalize_.rules()[0].ShortDebugString(),
            R"(name: "ALL" parens: "PARENS" redup: "REDUP")");
  ASSERT_EQ(verbalize_.pauses().size(), 4u);
  EXPECT_EQ(verbalize_.pauses()[1].ShortDebugString(),
            R"(duration: 0.08 name: "medium" length: PAUSE_MEDIUM)");

  VerbalizeGrm other;
  ASSERT_TRUE(other.Setup(&grammar_, FromText<TextnormParams>(R"(
      number_factorization: "WLong" number_factorization: "Chinese"
      pause { name: "only" duration: 1 length: PAUSE_LONG }
      verbalization_rule { name: "ALL" })"),
                          "de", "DE", nullptr));
  EXPECT_EQ(other.number_factorization_flags(), 130u);
  EXPECT_EQ(other.default_variant(), "de-DE.0");
  EXPECT_EQ(other.pauses().size(), 1u);
  EXPECT_EQ(other.rules()[0].ShortDebugString(), R"(name: "ALL")");

  const struct {
    std::string params;
    std::string message;
  } failures[] = {
      {R"(number_factorization: "wlong")",
       "Unknown number factorization: wlong"},
      {R"(verbalization_rule { name: "ALL" parens: "NONE" })",
       "Grammar doesn't contain required rule NONE"},
  };
  for (const auto& c : failures) {
    VerbalizeGrm failing;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(failing.Setup(&grammar_, FromText<TextnormParams>(c.params),
                               "en", "US", nullptr));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(c.message),
              std::string::npos);
  }
  GrmManager without_all;
  VerbalizeGrm lacking;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      lacking.Setup(&without_all, TextnormParams(), "en", "US", nullptr));
  ::testing::internal::GetCapturedStderr();
}

TEST_F(VerbalizeGrmTest, TokensBecomeWords) {
  const struct {
    std::vector<std::string> tokens;
    std::vector<std::string> words;
  } cases[] = {
      {{}, {}},
      // One word: a closing pause follows, and the ends lose their lengths.
      {{R"(type: SEMIOTIC_CLASS cardinal { integer: "12" } spelling: "s")"},
       {"twelve/twelve", "sil/s"}},
      {{R"(type: SEMIOTIC_CLASS skip: true cardinal { integer: "12" })"},
       {"sil/"}},
      {{"type: PUNCT phrase_break: true"}, {"sil/", "sil/"}},
      {{"type: PUNCT phrase_break: true",
        R"(type: SEMIOTIC_CLASS cardinal { integer: "12" })",
        "type: PUNCT pause_length: PAUSE_SHORT",
        "type: PUNCT pause_length: PAUSE_LONG",
        R"(type: WORD wordid: "w" spelling: "w")",
        R"(type: HOMOGRAPH spelling: "h" wordid: "h1")",
        R"(type: EXL spelling: "e")", "type: PUNCT phrase_break: true"},
       {"sil/", "twelve/twelve", "sil//0.19", "w/w", "h1/h", "/e", "sil/"}},
      // The frames that the sentence split puts on either side of a cut
      // keep their short pauses at the ends; any other pause there loses
      // its length.
      {{R"(type: PUNCT name: "" phrase_break: true pause_duration: 0.025)",
        R"(type: WORD wordid: "w" spelling: "w")",
        R"(type: PUNCT name: "" phrase_break: true pause_duration: 0.025)"},
       {"sil//0.025", "w/w", "sil//0.025"}},
      {{R"(type: PUNCT name: "" phrase_break: true pause_duration: 0.5 )"
        R"(links { parent: 0 })",
        R"(type: WORD wordid: "w" spelling: "w")",
        "type: PUNCT phrase_break: true"},
       {"sil/", "w/w", "sil/"}},
      // Grammar output pieces: a named pause, word ids with variants, an
      // unknown pause name (the first entry), "sil|" alone (a word).
      {{R"(type: SEMIOTIC_CLASS cardinal { integer: "3" })", "type: PUNCT"},
       {"three/three", "sil//0.19", "x_y/x", "x/x", "sil//0.05", "sil/sil"}},
      // The reduplication rule's output is offered doubled; a parenthesised
      // rule runs as a pushdown transducer.
      {{R"(type: SEMIOTIC_CLASS letters: "r")",
        R"(type: SEMIOTIC_CLASS letters: "q")"},
       {"double/double", "queue/queue"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokens.empty() ? "" : c.tokens[0]);
    bool ok = false;
    EXPECT_EQ(Words(c.tokens, &ok), c.words);
    EXPECT_TRUE(ok);
  }
}

TEST_F(VerbalizeGrmTest, WordPiecesAndVariants) {
  Utterance utterance;
  Words({R"(type: SEMIOTIC_CLASS cardinal { integer: "3" })"}, nullptr, nullptr,
        &utterance);
  const auto& words = utterance.linguistic().words();
  EXPECT_EQ(words[0].type(), Word::EXL);  // "three" is no lexicon word
  EXPECT_EQ(words[2].variant(), "en-US.1");
  EXPECT_TRUE(words[2].variant_forced());
  EXPECT_EQ(words[3].variant(), "en-US.0");
  EXPECT_FALSE(words[3].variant_forced());
  EXPECT_EQ(words[0].links().parent(), 0);
  EXPECT_EQ(utterance.linguistic().tokens(0).links().first_child(), 0);
  EXPECT_EQ(utterance.linguistic().tokens(0).links().last_child(), 5);
}

TEST_F(VerbalizeGrmTest, FailedVerbalizationIsReported) {
  for (const char* failing :
       {R"(type: SEMIOTIC_CLASS cardinal { integer: "99" })",
        R"(type: SEMIOTIC_CLASS verbatim: "zz")"}) {
    SCOPED_TRACE(failing);
    bool ok = true;
    std::string log;
    Utterance utterance;
    const std::vector<std::string> words =
        Words({failing, R"(type: SEMIOTIC_CLASS verbatim: "ab")"}, &ok, &log,
              &utterance);
    // The token yields no words; the step goes on and the sentence with it.
    EXPECT_TRUE(ok);
    EXPECT_NE(log.find("Failure to verbalize in FST ALL"), std::string::npos);
    EXPECT_NE(log.find("Token verbalization failed"), std::string::npos);
    // The other tokens are verbalized all the same.
    EXPECT_EQ(words, std::vector<std::string>({"a/a", "b/b"}));
    bool noted = false;
    for (const auto& operation :
         utterance.diagnostics().textnorm().stream_diagnostics(0).operation()) {
      noted |= operation.code_diagnostic() == "Token verbalization failed";
    }
    EXPECT_TRUE(noted);
  }
  bool ok = false;
  std::string log;
  EXPECT_TRUE(Words({"type: WORD"}, &ok, &log).size() == 1);
  EXPECT_TRUE(ok);
  EXPECT_NE(log.find("Unable to verbalize token [links { own_index: 0 } "
                     "type: WORD]"),
            std::string::npos);
}

// The identity over bytes with a loop at state 0 that writes 'a' without
// reading anything, at no cost.
Fst EndlessA() {
  Fst rule = nlp_fst::best_path_testing::ByteIdentity();
  rule.AddArc(0, fst::StdArc(0, 'a', 0, 0));
  return rule;
}

// The identity over bytes, reading 'a' at -1.
Fst CheapA() {
  Fst rule = nlp_fst::best_path_testing::ByteIdentity();
  for (fst::MutableArcIterator<Fst> it(&rule, 0); !it.Done(); it.Next()) {
    fst::StdArc arc = it.Value();
    if (arc.ilabel == 'a') {
      arc.weight = -1;
      it.SetValue(arc);
    }
  }
  return rule;
}

TEST_F(VerbalizeGrmTest, RulesWithNegativeCostsBeforeAll) {
  // Before ALL, the identity with a chain of arcs that read nothing at -1
  // each (every cycle through it costs at least +1): a token's machine
  // has a copy of the chain at each of its bytes, and the search goes to
  // the end. Then a rule that writes 'a's without end before one that
  // reads 'a' at -1: their cascade goes round a cycle of negative cost,
  // which the record names with the last rule, and with a state of the
  // machine built for the token. (A closing pause ends each list.)
  archive_.Add("CHAIN", nlp_fst::best_path_testing::NegativeChainRule(300));
  archive_.Add("ENDLESS_A", EndlessA());
  archive_.Add("CHEAP_A", CheapA());
  ASSERT_TRUE(archive_.LoadInto(&grammar_));
  const struct {
    const char* rules;
    std::vector<std::string> words;
    const char* log;
  } cases[] = {
      {R"(verbalization_rule { name: "CHAIN" }
          verbalization_rule { name: "ALL" })",
       {"twelve/twelve", "sil/"},
       nullptr},
      {R"(verbalization_rule { name: "ALL" }
          verbalization_rule { name: "CHAIN" })",
       {"twelve/twelve", "sil/"},
       nullptr},
      {R"(verbalization_rule { name: "ENDLESS_A" }
          verbalization_rule { name: "CHEAP_A" })",
       {"sil/"},
       "Failure to verbalize in FST CHEAP_A (the last of the verbalization "
       "rules): no best path: a cycle costs less than nothing (the costs "
       "keep falling at state "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    ASSERT_TRUE(verbalize_.Setup(&grammar_, FromText<TextnormParams>(c.rules),
                                 "en", "US", &lexicon_));
    bool ok = false;
    std::string log;
    EXPECT_EQ(Words({R"(type: SEMIOTIC_CLASS cardinal { integer: "12" })"}, &ok,
                    &log),
              c.words);
    // A token that fails leaves the sentence to be spoken without it.
    EXPECT_TRUE(ok) << log;
    if (c.log != nullptr) {
      // The printing's own record, then one that names the rule.
      const size_t named = log.find(c.log);
      ASSERT_NE(named, std::string::npos) << log;
      const size_t named_line = log.rfind('\n', named);
      ASSERT_NE(named_line, std::string::npos) << log;
      const size_t record = log.rfind('\n', named_line - 1) + 1;
      EXPECT_THAT(log.substr(record, named_line - record),
                  EndsWith(" Failed to print FST to string."))
          << log;
      EXPECT_THAT(log, HasSubstr(" of the machine built for this text), for "
                                 "markup [cardinal { integer: \"12\" }]"));
    }
  }
}

TEST_F(VerbalizeGrmTest, DuplicatedClassesAndStreetNames) {
  VerbalizeGrm german;
  ASSERT_TRUE(german.Setup(&grammar_, FromText<TextnormParams>(R"(
      duplicated_message_types: "time" duplicated_message_types: "date")"),
                           "de", "DE", nullptr));
  Token token = FromText<Token>(
      R"(type: SEMIOTIC_CLASS date { year: "1" } time { hours: 1 })");
  std::string output;
  ASSERT_TRUE(german.VerbalizeInFst(token, &output, nullptr));
  EXPECT_EQ(output, "twice");  // only the date was duplicated

  Utterance utterance;
  LinguisticStructureHelper helper(&utterance);
  const struct {
    std::string spelling;
    bool split;
  } streets[] = {{"haupt\xC3\x9F"
                  "e",
                  false},
                 {"hauptstra\xC3\x9F"
                  "e",
                  true},
                 {"hauptstrasse", true},
                 {"feldweg", true},
                 {"weg", true},
                 {"FeldWeg", false}};
  for (const auto& street : streets) {
    Token* exl = utterance.mutable_linguistic()->add_tokens();
    exl->set_spelling(street.spelling);
    EXPECT_EQ(german.SplitGermanStreetName(&helper, exl, nullptr), street.split)
        << street.spelling;
  }
  std::vector<std::string> spellings;
  for (const Word& word : utterance.linguistic().words()) {
    spellings.push_back(word.spelling());
  }
  EXPECT_EQ(spellings,
            std::vector<std::string>({"haupt", "strasse", "haupt", "strasse",
                                      "feld", "weg", "weg"}));
  Token english;
  english.set_spelling("feldweg");
  EXPECT_FALSE(verbalize_.SplitGermanStreetName(&helper, &english, nullptr));
}

TEST_F(VerbalizeGrmTest, SayMarkupSteersPausesStyleAndProminence) {
  Utterance utterance = FromText<Utterance>(R"(
      sentence {
        say { text: "a" prosodic_features { contains_pause: false
                                             prominence { prominence_type: 1 } } }
        say { text: "b" prosodic_features { precedes_pause: false } }
        style { fraction: 2 }
      }
      linguistic {
        tokens { links { own_index: 0 parent: 0 } type: WORD wordid: "w" }
        tokens { links { own_index: 1 parent: 0 } type: PUNCT
                 phrase_break: true }
        tokens { links { own_index: 2 parent: 1 } type: WORD wordid: "x" }
        tokens { links { own_index: 3 parent: 1 } type: PUNCT
                 phrase_break: true }
        tokens { links { own_index: 4 } type: PUNCT pause_length: PAUSE_LONG }
        tokens { links { own_index: 5 } type: SEMIOTIC_CLASS skip: true
                 fraction { numerator: "1" denominator: "2" } }
      })");
  ASSERT_TRUE(verbalize_.Apply(&utterance, true));
  std::vector<std::string> ids;
  for (const Word& word : utterance.linguistic().words()) {
    ids.push_back(word.id());
  }
  // No pause inside the first say; none after the second before token 4;
  // token 4's own pause stays.
  EXPECT_EQ(ids, std::vector<std::string>({"w", "x", "sil"}));
  EXPECT_TRUE(utterance.linguistic().words(0).has_prominence());
  EXPECT_FALSE(utterance.linguistic().words(1).has_prominence());
  EXPECT_FALSE(utterance.linguistic().words(2).has_prominence());
  EXPECT_EQ(SingleLineText(utterance.linguistic().tokens(5).fraction()),
            R"(numerator: "1" denominator: "2" style: 2)");
  EXPECT_NE(SingleLineText(utterance.diagnostics())
                .find("Skipping pause for [type: PUNCT phrase_break: true] as "
                      "prosodic_features of parent Say prohibit it"),
            std::string::npos);
}

TEST_F(VerbalizeGrmTest, SayVoiceModificationsReachTheirWords) {
  Utterance utterance = FromText<Utterance>(R"(
      sentence {
        say { text: "a" }
        say { text: "b" voicemod { f0_scale: 2
                                   advanced { word_index: 0 span_id: 3 }
                                   advanced { word_index: 1 span_id: 4 } } }
      }
      linguistic {
        tokens { links { own_index: 0 parent: 0 } type: WORD wordid: "w" }
        tokens { links { own_index: 1 parent: 1 } type: WORD wordid: "x" }
      })");
  ASSERT_TRUE(verbalize_.Apply(&utterance, false));
  const LinguisticStructure& structure = utterance.linguistic();
  ASSERT_EQ(structure.words_size(), 2);
  EXPECT_FALSE(structure.words(0).has_voice_mod());
  const VoiceMod& modification = structure.words(1).voice_mod();
  EXPECT_FLOAT_EQ(modification.f0_scale(), 2.0f);
  ASSERT_EQ(modification.advanced_size(), 1);
  EXPECT_EQ(modification.advanced(0).span_id(), 4u);
}

// The printable bytes, copied.
Fst PrintableIdentity() {
  Fst rule;
  rule.SetStart(rule.AddState());
  rule.SetFinal(0, 0);
  for (int c = ' '; c <= '~'; ++c) rule.AddArc(0, fst::StdArc(c, c, 0, 0));
  return rule;
}

// The printable bytes copied; after a '7', one state of `parallel` arcs
// that read nothing, to a chain of `chain` states that read and write
// nothing back to the start: for a pushdown rewrite, a state of many
// parallel arcs, then many states, at every '7' of the text. The first of
// the parallel arcs writes nothing, each other one a label of its own,
// which no later rule reads: the expansion keeps each of them apart.
Fst ParallelThenChainAfterSeven(int parallel, int chain) {
  Fst rule = PrintableIdentity();
  const int fan = rule.AddState();
  rule.AddArc(0, fst::StdArc('7', '7', 0, fan));
  int last = rule.AddState();
  for (int i = 0; i < parallel; ++i) {
    rule.AddArc(fan, fst::StdArc(0, i == 0 ? 0 : 2000 + i, 0, last));
  }
  for (int i = 0; i < chain; ++i) {
    const int next = rule.AddState();
    rule.AddArc(last, fst::StdArc(0, 0, 0, next));
    last = next;
  }
  rule.AddArc(last, fst::StdArc(0, 0, 0, 0));
  return rule;
}

// The printable bytes copied, and after a '7' a chain of `chain` states
// that read and write nothing from one to the next, each of which copies
// every printable byte on a loop: a reduplication whose doubled machine
// holds, at every position of the text after a '7', closures of up to
// `chain` states.
Fst LoopingChain(int chain) {
  Fst rule = PrintableIdentity();
  int last = 0;
  for (int i = 0; i < chain; ++i) {
    const int next = rule.AddState();
    rule.AddArc(last, fst::StdArc(i == 0 ? '7' : 0, i == 0 ? '7' : 0, 0, next));
    for (int c = ' '; c <= '~'; ++c) {
      rule.AddArc(next, fst::StdArc(c, c, 0, next));
    }
    last = next;
  }
  rule.SetFinal(last, 0);
  return rule;
}

FstRule Rule(const std::string& name, const std::string& parens = "",
             const std::string& redup = "") {
  FstRule rule;
  rule.set_name(name);
  if (!parens.empty()) rule.set_parens(parens);
  if (!redup.empty()) rule.set_redup(redup);
  return rule;
}

// A verbalizer of `rules` (names into `archive`, which gains the rule that
// reads the numbers 27 and 7 and the parentheses 1000 and 1001), and what
// it makes of one token, within a budget of `limit` as the stage opens for
// the token's piece.
class BudgetedVerbalizer {
 public:
  BudgetedVerbalizer(GrammarArchive archive, const std::vector<FstRule>& rules)
      : ok_(false) {
    archive.Add("NUMBERS",
                Union({Cross(R"(cardinal { integer: "27" })", "twenty seven"),
                       Cross(R"(cardinal { integer: "7" })", "seven"),
                       Cross(R"(cardinal { integer: "12" })", "twelve")}));
    archive.Add("PARENS", ParensPair(1000, 1001));
    archive.Add("ALL", Cross("x", "x"));  // the rule a verbalizer needs
    if (!archive.LoadInto(&grammar_)) return;
    TextnormParams params;
    for (const FstRule& rule : rules) *params.add_verbalization_rule() = rule;
    ok_ = verbalize_.Setup(&grammar_, params, "en", "US", nullptr);
  }
  bool ok() const { return ok_; }

  // The words' ids, the records written and the work charged.
  struct Result {
    std::vector<std::string> words;
    std::string log;
    int64_t spent = 0;
    int64_t refused = 0;
  };
  Result Verbalize(const std::vector<std::string>& tokens,
                   int64_t limit = kTextWorkBudget) const {
    Utterance utterance;
    for (const std::string& token : tokens) {
      *utterance.mutable_linguistic()->add_tokens() = FromText<Token>(token);
    }
    TextWorkBudget budget(limit);
    Result result;
    ::testing::internal::CaptureStderr();
    {
      TextWorkScope scope(&budget);
      verbalize_.Apply(&utterance, false);
    }
    result.log = ::testing::internal::GetCapturedStderr();
    result.spent = budget.spent();
    result.refused = budget.refused();
    for (const Word& word : utterance.linguistic().words()) {
      if (word.id() != "sil") result.words.push_back(word.id());
    }
    return result;
  }

 private:
  GrmManager grammar_;
  VerbalizeGrm verbalize_;
  bool ok_;
};

const char kSeven[] = R"(type: SEMIOTIC_CLASS cardinal { integer: "7" })";
const char kTwelve[] = R"(type: SEMIOTIC_CLASS cardinal { integer: "12" })";

TEST(VerbalizeGrmBudgetTest, PushdownWorkGrowsWithTheArcsAndStatesMade) {
  // The work of a pushdown rule of one state of n parallel arcs and a
  // chain of m states, met once: each state costs its own arcs, so the
  // work grows with n + m, not with n times m.
  std::map<std::pair<int, int>, int64_t> spent;
  const std::pair<int, int> sizes[] = {
      {1, 1}, {20000, 1}, {1, 20000}, {20000, 20000}, {60000, 30000}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.first) + " " +
                 std::to_string(size.second));
    GrammarArchive archive;
    archive.Add("V", ParallelThenChainAfterSeven(size.first, size.second));
    const BudgetedVerbalizer verbalizer(archive,
                                        {Rule("V", "PARENS"), Rule("NUMBERS")});
    ASSERT_TRUE(verbalizer.ok());
    const auto result = verbalizer.Verbalize({kSeven});
    EXPECT_EQ(result.words, std::vector<std::string>({"seven"}));
    EXPECT_EQ(result.log, "");
    spent[size] = result.spent;
  }
  const int64_t base = spent[std::make_pair(1, 1)];
  for (const auto& size : sizes) {
    const int64_t grown = size.first + size.second - 2;
    // Each arc read and each state taken, charged once or a few times
    // (the expansion, its table, connecting, the next rule and the best
    // path), for each of the two readings that the token's markup has.
    EXPECT_GE(spent[size] - base, grown);
    EXPECT_LE(spent[size] - base, 16 * grown);
  }
  const int64_t small = spent[std::make_pair(20000, 20000)] - base;
  const int64_t large = spent[std::make_pair(60000, 30000)] - base;
  EXPECT_LT(large, 3 * small);
}

TEST(VerbalizeGrmBudgetTest, RulesThatSpendTheBudgetFailWithOneRecord) {
  // A piece of twenty tokens "7" through a pushdown rule of a state of
  // 450,000 parallel arcs and a chain of 30,000 states (under the bounds
  // of one pushdown rewrite, and about a tenth of the budget a token)
  // spends the budget of its piece before its end; a reduplication whose
  // epsilon removal would copy a closure of up to 3,000 states at every
  // position of the text after a '7' (tens of millions of arcs) spends it
  // before the removal runs. Each fails with one record naming the rule
  // and the piece, the tokens from there on say nothing, and the next
  // piece speaks.
  GrammarArchive archive;
  archive.Add("V", ParallelThenChainAfterSeven(450000, 30000));
  archive.Add("LOOPS", LoopingChain(3000));
  archive.Add("SMALL_LOOPS", LoopingChain(20));
  archive.Add("COPY", PrintableIdentity());
  const std::vector<std::string> twenty(20, kSeven);
  const struct {
    const char* name;
    FstRule rule;
    std::vector<std::string> tokens;
    size_t spoken;       // the tokens spoken, from the first (0: some)
    const char* record;  // null: none
  } cases[] = {
      {"parens", Rule("V", "PARENS"), twenty, 0,
       "Verbalization by V stopped: the piece of text "
       "\"cardinal { integer: \"7\" }\" spent its budget of 8388608 "
       "units of work."},
      {"parens_once", Rule("V", "PARENS"), {kSeven}, 1, nullptr},
      {"redup",
       Rule("COPY", "", "LOOPS"),
       {kSeven},
       0,
       "Reduplication by LOOPS stopped: the piece of text "
       "\"cardinal { integer: \"7\" }\" spent its budget of 8388608 "
       "units of work."},
      {"small_redup", Rule("COPY", "", "SMALL_LOOPS"), twenty, 20, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BudgetedVerbalizer verbalizer(archive, {c.rule, Rule("NUMBERS")});
    ASSERT_TRUE(verbalizer.ok());
    const auto result = verbalizer.Verbalize(c.tokens);
    // The operation that spends the budget stops there: it charges what it
    // is about to do before it does it, and the steps after it charge
    // nothing (each asks first whether the budget is spent).
    EXPECT_LE(result.refused, 1);
    EXPECT_EQ(result.spent > kTextWorkBudget, c.record != nullptr);
    if (c.spoken > 0 || c.tokens.size() == 1) {
      EXPECT_EQ(result.words, std::vector<std::string>(c.spoken, "seven"));
    } else {
      // Some, each as it would be, and not all.
      EXPECT_GT(result.words.size(), 1u);
      EXPECT_LT(result.words.size(), c.tokens.size());
      EXPECT_EQ(result.words,
                std::vector<std::string>(result.words.size(), "seven"));
    }
    if (c.record == nullptr) {
      EXPECT_EQ(result.log, "");
      continue;
    }
    EXPECT_THAT(result.log, HasSubstr(c.record));
    // One record.
    EXPECT_EQ(std::count(result.log.begin(), result.log.end(), '\n'), 1)
        << result.log;
    // The next piece speaks.
    const auto next = verbalizer.Verbalize({kTwelve});
    EXPECT_EQ(next.log, "");
    EXPECT_EQ(next.words, std::vector<std::string>({"twelve"}));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
