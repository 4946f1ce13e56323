// Text normalization and pronunciation run together in one pipeline.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/g2p/g2p_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_resource.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_grm_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/pronounce_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/select_variants_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/utterance/linguistic_structure_helper.h"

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

// Lower-case words separated by single blanks.
Fst Tokenizer() {
  const Fst word = Concat({Cross("", "tokens { name: \""),
                           Closure(AnyOf("abcdefghijklmnopqrstuvwxyz"),
                                   /*plus=*/true),
                           Cross("", "\" }")});
  return Concat({word, Closure(Concat({Cross(" ", " "), word}))});
}

const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "sat" c: "" p { id: "en-US.0" v: "s a2 t" } s { id: "en.0" v: "sat" } }
w { id: "lead" c: "" p { id: "en-US.0" v: "l e1 d" }
    p { id: "en-US.1" v: "l a1 . d a0" } s { id: "en.0" v: "lead" } }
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
  resource { name: "g2p" classname: "PronunciationGenerator"
             params { [zovoru.tts.PronunciationGeneratorResourceParams.id] {
                        fst_g2p_data_source { path: "g2p.fst" }
                        phonology_ref: "phonology" } } }
  resource { name: "model" classname: "ClassificationModel"
             params { [zovoru.tts.DataSourceParams.id] { path: "model.txt" } } }
  resource { name: "tokenize_algo" classname: "TokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "tokenize" classname: "TokenizeAndClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      tokenize_and_classify_grm_algo_ref: "tokenize_algo" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  connect { from: "input" to: "tokenize" }
  connect { from: "tokenize" to: "verbalize" }
)";

// The plain pronunciation stage with the given references.
std::string PronounceStage(const std::string& refs) {
  return R"(
  stream { name: "pronounce" classname: "PronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] { )" +
         refs + R"( } } }
  connect { from: "verbalize" to: "pronounce" })";
}

std::string PronounceGrmResource(const std::string& fields) {
  return R"(
  resource { name: "pronounce_algo" classname: "PronounceGrm"
             params { [zovoru.tts.PronounceGrmResourceParams.id] { )" +
         fields + " } } }";
}

const char kPronounceGrmStage[] = R"(
  stream { name: "pronounce" classname: "PronounceGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      pronounce_grm_algo_ref: "pronounce_algo" } } }
  connect { from: "verbalize" to: "pronounce" })";

const char kSelectVariants[] = R"(
  resource { name: "select_algo" classname: "SelectVariants"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        classification_model_ref: "model" } } }
  stream { name: "select" classname: "SelectVariantsStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      select_variants_algo_ref: "select_algo" } } }
  connect { from: "pronounce" to: "select" })";

std::string ToyG2pBytes() {
  const std::string path = ::testing::TempDir() + "/toy.fst";
  g2p_testing::WriteToyG2p(path, g2p_testing::ToyLetterRules());
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Each word as "id/pronunciation", syllables joined by " . ", vowels with
// their stress digits.
std::vector<std::string> Pronunciations(const Utterance& utterance) {
  const LinguisticStructure& linguistic = utterance.linguistic();
  std::vector<std::string> words;
  for (const Word& word : linguistic.words()) {
    std::string text = word.id() + "/";
    for (int s = word.links().first_child(); s <= word.links().last_child();
         ++s) {
      const Syllable& syllable = linguistic.syllables(s);
      if (s != word.links().first_child()) text += " . ";
      for (int p = syllable.links().first_child();
           p <= syllable.links().last_child(); ++p) {
        if (p != syllable.links().first_child()) text += " ";
        text += linguistic.phonemes(p).name();
        if (linguistic.phonemes(p).vowel() &&
            syllable.stress() != UNSPECIFIED_STRESS) {
          text += std::to_string(syllable.stress());
        }
      }
    }
    words.push_back(text);
  }
  return words;
}

class PronounceStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    archive.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
    archive.Add("ALL", Cross("x", "x"));
    files_.Add("voice/rules.far", archive.Bytes());
    files_.Add("voice/ec", "");
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/lexicon.txt", kLexicon);
    files_.Add("voice/g2p.fst", ToyG2pBytes());
    files_.Add(
        "voice/model.txt",
        R"(feature { name: "lead:prev_spelling:nat" weight: 0 weight: 1 })");
  }

  // The pronunciations of "sat nat lead tan" after `stage`.
  std::vector<std::string> Run(const std::string& definition,
                               const std::string& stage) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + definition);
    EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
    if (!res.ok()) return {};
    Utterance utterance;
    utterance.mutable_sentence()->add_say()->set_text("sat nat lead tan");
    const std::vector<Utterance> results = pipeline.Run({utterance}, stage);
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? std::vector<std::string>()
                           : Pronunciations(results[0]);
  }

  TestFiles files_;
};

