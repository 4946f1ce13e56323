/*
 * Drives the Japanese stages from raw text to phonemes on small hand-made data, and checks
 * sentence splitting and the errors of the builders. The fixture's files fit together: the output
 * of one grammar rule is the input of another, and the mora table covers the readings that the
 * tests pronounce. A change to one file therefore usually means changing the expectations or
 * another file as well. The pipelines are built from text definitions, while the builder failures
 * are mostly checked directly against a resource manager.
 */
#include "zovoru/tts/engine/pipeline/textnorm/japanese/japanese_stages.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/japanese/accent/accent_testutil.h"
#include "zovoru/tts/engine/textnorm/japanese/tokenizer/japanese_tokenizer_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using stage_testing::StagePipeline;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing_util::LoadDef;
using testing_util::TestFiles;

// Resources are created from the classname without "ResourceBuilder". "combined_lexicon" and
// "phonology" also serve the classification stage, which does not name them in its own parameters.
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
  resource { name: "tokenizer" classname: "JapaneseTokenizerYarlo"
             params { [zovoru.tts.JapaneseTokenizerYarloResourceParams.id] {
                        ref { grm_far_ref: "grm" }
                        dict { path: "yarlo.data" } } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  resource { name: "counters" classname: "NumberSuffixWordModifier"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "counters.txt" } } }
  resource { name: "accents" classname: "CRFAccentLabeler"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "accent.model" } } }
  resource { name: "pronounce" classname: "JapanesePronounce"
             params { [zovoru.tts.JapanesePronounceResourceParams.id] {
                        ref { phonology_ref: "phonology" }
                        mora_phonemes { path: "morae.txt" } } } }
)";

