#include "zovoru/tts/engine/pipeline/textnorm/grm_streams.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/fst/text_work_budget.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"
#include "zovoru/vrella3/core/res.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Concat;
using grm_archive_testing::Cross;
using grm_archive_testing::Fst;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::TestFiles;

const char kLower[] = "abcdefghijklmnopqrstuvwxyz";
const char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Upper-case letters become lower-case ones; everything else is copied. The
// text keeps its length, so token positions still count in the input text.
Fst Rewrite() {
  std::vector<Fst> pieces = {
      AnyOf(std::string(kLower) + "0123456789 <>/" + "\xC3\xA9")};
  for (int i = 0; i < 26; ++i) {
    pieces.push_back(
        Cross(std::string(1, kUpper[i]), std::string(1, kLower[i])));
  }
  return Closure(Union(pieces));
}

// Words (lower-case letters and "é") and numbers separated by single
// blanks. Each byte of the text is read before the grammar writes it, so
// every token's text lines up with its input.
Fst Tokenizer() {
  const Fst word =
      Concat({Cross("", "tokens { name: \""),
              Closure(Union({AnyOf(kLower), Cross("\xC3\xA9", "\xC3\xA9")}),
                      /*plus=*/true),
              Cross("", "\" }")});
  const Fst number = Concat({Cross("", "tokens { cardinal { integer: \""),
                             Closure(AnyOf("0123456789"), /*plus=*/true),
                             Cross("", "\" } }")});
  const Fst token = Union({word, number});
  const Fst marker = Union({Cross("<pre></pre>", ""), Cross("", "")});
  return Concat({marker, token, Closure(Concat({Cross(" ", " "), token})),
                 Closure(Cross(" ", "")), marker});
}

Fst Verbalizer() {
  return Union({Cross(R"(cardinal { integer: "12" })", "twelve"),
                Cross(R"(cardinal { integer: "3" })", "three")});
}

const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 a0 e1 e0"
w { id: "sat" c: "" p { id: "en-US.0" v: "s a1 t" } s { id: "en.0" v: "sat" } }
w { id: "phat" c: "" p { id: "en-US.0" v: "t a1 t" } s { id: "en.0" v: "phat" } }
w { id: "tan" c: "" p { id: "en-US.0" v: "t a1 n" } s { id: "en.0" v: "tan" } }
)";

const char kResources[] = R"(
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
)";

const char kAlgorithms[] = R"(
  resource { name: "tokenize_algo" classname: "TokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
)";

const char kStages[] = R"(
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "rewrite" classname: "RewriteGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
  connect { from: "tokenize" to: "verbalize" }
)";

class GrmStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("REWRITE", Rewrite());
    archive.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
    archive.Add("ALL", Verbalizer());
    archive.Add(
        "TRANS",
        Closure(Union({AnyOf("abcdeghijklmnopqrstuvwxyz"), Cross("f", "ph")})));
    files_.Add("voice/rules.far", archive.Bytes());
    files_.Add("voice/ec", "");  // no textnorm message: the defaults
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/lexicon.txt", kLexicon);
  }

  TestFiles files_;
};

// "Sat 12 tan " repeated, and a last word that makes a text of `bytes`
// bytes (at least 4).
std::string TextOfBytes(size_t bytes) {
  std::string text;
  while (text.size() + 11 + 4 <= bytes) text += "Sat 12 tan ";
  text += "sat";
  text.resize(bytes, 'a');
  return text;
}

