#include "zovoru/tts/engine/phonology/base/spelling_stress.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAre;

PhonologyDefinitions Definitions() {
  PhonologyDefinitions definitions;
  definitions.set_vowel_letters("a e o а е ё и о у ы э ю я");
  definitions.set_spelling_stress_mark("'");
  definitions.set_spelling_secondary_stress_mark("`");
  return definitions;
}

TEST(SpellingStressTest, RemoveStressMarks) {
  // The first primary mark and every secondary one.
  EXPECT_EQ(RemoveStressMarks("k'a't`o`", "'", "`"), "ka'to");
  EXPECT_EQ(RemoveStressMarks("нау+ка", "+", ""), "наука");
  EXPECT_EQ(RemoveStressMarks("kato", "", ""), "kato");
}

TEST(SpellingStressTest, FindStressMarks) {
  const PhonologyDefinitions definitions = Definitions();
  std::vector<std::string> letters;
  std::vector<int> indexes;
  EXPECT_TRUE(FindStressMarks(definitions, "kat'o`n", "'", &letters, &indexes));
  EXPECT_THAT(letters, ElementsAre("a"));
  EXPECT_THAT(indexes, ElementsAre(0));
  EXPECT_TRUE(
      FindStressMarks(definitions, "ka`to`ne", "`", &letters, &indexes));
  EXPECT_THAT(letters, ElementsAre("a", "o"));
  EXPECT_THAT(indexes, ElementsAre(0, 1));
  // A mark before every vowel letter.
  EXPECT_FALSE(FindStressMarks(definitions, "'kato", "'", &letters, &indexes));
  EXPECT_TRUE(indexes.empty());
  // Without vowel letters nothing is counted.
  EXPECT_FALSE(FindStressMarks(PhonologyDefinitions(), "kato'", "'", &letters,
                               &indexes));
}

// Every vowel letter is a syllable of its own, adjacent ones included.
TEST(SpellingStressTest, SetStressFromSpelling) {
  const PhonologyDefinitions definitions = Definitions();
  const struct {
    std::string spelling;
    bool ok;
    std::string letter;
    int index;
  } cases[] = {
      {"kato'", true, "o", 1},   {"ka'to", true, "a", 0},
      {"нау'ка", true, "у", 1},  {"пое'зд", true, "е", 1},
      {"нау`ка'", true, "а", 2},  // a secondary mark counts nothing
      {"ka'to'", true, "a", 0},   // the first primary mark
      {"kato", false, "", -1},   {"'kato", false, "", -1},
      {"", false, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    std::string letter;
    int index = -1;
    EXPECT_EQ(SetStressFromSpelling(definitions, c.spelling, &letter, &index),
              c.ok);
    EXPECT_EQ(letter, c.letter);
    EXPECT_EQ(index, c.index);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
