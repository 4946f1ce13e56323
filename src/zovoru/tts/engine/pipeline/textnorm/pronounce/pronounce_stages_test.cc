// Text normalization and pronunciation run together in one pipeline.
#include <algorithm>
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
  // Cross with an empty left side inserts text without consuming input, so a run of letters comes
  // out wrapped as a token: sat becomes tokens { name: "sat" }. The plus closure asks for at least
  // one letter, which keeps an empty name out.
  const Fst word = Concat({Cross("", "tokens { name: \""),
                           Closure(AnyOf("abcdefghijklmnopqrstuvwxyz"),
                                   /*plus=*/true),
                           Cross("", "\" }")});
  // The blank sits inside the repeated group, in front of a word, so a leading, trailing or
  // doubled blank, a capital or a digit is not accepted. Texts given to Run have to keep to that
  // form.
  return Concat({word, Closure(Concat({Cross(" ", " "), word}))});
}

// The entries are chosen to take different routes through pronunciation: sat and tan have one
// pronunciation each, and lead has two, so the tests can tell the default from a selected variant.
// The word nat is left out on purpose of the expectations below, which need a word that only the
// generator can pronounce. Adding it here would stop them from exercising the generator.
const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "sat" c: "" p { id: "en-US.0" v: "s a2 t" } s { id: "en.0" v: "sat" } }
w { id: "lead" c: "" p { id: "en-US.0" v: "l e1 d" }
    p { id: "en-US.1" v: "l a1 . d a0" } s { id: "en.0" v: "lead" } }
w { id: "tan" c: "" p { id: "en-US.0" v: "t a1 n" } s { id: "en.0" v: "tan" } }
)";

// The common front of each pipeline in the fixture's tests. A test appends its own resources and
// stages to this text, and they refer to the names given here, such as "grm", "g2p", "model" and
// "combined_lexicon". The chain ends at "verbalize", which is where an appended pronunciation
// stage connects itself, so renaming that stream means changing both stage definitions below.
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
  // The references are pasted unquoted into the parameter message, so they have to be complete
  // text-format fields with their own quotes, for example lexicon_ref: "none". The stream is
  // called "pronounce", the same name as the grammar-driven stage has, so a pipeline holds one or
  // the other and what follows can connect to either.
  return R"(
  stream { name: "pronounce" classname: "PronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] { )" +
         refs + R"( } } }
  connect { from: "verbalize" to: "pronounce" })";
}

std::string PronounceGrmResource(const std::string& fields) {
  // Here the fields belong to PronounceGrmResourceParams, one level above the references: those
  // have to be wrapped in ref { ... } by the caller. BuildFailures relies on this to leave the
  // wrapper out or to pass it empty.
  return R"(
  resource { name: "pronounce_algo" classname: "PronounceGrm"
             params { [zovoru.tts.PronounceGrmResourceParams.id] { )" +
         fields + " } } }";
}

// Works only together with PronounceGrmResource, which defines the "pronounce_algo" that is
// referred to here.
const char kPronounceGrmStage[] = R"(
  stream { name: "pronounce" classname: "PronounceGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      pronounce_grm_algo_ref: "pronounce_algo" } } }
  connect { from: "verbalize" to: "pronounce" })";

// Needs a stage called "pronounce" in the same definition, since it connects behind it. The choice
// between variants is made by the "model" resource of kResources.
const char kSelectVariants[] = R"(
  resource { name: "select_algo" classname: "SelectVariants"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        classification_model_ref: "model" } } }
  stream { name: "select" classname: "SelectVariantsStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      select_variants_algo_ref: "select_algo" } } }
  connect { from: "pronounce" to: "select" })";