// An utterance to be played back leaves every stage as it entered,
// whatever the length of its text (one piece or many), with or without
// marks beside it, before or after an utterance that is normalized.
TEST_F(GrmStreamsTest, UtteranceMarkedForPlaybackPassesEveryStage) {
  const size_t kPiece = TokenizeAndClassifyGrm::kDefaultMaxPieceBytes;
  for (const size_t bytes : {4ul, 109ul, kPiece, kPiece + 1, 659ul, 3000ul}) {
    for (const auto status : {PlaybackData::PLAYBACK_USING_THIS_UTTERANCE,
                              PlaybackData::PLAYBACK_USING_OTHER_UTTERANCE}) {
      for (const char* stage : {"rewrite", "tokenize", "verbalize"}) {
        for (const bool with_piece_mark : {false, true}) {
          for (const bool marked_first : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << bytes << " bytes, status " << status << ", "
                         << stage << (with_piece_mark ? ", piece mark" : "")
                         << (marked_first ? ", first" : ", last"));
            StagePipeline::Marked marked, plain;
            marked.utterance.mutable_sentence()->add_say()->set_text(
                TextOfBytes(bytes));
            plain.utterance = marked.utterance;
            marked.utterance.mutable_playback_data()->set_status(status);
            if (with_piece_mark) {
              marked.marks.mutable_text_piece()->set_text_position(7);
              marked.marks.set_text_goes_on(true);
            }
            std::vector<StagePipeline::Marked> input = {marked, plain};
            if (!marked_first) std::swap(input[0], input[1]);
            StagePipeline pipeline;
            ASSERT_TRUE(
                pipeline.Build(std::string(kResources) + kAlgorithms + kStages)
                    .ok())
                << pipeline.log();
            const std::vector<StagePipeline::Marked> results =
                pipeline.RunMarked(input, stage, nullptr, /*to_end=*/true);
            ASSERT_GE(results.size(), 2u);
            const StagePipeline::Marked& passed =
                marked_first ? results.front() : results.back();
            EXPECT_EQ(passed.utterance.SerializeAsString(),
                      marked.utterance.SerializeAsString());
            EXPECT_EQ(passed.marks.SerializeAsString(),
                      marked.marks.SerializeAsString());
            // The utterance beside it is normalized.
            const StagePipeline::Marked& other =
                marked_first ? results[1] : results.front();
            EXPECT_FALSE(other.utterance.has_playback_data());
            EXPECT_EQ(other.utterance.sentence().say(0).text().substr(0, 3),
                      "sat");
          }
        }
      }
    }
  }
}

// Fields of numbers 1000 and up, which the utterance record does not know,
// are kept as they came, whatever their wire type, and mean nothing to the
// stages: a long text is still read piece by piece, a short one whole.
TEST_F(GrmStreamsTest, UnknownFieldsOfTheUtterancePassEveryStage) {
  const auto run = [](const Utterance& utterance) {
    StagePipeline pipeline;
    EXPECT_TRUE(
        pipeline.Build(std::string(kResources) + kAlgorithms + kStages).ok())
        << pipeline.log();
    return pipeline.Run({utterance}, "verbalize", nullptr, /*to_end=*/true);
  };
  // Field 1100 as a varint, 1101 as bytes, 1100 again as a fixed32 and as
  // an empty group.
  const std::string kUnknown = std::string("\xe0\x44\x05", 3) +
                               std::string("\xea\x44\x02hi", 5) +
                               std::string("\xe5\x44\x01\x02\x03\x04", 6) +
                               std::string("\xe3\x44\xe4\x44", 4);
  for (const size_t bytes : {20ul, 659ul, 3000ul}) {
    SCOPED_TRACE(bytes);
    Utterance plain;
    plain.mutable_sentence()->add_say()->set_text(TextOfBytes(bytes));
    Utterance utterance;
    ASSERT_TRUE(
        utterance.ParseFromString(plain.SerializeAsString() + kUnknown));
    EXPECT_EQ(utterance.unknown_fields().field_count(), 4);
    const std::vector<Utterance> expected = run(plain);
    const std::vector<Utterance> results = run(utterance);
    ASSERT_EQ(results.size(), expected.size());
    EXPECT_EQ(results.size() > 1, bytes > 512);
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].SerializeAsString(),
                expected[i].SerializeAsString() + kUnknown);
    }
  }
}