TEST_F(PronounceStagesTest, LexiconGeneratorAndSilence) {
  const std::vector<std::string> expected = {"sil/sil",    "sat/s a2 t",
                                             "nat/n a1 t", "lead/l e1 d",
                                             "tan/t a1 n", "sil/sil"};
  EXPECT_EQ(
      Run(PronounceStage("pronunciation_generator_ref: \"g2p\""), "pronounce"),
      expected);
  // Cross-lingual lexicons of another type are left out.
  EXPECT_EQ(Run(PronounceStage("pronunciation_generator_ref: \"g2p\" "
                               "cross_lingual_lexicons_ref: "
                               "\"combined_lexicon\""),
                "pronounce"),
            expected);
  EXPECT_EQ(Run(PronounceGrmResource("ref { grm_far_ref: \"grm\" "
                                     "pronunciation_generator_ref: \"g2p\" }") +
                    kPronounceGrmStage,
                "pronounce"),
            expected);
  // Without a generator the unknown word is silent.
  EXPECT_EQ(
      Run(PronounceStage("pronunciation_generator_ref: \"\""), "pronounce")[2],
      "/sil");
}

TEST_F(PronounceStagesTest, VariantSelectionAfterPronunciation) {
  const std::vector<std::string> words = Run(
      PronounceStage("pronunciation_generator_ref: \"g2p\"") + kSelectVariants,
      "select");
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[3], "lead/l a1 . d a0");
  EXPECT_EQ(words[4], "tan/t a1 n");
}

TEST_F(PronounceStagesTest, BuildFailures) {
  const struct {
    std::string definition;
    std::string message;
  } cases[] = {
      // A named generator must exist.
      {PronounceStage("pronunciation_generator_ref: \"missing\""),
       "Resource 'missing' not defined"},
      {PronounceStage("lexicon_ref: \"none\""), "Resource 'none' not defined"},
      {PronounceGrmResource("lexical_precedence: false"),
       "Resource references not found!"},
      {PronounceGrmResource("ref { }"), "Resource '' not defined"},
      {PronounceGrmResource(
           "ref { grm_far_ref: \"grm\" pronunciation_generator_ref: \"x\" }"),
       "Resource 'x' not defined"},
      {PronounceGrmResource("ref { grm_far_ref: \"grm\" }") + R"(
  stream { name: "pronounce" classname: "PronounceGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      phonology_ref: "nothing"
                      pronounce_grm_algo_ref: "pronounce_algo" } } })",
       "Resource 'nothing' not defined"},
      {R"(resource { name: "select_algo" classname: "SelectVariants"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        lexicon_ref: "combined_lexicon" } } })",
       "Resource '' not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + c.definition);
    EXPECT_FALSE(res.ok());
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << pipeline.log();
  }
}

// The pieces on either side of a cut join without the cut's frames: the
// tokens and words of the second go on after those of the first, with
// their links, and a pair that cannot be joined is left as it was.
TEST(JoinAcrossCutTest, JoinsThePiecesWithoutTheFramesOfTheCut) {
  const auto piece = [](const std::vector<std::string>& tokens) {
    Utterance utterance;
    utterance.mutable_sentence()->add_say()->set_text("text");
    LinguisticStructureHelper helper(&utterance);
    for (size_t t = 0; t < tokens.size(); ++t) {
      Token* token = helper.AppendTokenWithoutLinks();
      token->mutable_links()->set_own_index(t);
      token->mutable_links()->set_parent(0);
      token->set_name(tokens[t]);
      if (tokens[t] == "|") continue;  // a frame without a word
      Word* word = helper.AppendWordWithoutLinks();
      const int w = utterance.linguistic().words_size() - 1;
      word->mutable_links()->set_own_index(w);
      word->mutable_links()->set_parent(t);
      word->set_id(tokens[t].empty() ? "sil" : tokens[t]);
      token->mutable_links()->set_first_child(w);
      token->mutable_links()->set_last_child(w);
    }
    return utterance;
  };
  Utterance first = piece({"", "hello", "x", ""});
  Utterance second = piece({"", "y", "world", ".", "|"});
  second.mutable_diagnostics()->mutable_textnorm();
  ASSERT_TRUE(JoinAcrossCut(second, &first));
  const LinguisticStructure& joined = first.linguistic();
  std::vector<std::string> tokens, words;
  for (const Token& token : joined.tokens()) tokens.push_back(token.name());
  for (const Word& word : joined.words()) words.push_back(word.id());
  EXPECT_EQ(tokens, std::vector<std::string>(
                        {"", "hello", "x", "y", "world", ".", "|"}));
  EXPECT_EQ(words,
            std::vector<std::string>({"sil", "hello", "x", "y", "world", "."}));
  EXPECT_TRUE(LinguisticStructureHelper(first).CheckIntegrity());
  EXPECT_EQ(joined.words(4).links().parent(), 4);
  EXPECT_EQ(joined.tokens(5).links().first_child(), 5);
  EXPECT_FALSE(joined.tokens(6).links().has_first_child());
  EXPECT_EQ(joined.tokens(3).links().parent(), 0);
  EXPECT_TRUE(first.has_diagnostics());

  // Pronounced already, or from a sentence of other say elements: refused.
  Utterance pronounced = piece({"", "a", ""});
  pronounced.mutable_linguistic()->add_syllables();
  Utterance other_says = piece({"", "b", ""});
  other_says.mutable_sentence()->add_say();
  for (const Utterance* next : {&pronounced, &other_says}) {
    Utterance kept = piece({"", "hello", ""});
    const std::string before = kept.SerializeAsString();
    EXPECT_FALSE(JoinAcrossCut(*next, &kept));
    EXPECT_EQ(kept.SerializeAsString(), before);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
