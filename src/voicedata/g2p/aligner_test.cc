/*
 * Checks the text form of joint units in both directions, and the aligner on generated words and
 * on tiny hand-made cases. Examples are written as a spelling plus blank-separated phonemes, and
 * results are compared through unit names, which also keeps failures readable.
 */
#include "voicedata/g2p/aligner.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "voicedata/lexicon/synthetic_lexicon_testutil.h"

namespace voicedata {
namespace {

// Runs of blanks and a trailing blank yield no empty items, which the phoneme strings built below
// with a blank after each phoneme depend on.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t blank = text.find(' ', start);
    if (blank == std::string::npos) blank = text.size();
    if (blank > start) out.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return out;
}

G2pExample Example(const std::string& spelling, const std::string& phones) {
  G2pExample example;
  // One grapheme per byte, so spellings in these tests have to be ASCII.
  for (char c : spelling) example.graphemes.push_back(std::string(1, c));
  example.phonemes = Split(phones);
  return example;
}

TEST(JointUnitNameTest, RoundTrips) {
  const struct {
    std::vector<std::string> graphemes, phonemes;
    const char* name;
  } cases[] = {
      {{"p", "h"}, {"f"}, "p|h}f"}, {{"x"}, {"k", "s"}, "x}k|s"},
      {{"e"}, {}, "e}_"},           {{"|"}, {"b"}, "|}b"},
      {{"}"}, {}, "}}_"},
  };
  for (const auto& c : cases) {
    JointUnit unit{c.graphemes, c.phonemes};
    EXPECT_EQ(JointUnitName(unit), c.name);
    JointUnit parsed;
    ASSERT_TRUE(ParseJointUnitName(c.name, &parsed)) << c.name;
    EXPECT_TRUE(parsed == unit) << c.name;
  }
  JointUnit unit;
  // In order: two names without a brace, one with no grapheme, one with nothing after the brace,
  // and one with an empty grapheme between two bars.
  for (const char* bad : {"", "ab", "}f", "a}", "a||b}c"}) {
    EXPECT_FALSE(ParseJointUnitName(bad, &unit)) << bad;
  }
}

// After training on a few hundred regular words, the alignment finds letter
// pairs with one sound and letters with two sounds.
TEST(ManyToManyAlignerTest, LearnsUnitsFromData) {
  std::vector<G2pExample> examples;
  for (const testutil::SyntheticWord& word : testutil::SyntheticWords(300)) {
    std::string phones;
    for (const auto& syllable : word.syllables) {
      for (std::string phone : syllable) {
        // Drops a final digit so that variants of a phoneme differing only in it count as one
        // unit, matching the digit-free phonemes in the cases below.
        if (phone.back() >= '0' && phone.back() <= '9') phone.pop_back();
        phones += phone + " ";
      }
    }
    examples.push_back(Example(word.spelling, phones));
  }
  ManyToManyAligner aligner;
  aligner.Train(examples);
  EXPECT_GT(aligner.num_units(), 0);
  const struct {
    const char* spelling;
    const char* phones;
    std::vector<std::string> units;
  } cases[] = {
      {"phat", "f ae t", {"p|h}f", "a}ae", "t}t"}},
      {"fox", "f aa k s", {"f}f", "o}aa", "x}k|s"}},
      {"shed", "sh eh d", {"s|h}sh", "e}eh", "d}d"}},
  };
  for (const auto& c : cases) {
    std::vector<JointUnit> units;
    ASSERT_TRUE(aligner.Align(Example(c.spelling, c.phones), &units));
    std::vector<std::string> names;
    for (const JointUnit& unit : units) names.push_back(JointUnitName(unit));
    EXPECT_EQ(names, c.units) << c.spelling;
  }
}

TEST(ManyToManyAlignerTest, WordsWithoutSegmentationAreRefused) {
  ManyToManyAligner aligner;
  aligner.Train({Example("ab", "a b")});
  std::vector<JointUnit> units;
  // Three phonemes for one letter is more than a unit holds.
  EXPECT_FALSE(aligner.Align(Example("a", "a b c"), &units));
  // Units never seen in training have no probability.
  EXPECT_FALSE(aligner.Align(Example("q", "z"), &units));
  // Only success is checked: after training on this one word its three segmentations are equally
  // probable, so the units chosen would depend on how ties are broken.
  EXPECT_TRUE(aligner.Align(Example("ab", "a b"), &units));
  // Training on nothing, or on words that cannot be segmented, is harmless.
  ManyToManyAligner empty;
  empty.Train({});
  // This word puts six units in the inventory, yet no path covers three phonemes with one letter,
  // so their probabilities are all set to zero and num_units counts none.
  empty.Train({Example("a", "a b c")});
  EXPECT_EQ(empty.num_units(), 0);
}

}  // namespace
}  // namespace voicedata