TEST_F(GrmStreamsTest, MarkupBecomesWordsEndToEnd) {
  StagePipeline pipeline;
  ASSERT_TRUE(
      pipeline.Build(std::string(kResources) + kAlgorithms + kStages).ok())
      << pipeline.log();
  const struct {
    std::string sentence;  // text format of the markup
    // Each grammar token's name with its first and last UTF-16 position.
    std::vector<std::string> tokens;
    std::vector<std::string> words;  // "id/spelling"
  } cases[] = {
      {R"(say { text: "Sat 12 tan" })",
       {"sat@0-2", "12@4-5", "tan@7-9"},
       {"sil/", "sat/sat", "twelve/twelve", "tan/tan", "sil/"}},
      {R"(say { text: "caf\303\251 3" } say { pause: 0.5 }
          say { words: "tan sil" })",
       {"caf\xC3\xA9@0-3", "3@5-5"},
       // The pause, the silence and the sentence end: adjacent pauses
       // make one word.
       {"sil/", "/caf\xC3\xA9", "three/three", "sil/", "tan/tan", "sil/"}},
  };
  std::vector<Utterance> utterances;
  for (const auto& c : cases) {
    Utterance utterance;
    *utterance.mutable_sentence() =
        testing_util::ParseText<Sentence>(c.sentence);
    utterances.push_back(utterance);
  }
  const std::vector<Utterance> results = pipeline.Run(utterances, "verbalize");
  ASSERT_EQ(results.size(), utterances.size());
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].sentence);
    std::vector<std::string> tokens, words;
    for (const Token& token : results[i].linguistic().tokens()) {
      if (!token.has_start_index()) continue;
      tokens.push_back(token.name() + "@" +
                       std::to_string(token.start_index()) + "-" +
                       std::to_string(token.end_index()));
    }
    for (const Word& word : results[i].linguistic().words()) {
      words.push_back(word.id() + "/" + word.spelling());
    }
    EXPECT_EQ(tokens, cases[i].tokens);
    EXPECT_EQ(words, cases[i].words);
  }
}

// A long plain text leaves the tokenize stage piece by piece, one utterance
// per read, each framed as a sentence of its own with the tokens of its
// piece, their positions counted in the whole text; the stages behind it
// read each piece on its own.
TEST_F(GrmStreamsTest, LongTextIsTokenizedPieceByPiece) {
  StagePipeline pipeline;
  ASSERT_TRUE(
      pipeline.Build(std::string(kResources) + kAlgorithms + kStages).ok())
      << pipeline.log();
  std::string text;
  for (int i = 0; i < 300; ++i) text += i % 2 ? "12 " : "sat ";
  text += "tan";
  ASSERT_GT(text.size(), 2 * TokenizeAndClassifyGrm::kDefaultMaxPieceBytes);
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text(text);
  // As the runner makes it: the sentence as received beside it.
  *utterance.mutable_original_sentence() = utterance.sentence();
  std::vector<int> statuses;
  const std::vector<StagePipeline::Marked> marked = pipeline.RunMarked(
      {{utterance, UtteranceMarks()}}, "verbalize", &statuses,
      /*to_end=*/true);
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
  std::vector<Utterance> results;
  std::string read;
  for (size_t i = 0; i < marked.size(); ++i) {
    const Utterance& result = marked[i].utterance;
    results.push_back(result);
    const std::string& piece = result.sentence().say(0).text();
    EXPECT_LE(piece.size(), TokenizeAndClassifyGrm::kDefaultMaxPieceBytes);
    // Each piece carries its own text as received, not the whole text.
    ASSERT_EQ(result.original_sentence().say_size(), 1);
    EXPECT_EQ(result.original_sentence().say(0).text(), piece);
    read += piece;
    // Every piece but the last says, beside it, that the text goes on after
    // it; the record itself holds nothing of that.
    EXPECT_EQ(marked[i].marks.text_goes_on(), i + 1 < marked.size());
    EXPECT_FALSE(marked[i].marks.has_text_piece());
    EXPECT_TRUE(result.unknown_fields().empty());
    const auto& tokens = result.linguistic().tokens();
    EXPECT_TRUE(tokens.Get(0).phrase_break());
    EXPECT_TRUE(tokens.Get(tokens.size() - 1).phrase_break());
    for (const Token& token : tokens) {
      if (!token.has_start_index()) continue;
      const std::string covered = text.substr(
          token.start_index(), token.end_index() - token.start_index() + 1);
      EXPECT_EQ(covered, token.has_cardinal() ? token.cardinal().integer()
                                              : token.name());
    }
    // The words of the piece: a pause at either end.
    const auto& words = result.linguistic().words();
    ASSERT_GT(words.size(), 2);
    EXPECT_EQ(words.Get(0).id(), "sil");
    EXPECT_EQ(words.Get(words.size() - 1).id(), "sil");
  }
  EXPECT_EQ(read, text);
  EXPECT_EQ(results.back()
                .linguistic()
                .tokens(results.back().linguistic().tokens_size() - 2)
                .name(),
            "tan");
}

