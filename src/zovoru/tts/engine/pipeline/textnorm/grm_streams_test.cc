#include "zovoru/tts/engine/pipeline/textnorm/grm_streams.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/utils/proto_text.h"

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
  return Concat(
      {marker, token, Closure(Concat({Cross(" ", " "), token})), marker});
}

Fst Verbalizer() {
  return Union({Cross(R"(cardinal { integer: "12" })", "twelve"),
                Cross(R"(cardinal { integer: "3" })", "three")});
}

const char kLexicon[] = R"(header: "CombinedLexicon" legal_vowels: "a1 a0 e1 e0"
w { id: "sat" c: "" p { id: "en-US.0" v: "s a1 t" } s { id: "en.0" v: "sat" } }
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

}  // namespace
}  // namespace tts
}  // namespace zovoru
