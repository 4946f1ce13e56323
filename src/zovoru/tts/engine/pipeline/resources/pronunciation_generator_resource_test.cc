/*
 * Builds pronunciation generators from the tiny phonology and variants of a toy letter-to-sound
 * model, then checks what they generate or how they are refused. The fixture loads one good
 * phonology, and each test adds its own models or phonologies and loads generators against them in
 * the same manager. Refusals are checked twice, by the returned message and by the ERROR records
 * captured from stderr. Together the tests fix the stage at which bad input is caught: loading the
 * phonology, loading the model, or generating.
 */
#include "zovoru/tts/engine/pipeline/resources/pronunciation_generator_resource.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/log_records_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/phonology_testutil.h"
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"
#include "zovoru/tts/engine/phonology/g2p/g2p_testutil.h"
#include "zovoru/tts/engine/pipeline/resources/resources_testutil.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_util::LoadDef;

// The bytes of the toy transducer in OpenFst's file format.
std::string ToyG2pBytes(bool with_graphemes, bool with_phonemes = true) {
  // Every call writes to this same path, so a variant has to be read back before the next one is
  // made. Reading the whole file into the returned string takes care of that.
  const std::string path = ::testing::TempDir() + "/toy.fst";
  g2p_testing::WriteToyG2p(path, g2p_testing::ToyLetterRules(), with_graphemes,
                           with_phonemes);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

class PronunciationGeneratorResourceTest : public ::testing::Test {
 protected:
  // Registers one good model and three unusable ones: without grapheme symbols, without phoneme
  // symbols, and not a transducer at all. Only the phonology is loaded here; each test loads the
  // generators it needs.
  void SetUp() override {
    files_.Add("voice/phonology.txt", testing_util::TinyPhonologyText());
    files_.Add("voice/g2p.fst", ToyG2pBytes(true));
    files_.Add("voice/no_graphemes.fst", ToyG2pBytes(false));
    files_.Add("voice/no_phonemes.fst", ToyG2pBytes(true, false));
    files_.Add("voice/not_an_fst.fst", "not an FST");
    ASSERT_TRUE(LoadDef("phonology", "Phonology",
                        "[zovoru.tts.DataSourceParams.id] { path: "
                        "'phonology.txt' }",
                        &mgr_)
                    .ok());
  }

  // Loads a generator under the name "g2p" with `fields` as the body of its params. Stderr is
  // captured even when `log` is null, which keeps the expected errors out of the test output.
  Res Load(const std::string& fields, std::string* log = nullptr) {
    ::testing::internal::CaptureStderr();
    Res res =
        LoadDef("g2p", "PronunciationGenerator",
                "[zovoru.tts.PronunciationGeneratorResourceParams.id] { " +
                    fields + " }",
                &mgr_);
    const std::string captured = ::testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = captured;
    return res;
  }

  testing_util::TestFiles files_;
  vrella::ResourceManager mgr_;
};

TEST_F(PronunciationGeneratorResourceTest, BuildsAWorkingGenerator) {
  ASSERT_TRUE(
      Load("fst_g2p_data_source { path: 'g2p.fst' } phonology_ref: 'phonology'")
          .ok());
  const PronunciationGenerator* generator = nullptr;
  ASSERT_TRUE(mgr_.GetResource("g2p", &generator).ok());
  const Phonology* phonology = nullptr;
  ASSERT_TRUE(mgr_.GetResource("phonology", &phonology).ok());
  // The word is given the phonology's legal vowels by shared pointer, and Generate fills in its
  // pronunciation under the locale's id, "en-US.0".
  LexicalWord word(phonology->shared_legal_vowels());
  ASSERT_TRUE(generator->Generate("tan", &word));
  EXPECT_EQ(word.pronunciation("en-US.0").ToString(), "t a1 n");
  // The generator's syllabifier holds the phonology's own record, no copy.
  EXPECT_EQ(&generator->syllabifier()->definitions(),
            &phonology->definitions());
}

TEST_F(PronunciationGeneratorResourceTest, ModelIsUsedInPlaceAndCheckedAsUsed) {
  // Models as the trainer writes them (const FSTs), one with a loop that
  // reads nothing at a negative cost in its only state: no decode has a
  // best path. The same loop on a state from which no final state can be
  // reached is on no successful path: decodes go past it.
  fst::StdVectorFst bad = g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules());
  // The arcs added below take an input label, an output label, a cost and a target state. Input
  // label 0 is epsilon in OpenFst, so they consume no letter while they emit this phoneme.
  const int a = bad.OutputSymbols()->Find("a");
  // Copied before the loop is added to `bad`, so that the dead-end model carries only its own
  // loop.
  fst::StdVectorFst dead_end = bad;
  // Each turn around this loop lowers the cost by 1, so any path through state 0 can be made
  // cheaper without end.
  bad.AddArc(0, fst::StdArc(0, a, -1.0f, 0));
  // A new state is not final by default in OpenFst, and the only arc added from it leads back to
  // itself, so nothing that enters it can finish.
  const auto dead = dead_end.AddState();
  dead_end.AddArc(0, fst::StdArc(0, a, 0, dead));
  dead_end.AddArc(dead, fst::StdArc(0, a, -1.0f, dead));
  files_.Add("voice/const_g2p.fst",
             g2p_testing::ConstG2pBytes(
                 g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules())));
  files_.Add("voice/negative_g2p.fst", g2p_testing::ConstG2pBytes(bad));
  files_.Add("voice/dead_end_g2p.fst", g2p_testing::ConstG2pBytes(dead_end));
  const Phonology* phonology = nullptr;
  ASSERT_TRUE(mgr_.GetResource("phonology", &phonology).ok());
  for (const char* model :
       {"const_g2p.fst", "negative_g2p.fst", "dead_end_g2p.fst"}) {
    SCOPED_TRACE(model);
    const std::string path = model;
    const bool damaged = path == "negative_g2p.fst";
    // Loading reads the model's header only: the damaged one loads too.
    ASSERT_TRUE(LoadDef(path, "PronunciationGenerator",
                        "[zovoru.tts.PronunciationGeneratorResourceParams.id] "
                        "{ fst_g2p_data_source { path: '" +
                            path + "' } phonology_ref: 'phonology' }",
                        &mgr_)
                    .ok());
    const PronunciationGenerator* generator = nullptr;
    ASSERT_TRUE(mgr_.GetResource(path, &generator).ok());
    LexicalWord word(phonology->shared_legal_vowels());
    ::testing::internal::CaptureStderr();
    const bool generated = generator->Generate("tan", &word);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (damaged) {
      EXPECT_FALSE(generated);
      // The whole list is compared, so the failure must give exactly one record. The state number
      // belongs to the machine made for "tan", not to the model, and would change with the text or
      // the way that machine is built.
      EXPECT_THAT(base_logging::ErrorTexts(log),
                  ElementsAre("No phonemes for \"tan\": no best path: a "
                              "cycle costs less than nothing (the costs keep "
                              "falling at state 2 of the machine built for "
                              "this text)"));
    } else {
      ASSERT_TRUE(generated) << log;
      EXPECT_EQ(word.pronunciation("en-US.0").ToString(), "t a1 n");
    }
  }
}