// A piece that spent its budget of work (here before it reached the
// stages: its marks say so) and whose tokenization then fails is left out,
// its tokens nothing but the frames, and the text goes on; the same failure
// within a budget not spent fails the utterance, and the next utterance is
// tokenized.
TEST_F(GrmStreamsTest, TokenizationOfAPieceThatSpentItsBudgetLeavesItOut) {
  StagePipeline pipeline;
  ASSERT_TRUE(
      pipeline.Build(std::string(kResources) + kAlgorithms + kStages).ok())
      << pipeline.log();
  Utterance rejected;
  rejected.mutable_sentence()->add_say()->set_text("sat #");
  Utterance spoken;
  spoken.mutable_sentence()->add_say()->set_text("sat tan");
  UtteranceMarks spent;
  spent.mutable_text_work()->set_spent(kTextWorkBudget + 1);
  spent.mutable_text_work()->set_reported(true);
  std::vector<int> statuses;
  const std::vector<StagePipeline::Marked> results =
      pipeline.RunMarked({{rejected, spent},
                          {rejected, UtteranceMarks()},
                          {spoken, spent},
                          {spoken, UtteranceMarks()}},
                         "tokenize", &statuses);
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[1], TTS_RUNTIME_ERROR);
  EXPECT_EQ(statuses[2], 0);
  EXPECT_EQ(statuses[3], 0);
  ASSERT_EQ(results.size(), 3u);
  const auto& frames = results[0].utterance.linguistic().tokens();
  ASSERT_EQ(frames.size(), 2);
  EXPECT_TRUE(frames.Get(0).phrase_break());
  EXPECT_TRUE(frames.Get(1).phrase_break());
  EXPECT_TRUE(results[0].marks.text_work().reported());
  EXPECT_GT(results[0].marks.text_work().spent(), kTextWorkBudget);
  // A text that tokenization reads with a spent budget is left out too
  // (the composition charges it): its frames only; the next piece has a
  // budget of its own.
  EXPECT_EQ(results[1].utterance.linguistic().tokens_size(), 2);
  EXPECT_GT(results[2].utterance.linguistic().tokens_size(), 2);
  EXPECT_FALSE(results[2].marks.text_work().reported());
  EXPECT_LE(results[2].marks.text_work().spent(), kTextWorkBudget);
}

