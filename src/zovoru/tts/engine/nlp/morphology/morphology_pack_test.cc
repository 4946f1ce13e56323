/*
 * Loads packs built in memory through each kind of resource and checks which sections survive a
 * failure, what the analyzers make of short sentences, and which packs they refuse. The pack tests
 * go through one fixture that keeps the sources alive, while the string and score helpers are
 * tested separately without a pack. Expected values follow from the small Russian pack, which the
 * tests modify to produce broken or incomplete variants.
 */
#include "zovoru/tts/engine/nlp/morphology/morphology_pack.h"

#include <memory>
#include <string>
#include <vector>

#include "base/fuzz_seed_testutil.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zovoru/tts/engine/nlp/morphology/morphology_pack_testutil.h"
#include "zovoru/tts/engine/nlp/morphology/portable_sequence_analyzer.h"

namespace zovoru {
namespace tts {
namespace nlp {
namespace morphology {
namespace {

using kelvo::testutil::Kind;
using kelvo::testutil::Source;
using testutil::PackBlob;
using testutil::PackSpec;
using testutil::RussianPack;

class MorphologyPackTest : public ::testing::TestWithParam<Kind> {
 protected:
  bool Load(const std::string& bytes, MorphologyPack* pack) {
    // The source is stored before loading and kept until the fixture is destroyed, because a pack
    // loaded from memory points into its bytes. A test may therefore load several packs, or the
    // same one twice.
    sources_.emplace_back(new Source(GetParam(), bytes));
    return pack->Load(sources_.back()->get());
  }
  std::vector<std::unique_ptr<Source>> sources_;
};

TEST_P(MorphologyPackTest, LoadsSections) {
  MorphologyPack pack;
  ASSERT_TRUE(Load(PackBlob(RussianPack()), &pack));
  fuzz_testing::WriteFuzzSeed("zovoru/tts/engine/nlp/morphology",
                              "morphology_pack_fuzzer", "russian_pack",
                              PackBlob(RussianPack()));
  ASSERT_NE(pack.config(), nullptr);
  // The three tags are noun, prep and UNK, one for each POS line of the Russian pack.
  EXPECT_EQ(pack.config()->NumPOSTags(), 3);
  EXPECT_EQ(pack.models()->models().size(), 2u);
  std::vector<AttributeMap> analyses;
  EXPECT_TRUE(pack.lexicon()->Lookup("домах", {}, &analyses));
  EXPECT_EQ(analyses.size(), 1u);
  // A second load replaces the members.
  ASSERT_TRUE(Load(PackBlob(RussianPack()), &pack));
}

TEST_P(MorphologyPackTest, RefusesBrokenSections) {
  {
    PackSpec spec = RussianPack();
    // The type is read after the configuration and before the lexicon, so config() is set while
    // lexicon() is still null.
    spec.lexicon_type = 2;
    MorphologyPack pack;
    EXPECT_FALSE(Load(PackBlob(spec), &pack));
    EXPECT_NE(pack.config(), nullptr);
    EXPECT_EQ(pack.lexicon(), nullptr);
  }
  {
    PackSpec spec = RussianPack();
    // The bad line comes after valid ones, yet config() stays null: the partly filled object is
    // never moved into the pack.
    spec.config_lines.push_back("POS=x\tattr=a:b:c");
    MorphologyPack pack;
    EXPECT_FALSE(Load(PackBlob(spec), &pack));
    EXPECT_EQ(pack.config(), nullptr);
  }
  {
    // Ends after the lexicon.
    const PackSpec spec = RussianPack();
    const std::string blob = PackBlob(spec);
    // The model suite is the last section, so cutting its size off the end leaves the
    // configuration, type and lexicon whole.
    const size_t suite =
        grad_boost::testutil::SuiteBlob(spec.features, spec.models).size();
    MorphologyPack pack;
    EXPECT_FALSE(Load(blob.substr(0, blob.size() - suite), &pack));
    EXPECT_NE(pack.lexicon(), nullptr);
    EXPECT_EQ(pack.models(), nullptr);
  }
  {
    PackSpec spec = RussianPack();
    // A dictionary without lines is valid: the parse loop does not run and no tags are declared.
    spec.config_lines.clear();
    MorphologyPack pack;
    EXPECT_TRUE(Load(PackBlob(spec), &pack));
    EXPECT_EQ(pack.config()->NumPOSTags(), 0);
  }
}

TEST_P(MorphologyPackTest, RussianAnalyzer) {
  MorphologyPack pack;
  ASSERT_TRUE(Load(PackBlob(RussianPack()), &pack));
  PortableSequenceAnalyzer analyzer;
  ASSERT_TRUE(analyzer.Init("ru", pack));
  std::vector<AttributeMap> analyses;
  // The lexicon offers both dative and prepositional for "доме". The case model gives 3.0 to
  // prepositional when the previous word is "в", which settles the choice.
  ASSERT_TRUE(analyzer.Analyze({"в", "доме"}, &analyses, nullptr));
  EXPECT_THAT(analyses, ::testing::ElementsAre(
                            AttributeMap{{"BASE_FORM", "в"}, {"POS", "prep"}},
                            AttributeMap{{"BASE_FORM", "дом"},
                                         {"POS", "noun"},
                                         {"case", "prepositional"}}));
  // The number takes the case of the oblique word after it.
  ASSERT_TRUE(analyzer.Analyze({"в", "5", "домах"}, &analyses, nullptr));
  EXPECT_EQ(analyses[1], (AttributeMap{{"BASE_FORM", "5"},
                                       {"POS", "UNK"},
                                       {"case", "prepositional"}}));
  EXPECT_EQ(analyses[2].at("case"), "prepositional");
  // The Russian analyzer rewrites a lone "-" to "--" before the lookup, and the base form shows
  // the rewritten token.
  ASSERT_TRUE(analyzer.Analyze({"-", "в"}, &analyses, nullptr));
  EXPECT_EQ(analyses[0].at("BASE_FORM"), "--");
  ASSERT_TRUE(analyzer.Analyze({}, &analyses, nullptr));
  EXPECT_TRUE(analyses.empty());
  // A word whose lexicon entry is corrupt has no candidate.
  EXPECT_FALSE(analyzer.Analyze({"в", "доме", "box", "в"}, &analyses, nullptr));
  // The output was sized for all four tokens before the failure at index 2. Entry 1 was already
  // filled, and entry 3 was never reached.
  ASSERT_EQ(analyses.size(), 4u);
  EXPECT_FALSE(analyses[1].empty());
  EXPECT_TRUE(analyses[2].empty());
  EXPECT_TRUE(analyses[3].empty());
}

TEST_P(MorphologyPackTest, FactoryByLanguage) {
  MorphologyPack pack;
  ASSERT_TRUE(Load(PackBlob(RussianPack()), &pack));
  PortableSequenceAnalyzer analyzer;
  std::vector<AttributeMap> analyses;
  EXPECT_FALSE(analyzer.Analyze({"в"}, &analyses, nullptr));
  // Language codes are compared exactly, so case variants and region suffixes are refused too.
  for (const char* language : {"RU", "ru-RU", "uk", ""}) {
    EXPECT_FALSE(analyzer.Init(language, pack)) << language;
  }
  ASSERT_TRUE(analyzer.Init("pl", pack));
  EXPECT_NE(dynamic_cast<const SequenceAnalyzer*>(analyzer.analyzer()),
            nullptr);
  // The default candidate (POS UNKN) is not what the POS model predicts:
  // the models make the analysis, its base form being the word itself.
  ASSERT_TRUE(analyzer.Analyze({"Xyz"}, &analyses, nullptr));
  EXPECT_EQ(analyses[0], (AttributeMap{{"BASE_FORM", "Xyz"},
                                       {"POS", "noun"},
                                       {"case", "nominative"}}));
  // A second Init with another language replaces the Polish analyzer.
  ASSERT_TRUE(analyzer.Init("ru", pack));
  EXPECT_NE(dynamic_cast<const RussianSequenceAnalyzer*>(analyzer.analyzer()),
            nullptr);
}

TEST_P(MorphologyPackTest, PacksTheAnalyzerCannotRunOnAreRefused) {
  PackSpec no_case = RussianPack();
  // Removes the case model, although the configuration still declares the attribute.
  no_case.models.pop_back();
  PackSpec undeclared = RussianPack();
  // Leaves out UNK, which the POS model can still predict.
  undeclared.config_lines = {"POS=noun", "POS=prep"};
  PackSpec no_pos = RussianPack();
  no_pos.models.erase(no_pos.models.begin());
  for (const PackSpec& spec : {no_case, undeclared, no_pos}) {
    MorphologyPack pack;
    // All three packs are well formed and load; it is the analyzer's Init that finds the sections
    // do not fit together.
    ASSERT_TRUE(Load(PackBlob(spec), &pack));
    PortableSequenceAnalyzer analyzer;
    EXPECT_FALSE(analyzer.Init("ru", pack));
    EXPECT_EQ(analyzer.analyzer(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MorphologyPackTest,
                         ::testing::Values(Kind::kStdio, Kind::kMemory),
                         kelvo::testutil::KindName);

TEST(SequenceAnalyzerTest, StripPrefixesAndBestLabels) {
  // In "ponabrat" first "po" and then "na" comes off, whatever their key order. In "nabrat" the
  // longer "na" wins over "n", which then no longer fits "brat", so not all prefixes are used. An
  // empty prefix matches any token and counts as used.
  const struct {
    AttributeMap analysis;
    const char* token;
    const char* stripped;
    bool all_used;
  } kCases[] = {
      {{{"PRE_a", "na"}, {"PRE_b", "po"}}, "ponabrat", "brat", true},
      {{{"PRE_a", "na"}}, "brat", "brat", false},
      {{{"PRE_a", "n"}, {"PRE_b", "na"}}, "nabrat", "brat", false},
      {{{"PRE_a", ""}}, "x", "x", true},
      {{}, "x", "x", true},
  };
  for (const auto& c : kCases) {
    const auto result = StripPrefixes(c.token, c.analysis);
    EXPECT_EQ(result.first, c.stripped) << c.token;
    EXPECT_EQ(result.second, c.all_used) << c.token;
  }
  const std::map<std::string, double> p = {{"a", 0.2}, {"b", 0.5}, {"c", 0.5}};
  // "b" and "c" tie at 0.5, and the first in set order is kept. A label without a probability
  // scores 0 and cannot win, which gives the empty result below.
  EXPECT_EQ(BestLabelScore(p, {"a", "b", "c"}),
            std::make_pair(std::string("b"), 0.5));
  EXPECT_EQ(BestLabelScore(p, {"x"}), std::make_pair(std::string(), 0.0));
}

}  // namespace
}  // namespace morphology
}  // namespace nlp
}  // namespace tts
}  // namespace zovoru
