// The English voice data, as the tools write it, read through the engine's
// own resource readers and run through a pipeline of the text stages:
// rewrite, tokenize-and-classify, verbalize, transliterate and pronounce.
// Small versions of the data are built here (a lexicon of the words the
// sentences need and a few hundred made-up regular words, a small
// grapheme-to-phoneme model); the data that tools/build_voice_data.sh
// writes into the build directory is run too when it is there.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/required_data.h"
#include "voicedata/g2p/g2p_trainer.h"
#include "voicedata/grammars/english_grammars.h"
#include "voicedata/lexicon/festlex_reader.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/lexicon/synthetic_lexicon_testutil.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/tts/engine/phonology/lexicon/flexible_lexicon.h"
#include "zovoru/tts/engine/pipeline/textnorm/textnorm_stages_testutil.h"

namespace voicedata {
namespace {

using zovoru::tts::LinguisticStructure;
using zovoru::tts::Utterance;
using zovoru::tts::Word;
using zovoru::tts::stage_testing::StagePipeline;
using zovoru::tts::testing_util::TestFiles;

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(stream)),
                     std::istreambuf_iterator<char>());
}

// The entries of festlex-cmu for the words the sentences below are read
// as (with the dictionary's own syllables and stress).
const char kEnglishWords[] = R"(MNCL
("on" nil (((aa n) 1)))
("july" nil (((jh uw) 1) ((l ay) 1)))
("fourth" nil (((f ao r th) 1)))
("twenty" nil (((t w eh n) 1) ((t iy) 0)))
("one" nil (((w ah n) 1)))
("two" nil (((t uw) 1)))
("i" nil (((ay) 1)))
("paid" nil (((p ey d) 1)))
("five" nil (((f ay v) 1)))
("dollars" nil (((d aa) 1) ((l er z) 0)))
("and" nil (((ae n d) 1)))
("fifty" nil (((f ih f) 1) ((t iy) 0)))
("cents" nil (((s eh n t s) 1)))
("for" nil (((f ao r) 1)))
("three" nil (((th r iy) 1)))
("books" nil (((b uh k s) 1)))
("doctor" nil (((d aa k) 1) ((t er) 0)))
("smith" nil (((s m ih th) 1)))
("arrived" nil (((er) 0) ((ay v d) 1)))
("at" nil (((ae t) 1)))
("thirty" nil (((th er) 1) ((d iy) 0)))
("p" nil (((p iy) 1)))
("m" nil (((eh m) 1)))
("december" nil (((d ih) 0) ((s eh m) 1) ((b er) 0)))
("fifth" nil (((f ih f th) 1)))
("the" nil (((dh ax) 0)))
("cost" nil (((k aa s t) 1)))
("she" nil (((sh iy) 1)))
("ran" nil (((r ae n) 1)))
("ten" nil (((t eh n) 1)))
("kilometers" nil (((k ax) 0) ((l aa) 1) ((m ax) 0) ((t er z) 0)))
("in" nil (((ih n) 0)))
("forty" nil (((f ao r) 1) ((t iy) 0)))
("minutes" nil (((m ih) 1) ((n ax t s) 0)))
("thousand" nil (((th aw) 1) ((z ax n d) 0)))
("hundred" nil (((hh ah n) 1) ((d r ax d) 0)))
)";

// Resource file names as the tools write them.
const char kPhonologyFile[] = "en_us_phonology.pb";
const char kTextLexiconFile[] = "en_us_lexicon.txt";
const char kBinaryLexiconFile[] = "en_us_lexicon.bin";
const char kG2pFile[] = "en_us_g2p.fst";