// A long text goes through the rewrite stage piece by piece: tokenization
// starts on the first piece before the rule has read the rest, the pieces
// are bounded, and the tokens are those of the whole rewritten text
// tokenized without the rewrite stage.
TEST_F(GrmStreamsTest, LongTextIsRewrittenPieceByPiece) {
  std::string text, rewritten;
  for (int i = 0; i < 800; ++i) {
    text += i % 3 ? "Sat " : (i % 2 ? "12 " : "TAN ");
    rewritten += i % 3 ? "sat " : (i % 2 ? "12 " : "tan ");
  }
  text = "  " + text + "Phat   ";
  rewritten += "phat";
  const std::string kDiagnostics =
      R"([zovoru.tts.SessionParams.id] { generate_diagnostics: true })";
  StagePipeline pipeline;
  ASSERT_TRUE(
      pipeline
          .Build(std::string(kResources) + kAlgorithms + kStages, kDiagnostics)
          .ok())
      << pipeline.log();
  // The rewrite stage's pieces: bounded, marked with their text positions
  // (which count the two blanks stripped off the text's front), the whole
  // rewritten text when joined.
  Utterance long_text;
  long_text.mutable_sentence()->add_say()->set_text(text);
  *long_text.mutable_original_sentence() = long_text.sentence();
  const std::vector<StagePipeline::Marked> marked_pieces = pipeline.RunMarked(
      {{long_text, UtteranceMarks()}}, "rewrite", nullptr, /*to_end=*/true);
  ASSERT_GT(marked_pieces.size(), 4u);
  std::vector<Utterance> pieces;
  std::string joined;
  for (size_t i = 0; i < marked_pieces.size(); ++i) {
    const Utterance& piece = marked_pieces[i].utterance;
    const UtteranceMarks& marks = marked_pieces[i].marks;
    pieces.push_back(piece);
    const std::string& part = piece.sentence().say(0).text();
    EXPECT_LE(part.size(), TokenizeAndClassifyGrm::kDefaultMaxPieceBytes);
    ASSERT_TRUE(marks.has_text_piece());
    EXPECT_EQ(marks.text_piece().text_position(), joined.size() + 2);
    EXPECT_EQ(marks.text_goes_on(), i + 1 < marked_pieces.size());
    EXPECT_TRUE(piece.unknown_fields().empty());
    // Each piece carries its own text, not the whole text.
    ASSERT_EQ(piece.original_sentence().say_size(), 1);
    EXPECT_EQ(piece.original_sentence().say(0).text(), part);
    joined += part;
  }
  EXPECT_EQ(joined, rewritten);
  // The first tokenized piece leaves the tokenizer before the rule has read
  // the whole text: its diagnostics hold the rule's work so far.
  int applications = 0;
  for (const auto& stream :
       pieces.back().diagnostics().textnorm().stream_diagnostics()) {
    if (stream.component() == "rewrite_grm") {
      applications += stream.operation_size();
    }
  }
  StagePipeline first;
  ASSERT_TRUE(
      first.Build(std::string(kResources) + kAlgorithms + kStages, kDiagnostics)
          .ok())
      << first.log();
  const std::vector<StagePipeline::Marked> tokenized_marked =
      first.RunMarked({{long_text, UtteranceMarks()}}, "tokenize");
  ASSERT_EQ(tokenized_marked.size(), 1u);
  EXPECT_FALSE(tokenized_marked[0].marks.has_text_piece());
  EXPECT_TRUE(tokenized_marked[0].marks.text_goes_on());
  const std::vector<Utterance> tokenized = {tokenized_marked[0].utterance};
  int first_applications = 0;
  for (const auto& stream :
       tokenized[0].diagnostics().textnorm().stream_diagnostics()) {
    if (stream.component() == "rewrite_grm") {
      first_applications += stream.operation_size();
    }
  }
  EXPECT_GT(first_applications, 0);
  EXPECT_LT(first_applications, applications);

  // The words: those of the rewritten text without the rewrite stage.
  StagePipeline with_rewrite, without_rewrite;
  ASSERT_TRUE(
      with_rewrite.Build(std::string(kResources) + kAlgorithms + kStages).ok())
      << with_rewrite.log();
  std::string stages = kStages;
  const std::string kRewriteLinks =
      "connect { from: \"input\" to: \"rewrite\" }\n"
      "  connect { from: \"rewrite\" to: \"tokenize\" }";
  const size_t at = stages.find(kRewriteLinks);
  ASSERT_NE(at, std::string::npos);
  stages.replace(at, kRewriteLinks.size(),
                 "connect { from: \"input\" to: \"tokenize\" }\n"
                 "  connect { from: \"input\" to: \"rewrite\" }");
  ASSERT_TRUE(
      without_rewrite.Build(std::string(kResources) + kAlgorithms + stages)
          .ok())
      << without_rewrite.log();
  std::vector<Utterance> expected = without_rewrite.RunTexts(
      {rewritten}, "verbalize", nullptr, /*to_end=*/true);
  // Their positions count in the text as given, after its two blanks.
  for (Utterance& utterance : expected) {
    for (auto& token : *utterance.mutable_linguistic()->mutable_tokens()) {
      if (token.has_start_index()) {
        token.set_start_index(token.start_index() + 2);
        token.set_end_index(token.end_index() + 2);
      }
    }
  }
  const std::vector<Utterance> actual =
      with_rewrite.RunTexts({text}, "verbalize", nullptr, /*to_end=*/true);
  ASSERT_EQ(actual.size(), expected.size());
  ASSERT_GT(actual.size(), 4u);
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(SingleLineText(actual[i].linguistic()),
              SingleLineText(expected[i].linguistic()))
        << i;
  }
}