// The toy model writer produces a file at a path, while the fixture registers contents as strings,
// so the model makes a round trip through the temporary directory. Binary mode keeps the bytes
// from being translated on platforms that treat text files differently.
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
    // Child links are inclusive at both ends, hence the <= here and in the phoneme loop below.
    for (int s = word.links().first_child(); s <= word.links().last_child();
         ++s) {
      const Syllable& syllable = linguistic.syllables(s);
      if (s != word.links().first_child()) text += " . ";
      for (int p = syllable.links().first_child();
           p <= syllable.links().last_child(); ++p) {
        if (p != syllable.links().first_child()) text += " ";
        text += linguistic.phonemes(p).name();
        // Stress is stored on the syllable but printed behind its vowel, which gives the notation
        // of the lexicon: two syllables with stress 1 and 0 read "l a1 . d a0". Consonants and
        // syllables with unspecified stress get no digit.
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

// Builds a whole pipeline from text and compares what leaves a chosen stage. SetUp registers the
// files that kResources names, Run joins that text with a test's own definition, sends one
// sentence through and turns the result into strings with Pronunciations. The definition has to
// contain the stage whose output is asked for, and the sentence, lexicon, generator rules and
// model weights have to be changed together, because the expected strings depend on all of them.
class PronounceStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The archive carries two rules, one for tokenizing and one for verbalizing. The second maps
    // only "x" to itself, which is none of the words in the test sentence.
    GrammarArchive archive;
    archive.Add("TOKENIZE_AND_CLASSIFY", Tokenizer());
    archive.Add("ALL", Cross("x", "x"));
    files_.Add("voice/rules.far", archive.Bytes());
    files_.Add("voice/ec", "");
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/lexicon.txt", kLexicon);
    files_.Add("voice/g2p.fst", ToyG2pBytes());
    // The single feature fires for lead when the word before it is spelled nat, and its weights
    // are listed in the order of the variants: 0 for the first and 1 for the second. This is why
    // nat stands directly before lead in the sentence of Run.
    files_.Add(
        "voice/model.txt",
        R"(feature { name: "lead:prev_spelling:nat" weight: 0 weight: 1 })");
  }

  // The pronunciations of "sat nat lead tan" after `stage`.
  std::vector<std::string> Run(const std::string& definition,
                               const std::string& stage) {
    StagePipeline pipeline;
    const Res res = pipeline.Build(std::string(kResources) + definition);
    // EXPECT is used with an explicit return because the ASSERT macros cannot be used in a
    // function that returns a value. The message and the pipeline's log are printed so that a
    // failed build can be understood from the test output.
    EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
    if (!res.ok()) return {};
    Utterance utterance;
    utterance.mutable_sentence()->add_say()->set_text("sat nat lead tan");
    const std::vector<Utterance> results = pipeline.Run({utterance}, stage);
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? std::vector<std::string>()
                           : Pronunciations(results[0]);
  }

  // A member and not a local of SetUp, so that it still exists while Run builds its pipelines.
  // Each test gets a fresh fixture and registers the files anew.
  TestFiles files_;
};

// Checks that the plain stage and the grammar-driven one give the same pronunciations for the same
// sentence, including the silences added at both ends. The words sat, lead and tan come from the
// lexicon, lead with its first variant, and nat from the generator.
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
  // The generator reference now sits on the algorithm resource, while the stage itself names only
  // the algorithm.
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
  // The pronunciation stage alone gives "l e1 d" for lead, as the test above shows. The selection
  // stage has to replace it with the second variant, and has to leave tan, with its one variant,
  // as it was.
  const std::vector<std::string> words = Run(
      PronounceStage("pronunciation_generator_ref: \"g2p\"") + kSelectVariants,
      "select");
  // Stops the test before the fixed indices are read. With the silence at index 0, lead is word 3
  // and tan is word 4.
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[3], "lead/l a1 . d a0");
  EXPECT_EQ(words[4], "tan/t a1 n");
}

TEST_F(PronounceStagesTest, BuildFailures) {
  // Each case pairs a definition to append with a piece of the message it has to produce. Leaving
  // out ref altogether is reported differently from an empty ref, which gets as far as looking up
  // a resource with no name. In the case with phonology "nothing" the algorithm reference is a
  // defined resource, so the message has to come from the phonology lookup. The last case gives
  // SelectVariants a lexicon but no model.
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
    // A new pipeline for each case, so that no resource from an earlier definition is left over.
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
  // Makes an utterance as it stands before pronunciation, with tokens and words but no syllables
  // or phonemes, which is the state JoinAcrossCut asks for. An empty name gives a "sil" word, "|"
  // gives a token without a word, and any other name gives a word with the same id.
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
      // Word indices are counted separately from token indices, because a "|" token takes up a
      // token index but no word index.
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
  // The last token of the first piece and token 0 of the second are dropped. Three tokens and
  // three words remain in the first, and one word of the second is skipped, so both offsets are 2:
  // "y" moves from token 1 and word 1 to 3 and 3, and "world" from 2 and 2 to 4 and 4.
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
  // A token without words must stay without child links; shifting a missing link by the offset
  // would invent a word for it.
  EXPECT_FALSE(joined.tokens(6).links().has_first_child());
  // The parent of a token is not an index into the joined lists, so it is carried over unshifted.
  EXPECT_EQ(joined.tokens(3).links().parent(), 0);
  // Only the second piece had diagnostics, so their presence here shows that they were merged in.
  EXPECT_TRUE(first.has_diagnostics());

  // Pronounced already, or from a sentence of other say elements: refused.
  Utterance pronounced = piece({"", "a", ""});
  // A single syllable is enough to count as pronounced. The join renumbers tokens and words only,
  // so syllable and phoneme links would be left pointing at the wrong items.
  pronounced.mutable_linguistic()->add_syllables();
  Utterance other_says = piece({"", "b", ""});
  other_says.mutable_sentence()->add_say();
  for (const Utterance* next : {&pronounced, &other_says}) {
    Utterance kept = piece({"", "hello", ""});
    // Comparing the serialized form catches a change to any field. JoinAcrossCut works on a copy
    // and assigns it at the very end, so a refusal at any step leaves its argument alone.
    const std::string before = kept.SerializeAsString();
    EXPECT_FALSE(JoinAcrossCut(*next, &kept));
    EXPECT_EQ(kept.SerializeAsString(), before);
  }
}

