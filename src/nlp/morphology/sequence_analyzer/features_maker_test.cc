/*
 * Checks the exact feature strings of the base feature maker and of the Russian and Polish makers.
 * Some tests call one feature method directly and compare its unmarked strings, others run
 * MakeFeatures and look for position suffixes and offsets. Feature sets are ordered, so the
 * expected lists stand in byte order, with capitals before lower case.
 */
#include "nlp/morphology/sequence_analyzer/features_maker.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/morphology/languages/pl/polish_features_maker.h"
#include "nlp/morphology/languages/ru/russian_features_maker.h"

namespace nlp {
namespace morphology {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(FeaturesMakerTest, OneWordSentence) {
  FeaturesMaker maker;
  std::vector<FeatureSet> out;
  // A lone word is both first and last: index 0 of 1 gives min(1, 5) = 1 and max(-1, -5) = -1,
  // hence Offset:1,-1. Its single candidate makes the noun value ONLY.
  maker.MakeFeatures({{{{"POS", "noun"}}}}, {"x"}, nullptr, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_THAT(out[0], ElementsAre("Ascii,LatinOnly:0", "Lex:x:0", "Offset:1,-1",
                                  "POS:noun:ONLY:0"));
}

TEST(FeaturesMakerTest, NeighboursAndOffsets) {
  FeaturesMaker maker;
  std::vector<FeatureSet> out;
  // Words without candidates still get surface and offset features. The suffix is the neighbour's
  // index minus the word's own, so b is :1 seen from a, and a is :-1 seen from b.
  maker.MakeFeatures({{}, {}}, {"a", "b"}, nullptr, &out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_THAT(out[0], Contains("Lex:b:1"));
  EXPECT_THAT(out[0], Contains("Offset:1,-2"));
  EXPECT_THAT(out[1], Contains("Lex:a:-1"));
  EXPECT_THAT(out[1], Contains("Offset:2,-1"));

  const std::vector<std::string> ten(10, "w");
  maker.MakeFeatures(std::vector<WordCandidates>(10), ten, nullptr, &out);
  auto offset_of = [&](int i) {
    for (const std::string& f : out[i]) {
      if (f.compare(0, 7, "Offset:") == 0) return f;
    }
    return std::string();
  };
  EXPECT_EQ(offset_of(0), "Offset:1,-5");
  EXPECT_EQ(offset_of(3), "Offset:4,-5");
  // Index 4 is fifth from the start and sixth from the end, index 5 the reverse; neither edge is
  // nearer than five words.
  EXPECT_EQ(offset_of(4), "");
  EXPECT_EQ(offset_of(5), "");
  EXPECT_EQ(offset_of(6), "Offset:5,-4");
  EXPECT_EQ(offset_of(9), "Offset:5,-1");

  // The vector still holds ten sets from the call before, so this also shows that old output is
  // removed.
  maker.MakeFeatures({}, {}, nullptr, &out);
  EXPECT_THAT(out, IsEmpty());
}

TEST(FeaturesMakerTest, AnalysisFeatures) {
  FeaturesMaker maker;
  const struct {
    WordCandidates candidates;
    std::vector<std::string> expected;
  } kCases[] = {
      {{{{"POS", "noun"}, {"case", "nom"}}},
       {"POS:noun:ONLY", "case:noun:nom:ONLY"}},
      {{{{"POS", "noun"}, {"case", "nom"}}, {{"POS", "noun"}, {"case", "acc"}}},
       {"POS:noun:ONLY", "case:noun:acc", "case:noun:nom"}},
      {{{{"POS", "adv"}}, {{"POS", "noun"}, {"case", "nom"}}},
       {"POS:adv", "POS:noun", "case:", "case:noun:nom"}},
      {{}, {}},
  };
  for (const auto& c : kCases) {
    FeatureSet features;
    maker.AddAnalysisFeatures(c.candidates, &features);
    EXPECT_EQ(std::vector<std::string>(features.begin(), features.end()),
              c.expected);
  }
  // Ignoring POS drops its own features but not its use as a qualifier, so case:n:x remains; case:
  // appears because the second candidate has no case.
  maker.AddIgnoredAttribute("POS");
  FeatureSet features;
  maker.AddAnalysisFeatures({{{"POS", "n"}, {"case", "x"}}, {{"POS", "n"}}},
                            &features);
  EXPECT_THAT(features, ElementsAre("case:", "case:n:x"));
}

TEST(FeaturesMakerTest, SurfaceFeatures) {
  FeaturesMaker maker;
  const struct {
    std::string word;
    std::vector<std::string> expected;
  } kCases[] = {
      {"abc", {"Ascii,LatinOnly", "Lex:abc"}},
      {"123", {"Ascii,DigitsOnly", "Lex:123"}},
      {"A1", {"Ascii,Latin,Digits", "Lex:A1"}},
      {"-", {"Ascii", "Lex:-"}},
      {"дом", {"Lex:дом"}},
      {"дом5", {"Lex:дом5", "Utf8,Digits"}},
      {"", {"Ascii", "Lex:"}},
  };
  for (const auto& c : kCases) {
    FeatureSet features;
    maker.AddSurfaceFeatures(c.word, &features);
    EXPECT_EQ(std::vector<std::string>(features.begin(), features.end()),
              c.expected)
        << c.word;
  }
  // The word begins with both listed prefixes and ends with both suffixes; just the longer match
  // may be reported.
  maker.SetPrefixes({"pre", "p"});
  maker.SetSuffixes({"ing", "g"});
  FeatureSet features;
  maker.AddSurfaceFeatures("preparing", &features);
  EXPECT_THAT(features, Contains("SurfacePre:pre"));
  EXPECT_THAT(features, Contains("SurfaceSuf:ing"));
  EXPECT_THAT(features, Not(Contains("SurfaceSuf:g")));
}

TEST(RussianFeaturesMakerTest, SuffixFeatures) {
  RussianFeaturesMaker maker;
  // Suffixes are expected by character, not byte, although each Cyrillic letter takes two bytes in
  // UTF-8. Words shorter than three letters give fewer suffixes, and capitals are kept.
  const struct {
    std::string word;
    std::vector<std::string> suffixes;
  } kCases[] = {
      {"дом", {"Suffix-1:м", "Suffix-2:ом", "Suffix-3:дом"}},
      {"столами", {"Suffix-1:и", "Suffix-2:ми", "Suffix-3:ами"}},
      {"я", {"Suffix-1:я"}},
      {"МОСКВЕ", {"Suffix-1:Е", "Suffix-2:ВЕ", "Suffix-3:КВЕ"}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    FeatureSet features;
    maker.AddSurfaceFeatures(c.word, &features);
    std::vector<std::string> suffixes;
    for (const std::string& f : features) {
      if (f.compare(0, 7, "Suffix-") == 0) suffixes.push_back(f);
    }
    EXPECT_EQ(suffixes, c.suffixes) << c.word;
  }
}

TEST(RussianFeaturesMakerTest, DigitFollowedByFeatures) {
  RussianFeaturesMaker maker;
  std::vector<FeatureSet> out;
  // The number takes over the marked features of the word after it, seen from that word:
  // Offset:3,-1 is the third of three words, and Lex:1990:-1 is the number itself as left
  // neighbour.
  maker.MakeFeatures({{}, {}, {}}, {"в", "1990", "году"}, nullptr, &out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_THAT(out[1], Contains("DigitFollowedBy-Offset:3,-1"));
  EXPECT_THAT(out[1], Contains("DigitFollowedBy-Lex:году:0"));
  EXPECT_THAT(out[1], Contains("DigitFollowedBy-Lex:1990:-1"));
  for (int i : {0, 2}) {
    for (const std::string& f : out[i]) {
      EXPECT_NE(f.compare(0, 16, "DigitFollowedBy-"), 0) << f;
    }
  }
  // A number at the end has no following word to copy from.
  maker.MakeFeatures({{}}, {"5"}, nullptr, &out);
  for (const std::string& f : out[0]) {
    EXPECT_NE(f.compare(0, 16, "DigitFollowedBy-"), 0) << f;
  }
}

TEST(PolishFeaturesMakerTest, BaseFeaturesAndConjunctions) {
  FeaturesMaker base;
  PolishFeaturesMaker polish(1, 1, 5);
  std::vector<FeatureSet> a, b;
  const std::vector<WordCandidates> candidates = {{{{"POS", "n"}}}, {}};
  // Conjunctions are not part of what MakeFeatures returns: the Polish sets equal the base ones
  // for this input.
  base.MakeFeatures(candidates, {"x1", "y"}, nullptr, &a);
  polish.MakeFeatures(candidates, {"x1", "y"}, nullptr, &b);
  EXPECT_EQ(a, b);

  FeatureSet set = {"Lex:a:0", "Lex:b:1", "Lex:c:-1", "Offset:1,-3"};
  // The current word's Lex feature is joined to that of each neighbour, adding two strings to the
  // four. The neighbours are not paired with each other, and the offset joins no pair.
  AddConjunctionFeatures(&set);
  EXPECT_EQ(set.size(), 6u);
  EXPECT_THAT(set, Contains("X:Lex:a:0_X_Lex:b:1:X"));
  EXPECT_THAT(set, Contains("X:Lex:a:0_X_Lex:c:-1:X"));
  FeatureSet no_current = {"Lex:b:1"};
  AddConjunctionFeatures(&no_current);
  EXPECT_EQ(no_current.size(), 1u);
}

}  // namespace
}  // namespace morphology
}  // namespace nlp