// The text stages of the English voice; `lexicon` is the lexicon file.
std::string Definition(const std::string& lexicon) {
  return R"(
  resource { name: "grm" classname: "GrmManager"
             params { [zovoru.tts.GrmFarResourceParams.id] {
                        data_source { path: "en_us_textnorm.far" } } } }
  resource { name: "engine_config" classname: "EngineConfig"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "en_us_engine_config.pb" } } }
  resource { name: "phonology" classname: "Phonology"
             params { [zovoru.tts.DataSourceParams.id] {
                        path: "en_us_phonology.pb" } } }
  resource { name: "combined_lexicon" classname: "LexiconResource"
             params { [zovoru.tts.LexiconResourceParams.id] {
                        phonology_ref: "phonology"
                        data_source { path: ")" +
         lexicon + R"(" } } } }
  resource { name: "utf8" classname: "Utf8UtilsResource"
             params { [zovoru.tts.Utf8UtilsResourceParams.id] {
                        phonology_ref: "phonology" } } }
  resource { name: "g2p" classname: "PronunciationGenerator"
             params { [zovoru.tts.PronunciationGeneratorResourceParams.id] {
                        fst_g2p_data_source { path: "en_us_g2p.fst" }
                        phonology_ref: "phonology" } } }
  resource { name: "tokenize_algo" classname: "TokenizeAndClassifyGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" utf8_utils_ref: "utf8" } } }
  resource { name: "verbalize_algo" classname: "VerbalizeGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
  resource { name: "translit_algo" classname: "TransliterateGrm"
             params { [zovoru.tts.ResourceReferenceParams.id] {
                        grm_far_ref: "grm" } } }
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
  stream { name: "translit" classname: "TransliterateGrmStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      transliterate_grm_algo_ref: "translit_algo" } } }
  stream { name: "pronounce" classname: "PronounceStream"
           params { [zovoru.tts.ResourceReferenceParams.id] {
                      phonology_ref: "phonology"
                      lexicon_ref: "combined_lexicon"
                      pronunciation_generator_ref: "g2p" } } }
  connect { from: "input" to: "rewrite" }
  connect { from: "rewrite" to: "tokenize" }
  connect { from: "tokenize" to: "verbalize" }
  connect { from: "verbalize" to: "translit" }
  connect { from: "translit" to: "pronounce" }
)";
}

// One word's pronunciation: syllables joined by " . ", vowels with their
// stress digit.
std::string Pronunciation(const LinguisticStructure& linguistic,
                          const Word& word) {
  std::string text;
  if (!word.links().has_first_child()) return text;
  for (int s = word.links().first_child(); s <= word.links().last_child();
       ++s) {
    const auto& syllable = linguistic.syllables(s);
    if (!text.empty()) text += " . ";
    for (int p = syllable.links().first_child();
         p <= syllable.links().last_child(); ++p) {
      if (p != syllable.links().first_child()) text += " ";
      const auto& phoneme = linguistic.phonemes(p);
      text += phoneme.name();
      if (phoneme.vowel()) text += std::to_string(syllable.stress());
    }
  }
  return text;
}

struct Sentence {
  const char* text;
  const char* words;  // spellings, pauses inside the sentence as "|"
};

const Sentence kSentences[] = {
    {"On July 4, 2021 I paid $5.50 for 3 books.",
     "on july fourth twenty twenty one i paid five dollars and fifty "
     "cents for three books"},
    {"Dr. Smith arrived at 3:30 pm on 12/25/2020.",
     "doctor smith arrived at three thirty p m on december twenty fifth "
     "twenty twenty"},
    {"She ran 10 km in 45 minutes.",
     "she ran ten kilometers in forty five minutes"},
    {"The zorblax cost $1,250.",
     "the zorblax cost one thousand two hundred fifty dollars"},
};

// Files of the voice, by name, as the tools write them.
using VoiceFiles = std::map<std::string, std::string>;