// A pronounced utterance past the bound goes on in parts of at most the
// bound at word boundaries, with every word in its place once, a token
// whose words the cut parts in both parts, a word-gap frame on either side
// of each cut and the counts of the words across it; within the bound, or
// not laid out as pronunciation leaves it, it goes on whole.
TEST(CutForSynthesisTest, CutsAtWordsWithFramesAtTheCuts) {
  // Tokens and the pronunciations of their words ("" for a token without
  // words): a frame, words, a comma's pause, a token left unspoken and the
  // closing frame.
  const std::vector<std::pair<std::string, std::vector<std::string>>> layout = {
      {"", {"sil"}},
      {"aa", {"k a1 . t a0", "t a1 n", "s a1"}},
      {"bb", {"l e1 d", "a1"}},
      {",", {"sil"}},
      {"cc", {"t a1 . n a0 . k i1"}},
      {"skip", {}},
      {"dd", {"s a1 t", "l a1", "k i1", "n e1 . t a0"}},
      {".", {"sil"}}};
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("text");
  utterance.mutable_diagnostics()->mutable_textnorm();
  LinguisticStructureHelper helper(&utterance);
  std::vector<std::string> all_words;
  for (size_t t = 0; t < layout.size(); ++t) {
    Token* token = helper.AppendTokenWithoutLinks();
    token->set_name(layout[t].first);
    token->mutable_links()->set_parent(0);
    if (layout[t].first.empty() || layout[t].first == "." ||
        layout[t].first == ",") {
      token->set_type(Token::PUNCT);
      token->set_phrase_break(true);
    }
    for (const std::string& pronunciation : layout[t].second) {
      Word* word = helper.AppendWordWithoutLinks();
      const int w = utterance.linguistic().words_size() - 1;
      word->mutable_links()->set_parent(t);
      const bool pause = pronunciation == "sil";
      // The word index makes the ids of spoken words distinct, such as "aa1", "aa2" and "aa3", so
      // a word that is lost, repeated or moved by a cut shows up when the lists are compared.
      word->set_id(pause ? "sil" : layout[t].first + std::to_string(w));
      word->set_spelling(word->id());
      all_words.push_back(word->id());
      Links* links = helper.mutable_token(t)->mutable_links();
      // The first word fixes the start of the token's range and each further word extends its end,
      // so "aa" ends up with words 1 to 3.
      if (!links->has_first_child()) links->set_first_child(w);
      links->set_last_child(w);
      ASSERT_TRUE(helper.SetWordPronunciation(pronunciation, word));
      // The comma's pause counts as the five phonemes that last as long.
      if (layout[t].first == ",") word->set_pause_length(0.45f);
    }
  }
  ASSERT_TRUE(LinguisticStructureHelper(utterance).CheckIntegrity());
  // By token: 1 for the opening frame, 9 for "aa", 4 for "bb", 1 for the comma, 6 for "cc", none
  // for "skip", 11 for "dd" and 1 for the closing frame.
  ASSERT_EQ(utterance.linguistic().phonemes_size(), 33);
  // The 33 phonemes plus the 5 that the comma's pause adds. The opening and closing pauses have no
  // length set here and add nothing beyond their own phoneme.
  const int total = static_cast<int>(SynthesisPhonemes(utterance));
  ASSERT_EQ(total, 38);

  // Nothing to cut within the bound.
  EXPECT_TRUE(CutForSynthesis(utterance, total).empty());
  // The bounds run from one that a single word can exceed, as "cc" has 6 phonemes before its
  // frames are added, up to one less than the total, where a cut has just become necessary.
  for (const int bound : {6, 9, 14, 20, total - 1}) {
    SCOPED_TRACE(bound);
    const std::vector<SynthesisPart> parts = CutForSynthesis(utterance, bound);
    ASSERT_GE(parts.size(), 2u);
    std::vector<std::string> words;
    std::vector<uint32> spoken_words;
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE(k);
      const Utterance& part = *parts[k].utterance;
      const LinguisticStructure& structure = part.linguistic();
      EXPECT_TRUE(LinguisticStructureHelper(part).CheckIntegrity());
      // The diagnostics are handed to the first part and not copied, so the others have none.
      EXPECT_EQ(part.has_diagnostics(), k == 0);
      EXPECT_EQ(part.sentence().say(0).text(), "text");
      // A part of more phonemes than the bound holds one word between its
      // frames.
      if (SynthesisPhonemes(part) > bound) {
        // A range is not closed before it holds a word, so a word too long for the bound still
        // gets a part: frame, word, frame.
        EXPECT_EQ(structure.words_size(), 3);
      }
      uint32 spoken = 0;
      for (int w = 0; w < structure.words_size(); ++w) {
        // Frames added at a cut are the first word of every part but the first and the last word
        // of every part but the last. The utterance's own outer pauses are not among them and are
        // compared as ordinary words.
        const bool join_frame =
            (w == 0 && k > 0) ||
            (w + 1 == structure.words_size() && k + 1 < parts.size());
        const Word& word = structure.words(w);
        if (join_frame) {
          EXPECT_EQ(word.id(), "sil");
          EXPECT_FLOAT_EQ(word.pause_length(),
                          SentenceSplitStream::kJoinPauseSeconds);
          const Token& token = structure.tokens(word.links().parent());
          EXPECT_EQ(token.type(), Token::PUNCT);
          EXPECT_TRUE(token.phrase_break());
          EXPECT_EQ(token.name(), "");
          EXPECT_FLOAT_EQ(token.pause_duration(),
                          SentenceSplitStream::kJoinPauseSeconds);
          // Added frames are left out of both the word list and the spoken count, since the
          // original utterance has no counterpart for them.
          continue;
        }
        words.push_back(word.id());
        // The comma's pause and the outer pauses stay in the word list but do not count as spoken.
        if (word.id() != "sil") ++spoken;
      }
      spoken_words.push_back(spoken);
    }
    EXPECT_EQ(words, all_words);
    // The counts across the cuts: the spoken words (at least one) of the
    // utterance before the cut and after it, in all the parts there.
    for (size_t k = 0; k < parts.size(); ++k) {
      SCOPED_TRACE(k);
      // The sums reach over all parts on a side and not just the neighbour. With spoken counts of
      // 3, 3 and 4, the first part has 7 after its cut, the middle one 3 before and 4 after, and
      // the last 6 before. A side made of pauses alone still counts as 1, which keeps it apart
      // from the 0 that stands for no cut on that side.
      uint32 before = 0, after = 0;
      for (size_t j = 0; j < k; ++j) before += spoken_words[j];
      for (size_t j = k + 1; j < parts.size(); ++j) after += spoken_words[j];
      EXPECT_EQ(parts[k].words_before_cut, k == 0 ? 0u : std::max(1u, before));
      EXPECT_EQ(parts[k].words_after_cut,
                k + 1 == parts.size() ? 0u : std::max(1u, after));
    }
  }

  // A cut within a token puts the token in both parts, each with its own
  // words; the token without words stays in its place.
  const std::vector<SynthesisPart> parts = CutForSynthesis(utterance, 6);
  std::vector<std::string> tokens;
  for (const SynthesisPart& part : parts) {
    for (const Token& token : part.utterance->linguistic().tokens()) {
      // Unnamed tokens are the frames, both the added ones and the opening one, and are of no
      // interest here.
      if (!token.name().empty()) tokens.push_back(token.name());
    }
  }
  // The first two words of "aa" have 4 and 3 phonemes, which is over the bound of 6 even without
  // frames, so the cut has to fall inside the token.
  EXPECT_GT(std::count(tokens.begin(), tokens.end(), "aa"), 1);
  // "skip" lies between "cc" and "dd", where this bound forces a cut. A cut between two tokens
  // gives everything before the second one to the earlier part, so the wordless token goes there,
  // once.
  EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "skip"), 1);

  // Not framed by pauses, or its links out of order: whole.
  Utterance unframed = utterance;
  // Any id other than "sil" means that the first word is no longer a pause, and the added frames
  // are modelled on that word.
  unframed.mutable_linguistic()->mutable_words(0)->set_id("a");
  Utterance disordered = utterance;
  // Word 2 should begin at syllable 3, after one syllable of the opening pause and two of word 1.
  // Pointing it back to 0 breaks the rule that syllables follow the words in order.
  disordered.mutable_linguistic()
      ->mutable_words(2)
      ->mutable_links()
      ->set_first_child(0);
  Utterance orphan = utterance;
  // Phoneme 3 belongs to syllable 2, the second one of word 1, so the parent 9 contradicts the
  // syllable's own range.
  orphan.mutable_linguistic()->mutable_phonemes(3)->mutable_links()->set_parent(
      9);
  for (const Utterance* other : {&unframed, &disordered, &orphan}) {
    // The intact utterance is cut at this same bound above, so an empty result here comes from the
    // layout and not from the size.
    EXPECT_TRUE(CutForSynthesis(*other, 6).empty());
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