// The tiny phonology with onsets or codas of the form ("t d" x j, "t",
// "t d" x n) for j < n, which the file's orders allow: their phonotactic
// grammar determinizes into about 2^n states.
std::string PhonologyWithClusters(const std::string& list, int n) {
  std::string text = testing_util::TinyPhonologyText();
  // The longest cluster has (n - 1) + 1 + n = 2n positions, 40 for n = 20. Orders of 64 let it
  // past the length check at phonology load, so that the grammar's own budget is what gets tested.
  text += "max_onset_order: 64 max_coda_order: 64\n";
  // For n = 3 the clusters have 4, 5 and 6 positions. What varies is how many free "t d" positions
  // come before the fixed "t"; a deterministic machine has to remember which of the recent
  // positions held a "t", and that doubles with each step of n.
  for (int j = 0; j < n; ++j) {
    text += list + " {";
    for (int k = 0; k < j; ++k) text += " group: \"t d\"";
    text += " group: \"t\"";
    for (int k = 0; k < n; ++k) text += " group: \"t d\"";
    text += " }\n";
  }
  return text;
}

TEST_F(PronunciationGeneratorResourceTest, PhonotacticGrammarWithinItsBounds) {
  // The records name the phonology's file, whose clusters spend the budget.
  const auto spent = [](int index) {
    return "Failed to compile phonotactic grammar! The phonology "
           "\"voice/hostile" +
           std::to_string(index) +
           ".txt\" (en-US) of the G2P model \"voice/g2p.fst\" is refused: "
           "building the phonotactic grammar spent its budget of " +
           std::to_string(kPhonotacticGrammarWork) +
           " states and arcs in determinization";
  };
  // With n = 3 the grammar needs only about 8 states and loads; with n = 20 it heads for about a
  // million and must be stopped. Onsets and codas are tried separately, so each kind has to be
  // bounded.
  struct Case {
    std::string phonology;
    std::vector<std::string> records;  // every ERROR record; none: loads
  } cases[] = {
      {PhonologyWithClusters("onset", 3), {}},
      {PhonologyWithClusters("onset", 20), {spent(1)}},
      {PhonologyWithClusters("coda", 20), {spent(2)}},
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string name = "hostile" + std::to_string(index++);
    files_.Add("voice/" + name + ".txt", c.phonology);
    // The phonology itself must load, since its clusters keep to the raised orders. It is refused
    // only when a model builds a grammar over it.
    ASSERT_TRUE(
        LoadDef(name, "Phonology",
                "[zovoru.tts.DataSourceParams.id] { path: '" + name + ".txt' }",
                &mgr_)
            .ok());
    ::testing::internal::CaptureStderr();
    const Res res =
        LoadDef("g2p_" + name, "PronunciationGenerator",
                "[zovoru.tts.PronunciationGeneratorResourceParams.id] { "
                "fst_g2p_data_source { path: 'g2p.fst' } phonology_ref: '" +
                    name + "' }",
                &mgr_);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(base_logging::ErrorTexts(log), c.records) << log;
    const PronunciationGenerator* generator = nullptr;
    if (c.records.empty()) {
      EXPECT_TRUE(res.ok()) << res.message();
      EXPECT_TRUE(mgr_.GetResource("g2p_" + name, &generator).ok());
      continue;
    }
    EXPECT_FALSE(res.ok());
    // The message names the phonology twice over, by resource name and by file path; the path is
    // known here because PhonologyResource stores it when it loads the file.
    EXPECT_EQ(res.message(),
              "Failed to load G2P from \"g2p.fst\" with the phonology \"" +
                  name + "\" of \"voice/" + name + ".txt\"");
    // A refused build must not leave a resource behind under its name.
    EXPECT_FALSE(mgr_.GetResource("g2p_" + name, &generator).ok());
  }
  // Clusters longer than the file's orders: the phonology itself is refused
  // at its load, with the reason.
  const struct {
    const char* list;
    const char* reason;
  } long_clusters[] = {
      {"onset",
       "onset cluster 5 has 5 positions, more than the "
       "max_onset_order of 3"},
      {"foreign_onset",
       "foreign_onset cluster 2 has 5 positions, more than "
       "the max_onset_order of 3"},
      {"coda",
       "coda cluster 4 has 5 positions, more than the "
       "max_coda_order of 4"},
      {"foreign_coda",
       "foreign_coda cluster 1 has 5 positions, more than "
       "the max_coda_order of 4"},
  };
  for (const auto& c : long_clusters) {
    const std::string name = std::string("long_") + c.list;
    // The cluster alternates "s" and "t", one phoneme to a position, so only its length can be the
    // ground for refusal.
    files_.Add("voice/" + name + ".txt",
               std::string(testing_util::TinyPhonologyText()) + c.list +
                   " { group: \"s\" group: \"t\" group: \"s\" group: "
                   "\"t\" group: \"s\" }");
    const Res res = LoadDef(
        name, "Phonology",
        "[zovoru.tts.DataSourceParams.id] { path: '" + name + ".txt' }", &mgr_);
    EXPECT_FALSE(res.ok());
    EXPECT_EQ(res.message(),
              std::string("Failed to initialize phonology: ") + c.reason);
  }
  // The voice's own phonology still gives a working generator.
  ASSERT_TRUE(
      Load("fst_g2p_data_source { path: 'g2p.fst' } phonology_ref: 'phonology'")
          .ok());
}