class EnglishPipelineTest : public ::testing::Test {
 protected:
  // Builds the small voice data once, with the tools' own writers.
  static void SetUpTestSuite() {
    const std::string dir =
        ::testing::TempDir() + "/english_pipeline_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string error;
    const zovoru::tts::PhonologyDefinitions defs =
        MakeEnUsPhonologyDefinitions();
    ASSERT_TRUE(
        WritePhonologyDefinitions(defs, dir + "/" + kPhonologyFile, &error))
        << error;
    zovoru::tts::Phonology phonology;
    ASSERT_TRUE(phonology.Init(defs));

    std::vector<FestlexEntry> entries;
    std::vector<std::string> problems;
    ParseFestlexText(kEnglishWords, &entries, &problems);
    ParseFestlexText(
        testutil::SyntheticFestlexText(testutil::SyntheticWords(400)), &entries,
        &problems);
    ASSERT_TRUE(problems.empty()) << problems[0];
    LexiconBuilder builder(&phonology);
    builder.AddEntries(entries);
    ASSERT_TRUE(builder.problems().empty()) << builder.problems()[0];
    zovoru::tts::FlexibleLexicon lexicon;
    ASSERT_TRUE(lexicon.InitFromProto(builder.MakeProto()));
    ASSERT_TRUE(WriteTextLexicon(lexicon, dir + "/" + kTextLexiconFile, &error))
        << error;
    ASSERT_TRUE(WriteBinaryLexicon(phonology, lexicon,
                                   dir + "/" + kBinaryLexiconFile, &error))
        << error;

    const G2pData data = CollectG2pData(lexicon, 0);
    G2pTrainerOptions options;
    options.order = 4;
    fst::StdVectorFst model;
    ASSERT_TRUE(TrainG2pModel(data.train, options, &model, &error,
                              [](const std::string&) {}))
        << error;
    ASSERT_TRUE(WriteG2pModel(model, dir + "/" + kG2pFile, &error)) << error;

    ASSERT_TRUE(grammars::WriteEnglishTextnormData(dir, &error)) << error;

    small_ = new VoiceFiles;
    for (const char* name :
         {kPhonologyFile, kTextLexiconFile, kBinaryLexiconFile, kG2pFile,
          grammars::kGrammarArchiveName, grammars::kEngineConfigName}) {
      (*small_)[name] = ReadFile(dir + "/" + name);
      unlink((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
  }
  static void TearDownTestSuite() {
    delete small_;
    small_ = nullptr;
  }

  // Puts the files into the host's file table under "voice" and builds the
  // pipeline with the lexicon file named.
  static void Build(const VoiceFiles& files, const std::string& lexicon,
                    TestFiles* table, StagePipeline* pipeline) {
    for (const auto& file : files)
      table->Add("voice/" + file.first, file.second);
    const auto res = pipeline->Build(Definition(lexicon));
    ASSERT_TRUE(res.ok()) << res.message() << pipeline->log();
  }

  // Every sentence through the stages: each result's words (the pauses at
  // the two ends left out) and each word's pronunciation by spelling.
  static void Run(StagePipeline* pipeline, std::vector<std::string>* words,
                  std::map<std::string, std::string>* pronunciations) {
    std::vector<Utterance> utterances;
    for (const Sentence& sentence : kSentences) {
      Utterance utterance;
      utterance.mutable_sentence()->add_say()->set_text(sentence.text);
      utterances.push_back(utterance);
    }
    std::vector<int> statuses;
    const std::vector<Utterance> results =
        pipeline->Run(utterances, "pronounce", &statuses);
    EXPECT_EQ(statuses, std::vector<int>(utterances.size(), 0));
    for (const Utterance& result : results) {
      const LinguisticStructure& linguistic = result.linguistic();
      std::string text;
      for (int i = 0; i < linguistic.words_size(); ++i) {
        const Word& word = linguistic.words(i);
        const bool pause = word.id() == "sil";
        if (pause && (i == 0 || i + 1 == linguistic.words_size())) continue;
        text += (text.empty() ? "" : " ") + (pause ? "|" : word.spelling());
        if (!pause) {
          (*pronunciations)[word.spelling()] = Pronunciation(linguistic, word);
        }
      }
      words->push_back(text);
    }
  }

  // Each pronunciation is made of the inventory's phones, with one vowel
  // in every syllable.
  static void ExpectLegal(const std::string& spelling,
                          const std::string& pronunciation) {
    std::set<std::string> vowels, consonants;
    for (const std::string& v : EnUsVowels()) vowels.insert(v);
    for (const std::string& c : EnUsConsonants()) consonants.insert(c);
    ASSERT_FALSE(pronunciation.empty()) << spelling;
    int vowels_in_syllable = 0;
    size_t start = 0;
    while (start <= pronunciation.size()) {
      size_t end = pronunciation.find(' ', start);
      if (end == std::string::npos) end = pronunciation.size();
      const std::string phone = pronunciation.substr(start, end - start);
      if (phone == ".") {
        EXPECT_EQ(vowels_in_syllable, 1) << spelling << ": " << pronunciation;
        vowels_in_syllable = 0;
      } else if (!phone.empty() && isdigit(phone.back()) &&
                 vowels.count(phone.substr(0, phone.size() - 1))) {
        ++vowels_in_syllable;
      } else {
        EXPECT_TRUE(consonants.count(phone))
            << spelling << ": " << pronunciation;
      }
      start = end + 1;
    }
    EXPECT_EQ(vowels_in_syllable, 1) << spelling << ": " << pronunciation;
  }

  static VoiceFiles* small_;
};

VoiceFiles* EnglishPipelineTest::small_ = nullptr;

// Numbers, dates, money, times and an unknown word, with both lexicon
// forms the tools write.
TEST_F(EnglishPipelineTest, SmallDataNormalizesAndPronounces) {
  ASSERT_NE(small_, nullptr);
  for (const char* lexicon : {kTextLexiconFile, kBinaryLexiconFile}) {
    SCOPED_TRACE(lexicon);
    TestFiles table;
    StagePipeline pipeline;
    Build(*small_, lexicon, &table, &pipeline);
    if (HasFatalFailure()) return;
    std::vector<std::string> words;
    std::map<std::string, std::string> pronunciations;
    Run(&pipeline, &words, &pronunciations);
    ASSERT_EQ(words.size(), std::size(kSentences));
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i], kSentences[i].words) << kSentences[i].text;
    }
    // Lexicon words keep the dictionary's syllables and stress.
    EXPECT_EQ(pronunciations["july"], "jh uw1 . l ay1");
    EXPECT_EQ(pronunciations["twenty"], "t w eh1 n . t iy0");
    EXPECT_EQ(pronunciations["kilometers"], "k ax0 . l aa1 . m ax0 . t er0 z");
    EXPECT_EQ(pronunciations["p"], "p iy1");
    // The word outside the lexicon is pronounced by the model.
    ExpectLegal("zorblax", pronunciations["zorblax"]);
    for (const auto& p : pronunciations) ExpectLegal(p.first, p.second);
  }
}

