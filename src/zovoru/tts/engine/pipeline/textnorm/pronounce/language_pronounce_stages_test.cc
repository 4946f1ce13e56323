// The compound, Chinese, English and Finnish pronunciation stages and their
// builders.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/chinese/chinese_streams.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/compound_pronounce_grm_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/english_pronounce_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/pronounce/finnish_pronounce_stream.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"
#include "zovoru/tts/engine/textnorm/base/grm_archive_testutil.h"
#include "zovoru/tts/engine/textnorm/pronounce/pronounce_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using grm_archive_testing::AnyOf;
using grm_archive_testing::Closure;
using grm_archive_testing::Cross;
using grm_archive_testing::GrammarArchive;
using grm_archive_testing::Union;
using pronounce_testing::MakeUtterance;
using pronounce_testing::WordPronunciation;
using stage_testing::StagePipeline;
using ::testing::HasSubstr;
using testing_util::TestFiles;

// The two entries for 好 differ in sound, t a1 against d a1, so a result shows which homograph was
// chosen. The joined words of the tests, such as tanlisa and denelisa, have no entry and must be
// put together from their parts.
const char kLexicon[] = R"(header: "CombinedLexicon"
legal_vowels: "a1 a0 a2 e1 e0 e2 i1 i0"
w { id: "sil" c: "" p { id: "en-US.0" v: "sil" } syn: SILENCE }
w { id: "tan" c: "" p { id: "en-US.0" v: "t a1 n" } s { id: "en.0" v: "tan" } }
w { id: "dene" c: "" p { id: "en-US.0" v: "d e1 . n e0" } s { id: "en.0" v: "dene" } }
w { id: "lisa" c: "" p { id: "en-US.0" v: "l i1 . s a0" } s { id: "en.0" v: "lisa" } }
w { id: "tat" c: "" p { id: "en-US.0" v: "t a1 t" } s { id: "en.0" v: "tat" } }
w { id: "ni" c: "" p { id: "en-US.0" v: "n i1" } s { id: "en.0" v: "你" } }
w { id: "hao_1" c: "" p { id: "en-US.0" v: "t a1" } s { id: "en.0" v: "好" } }
w { id: "hao_2" c: "" p { id: "en-US.0" v: "d a1" } s { id: "en.0" v: "好" } }
)";

// Shared by all the tests: the pipeline tests add kStages, BuildFailures adds a single definition.
// The paths leave out the "voice/" under which SetUp stores the files.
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
  resource { name: "homographs" classname: "HomographDefinitionsResource"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "homographs.txt" } } }
  resource { name: "sandhi" classname: "FinnishSandhi"
             params { [zovoru.tts.FinnishSandhiResourceParams.id] {
                        rules_file { path: "rules.txt" }
                        exception_words_file { path: "exceptions.txt" }
                        glottalizing_words_file { path: "empty.txt" } } } }
  stream { name: "input" classname: "DataQueueStream" }
)";

// Four stages read the input directly, so each test sees the work of one language alone. Only
// sandhi_stage takes its utterances from another stage, chinese_stage.
const char kStages[] = R"(
  resource { name: "compound" classname: "CompoundPronounceGrm"
             params { [zovoru.tts.PronounceGrmResourceParams.id] {
                        ref { grm_far_ref: "grm" } } } }
  resource { name: "finnish" classname: "FinnishPronounce"
             params { [zovoru.tts.FinnishPronounceResourceParams.id] {
                        ref { grm_far_ref: "grm" finnish_sandhi_ref: "sandhi"
                              basic_homographs_ref: "homographs" } } } }
  stream { name: "compound_stage" classname: "CompoundPronounceGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      compound_pronounce_grm_algo_ref: "compound" } } }
  stream { name: "finnish_stage" classname: "FinnishPronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      finnish_pronounce_algo_ref: "finnish" } } }
  stream { name: "english_stage" classname: "EnglishPronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      phonology_ref: "phonology"
                      lexicon_ref: "combined_lexicon" } } }
  stream { name: "chinese_stage" classname: "ChinesePronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      basic_homographs_ref: "homographs"
                      pronunciation_generator_ref: "" } } }
  stream { name: "sandhi_stage" classname: "ChineseSandhiStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {} } }
  connect { from: "input" to: "compound_stage" }
  connect { from: "input" to: "finnish_stage" }
  connect { from: "input" to: "english_stage" }
  connect { from: "input" to: "chinese_stage" }
  connect { from: "chinese_stage" to: "sandhi_stage" }
)";

class LanguagePronounceStagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GrammarArchive archive;
    // The slash is not among the copied characters, so it gets through only as part of " / ",
    // which becomes the syllable break " . ". Everything else in a pronunciation, such as "t a1
    // n", is copied as it is.
    archive.Add("COMPOUND",
                Closure(Union({Cross(" / ", " . "),
                               AnyOf("abcdefghijklmnopqrstuvwxyz0123 .")})));
    files_.Add("voice/rules.far", archive.Bytes());
    // tan, the shortest part in the compound tests, has exactly the three letters required here.
    files_.Add("voice/ec", "textnorm { min_compound_segment_length: 3 }");
    std::string phonology = testing_util::TinyPhonologyText();
    phonology += "\n";
    // Widens the spelling pattern from Latin letters and the apostrophe to any text, which the
    // Chinese spellings need. If the helper's phonology text no longer holds this pattern, find
    // returns npos and replace throws std::out_of_range.
    phonology.replace(phonology.find("spelling_definition: \"[a-zA-Z']+\""), 34,
                      "spelling_definition: \".+\"");
    files_.Add("voice/phonology.txt", phonology);
    files_.Add("voice/lexicon.txt", kLexicon);
    // Two defaults: the pronunciation steps read the first, as the
    // homograph resolvers do.
    files_.Add("voice/homographs.txt",
               R"(definition { spelling: "好" wordid: "hao_2" is_default: true }
           definition { spelling: "好" wordid: "hao_1" is_default: true })");
    // Of the words used in the tests dene matches this suffix, while tan and lisa do not.
    files_.Add("voice/rules.txt", R"(suffix_rule { spelling: "e" })");
    files_.Add("voice/exceptions.txt", "tie\n");
    // Stands in the glottalizing words' place in kResources; FinnishStage builds with it, so an
    // empty word list is accepted.
    files_.Add("voice/empty.txt", "");
  }
  // Being a member of the fixture, it outlives the pipelines, which are local to the test bodies.
  TestFiles files_;
};

TEST_F(LanguagePronounceStagesTest, PronounceInThePipeline) {
  StagePipeline pipeline;
  // All the stages of kStages are built here, so one broken definition fails all four pipeline
  // tests, not just the one for its own stage.
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  const std::vector<Utterance> compound =
      pipeline.Run({MakeUtterance({{"", "tanlisa"}})}, "compound_stage");
  ASSERT_EQ(compound.size(), 1u);
  // tan and lisa are joined with a syllable break, and lisa keeps its stressed i1; the Finnish
  // stage below reduces it to i0.
  EXPECT_EQ(WordPronunciation(compound[0], 0), "t a1 n . l i1 . s a0");
}

TEST_F(LanguagePronounceStagesTest, FinnishStage) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  // denelisa splits into dene and lisa: dene ends in e, so the l that starts lisa is doubled onto
  // it, giving "n e0 l . l i0".
  const std::vector<Utterance> results = pipeline.Run(
      {MakeUtterance({{"", "denelisa"}, {"dene", "dene"}, {"tan", "tan"}})},
      "finnish_stage");
  ASSERT_EQ(results.size(), 1u);
  // Gemination inside the compound, and from a word ending in e onto the
  // next word.
  EXPECT_EQ(WordPronunciation(results[0], 0), "d e1 . n e0 l . l i0 . s a0");
  // The added t is the first sound of tan, the word that follows.
  EXPECT_EQ(WordPronunciation(results[0], 1), "d e1 . n e0 t");
  // tan does not end in e and no word follows it, so it stays as in the lexicon.
  EXPECT_EQ(WordPronunciation(results[0], 2), "t a1 n");
}

