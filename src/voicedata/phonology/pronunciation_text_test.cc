/*
 * Checks the splitting and joining of pronunciation texts against a table of cases, then the
 * reading of stress digits from single phones.
 */
#include "voicedata/phonology/pronunciation_text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace voicedata {
namespace {

using Syllables = std::vector<std::vector<std::string>>;

TEST(PronunciationTextTest, SplitsSyllablesAndPhones) {
  const struct {
    const char* text;
    Syllables syllables;
  } cases[] = {
      {"k ax0 . f ey1", {{"k", "ax0"}, {"f", "ey1"}}},
      {"s p iy1 ch", {{"s", "p", "iy1", "ch"}}},
      // Runs of blanks, blanks at the ends and empty syllables say nothing.
      {"  k  ax0 .  . f ey1 ", {{"k", "ax0"}, {"f", "ey1"}}},
      {". a1 .", {{"a1"}}},
      {"", {}},
      {" . ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SyllablesOfPronunciation(c.text), c.syllables);
    // The flat list is derived from the expected syllables, so a new case states its result once.
    std::vector<std::string> phones;
    for (const auto& syllable : c.syllables) {
      phones.insert(phones.end(), syllable.begin(), syllable.end());
    }
    EXPECT_EQ(PhonesOfPronunciation(c.text), phones);
    // Written back, the syllables read as they were.
    const std::string written = PronunciationOfSyllables(c.syllables);
    // Lists are compared here, not texts: extra blanks and marks do not come back, and "  k  ax0 .
    // . f ey1 " is written as "k ax0 . f ey1".
    EXPECT_EQ(SyllablesOfPronunciation(written), c.syllables);
  }
  EXPECT_EQ(PronunciationOfSyllables({{"k", "ax0"}, {}, {"f", "ey1"}}),
            "k ax0 . f ey1");
  EXPECT_EQ(PronunciationOfSyllables({}), "");
}

TEST(PronunciationTextTest, TellsVowelsByTheirStress) {
  EXPECT_EQ(StressOfPhone("ey1"), 1);
  EXPECT_EQ(StressOfPhone("ax0"), 0);
  EXPECT_EQ(StressOfPhone("ch"), -1);
  // An empty phone has no last character to read and counts as a consonant.
  EXPECT_EQ(StressOfPhone(""), -1);
  EXPECT_TRUE(IsVowelPhone("aa2"));
  EXPECT_FALSE(IsVowelPhone("t"));
  EXPECT_EQ(BarePhone("ey1"), "ey");
  EXPECT_EQ(BarePhone("ch"), "ch");
}

}  // namespace
}  // namespace voicedata
