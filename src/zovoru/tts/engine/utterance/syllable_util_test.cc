/*
 * Builds small structures from word tables, runs the function on them and compares the stress and
 * the four counts of each syllable with expected rows, keeping an unset count apart from zero. The
 * table test covers accent types and phrase borders. The later tests add leftover data, syllables
 * without a valid word and an extreme accent type.
 */
#include "zovoru/tts/engine/utterance/syllable_util.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

struct TestWord {
  std::string id;
  bool phrase_start;
  int accent;
  int morae;
};

// Expected data of one syllable; -1 stands for an unset count.
struct Mora {
  int preceding_in_phrase;
  int succeeding_in_phrase;
  int preceding_to_nucleus;
  int succeeding_to_nucleus;
  Stress stress;
};

// Appends syllables word by word, so expected rows can be matched by index. Words get no child
// links, since the function finds a syllable's word through the syllable's parent alone.
LinguisticStructure MakeStructure(const std::vector<TestWord>& words) {
  LinguisticStructure structure;
  for (int w = 0; w < static_cast<int>(words.size()); ++w) {
    Word* word = structure.add_words();
    word->mutable_links()->set_own_index(w);
    word->set_id(words[w].id);
    if (words[w].phrase_start) word->set_pitch_accent_phrase_start(true);
    word->set_pitch_accent(words[w].accent);
    for (int m = 0; m < words[w].morae; ++m) {
      Syllable* syllable = structure.add_syllables();
      syllable->mutable_links()->set_own_index(structure.syllables_size() - 1);
      syllable->mutable_links()->set_parent(w);
    }
  }
  return structure;
}

// The getter of an unset count returns 0, which would look like a mora on the nucleus, so presence
// has to be checked too.
int CountOrUnset(bool has, int value) { return has ? value : -1; }

void ExpectMorae(const LinguisticStructure& structure,
                 const std::vector<Mora>& expected) {
  // Stops this helper before the loop could read past the end of `expected`.
  ASSERT_EQ(structure.syllables_size(), static_cast<int>(expected.size()));
  for (int i = 0; i < structure.syllables_size(); ++i) {
    SCOPED_TRACE("syllable " + std::to_string(i));
    const Syllable& syllable = structure.syllables(i);
    EXPECT_EQ(syllable.stress(), expected[i].stress);
    // A negative first count marks a row that expects no record at all; its other counts are not
    // looked at.
    if (expected[i].preceding_in_phrase < 0) {
      EXPECT_FALSE(syllable.has_japanese_linguistic_features());
      continue;
    }
    ASSERT_TRUE(syllable.has_japanese_linguistic_features());
    const auto& f = syllable.japanese_linguistic_features();
    EXPECT_EQ(
        CountOrUnset(f.has_number_of_preceding_morae_in_pitch_accent_phrase(),
                     f.number_of_preceding_morae_in_pitch_accent_phrase()),
        expected[i].preceding_in_phrase);
    EXPECT_EQ(
        CountOrUnset(f.has_number_of_succeeding_morae_in_pitch_accent_phrase(),
                     f.number_of_succeeding_morae_in_pitch_accent_phrase()),
        expected[i].succeeding_in_phrase);
    EXPECT_EQ(
        CountOrUnset(f.has_number_of_preceding_morae_to_pitch_accent_nuclear(),
                     f.number_of_preceding_morae_to_pitch_accent_nuclear()),
        expected[i].preceding_to_nucleus);
    EXPECT_EQ(
        CountOrUnset(f.has_number_of_succeeding_morae_to_pitch_accent_nuclear(),
                     f.number_of_succeeding_morae_to_pitch_accent_nuclear()),
        expected[i].succeeding_to_nucleus);
  }
}

constexpr Stress H = PRIMARY;
constexpr Stress L = UNSTRESSED;
constexpr Stress S = UNSPECIFIED_STRESS;
// Also stands for syllables without a valid word, which must end up in the same state.
constexpr Mora kSilence = {-1, -1, -1, -1, S};

struct Case {
  const char* name;
  std::vector<TestWord> words;
  std::vector<Mora> morae;
};