// A word with an apostrophe that the lexicon lacks is read by its parts:
// the host, then the ending as it sounds after the host's last sound; with
// the apostrophe anywhere else, as the spelling without it.
TEST_F(LanguagePronounceStagesTest, EnglishStage) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  // Each pair is a spelling and its expected sounds. The ending 's is s after the voiceless t of
  // tat, and 'll adds a bare l. In ta'n the apostrophe does not set off an ending, so the word is
  // read as tan.
  const std::vector<std::pair<std::string, std::string>> kCases = {
      {"lisa'll", "l i1 . s a0 l"}, {"lisa'd", "l i1 . s a0 d"},
      {"tan'd", "t a1 n d"},        {"tat's", "t a1 t s"},
      {"ta'n", "t a1 n"},
  };
  std::vector<pronounce_testing::WordSpec> words;
  // All the words go into one utterance in case order, so word i of the result belongs to case i.
  for (const auto& c : kCases) words.push_back({"", c.first});
  const std::vector<Utterance> results =
      pipeline.Run({MakeUtterance(words)}, "english_stage");
  ASSERT_EQ(results.size(), 1u);
  for (size_t i = 0; i < kCases.size(); ++i) {
    EXPECT_EQ(WordPronunciation(results[0], static_cast<int>(i)),
              kCases[i].second)
        << kCases[i].first;
  }
}

TEST_F(LanguagePronounceStagesTest, ChineseStages) {
  StagePipeline pipeline;
  ASSERT_TRUE(pipeline.Build(std::string(kResources) + kStages).ok())
      << pipeline.log();
  // Taking the output of sandhi_stage runs both Chinese stages, since chinese_stage feeds it.
  const std::vector<Utterance> results =
      pipeline.Run({MakeUtterance({{"", "你好"}})}, "sandhi_stage");
  ASSERT_EQ(results.size(), 1u);
  // 好 is read d a1, from hao_2, the first of the two defaults; hao_1 would have given t a1.
  EXPECT_EQ(WordPronunciation(results[0], 0), "n i1 . d a1");
}

// Each definition is wrong in one respect that decides the message. Parameters without the
// extension give "Invalid resource params!", while an extension without `ref` gives "Resource
// references not found!".
TEST_F(LanguagePronounceStagesTest, BuildFailures) {
  const struct {
    std::string definition;
    // Only part of the expected text. Reference fields left unset are looked up under an empty
    // name, hence "Resource '' not defined". In the first sandhi case neither the rules nor the
    // exceptions can be opened, and the message names rules_file because it comes first; in the
    // second the rules file opens, but its lexicon text is refused.
    std::string message;
  } cases[] = {
      {R"(resource { name: "c" classname: "CompoundPronounceGrm"
                     params { [zovoru.tts.PronounceGrmResourceParams.id] {} } })",
       "Resource references not found!"},
      {R"(resource { name: "c" classname: "CompoundPronounceGrm"
                     params { [zovoru.tts.PronounceGrmResourceParams.id] {
                       ref { grm_far_ref: "none" } } } })",
       "Resource 'none' not defined"},
      {R"(resource { name: "f" classname: "FinnishPronounce"
                     params { [zovoru.tts.FinnishPronounceResourceParams.id] {
                       ref { grm_far_ref: "grm" } } } })",
       "Resource '' not defined"},
      {R"(resource { name: "f" classname: "FinnishPronounce" params {} })",
       "Invalid resource params!"},
      {R"(resource { name: "s" classname: "FinnishSandhi"
                     params { [zovoru.tts.FinnishSandhiResourceParams.id] {
                       exception_words_file { path: "nothing" } } } })",
       "Failed to FinnishSandhi's rules_file!"},
      {R"(resource { name: "s" classname: "FinnishSandhi"
                     params { [zovoru.tts.FinnishSandhiResourceParams.id] {
                       rules_file { path: "lexicon.txt" }
                       exception_words_file { path: "empty.txt" }
                       glottalizing_words_file { path: "empty.txt" } } } })",
       "Failed to initialize FinnishSandhi!"},
      {R"(stream { name: "x" classname: "ChinesePronounceStream"
                   params { [zovoru.tts.ResourceReferenceParams.id] {} } })",
       "Resource '' not defined"},
      {R"(stream { name: "x" classname: "CompoundPronounceGrmStream"
                   params { [zovoru.tts.ResourceReferenceParams.id] {} } })",
       "Resource '' not defined"},
  };
  for (const auto& c : cases) {
    StagePipeline pipeline;
    // kResources comes first so that "grm" exists: the Finnish case then fails on the references
    // it lacks, not on the grammar.
    const Res res = pipeline.Build(std::string(kResources) + c.definition);
    EXPECT_FALSE(res.ok()) << c.definition;
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << pipeline.log();
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
