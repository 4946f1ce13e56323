/*
 * Tests the synthesizer registry and the base class's own work: reading WordID text, looking for
 * spoken words, fetching pronunciations, building the specification, loading a lexicon and
 * compiling attributes. The synthesizers are stubs, so no voice or audio is involved. Parameters
 * are parsed from short strings and handed over by set_params, and many cases leave out one input
 * to see that the call returns false instead of crashing.
 */
#include "zovoru/kelvo/engine/synthesizer/synthesizer.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/stored_form_testutil.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_testutil.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_registry.h"
#include "zovoru/kelvo/engine/synthesizer/synthesizer_testutil.h"

namespace zovoru {
namespace kelvo {
namespace {

// Opens the protected params_ to the tests. The tree is not owned, so it has to stay alive while
// the synthesizer uses it.
class FakeSynthesizer : public StubSynthesizer {
 public:
  void set_params(const TreeMap* params) { params_ = params; }
};

// Its sample rate differs from the stub's 16000, which tells the registry test whose factory made
// an object.
class OtherSynthesizer : public FakeSynthesizer {
 public:
  int OutputSampleRate() const override { return 22050; }
};

// The second registration of "fake" is ignored, so the object made under that name reports 16000
// and not 22050.
TEST(SynthesizerRegistryTest, FirstRegistrationWins) {
  EXPECT_EQ(FindSynthesizerFactory("fake"), nullptr);
  {
    // At the end of the block the registerers are destroyed in reverse order: "other" deletes the
    // map and the remaining two find it null. The lookup after the block then starts a new, empty
    // registry.
    SynthesizerRegisterer<FakeSynthesizer> first("fake");
    SynthesizerRegisterer<OtherSynthesizer> second("fake");
    SynthesizerRegisterer<OtherSynthesizer> other("other");
    ASSERT_NE(FindSynthesizerFactory("fake"), nullptr);
    std::unique_ptr<Synthesizer> made(FindSynthesizerFactory("fake")());
    EXPECT_EQ(made->OutputSampleRate(), 16000);
    std::unique_ptr<Synthesizer> other_made(FindSynthesizerFactory("other")());
    EXPECT_EQ(other_made->OutputSampleRate(), 22050);
  }
  // The registerers' destruction took the registry with it.
  EXPECT_EQ(FindSynthesizerFactory("fake"), nullptr);
}

// Three WORDID entries give three words, though only the first opens a phrase. A request record
// comes back for bad text too; only its utterance is null.
TEST(SynthesizerTest, CreateUtteranceDataReadsWordIds) {
  const std::string good =
      "DrennickCorvFile WordID\r\nVersion 01\r\n"
      "/ WORDID name \"a\" ; variant \"1\" ; / PHRASE name \"p\" ;\r\n"
      "/ WORDID name \"b\" ; variant \"1\" ;\r\n"
      "/ WORDID name \"c\" ; variant \"1\" ;\r\n";
  std::unique_ptr<UtteranceData> data(Synthesizer::CreateUtteranceData(good));
  ASSERT_NE(data->linguistic_utterance, nullptr);
  EXPECT_EQ(data->linguistic_utterance->Word()->size(), 3);
  EXPECT_EQ(data->waveform, nullptr);
  EXPECT_FALSE(data->copycat);
  std::string bad = good;
  // Changes nothing but the version number, so the header check alone must refuse the text.
  bad.replace(bad.find("Version 01"), 10, "Version 02");
  data.reset(Synthesizer::CreateUtteranceData(bad));
  EXPECT_EQ(data->linguistic_utterance, nullptr);
}

TEST(SynthesizerTest, HasNonSilenceWords) {
  FakeSynthesizer synthesizer;
  UtteranceData data;
  // A request that has no utterance yet counts as having no words.
  EXPECT_FALSE(synthesizer.HasNonSilenceWords(&data));
  data.linguistic_utterance = new LinguisticUtterance;
  testutil::BuildUtterance("sil | sil", data.linguistic_utterance);
  EXPECT_FALSE(synthesizer.HasNonSilenceWords(&data));
  // The request owns its utterance, so the old one is freed by hand before the pointer is
  // replaced; the last one goes with the request.
  delete data.linguistic_utterance;
  data.linguistic_utterance = new LinguisticUtterance;
  testutil::BuildUtterance("sil | h e | sil", data.linguistic_utterance);
  EXPECT_TRUE(synthesizer.HasNonSilenceWords(&data));
}

// The parameter tree is present but empty, so the missing "unit_type" is what makes the call fail.
TEST(SynthesizerTest, FetchPronunciationsRefusesMissingUnitType) {
  FakeSynthesizer synthesizer;
  TreeMap params;
  synthesizer.set_params(&params);
  UtteranceData data;
  data.linguistic_utterance = new LinguisticUtterance;
  LinguisticBuilder builder;
  EXPECT_FALSE(synthesizer.FetchPronunciations(builder, &data));
}

TEST(SynthesizerTest, SpecificationFailuresAreReported) {
  FakeSynthesizer synthesizer;
  TreeMap params;
  ASSERT_TRUE(TreeMap::StringToTreeMap("unit_type \"phone\" ;", &params));
  synthesizer.set_params(&params);
  // No lexicon: the word (even one without a name) is refused, not fatal.
  std::unique_ptr<UtteranceData> data(Synthesizer::CreateUtteranceData(
      "DrennickCorvFile WordID\nVersion 01\n"
      "/ WORDID variant \"1\" ; / PHRASE name \"p\" ; / TOKEN name \"t\" ;\n"
      "/ WORDID name \"b\" ; variant \"1\" ;\n"));
  ASSERT_NE(data->linguistic_utterance, nullptr);
  EXPECT_FALSE(synthesizer.PrepareSpecification(data.get()));
  // No linguistic attributes: the target layer cannot be made.
  LinguisticBuilder builder(&params, nullptr);
  EXPECT_FALSE(synthesizer.AddSpecification(builder, data.get()));
}

// The words hold 1 + 2 + 1 = 4 phonemes: sil, a1, n, sil. A phone voice gets a target under each
// of them, a diphone voice 3, since the first phoneme has none.
TEST(SynthesizerTest, FetchPronunciationsSkipsFirstDiphone) {
  TreeMap voice;
  ASSERT_TRUE(TreeMap::StringToTreeMap(testutil::kTestVoiceParams, &voice));
  LinguisticAttributes attributes;
  // Compiled once from the full test voice; the small trees in the loop only switch the unit type.
  ASSERT_TRUE(attributes.Compile(voice));
  const std::string text =
      "DrennickCorvFile WordID\nVersion 01\n"
      "/ WORDID name \"sil\" ; variant \"v\" ; pron \"sil\" ; "
      "/ PHRASE name \"sil\" ;\n"
      "/ WORDID name \"an\" ; variant \"v\" ; pron \"a1 n\" ; "
      "/ PHRASE name \"p\" ;\n"
      "/ WORDID name \"sil\" ; variant \"v\" ; pron \"sil\" ; "
      "/ PHRASE name \"sil\" ;\n";
  for (const char* unit : {"diphone", "phone"}) {
    TreeMap params;
    ASSERT_TRUE(TreeMap::StringToTreeMap(
        std::string("unit_type \"") + unit + "\" ;", &params));
    FakeSynthesizer synthesizer;
    synthesizer.set_params(&params);
    // The synthesizer has no lexicon; the phonemes come from the "pron" value each word carries.
    std::unique_ptr<UtteranceData> data(Synthesizer::CreateUtteranceData(text));
    ASSERT_NE(data->linguistic_utterance, nullptr);
    LinguisticBuilder builder(&params, nullptr, &attributes);
    ASSERT_TRUE(synthesizer.FetchPronunciations(builder, data.get()));
    const LinguisticUtterance& utt = *data->linguistic_utterance;
    EXPECT_EQ(utt.Phoneme()->size(), 4) << unit;
    // The first letter tells the two unit types apart: 'd' for "diphone" expects 3 targets,
    // "phone" expects 4.
    EXPECT_EQ(utt.Specification()->size(), unit[0] == 'd' ? 3 : 4) << unit;
    // The last phoneme owns the last target in both runs, so the target a diphone voice lacks is
    // not at the end.
    EXPECT_EQ(utt.Phoneme()->tail()->first_daughter(),
              utt.Specification()->tail());
  }
}

// "b" has only an en-US pronunciation and "x" only an en-GB one. With the language en-GB the
// filter drops "b" and keeps "x"; without a "language" parameter both words stay.
TEST(SynthesizerTest, LoadActiveLexiconFiltersByLanguage) {
  const std::string lexicon_text =
      "header: \"CombinedLexicon\"\n"
      "w { id: \"b\" p { id: \"en-US.0\" v: \"b i\" } "
      "s { id: \"en.0\" v: \"bee\" } c: \"\" }\n"
      "w { id: \"x\" p { id: \"en-GB.1\" v: \"e k s\" } "
      "s { id: \"en.0\" v: \"ex\" } c: \"\" }\n";
  for (const char* settings : {"language \"en-GB\" ;", "other 1 ;"}) {
    TreeMap params;
    ASSERT_TRUE(TreeMap::StringToTreeMap(settings, &params));
    FakeSynthesizer synthesizer;
    synthesizer.set_params(&params);
    testutil::Source source(testutil::Kind::kMemory, lexicon_text);
    ASSERT_TRUE(synthesizer.LoadActiveLexicon(source.get()));
    ASSERT_NE(synthesizer.lexicon(), nullptr);
    EXPECT_TRUE(synthesizer.lexicon()->HasWord("x"));
    // True only for the settings without a language, the one string that does not begin with 'l'.
    EXPECT_EQ(synthesizer.lexicon()->HasWord("b"), settings[0] != 'l');
  }
  // A fresh synthesizer, so that the null lexicon checked below cannot be confused with one loaded
  // earlier.
  FakeSynthesizer synthesizer;
  testutil::Source bad(testutil::Kind::kMemory, "not a lexicon");
  EXPECT_FALSE(synthesizer.LoadActiveLexicon(bad.get()));
  EXPECT_EQ(synthesizer.lexicon(), nullptr);
}

// Without parameters the call fails, but it can be repeated once they are set. A further call
// succeeds and keeps the same object, so pointers obtained from linguistic_attributes() stay
// valid.
TEST(SynthesizerTest, CompileLinguisticAttributes) {
  FakeSynthesizer synthesizer;
  EXPECT_FALSE(synthesizer.CompileLinguisticAttributes());
  TreeMap params;
  ASSERT_TRUE(TreeMap::StringToTreeMap(testutil::kTestVoiceParams, &params));
  synthesizer.set_params(&params);
  EXPECT_TRUE(synthesizer.CompileLinguisticAttributes());
  const LinguisticAttributes* attributes = synthesizer.linguistic_attributes();
  ASSERT_NE(attributes, nullptr);
  EXPECT_TRUE(synthesizer.CompileLinguisticAttributes());
  EXPECT_EQ(synthesizer.linguistic_attributes(), attributes);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