TEST_F(PronunciationGeneratorResourceTest, Failures) {
  // A model in OpenFst's vector format is read into memory and checked
  // whole: a loop that reads nothing at a negative cost refuses it.
  fst::StdVectorFst negative =
      g2p_testing::ToyG2pFst(g2p_testing::ToyLetterRules());
  negative.AddArc(
      0, fst::StdArc(0, negative.OutputSymbols()->Find("a"), -1.0f, 0));
  std::ostringstream negative_bytes;
  // Written in the vector format, unlike the const-format model with the same loop in the test
  // above, which loads and fails only when it generates.
  ASSERT_TRUE(negative.Write(negative_bytes, fst::FstWriteOptions("toy")));
  files_.Add("voice/negative.fst", negative_bytes.str());
  // `message` needs only to occur in the result, while `records` must match in full. The magic
  // number in the first case is the start of the file's text: the bytes "not " read as a
  // little-endian 32-bit integer are 0x20746f6e, or 544501614. The case without a phonology_ref
  // expects no records, because Build returns the failed lookup before it opens the model.
  struct Case {
    std::string fields;
    std::string message;
    std::vector<std::string> records;  // every ERROR record, in order
  } cases[] = {
      {"fst_g2p_data_source { path: 'not_an_fst.fst' } phonology_ref: "
       "'phonology'",
       "Failed to load G2P from \"not_an_fst.fst\"",
       {"Bad FST: bad FST magic number 544501614: voice/not_an_fst.fst",
        "Failed to load FST from \"voice/not_an_fst.fst\"",
        "FST not loaded from file! (G2P model \"voice/not_an_fst.fst\")"}},
      {"fst_g2p_data_source { path: 'g2p.fst' }", "not defined", {}},
      {"fst_g2p_data_source { path: 'missing.fst' } phonology_ref: "
       "'phonology'",
       "Cannot open \"missing.fst\" for reading",
       {"VeskMemoryFileResource - File not found: voice/missing.fst",
        "Failed to open data resource from \"voice/missing.fst\""}},
      {"phonology_ref: 'phonology'",
       "Cannot open \"\" for reading",
       {"No path specified for data resource!"}},
      {"fst_g2p_data_source { path: 'no_graphemes.fst' } phonology_ref: "
       "'phonology'",
       "Failed to load G2P from \"no_graphemes.fst\"",
       {"FST does not contain grapheme symbols! (G2P model "
        "\"voice/no_graphemes.fst\")"}},
      {"fst_g2p_data_source { path: 'no_phonemes.fst' } phonology_ref: "
       "'phonology'",
       "Failed to load G2P from \"no_phonemes.fst\"",
       {"FST does not contain phoneme symbols! (G2P model "
        "\"voice/no_phonemes.fst\")"}},
      {"fst_g2p_data_source { path: 'negative.fst' } phonology_ref: "
       "'phonology'",
       "Failed to load G2P from \"negative.fst\"",
       {"G2P FST \"voice/negative.fst\" can give no best path: a cycle of "
        "arcs that read nothing costs less than nothing (the costs keep "
        "falling at state 0)"}},
  };
  for (const Case& c : cases) {
    std::string log;
    const Res res = Load(c.fields, &log);
    EXPECT_FALSE(res.ok()) << c.fields;
    EXPECT_THAT(res.message(), HasSubstr(c.message)) << c.fields;
    EXPECT_EQ(base_logging::ErrorTexts(log), c.records) << c.fields;
    const PronunciationGenerator* generator = nullptr;
    // Nothing may be registered after a failure, which is also what lets every case reuse the name
    // "g2p".
    EXPECT_FALSE(mgr_.GetResource("g2p", &generator).ok());
  }
  // Here the params are empty altogether, with no extension for the builder to read, so the
  // refusal comes before any reference or path is considered.
  const Res untyped = LoadDef("g2p", "PronunciationGenerator", "", &mgr_);
  EXPECT_THAT(untyped.message(), HasSubstr("Invalid resource params!"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