// The order matters: the tokenizer makes the tokens that classification and transliteration work
// on, verbalization makes the words, and the counter and accent stages change those words before
// they are pronounced. The classification stage sets only grm_far_ref although its Init also looks
// up a phonology and a lexicon, so the build relies on those two fields naming defined resources
// by themselves.
const char kStages[] = R"(
  stream { name: "input" classname: "DataQueueStream" }
  stream { name: "tokenize" classname: "JapaneseTokenizerYarloStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      japanese_tokenizer_yarlo_ref: "tokenizer" } } }
  stream { name: "classify" classname: "ClassifyGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "transliterate" classname: "JapaneseTransliteratorStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      grm_far_ref: "grm" } } }
  stream { name: "verbalize" classname: "VerbalizeGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      verbalize_grm_algo_ref: "verbalize_algo" } } }
  stream { name: "counters" classname: "JapaneseNumberSuffixWordModifierStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      japanese_number_suffix_word_modifier_ref: "counters" } } }
  stream { name: "accents" classname: "JapaneseAccentModifierStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      japanese_accent_modifier_ref: "accents" } } }
  stream { name: "pronounce" classname: "JapanesePronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      japanese_pronounce_ref: "pronounce" } } }
  connect { from: "input" to: "tokenize" }
  connect { from: "tokenize" to: "classify" }
  connect { from: "classify" to: "transliterate" }
  connect { from: "transliterate" to: "verbalize" }
  connect { from: "verbalize" to: "counters" }
  connect { from: "counters" to: "accents" }
  connect { from: "accents" to: "pronounce" }
)";

// The rule takes the counter 本 read ほん after a number that ends in さん. It keeps the number and
// voices the counter, giving ぼん. For さん the group captures nothing and the output is さん again;
// じゅうさん would capture じゅう and also come out unchanged. The raw string keeps both backslashes, and
// parsing the text format reduces them to the single one of \1.
const char kCounterRules[] = R"(
  category { rule: "本" re: "^本$" reading_re: "^ほん$" }
  rule { name: "本" re: "^(.*)さん$" number_output: "\\1さん" suffix_output: "VOICED" })";

// One mora per line, then a tab and its phonemes separated by spaces. The table holds just the
// morae of あめ, に, さん, ぼん and とむ. ほ is absent, so the unvoiced reading ほん has no complete entry
// here.
const char kMorae[] =
    "# mora phonemes\n"
    "あ\ta\nめ\tm e\nに\tn i\nさ\ts a\nん\tN\nぼ\tb o\nと\tt o\nむ\tm u\n";

// Writes a full set of valid files before each test; a test that needs a broken or different file
// adds it under a new name.
class JapaneseStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    japanese_testing::AddTokenizeRule(&archive);
    // CLASSIFY and ALL form a chain: "3 " becomes the cardinal text, and exactly that text is the
    // input of ALL, which gives さん_0. The two strings have to stay identical, or the number is no
    // longer verbalized.
    archive.Add("CLASSIFY", Cross("3 ", "cardinal { integer: \"3\" }"));
    // The rule is in lower case while the test's text is "Tom", so the test also depends on the
    // case being folded before the rule is applied.
    archive.Add("ROMAJI", Cross("tom", "とむ"));
    archive.Add("ALL", Cross("cardinal { integer: \"3\" }", "さん_0"));
    files_.Add("voice/rules.far", archive.Bytes());
    files_.Add("voice/ec", "");
    // Spellings are kana: Latin words stay verbatim for the transliterator.
    std::string phonology = testing_util::TinyPhonologyText();
    const std::string latin = "[a-zA-Z']+";
    // This needs the pattern to be present in the tiny phonology: find would otherwise return npos
    // and replace would throw.
    phonology.replace(phonology.find(latin), latin.size(), "[ぁ-ゖ]+");
    files_.Add("voice/phonology.txt", phonology);
    // The lexicon has a header and no entries, so it supplies no pronunciation for the words of
    // these tests.
    files_.Add("voice/lexicon.txt",
               "header: \"CombinedLexicon\" legal_vowels: \"a1 a0\"\n");
    const std::vector<char> dataset = japanese_testing::SmallDataSet();
    // Built from iterators so that zero bytes in the binary data are kept; construction from a
    // plain character pointer would stop at the first one.
    files_.Add("voice/yarlo.data", std::string(dataset.begin(), dataset.end()));
    files_.Add("voice/counters.txt", kCounterRules);
    files_.Add("voice/accent.model", japanese_testing::AccentModelBytes());
    files_.Add("voice/morae.txt", kMorae);
  }

  TestFiles files_;
};

// 雨に3本 is read あめ, に, さん, ぼん. That is seven morae with eleven phonemes, and the silence at each
// end makes thirteen.
TEST_F(JapaneseStagesTest, SentenceWithCounterToPhonemesWithAccents) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("雨に3本");
  const std::vector<Utterance> results = pipeline.Run({utterance}, "pronounce");
  ASSERT_EQ(1u, results.size());
  const LinguisticStructure& s = results[0].linguistic();
  std::vector<std::string> words;
  // Each word becomes "id/accent", with "+" added when it starts an accent phrase, so that one
  // comparison covers all three values.
  for (const Word& word : s.words()) {
    words.push_back(word.id() + "/" + std::to_string(word.pitch_accent()) +
                    (word.pitch_accent_phrase_start() ? "+" : ""));
  }
  // The counter is voiced after さん; the labels (one mora: B-1, two: I-0)
  // give the accents and the phrase start of に.
  EXPECT_THAT(words, ElementsAre("sil/0", "あめ/0", "に/1+", "さん/0", "ぼん/0",
                                 "sil/0"));
  std::vector<std::string> phonemes;
  for (const Phoneme& phoneme : s.phonemes()) {
    phonemes.push_back(phoneme.name());
  }
  EXPECT_THAT(phonemes, ElementsAreArray<std::string>({"sil", "a", "m", "e",
                                                       "n", "i", "s", "a", "N",
                                                       "b", "o", "N", "sil"}));
  // に starts its phrase with accent 1: its mora is high.
  const Word& ni = s.words(2);
  EXPECT_EQ(PRIMARY, s.syllables(ni.links().first_child()).stress());
}