// The real voice data, when tools/build_voice_data.sh has built it into
// this build directory.
TEST_F(EnglishPipelineTest, RealDataWhenBuilt) {
  const std::string dir = TTS_VOICEDATA_DIR;
  VoiceFiles files;
  for (const char* name :
       {kPhonologyFile, kBinaryLexiconFile, kG2pFile,
        grammars::kGrammarArchiveName, grammars::kEngineConfigName}) {
    if (!std::ifstream(dir + "/" + name)) {
      TTS_MISSING_DATA() << dir << "/" << name
                         << " is missing; run tools/build_voice_data.sh";
    }
    files[name] = ReadFile(dir + "/" + name);
  }
  TestFiles table;
  StagePipeline pipeline;
  Build(files, kBinaryLexiconFile, &table, &pipeline);
  if (HasFatalFailure()) return;
  std::vector<std::string> words;
  std::map<std::string, std::string> pronunciations;
  Run(&pipeline, &words, &pronunciations);
  ASSERT_EQ(words.size(), std::size(kSentences));
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i], kSentences[i].words) << kSentences[i].text;
  }
  EXPECT_EQ(pronunciations["july"], "jh uw1 . l ay1");
  EXPECT_EQ(pronunciations["smith"], "s m ih1 th");
  for (const auto& p : pronunciations) ExpectLegal(p.first, p.second);
}

}  // namespace
}  // namespace voicedata
