#include "zovoru/tts/engine/pipeline/textnorm/english/english_tokenize_and_classify_grm.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/english/letter_runs.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Concat;
using grm_archive_testing::Copy;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::TestFiles;

const char kMinus[] = "\xE2\x88\x92";
const char kRules[][32] = {"MINUS_SIGN", "MIXED_CASE_PARTS", "CAPITALS_RUNS",
                           "DETERMINERS_BEFORE_DATES", "UNITS_AFTER_ARTICLES"};

// Words of small letters, hyphens, minus signs and "X", separated by
// blanks.
Fst Tokenizer() {
  const Fst letter =
      Union({AnyOf("abcdefghijklmnopqrstuvwxyz-X"), Copy(kMinus)});
  const Fst word = Concat({Cross("", "tokens { name: \""),
                           Closure(letter, /*plus=*/true), Cross("", "\" }")});
  const Fst marker = Union({Cross("<pre></pre>", ""), Cross("", "")});
  return Concat({marker, word, Closure(Concat({Cross(" ", " "), word})),
                 Closure(Cross(" ", "")), marker});
}

// The archive of the English tokenizer: every rule of its readings but
// `without`; the minus sign's rule also writes every "a" as "b", which a
// text without the sign keeps, and rejects "X".
std::string Archive(const std::string& without = "") {
  GrammarArchive archive;
  archive.Add(
      "REWRITE",
      Closure(Union({AnyOf("abcdefghijklmnopqrstuvwxyz X-"), Copy(kMinus)})));
  archive.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
  const std::vector<std::pair<std::string, Fst>> rules = {
      {"MINUS_SIGN", Closure(Union({AnyOf("bcdefghijklmnopqrstuvwxyz -"),
                                    Cross("a", "b"), Cross(kMinus, "-")}))},
      {"MIXED_CASE_PARTS", Copy("x")},
      {"CAPITALS_RUNS", Copy("fX")},
      {"DETERMINERS_BEFORE_DATES", Copy("x")},
      {"UNITS_AFTER_ARTICLES", Copy("x")}};
  for (const auto& rule : rules) {
    if (rule.first != without) archive.Add(rule.first, rule.second);
  }
  return archive.Bytes();
}

const char kDefinition[] = R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "rules.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] { path: "ec" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "phonology.txt" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: "lexicon.txt" } } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "tokenize_algo" classname: "EnglishTokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "rewrite" classname: "RewriteGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
)";

const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 a0 e1 e0"
w { id: "cat" c: "" p { id: "en-US.0" v: "t a1 t" } s { id: "en.0" v: "cat" } }
)";

void AddFiles(const std::string& archive, TestFiles* files) {
  files->Add("voice/rules.far", archive);
  files->Add("voice/ec", "");  // no textnorm message: the defaults
  files->Add("voice/phonology.txt", testing_util::TinyPhonologyText());
  files->Add("voice/lexicon.txt", kLexicon);
}

// The names of the words that the tokenize stage hands on for `text`, over
// every piece of it, a blank between two.
std::string TokenNames(StagePipeline* pipeline, const std::string& text) {
  StagePipeline::Marked input;
  input.utterance.mutable_sentence()->add_say()->set_text(text);
  std::string names;
  for (const auto& piece : pipeline->RunMarked({input}, "tokenize", nullptr,
                                               /*to_end=*/true)) {
    for (const Token& token : piece.utterance.linguistic().tokens()) {
      if (token.name().empty()) continue;
      if (!names.empty()) names += ' ';
      names += token.name();
    }
  }
  return names;
}

// The minus signs of a text are read by their rule before the classifier,
// and only in a text (or a piece of a long one) that holds the sign; a text
// the rule rejects is read as it is.
TEST(EnglishTokenizeAndClassifyGrmTest,
     ReadsTheMinusSignOnlyInTextsThatHoldIt) {
  std::string long_text, long_read;
  for (int i = 0; i < 150; ++i)
    long_text += i == 75 ? std::string("a cat ") + kMinus + " a " : "a cat ";
  long_text.pop_back();
  // Only the piece that holds the sign is read by the rule.
  for (const auto& piece : TokenizeAndClassifyGrm::TextPieces(
           long_text, TokenizeAndClassifyGrm::kDefaultMaxPieceBytes)) {
    std::string part =
        long_text.substr(piece.first, piece.second - piece.first);
    if (part.find(kMinus) != std::string::npos) {
      for (char& c : part) c = c == 'a' ? 'b' : c;
      part.replace(part.find(kMinus), std::string(kMinus).size(), "-");
    }
    if (!long_read.empty() && long_read.back() != ' ') long_read += ' ';
    long_read += part;
  }
  while (!long_read.empty() && long_read.back() == ' ') long_read.pop_back();
  ASSERT_NE(long_read.find("a cat"), std::string::npos);  // cut into pieces
  const struct {
    std::string text, names;
  } cases[] = {
      {"a cat", "a cat"},
      {std::string("a cat ") + kMinus + " a", "b cbt - b"},
      {std::string(kMinus) + "X a", std::string(kMinus) + "X a"},
      {long_text, long_read},
  };
  TestFiles files;
  AddFiles(Archive(), &files);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    StagePipeline pipeline;
    const Res res = pipeline.Build(kDefinition);
    ASSERT_TRUE(res.ok()) << res.message() << pipeline.log();
    EXPECT_EQ(TokenNames(&pipeline, c.text), c.names);
  }
}

// The tokenizer requires every rule of its readings.
TEST(EnglishTokenizeAndClassifyGrmTest, ArchiveWithoutARuleOfTheReadingsFails) {
  for (const char* rule : kRules) {
    SCOPED_TRACE(rule);
    TestFiles files;
    AddFiles(Archive(rule), &files);
    StagePipeline pipeline;
    const Res res = pipeline.Build(kDefinition);
    EXPECT_FALSE(res.ok());
    EXPECT_THAT(res.message(), HasSubstr("Failed to initialize data!"));
    EXPECT_THAT(pipeline.log(), HasSubstr(std::string("Missing FST ") + rule));
  }
}

// Words are split into the runs of their vowel letters (a, e, i, o, u, y in
// either case) and of their other letters, as the grammar builder counts
// them in the lexicon and the tokenizer reads capitals.
TEST(LetterRunsTest, SplitsVowelsFromOtherLetters) {
  const struct {
    const char* word;
    std::vector<std::string> runs;
  } cases[] = {
      {"", {}},
      {"readme", {"r", "ea", "dm", "e"}},
      {"GNOME", {"GN", "O", "M", "E"}},
      {"YOLO", {"YO", "L", "O"}},
      {"strength", {"str", "e", "ngth"}},
      {"Ay", {"Ay"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(LetterRuns(c.word), c.runs);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
