/*
 * Checks the en-US phonology record both as data and through the engine classes that read it. The
 * fixture builds a new record for each test and initialises a Phonology from it. The tests query
 * that object, walk the record's fields by protobuf reflection, send the record through a file and
 * compile a phonotactic grammar that whole words are run against.
 */
#include "voicedata/phonology/en_us_phonology.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/phonology/base/lexical_pronunciation.h"
#include "zovoru/tts/engine/phonology/base/phonology.h"
#include "zovoru/tts/engine/phonology/base/phonotactic_grammar.h"

namespace voicedata {
namespace {

using ::testing::Contains;
using ::testing::Not;

class EnUsPhonologyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defs_ = MakeEnUsPhonologyDefinitions();
    // A fatal failure here keeps the test body from running, so no test queries a phonology that
    // refused its record.
    ASSERT_TRUE(phonology_.Init(defs_));
  }
  zovoru::tts::PhonologyDefinitions defs_;
  zovoru::tts::Phonology phonology_;
};

TEST_F(EnUsPhonologyTest, HasTheFortyPhonesWithStressAndLegalizingVowel) {
  EXPECT_EQ(defs_.phoneme_def_size(), 40);
  EXPECT_EQ(EnUsVowels().size() + EnUsConsonants().size(), 40u);
  EXPECT_EQ(phonology_.locale(), "en-US");
  EXPECT_EQ(phonology_.legalizing_vowel(), "ax");
  EXPECT_TRUE(phonology_.IsSchwa("ax"));
  // Legal vowels are listed with their stress digit: the reduced vowel occurs unstressed only,
  // which is why the loop below passes over it.
  EXPECT_THAT(phonology_.legal_vowels(), Contains("ax0"));
  EXPECT_THAT(phonology_.legal_vowels(), Not(Contains("ax1")));
  for (const std::string& vowel : EnUsVowels()) {
    if (vowel == "ax") continue;
    for (int stress : {0, 1, 2}) {
      EXPECT_TRUE(phonology_.IsLegalStress(stress, vowel)) << vowel << stress;
    }
  }
  EXPECT_TRUE(phonology_.IsLegalOnset({"s", "t", "r"}, false));
  EXPECT_FALSE(phonology_.IsLegalOnset({"ng"}, false));
  // The coda is the end of "strengths", four consonants long.
  EXPECT_TRUE(phonology_.IsLegalCoda({"ng", "k", "th", "s"}, false));
  EXPECT_TRUE(phonology_.IsVoiced("z"));
  EXPECT_FALSE(phonology_.IsVoiced("s"));
}

// The Kelvo engine reads only the binary form and no defaults: every field
// the schema has must be present in the record.
TEST_F(EnUsPhonologyTest, WritesEveryFieldExplicitly) {
  const google::protobuf::Descriptor* top = defs_.GetDescriptor();
  const google::protobuf::Reflection* reflection = defs_.GetReflection();
  for (int i = 0; i < top->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = top->field(i);
    // Repeated fields have no presence, and asking HasField about one is a fatal error in
    // protobuf.
    if (field->is_repeated()) continue;
    // Optional records about the language as a whole are not filled.
    if (field->name() == "language_properties") continue;
    EXPECT_TRUE(reflection->HasField(defs_, field)) << field->name();
  }
  for (const auto& phoneme : defs_.phoneme_def()) {
    const google::protobuf::Descriptor* d = phoneme.GetDescriptor();
    // Unlike the loop above, this one skips nothing, so it relies on a phoneme definition having
    // singular fields only.
    for (int i = 0; i < d->field_count(); ++i) {
      EXPECT_TRUE(phoneme.GetReflection()->HasField(phoneme, d->field(i)))
          << phoneme.name() << " " << d->field(i)->name();
    }
  }
}

TEST_F(EnUsPhonologyTest, BinaryFileRoundTrips) {
  const std::string path = ::testing::TempDir() + "/phonology.pb";
  std::string error;
  ASSERT_TRUE(WritePhonologyDefinitions(defs_, path, &error)) << error;
  zovoru::tts::PhonologyDefinitions read;
  ASSERT_TRUE(ReadPhonologyDefinitions(path, &read, &error)) << error;
  // Messages have no equality operator, so their serialized bytes are compared.
  EXPECT_EQ(read.SerializeAsString(), defs_.SerializeAsString());

  EXPECT_FALSE(ReadPhonologyDefinitions(::testing::TempDir() + "/missing",
                                        &read, &error));
  // The writer is expected to fail when the parent folders are missing, not to make them.
  EXPECT_FALSE(WritePhonologyDefinitions(
      defs_, ::testing::TempDir() + "/no/such/dir/x.pb", &error));
}

// The grapheme-to-phoneme output is filtered by the phonotactic grammar, so
// the grammar must accept English words.
TEST_F(EnUsPhonologyTest, PhonotacticGrammarAcceptsEnglishWords) {
  fst::SymbolTable symbols;
  // OpenFst reserves label 0 for epsilon, so it is taken first and the phones are numbered from 1.
  // A phone with label 0 would be passed over in composition instead of being matched.
  symbols.AddSymbol("<eps>", 0);
  for (const std::string& p : EnUsVowels()) symbols.AddSymbol(p);
  for (const std::string& p : EnUsConsonants()) symbols.AddSymbol(p);
  fst::StdVectorFst grammar;
  ASSERT_TRUE(
      zovoru::tts::BuildPhonotacticGrammar(phonology_, symbols, &grammar));
  // Builds a chain with one arc per phone ("hh ax l ow" gives five states and four arcs) and
  // composes it with the grammar. Connect drops the states that lie on no path from the start to a
  // final state, so any state left means that the word is accepted.
  auto accepts = [&](const std::string& phones) {
    fst::StdVectorFst word;
    int state = word.AddState();
    word.SetStart(state);
    size_t start = 0;
    while (start < phones.size()) {
      size_t blank = phones.find(' ', start);
      if (blank == std::string::npos) blank = phones.size();
      const int64_t label = symbols.Find(phones.substr(start, blank - start));
      const int next = word.AddState();
      word.AddArc(state, fst::StdArc(label, label, 0, next));
      state = next;
      // After the last phone this is one past the end of the text, which ends the loop.
      start = blank + 1;
    }
    word.SetFinal(state, 0);
    fst::StdVectorFst composed;
    fst::Compose(word, grammar, &composed);
    fst::Connect(&composed);
    return composed.NumStates() > 0;
  };
  // The phones carry no stress digits, as the symbol table holds the bare names.
  for (const char* word :
       {"hh ax l ow", "s t r eh ng k th s", "ae b s t r ae k t",
        "ih k s p l ey n", "w er l d", "t eh k s t s"}) {
    EXPECT_TRUE(accepts(word)) << word;
  }
  // No word without a stressable vowel, no impossible onset.
  EXPECT_FALSE(accepts("s ax"));
  // The vowel here can bear stress, so the onset is what must refuse the word.
  EXPECT_FALSE(accepts("ng ae t"));
}

}  // namespace
}  // namespace voicedata