// The Latin word has no dictionary or counter involved: its kana come from the ROMAJI rule, and
// the mora table has to contain と and む for the last stage.
TEST_F(JapaneseStagesTest, LatinWordsAreTransliterated) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  Utterance utterance;
  utterance.mutable_sentence()->add_say()->set_text("Tom");
  const std::vector<Utterance> results = pipeline.Run({utterance}, "pronounce");
  ASSERT_EQ(1u, results.size());
  std::vector<std::string> words;
  // The phrase start is left out of these strings, unlike in the test above, so this test says
  // nothing about it.
  for (const Word& word : results[0].linguistic().words()) {
    words.push_back(word.id() + "/" + std::to_string(word.pitch_accent()));
  }
  EXPECT_THAT(words, ElementsAre("sil/0", "とむ/1", "sil/0"));
}

// The sentence split behind the tokenizer, over a dictionary with the
// marks that end Japanese sentences: the full stops as the analyzer's
// periods, the question and exclamation marks as symbols. The tokenizer
// gives each of them only a phrase break, and each ends a sentence; the
// comma does not.
TEST_F(JapaneseStagesTest, SentencesEndAtTheTokenizersMarks) {
  using yarlo::testing::TestWord;
  // Each id is used twice, in the rows of the dictionary and as an index into pos_strings below,
  // and the two uses must agree for a mark to get its part of speech.
  constexpr uint16_t kCommaId = 9;
  constexpr uint16_t kPeriodId = 14;
  constexpr uint16_t kSymbolId = 15;
  const uint16_t noun = yarlo::testing::kNounId;
  const uint16_t particle = yarlo::testing::kParticleId;
  const uint16_t copula = yarlo::testing::kCopulaId;
  const std::vector<TestWord> words = {
      {"私", "わたし", noun, noun, 1000},
      {"は", "は", particle, particle, 500},
      {"学生", "がくせい", noun, noun, 1500},
      {"です", "です", copula, copula, 500},
      {"雨", "あめ", noun, noun, 1000},
      {"。", "。", kPeriodId, kPeriodId, 100},
      {"｡", "｡", kPeriodId, kPeriodId, 100},
      {"！", "！", kSymbolId, kSymbolId, 100},
      {"？", "？", kSymbolId, kSymbolId, 100},
      {"、", "、", kCommaId, kCommaId, 100},
  };
  // Starts from the small data set and replaces its whole dictionary, so the words of the
  // sentences are listed again beside the marks.
  yarlo::testing::DataSetSpec spec = yarlo::testing::SmallDataSetSpec();
  spec.dictionary = yarlo::testing::BuildDictionary(words, {});
  // The strings class the comma as 読点 and the full stops as 句点, but ！ and ？ merely as general
  // symbols (一般). The part of speech alone thus does not tell that those two end a sentence.
  spec.pos_strings[kCommaId] = "記号,読点,*,*,*,*,*,*";
  spec.pos_strings[kPeriodId] = "記号,句点,*,*,*,*,*,*";
  spec.pos_strings[kSymbolId] = "記号,一般,*,*,*,*,*,*";
  files_.Add("voice/marks.data", yarlo::testing::BuildDataSet(spec));
  std::string resources = kResources;
  const std::string dict = "path: \"yarlo.data\"";
  // Guards the replacement: if the path in kResources were spelled differently, find would return
  // npos and replace would throw instead of giving a readable failure.
  ASSERT_NE(resources.find(dict), std::string::npos);
  resources.replace(resources.find(dict), dict.size(), "path: \"marks.data\"");
  const std::string definition = resources + R"(
    stream { name: "input" classname: "DataQueueStream" }
    stream { name: "tokenize" classname: "JapaneseTokenizerYarloStream"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        japanese_tokenizer_yarlo_ref: "tokenizer" } } }
    stream { name: "sentences" classname: "SentenceSplitStream"
             params { [zovoru.tts.ResourceReferenceParams.id] {} } }
    connect { from: "input" to: "tokenize" }
    connect { from: "tokenize" to: "sentences" })";
  // The names of each utterance's tokens, the frames as "|".
  auto split = [&definition](const std::string& text) {
    // Every call builds a pipeline of its own, so no state passes from one text to the next.
    std::vector<std::string> sentences;
    StagePipeline pipeline;
    const Res res = pipeline.Build(definition);
    EXPECT_TRUE(res.ok()) << res.message() << pipeline.log();
    // An ASSERT macro cannot be used in a lambda that returns a value, so the failed build is
    // recorded by EXPECT and the function leaves by hand.
    if (!res.ok()) return sentences;
    std::vector<int> statuses;
    // Reads on to the end of the stream, since one text yields several utterances and their number
    // is part of what is tested.
    for (const Utterance& utterance :
         pipeline.RunTexts({text}, "sentences", &statuses, /*to_end=*/true)) {
      std::string names;
      for (const Token& token : utterance.linguistic().tokens()) {
        names += token.name().empty() ? "|" : token.name();
        // The marks as the tokenizer gives them: a phrase break without a
        // pause length.
        if (!token.name().empty() && token.type() == Token::PUNCT) {
          EXPECT_TRUE(token.phrase_break()) << token.name();
          EXPECT_FALSE(token.has_pause_length()) << token.name();
        }
      }
      sentences.push_back(names);
    }
    // The end status shows that the stream finished in the regular way and did not stop on an
    // error after the last sentence.
    EXPECT_EQ(statuses.back(), vrella::END_OF_STREAM);
    return sentences;
  };
  // Four marks give five sentences: 。, ！, ？ and the half-width ｡ each close one, and the final 雨
  // is closed by the end of the input. The comma stays inside the first sentence.
  EXPECT_THAT(split("私は、学生です。雨！雨？私は学生です｡雨"),
              ElementsAre("|私は、学生です。|", "|雨！|", "|雨？|",
                          "|私は学生です｡|", "|雨|"));
  // 15 sentences of 20 words: 15 utterances.
  std::string text;
  // 私は学生です is four words (私, は, 学生, です), so five repetitions make the 20 words, and the full stop
  // is one more token.
  for (int s = 0; s < 15; ++s) {
    for (int w = 0; w < 5; ++w) text += "私は学生です";
    text += "。";
  }
  const std::vector<std::string> sentences = split(text);
  EXPECT_EQ(sentences.size(), 15u);
  for (const std::string& sentence : sentences) {
    // "。" takes three bytes in UTF-8 and the frame "|" one, so the last four bytes are the mark
    // and the closing frame.
    EXPECT_EQ(sentence.substr(sentence.size() - 4), "。|");
  }
}

