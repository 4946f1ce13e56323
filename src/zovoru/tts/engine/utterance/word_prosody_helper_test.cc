/*
 * Checks how word scales and pauses are read from an utterance, and how pauses are written at its
 * two ends. Both tests start from three bare words, set a few fields and compare what the helper
 * returns or stores. The helper works on the caller's utterance, not a snapshot: edits made after
 * it is built show in later reads, and its writes show through references already held.
 */
#include "zovoru/tts/engine/utterance/word_prosody_helper.h"

#include <cmath>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

Utterance ThreeWords() {
  Utterance utterance;
  for (int i = 0; i < 3; ++i) utterance.mutable_linguistic()->add_words();
  return utterance;
}

TEST(WordProsodyHelperTest, ScalesAndPauses) {
  Utterance utterance = ThreeWords();
  Word* word = utterance.mutable_linguistic()->mutable_words(1);
  word->mutable_voice_mod()->set_dur_scale(2.0f);
  // The mutable accessor alone makes the record present, with its duration scale still unset.
  utterance.mutable_linguistic()->mutable_words(2)->mutable_voice_mod();
  const WordProsodyHelper scaled(utterance, true);
  EXPECT_EQ(scaled.GetF0Scale(1), 1.0f);
  EXPECT_EQ(scaled.GetDurationScale(1), 2.0f);
  EXPECT_EQ(scaled.GetDurationScale(2), 1.0f);  // record without the field
  EXPECT_EQ(scaled.GetDurationScale(0), 1.0f);  // no record

  // Starts at 0 so that the NaN below proves the failed call wrote to it.
  float pause = 0;
  EXPECT_FALSE(scaled.GetPauseLength(1, &pause));
  EXPECT_TRUE(std::isnan(pause));
  // No pause is set, so the default is used, and it is scaled too: 0.25 * 2 = 0.5.
  EXPECT_EQ(scaled.GetPauseLength(1, 0.25f), 0.5f);
  word->set_pause_length(0.1f);
  // This form gives the stored 0.1 unscaled, even though the helper scales.
  EXPECT_TRUE(scaled.GetPauseLength(1, &pause));
  EXPECT_EQ(pause, 0.1f);
  EXPECT_EQ(scaled.GetPauseLength(1, 0.25f), 0.2f);
  EXPECT_EQ(WordProsodyHelper(utterance, false).GetPauseLength(1, 0.25f), 0.1f);
}

TEST(WordProsodyHelperTest, BoundaryPauses) {
  Utterance utterance = ThreeWords();
  utterance.mutable_linguistic()->mutable_words(0)->set_pause_length(0.3f);
  WordProsodyHelper helper(&utterance, false);
  helper.SetBoundaryPauses(false, 0.1f, 0.2f);
  const LinguisticStructure& s = utterance.linguistic();
  EXPECT_EQ(s.words(0).pause_length(), 0.3f);
  EXPECT_EQ(s.words(2).pause_length(), 0.2f);
  EXPECT_FALSE(s.words(1).has_pause_length());
  // A final length of 0 leaves the last word's 0.2 alone, even with overwrite.
  helper.SetBoundaryPauses(true, 0.1f, 0.0f);
  EXPECT_EQ(s.words(0).pause_length(), 0.1f);
  EXPECT_EQ(s.words(2).pause_length(), 0.2f);

  // One word: without overwrite the initial pause stays.
  Utterance one;
  one.mutable_linguistic()->add_words();
  WordProsodyHelper(&one, false).SetBoundaryPauses(false, 0.1f, 0.2f);
  EXPECT_EQ(one.linguistic().words(0).pause_length(), 0.1f);
  WordProsodyHelper(&one, false).SetBoundaryPauses(true, 0.1f, 0.2f);
  // The one word is both first and last; the final pause wins under overwrite.
  EXPECT_EQ(one.linguistic().words(0).pause_length(), 0.2f);

  // No words: nothing to do, and no crash.
  Utterance empty;
  WordProsodyHelper(&empty, false).SetBoundaryPauses(true, 0.1f, 0.2f);
  EXPECT_EQ(empty.linguistic().words_size(), 0);
  // The read-only form refuses to write.
  WordProsodyHelper(static_cast<const Utterance&>(utterance), false)
      .SetBoundaryPauses(true, 0.7f, 0.7f);
  // Still the 0.1 from the overwriting call, not 0.7.
  EXPECT_EQ(s.words(0).pause_length(), 0.1f);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