TEST_F(GrmStreamsTest, TransliterationAfterVerbalization) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline
                  .Build(std::string(kResources) + kAlgorithms + kStages + R"(
    resource { name: "translit_algo" classname: "TransliterateGrm"
               params { [zovoru.tts.ResourceReferenceParams.id] {
                          grm_far_ref: "grm" } } }
    stream { name: "translit" classname: "TransliterateGrmStream"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        transliterate_grm_algo_ref: "translit_algo" } } }
    connect { from: "verbalize" to: "translit" })")
                  .ok())
      << pipeline.log();
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("fat fed");
  const std::vector<Utterance> results = pipeline.Run({utterance}, "translit");
  ASSERT_EQ(results.size(), 1u);
  std::vector<std::string> words;
  for (const Word& word : results[0].linguistic().words()) {
    words.push_back(word.id() + "/" + word.spelling());
  }
  // "fat" becomes the lexicon word "phat"; "phed" stays unknown.
  EXPECT_EQ(words,
            (std::vector<std::string>{"sil/", "phat/phat", "/phed", "sil/"}));
}

TEST_F(GrmStreamsTest, BuildFailures) {
  GrammarArchive bare;
  bare.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
  bare.Add("REWRITE", Rewrite());
  files_.Add("voice/bare.far", bare.Bytes());
  const std::string bare_grammar = R"(
    resource { name: "bare" classname: "GrmManager"
               params { [zovoru.tts.GrmFarResourceParams.id] {
                          data_source { path: "bare.far" } } } })";
  auto algorithm = [](const std::string& classname, const std::string& refs) {
    return "resource { name: \"algo\" classname: \"" + classname +
           "\" params { [zovoru.tts.ResourceReferenceParams.id] { " + refs +
           " } } }";
  };
  const char kNoConfig[] = "Resource 'engine_config' not defined";
  const struct {
    std::string definition;
    std::string message;
  } cases[] = {
      // A present but empty feature-map reference is looked up.
      {algorithm("TokenizeAndClassifyGrm",
                 R"(grm_far_ref: "grm" utf8_utils_ref: "utf8"
                    morph_feature_mapping_ref: "")"),
       "Resource '' not defined"},
      {algorithm("TokenizeAndClassifyGrm",
                 R"(grm_far_ref: "grm" utf8_utils_ref: "utf8"
                    engine_config_ref: "none")"),
       "Resource 'none' not defined"},
      {algorithm("TokenizeAndClassifyGrm",
                 R"(grm_far_ref: "grm" utf8_utils_ref: "phonology")"),
       "phonology"},
      {algorithm("VerbalizeGrm", R"(grm_far_ref: "grm"
                                    engine_config_ref: "nothing")"),
       "Resource 'nothing' not defined"},
      {bare_grammar + algorithm("VerbalizeGrm", R"(grm_far_ref: "bare")"),
       "Failed to initialize algorithm!"},
      {bare_grammar + algorithm("TransliterateGrm", R"(grm_far_ref: "bare")"),
       "Failed to initialize algorithm!"},
      {bare_grammar + algorithm("TransliterateGrm",
                                R"(grm_far_ref: "bare" lexicon_ref: "x")"),
       "Resource 'x' not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + c.definition);
    EXPECT_FALSE(res.ok());
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << pipeline.log();
  }

  // Without the engine configuration every builder fails on its lookup.
  for (const char* classname :
       {"TokenizeAndClassifyGrm", "VerbalizeGrm", "TransliterateGrm"}) {
    SCOPED_TRACE(classname);
    std::string resources = kResources;
    resources.replace(resources.find("\"engine_config\""),
                      sizeof("\"engine_config\"") - 1, "\"other_config\"");
    StagePipeline pipeline;
    const Res res =
        pipeline.Build(resources + algorithm(classname, R"(grm_far_ref: "grm"
                                            utf8_utils_ref: "utf8")"));
    EXPECT_THAT(res.message(), HasSubstr(kNoConfig));
  }

  // The tokenize stage needs its phonology although the algorithm exists.
  StagePipeline pipeline;
  std::string stages = kStages;
  stages.replace(stages.find("tokenize_and_classify_grm_algo_ref"), 0,
                 "phonology_ref: \"no_phonology\" ");
  const Res res =
      pipeline.Build(std::string(kResources) + kAlgorithms + stages);
  EXPECT_THAT(res.message(), HasSubstr("Resource 'no_phonology' not defined"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