// In "phrase of several words", word b begins at position 2 and has type 2, so the nucleus is at 2
// + 2 - 1 = 3. The type of c is ignored because the phrase already has a nucleus. Word d opens a
// new phrase whose type 3 puts the nucleus at position 2, beyond its two morae, so its second mora
// stays high.
TEST(SyllableUtilTest, JapaneseMoraFeatures) {
  // In the first case type 2 puts the nucleus at position 1. The mora before it has only the
  // preceding count, the nucleus itself has both counts as 0, and the morae after it have only the
  // succeeding count.
  const std::vector<Case> cases = {
      {"accent 2 between silences",
       {{"sil", false, 0, 1}, {"w", true, 2, 4}, {"sil", false, 0, 1}},
       {kSilence,
        {0, 3, 1, -1, L},
        {1, 2, 0, 0, H},
        {2, 1, -1, 1, L},
        {3, 0, -1, 2, L},
        kSilence}},
      {"accent 1",
       {{"sil", false, 0, 1}, {"w", true, 1, 4}, {"sil", false, 0, 1}},
       {kSilence,
        {0, 3, 0, 0, H},
        {1, 2, -1, 1, L},
        {2, 1, -1, 2, L},
        {3, 0, -1, 3, L},
        kSilence}},
      {"accent 0 has no nucleus",
       {{"sil", false, 0, 1}, {"w", true, 0, 4}, {"sil", false, 0, 1}},
       {kSilence,
        {0, 3, -1, -1, L},
        {1, 2, -1, -1, H},
        {2, 1, -1, -1, H},
        {3, 0, -1, -1, H},
        kSilence}},
      // The phrase at the start of the utterance whose first word neither
      // starts a phrase nor follows a silence word gets no nucleus.
      {"unmarked phrase at the start",
       {{"a", false, 1, 2}, {"b", false, 2, 1}},
       {{0, 2, -1, -1, H}, {1, 1, -1, -1, H}, {2, 0, -1, -1, H}}},
      // Counts run across word boundaries; the nucleus lies in the first
      // word of the phrase with a non-zero accent type; a phrase start inside
      // the utterance begins a new phrase.
      {"phrase of several words",
       {{"sil", false, 0, 1},
        {"a", true, 0, 2},
        {"b", false, 2, 2},
        {"c", false, 1, 1},
        {"d", true, 3, 2}},
       {kSilence,
        {0, 4, 3, -1, L},
        {1, 3, 2, -1, H},
        {2, 2, 1, -1, H},
        {3, 1, 0, 0, H},
        {4, 0, -1, 1, L},
        {0, 1, 2, -1, L},
        {1, 0, 1, -1, H}}},
      // A word after a silence word begins a phrase with a nucleus even
      // without the start mark, and its first mora is not forced low.
      {"phrase after silence without start mark",
       {{"a", false, 0, 1}, {"sil", false, 0, 1}, {"b", false, 1, 2}},
       {{0, 0, -1, -1, H}, kSilence, {0, 1, 0, 0, H}, {1, 0, -1, 1, L}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinguisticStructure structure = MakeStructure(c.words);
    SetJapaneseMoraFeatures(&structure);
    ExpectMorae(structure, c.morae);
  }
}

TEST(SyllableUtilTest, ReplacesEarlierDataAndSkipsSyllablesWithoutWord) {
  LinguisticStructure structure =
      MakeStructure({{"sil", false, 0, 1}, {"w", true, 2, 2}});
  // This is the first mora of a type 2 word, one before the nucleus, so a correct run leaves its
  // succeeding count unset. A surviving 7 would show that the old record was merged instead of
  // replaced.
  Syllable* stale = structure.mutable_syllables(1);
  stale->set_stress(SECONDARY);
  stale->mutable_japanese_linguistic_features()
      ->set_number_of_succeeding_morae_to_pitch_accent_nuclear(7);
  structure.mutable_syllables(0)
      ->mutable_japanese_linguistic_features()
      ->set_number_of_preceding_morae_in_pitch_accent_phrase(5);
  // Has no links at all, and its earlier PRIMARY stress must be reset.
  Syllable* orphan = structure.add_syllables();
  orphan->set_stress(PRIMARY);
  // Parent 9 is outside the two words, which must count as having no word.
  structure.add_syllables()->mutable_links()->set_parent(9);

  SetJapaneseMoraFeatures(&structure);

  ExpectMorae(
      structure,
      {kSilence, {0, 1, 1, -1, L}, {1, 0, 0, 0, H}, kSilence, kSilence});
}

TEST(SyllableUtilTest, ExtremeAccentTypeSaturates) {
  // The accent type is the smallest int32, written as a difference because 2147483648 does not fit
  // an int. The nucleus becomes 0 - 2147483648 - 1 = -2147483649, so d is 2147483649 for the mora
  // at position 0. That is 2 above the int32 maximum, and the stored count must stop at
  // 2147483647.
  LinguisticStructure structure =
      MakeStructure({{"sil", false, 0, 1}, {"w", true, -2147483647 - 1, 1}});
  SetJapaneseMoraFeatures(&structure);
  const auto& f = structure.syllables(1).japanese_linguistic_features();
  EXPECT_FALSE(f.has_number_of_preceding_morae_to_pitch_accent_nuclear());
  EXPECT_EQ(f.number_of_succeeding_morae_to_pitch_accent_nuclear(), 2147483647);
  EXPECT_EQ(structure.syllables(1).stress(), UNSTRESSED);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
