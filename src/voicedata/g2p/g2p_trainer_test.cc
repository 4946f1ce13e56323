/*
 * Checks training on small made-up data, from single spellings up to a model file read by the
 * engine. The fixture turns synthetic festlex text into a lexicon, splits it, trains on one part,
 * writes the model and loads it back, so its tests see the saved file and not the model in memory.
 * Error rates come from the held-out words, decoded under a phonotactic grammar that shares the
 * decoder's phoneme symbols. The other tests use plain literals: helper functions, separator
 * characters as letters, and the arithmetic of the error rates.
 */
#include "voicedata/g2p/g2p_trainer.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "voicedata/g2p/g2p_evaluation.h"
#include "voicedata/lexicon/festlex_reader.h"
#include "voicedata/lexicon/lexicon_builder.h"
#include "voicedata/lexicon/synthetic_lexicon_testutil.h"
#include "voicedata/phonology/en_us_phonology.h"
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"
#include "zovoru/tts/engine/phonology/g2p/fst_g2p.h"
#include "zovoru/tts/engine/phonology/pron_generation/pronunciation_generator.h"

namespace voicedata {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(G2pTrainerTest, GraphemesAndHeldOutSet) {
  EXPECT_THAT(SpellingGraphemes("AbC"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(SpellingGraphemes("n\xc3\xa9"), ElementsAre("n", "\xc3\xa9"));
  // A UTF-8 lead byte with nothing after it still comes back as one grapheme, neither dropped nor
  // read past the end.
  EXPECT_THAT(SpellingGraphemes("\xc3"), ElementsAre("\xc3"));
  EXPECT_THAT(SpellingGraphemes(""), IsEmpty());
  // The choice depends on the lower-cased spelling only, and keeps about
  // one word in twenty.
  EXPECT_EQ(IsHeldOut("Hello", 20), IsHeldOut("hello", 20));
  // A modulus of 0 holds nothing out, and must not reach the division.
  EXPECT_FALSE(IsHeldOut("hello", 0));
  // One in twenty of 4000 is 200; the bounds leave 80 either way, since a hash gives no exact
  // share.
  int held = 0;
  for (int i = 0; i < 4000; ++i) held += IsHeldOut("w" + std::to_string(i), 20);
  EXPECT_GT(held, 120);
  EXPECT_LT(held, 280);
}

// The whole way from festlex lines to a model that decodes words it never
// saw: a few hundred regular words, a small model.
class SmallModelTest : public ::testing::Test {
 protected:
  // The order matters: the lexicon builder needs an initialized phonology, and the grammar is
  // built on the symbol table of the loaded decoder, so it comes after Load. Each ASSERT ends the
  // setup at the first step that fails.
  void SetUp() override {
    ASSERT_TRUE(phonology_.Init(MakeEnUsPhonologyDefinitions()));
    std::vector<FestlexEntry> entries;
    std::vector<std::string> problems;
    ParseFestlexText(
        testutil::SyntheticFestlexText(testutil::SyntheticWords(400)), &entries,
        &problems);
    LexiconBuilder builder(&phonology_);
    builder.AddEntries(entries);
    ASSERT_TRUE(lexicon_.InitFromProto(builder.MakeProto()));
    // A modulus of 5 holds out about one word in five, near 80 of the 400 asked for, so that the
    // error rates rest on enough words.
    data_ = CollectG2pData(lexicon_, 5);
    G2pTrainerOptions options;
    // Order 4 predicts each unit from at most the three before it.
    options.order = 4;
    std::string error;
    fst::StdVectorFst model;
    ASSERT_TRUE(TrainG2pModel(
        data_.train, options, &model, &error,
        [this](const std::string& line) { progress_.push_back(line); }))
        << error;
    path_ = ::testing::TempDir() + "/g2p.fst";
    ASSERT_TRUE(WriteG2pModel(model, path_, &error)) << error;
    ASSERT_TRUE(decoder_.Load(path_, &error)) << error;
    ASSERT_TRUE(zovoru::tts::BuildPhonotacticGrammar(
        phonology_, *decoder_.phoneme_symbols(), &grammar_));
  }

  zovoru::tts::Phonology phonology_;
  zovoru::tts::FlexibleLexicon lexicon_;
  G2pData data_;
  std::vector<std::string> progress_;
  std::string path_;
  G2pModelDecoder decoder_;
  fst::StdVectorFst grammar_;
};

TEST_F(SmallModelTest, WritesTheModelWithAlignedArrays) {
  // The engine uses a const FST in place only when its arrays are aligned.
  std::ifstream in(path_, std::ios::binary);
  fst::FstHeader header;
  ASSERT_TRUE(header.Read(in, path_));
  EXPECT_EQ(header.FstType(), "const");
  // OpenFst marks aligned const files either by file version 1 or, in later versions, by a header
  // flag, so one of the two is enough.
  EXPECT_TRUE(header.Version() == 1 ||
              (header.GetFlags() & fst::FstHeader::IS_ALIGNED));
}

TEST_F(SmallModelTest, LearnsTheSpellingRules) {
  EXPECT_GT(data_.train.size(), 250u);
  EXPECT_GT(data_.test.size(), 40u);
  EXPECT_EQ(progress_.size(), 4u);
  const G2pErrorRates rates = EvaluateG2p(
      data_.test,
      [this](const std::string& spelling, std::vector<std::string>* out) {
        return decoder_.Decode(spelling, &grammar_, out);
      });
  EXPECT_EQ(rates.words, static_cast<int>(data_.test.size()));
  EXPECT_LT(rates.word_error_rate(), 0.25);
  EXPECT_LT(rates.phone_error_rate(), 0.06);

  std::vector<std::string> phonemes;
  // Four letters and four phonemes, yet not one to one: "ph" is a single sound and "x" is two.
  ASSERT_TRUE(decoder_.Decode("phox", &grammar_, &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("f", "aa", "k", "s"));
  // Capitals read as lower case; characters the model does not know are
  // skipped.
  std::vector<std::string> capitals, unknown;
  ASSERT_TRUE(decoder_.Decode("PHOX", &grammar_, &capitals));
  EXPECT_EQ(capitals, phonemes);
  ASSERT_TRUE(decoder_.Decode("ph#ox", &grammar_, &unknown));
  EXPECT_EQ(unknown, phonemes);
  // The vector still holds the phonemes of "phox" here, so this also shows that Decode clears old
  // output.
  ASSERT_TRUE(decoder_.Decode("", nullptr, &phonemes));
  EXPECT_THAT(phonemes, IsEmpty());
}

// The model file is what the engine's reader loads; with the engine's
// pronunciation generator an unknown word gets syllables and stress.
TEST_F(SmallModelTest, LoadsThroughTheEngine) {
  std::unique_ptr<zovoru::tts::FstG2p> g2p(new zovoru::tts::FstG2p);
  ASSERT_TRUE(g2p->LoadFromFile(path_, phonology_));
  std::vector<std::string> phonemes, expected;
  ASSERT_TRUE(g2p->Generate("Phox", &phonemes));
  // The engine is given "Phox" and the decoder "phox"; equal results show that both read the file
  // alike, whatever the case of the first letter.
  ASSERT_TRUE(decoder_.Decode("phox", &grammar_, &expected));
  EXPECT_EQ(phonemes, expected);
  // release() empties g2p, so the direct check of Generate has to come before this.
  std::unique_ptr<zovoru::tts::PronunciationGenerator> generator(
      zovoru::tts::PronunciationGenerator::Create(
          g2p.release(), MakeEnUsPhonologyDefinitions()));
  ASSERT_NE(generator, nullptr);
  zovoru::tts::LexicalWord word(&phonology_.legal_vowels());
  ASSERT_TRUE(generator->Generate("phoxbat", &word));
  // The dot parts the syllables and the digits give the vowels' stress, neither of which is in the
  // model's own phonemes.
  EXPECT_EQ(word.pronunciation("default").ToString(), "f aa1 k s . b ae0 t");
}

TEST_F(SmallModelTest, ModelFileErrors) {
  G2pModelDecoder decoder;
  std::string error;
  std::vector<std::string> phonemes;
  EXPECT_FALSE(decoder.Decode("ab", nullptr, &phonemes));
  EXPECT_FALSE(decoder.Load(::testing::TempDir() + "/missing.fst", &error));
  // With a state and a start this FST is not empty, so the error has to be about its symbol
  // tables.
  fst::StdVectorFst bare;
  bare.AddState();
  bare.SetStart(0);
  EXPECT_FALSE(decoder.Set(bare, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("symbol"));
  fst::StdVectorFst model;
  G2pTrainerOptions options;
  // An empty training set is refused with false.
  EXPECT_FALSE(
      TrainG2pModel({}, options, &model, &error, [](const std::string&) {}));
}

// The characters that unit names use as separators are ordinary graphemes.
TEST(G2pTrainerTest, SpellingsMayHoldSeparatorCharacters) {
  std::vector<G2pExample> train;
  // Each letter appears in two words with different neighbours and keeps the same phoneme: "a" is
  // "ey", "|" is "b" and "}" is "k".
  for (int i = 0; i < 5; ++i) {
    train.push_back({{"a", "|"}, {"ey", "b"}});
    train.push_back({{"}", "a"}, {"k", "ey"}});
    train.push_back({{"|", "}"}, {"b", "k"}});
  }
  G2pTrainerOptions options;
  options.order = 2;
  fst::StdVectorFst model;
  std::string error;
  ASSERT_TRUE(
      TrainG2pModel(train, options, &model, &error, [](const std::string&) {}))
      << error;
  G2pModelDecoder decoder;
  ASSERT_TRUE(decoder.Set(model, &error)) << error;
  std::vector<std::string> phonemes;
  ASSERT_TRUE(decoder.Decode("a|", nullptr, &phonemes));
  EXPECT_THAT(phonemes, ElementsAre("ey", "b"));
}

TEST(G2pEvaluationTest, EditDistanceAndRates) {
  // The fifth case is one substitution and one insertion. The last is 2 and not 3, because moving
  // "c" to the front costs a deletion and an insertion, less than replacing all three.
  const struct {
    std::vector<std::string> a, b;
    int distance;
  } cases[] = {
      {{}, {}, 0},
      {{"a"}, {}, 1},
      {{}, {"a", "b"}, 2},
      {{"k", "ae", "t"}, {"k", "ae", "t"}, 0},
      {{"k", "ae", "t"}, {"k", "aa", "t", "s"}, 2},
      {{"a", "b", "c"}, {"c", "a", "b"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance);
    // Swapping the arguments turns insertions into deletions, which cost the same.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance);
  }
  const std::map<std::string, std::vector<std::vector<std::string>>> test = {
      {"cat", {{"k", "ae", "t"}}},
      {"read", {{"r", "iy", "d"}, {"r", "eh", "d"}}},
      {"dog", {{"d", "ao", "g"}}},
  };
  const G2pErrorRates rates = EvaluateG2p(
      test, [](const std::string& spelling, std::vector<std::string>* out) {
        if (spelling == "cat") *out = {"k", "ae", "t"};
        if (spelling == "read") *out = {"r", "eh", "d"};  // second is right
        if (spelling == "dog") return false;  // counts as empty output
        return true;
      });
  EXPECT_EQ(rates.words, 3);
  EXPECT_EQ(rates.word_errors, 1);
  EXPECT_EQ(rates.phones, 9);
  // "cat" and "read" add no errors, as matching any one listed pronunciation is enough; the failed
  // "dog" loses its three phonemes, giving 3 errors in 9 phones.
  EXPECT_EQ(rates.phone_errors, 3);
  EXPECT_NEAR(rates.word_error_rate(), 1.0 / 3, 1e-9);
}

}  // namespace
}  // namespace voicedata