// Checks the code and the message of each builder failure, then a stage whose own set-up fails
// although its lookups succeed.
TEST_F(JapaneseStagesTest, BuilderAndStageFailures) {
  vrella::ResourceManager mgr;
  // The grammar is loaded properly so that the tokenizer cases get past their first lookup and
  // fail at the dictionary.
  ASSERT_EQ(0, LoadDef("grm", "GrmManager",
                       "[zovoru.tts.GrmFarResourceParams.id] { data_source { "
                       "path: \"rules.far\" } }",
                       &mgr)
                   .code());
  ASSERT_EQ(0, LoadDef("phonology", "Phonology",
                       "[zovoru.tts.DataSourceParams.id] { path: "
                       "\"phonology.txt\" }",
                       &mgr)
                   .code());
  // The code tells the kinds of failure apart. For the tokenizer, a dictionary that cannot be
  // opened gives TTS_INITIALIZATION_ERROR, while morae.txt can be opened and read but is no
  // analyzer data, so it fails in the set-up with TTS_RUNTIME_ERROR. The accent labeler reports
  // both situations as TTS_INITIALIZATION_ERROR and differs only in the message.
  const struct {
    std::string classname, params;
    int code;
    std::string message;
  } cases[] = {
      {"JapaneseTokenizerYarlo",
       "[zovoru.tts.JapaneseTokenizerYarloResourceParams.id] { ref { "
       "grm_far_ref: \"grm\" } }",
       TTS_INITIALIZATION_ERROR, "Failed to open Yarlo data source!"},
      {"JapaneseTokenizerYarlo",
       "[zovoru.tts.JapaneseTokenizerYarloResourceParams.id] { ref { "
       "grm_far_ref: \"grm\" } dict { path: \"morae.txt\" } }",
       TTS_RUNTIME_ERROR, "Failed to initialize algorithm!"},
      {"NumberSuffixWordModifier",
       "[zovoru.tts.DataSourceParams.id] { path: \"bad_rules.txt\" }",
       TTS_INITIALIZATION_ERROR, "Failed to initialize verbalizer!"},
      {"NumberSuffixWordModifier", "", TTS_INITIALIZATION_ERROR,
       "Invalid params: expected DataSourceParams"},
      {"CRFAccentLabeler",
       "[zovoru.tts.DataSourceParams.id] { path: \"missing.model\" }",
       TTS_INITIALIZATION_ERROR, "Cannot open \"missing.model\" for reading"},
      {"CRFAccentLabeler",
       "[zovoru.tts.DataSourceParams.id] { path: \"morae.txt\" }",
       TTS_INITIALIZATION_ERROR, "Failed to setup Japanese accent modifier!"},
      {"JapanesePronounce",
       "[zovoru.tts.JapanesePronounceResourceParams.id] { }", TTS_RUNTIME_ERROR,
       "Resource references not found!"},
      {"JapanesePronounce",
       "[zovoru.tts.JapanesePronounceResourceParams.id] { ref { } "
       "mora_phonemes { path: \"bad_morae.txt\" } }",
       TTS_INITIALIZATION_ERROR, "Failed to load mora phonemes table!"},
  };
  // "(" is an unclosed group and thus no valid regular expression, which makes the verbalizer
  // refuse the rules.
  files_.Add("voice/bad_rules.txt", "category { re: \"(\" }");
  // The line has a kana but neither a tab nor phonemes. Both files have to be added before the
  // loop, because loading reads them.
  files_.Add("voice/bad_morae.txt", "あ\n");
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the load so that the expected error output does not
    // clutter the test log; each capture has to be ended before the next one starts.
    const Res res = LoadDef("x", c.classname, c.params, &mgr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.code, res.code()) << c.classname << " " << c.params;
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << c.params;
  }

  // A grammar without CLASSIFY fails the classification stage.
  StagePipeline pipeline;
  // The phonology and the lexicon are the valid ones, so the three lookups pass and the failure
  // can be put down to the grammar.
  const std::string classify_only = R"(
    resource { name: "grm" classname: "GrmManager"
               params { [zovoru.tts.GrmFarResourceParams.id] {
                          data_source { path: "empty.far" } } } }
    resource { name: "phonology" classname: "Phonology"
               params { [zovoru.tts.DataSourceParams.id] {
                          path: "phonology.txt" } } }
    resource { name: "combined_lexicon" classname: "LexiconResource"
               params { [zovoru.tts.LexiconResourceParams.id] {
                          phonology_ref: "phonology"
                          data_source { path: "lexicon.txt" } } } }
    stream { name: "input" classname: "DataQueueStream" }
    stream { name: "classify" classname: "ClassifyGrmStream"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
    connect { from: "input" to: "classify" })";
  // Despite the file's name the archive is not empty: it holds one rule, OTHER, so it loads as a
  // grammar and fails only when the classifier is set up.
  GrammarArchive other;
  other.Add("OTHER", Cross("a", "b"));
  files_.Add("voice/empty.far", other.Bytes());
  // The stage's error must come back from Build itself, before any utterance is run.
  const Res res = pipeline.Build(classify_only);
  EXPECT_EQ(TTS_RUNTIME_ERROR, res.code());
  EXPECT_THAT(res.message(), HasSubstr("Failed to initialize algorithm!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
