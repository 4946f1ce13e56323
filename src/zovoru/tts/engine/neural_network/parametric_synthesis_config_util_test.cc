/*
 * Checks how the initial and final silences are read from a synthesis config and then written into
 * the pause lengths of an utterance's words. Inputs and expected results are protobuf text, parsed
 * by one shared helper, so a table row shows its whole case. The last test covers the failure
 * reported when there is no word to fill.
 */
#include "zovoru/tts/engine/neural_network/parametric_synthesis_config_util.h"

#include <google/protobuf/text_format.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

// A text that does not parse is recorded as a test failure, yet the message is still returned: the
// fatal ASSERT macros need a function returning void, so EXPECT is used.
template <typename Message>
Message FromText(const std::string& text) {
  Message message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message))
      << text;
  return message;
}

TEST(DurationSilencesTest, ReadFromTheDurationPart) {
  struct Case {
    const char* config;
    float initial, final;
  } cases[] = {
      {"", 0, 0},
      {"duration {}", 0, 0},
      {"duration { initial_silence_seconds: 0.2 final_silence_seconds: -1 }",
       0.2f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    const DurationSilences silences =
        GetDurationSilences(FromText<ParametricSynthesisConfig>(c.config));
    EXPECT_EQ(silences.initial_seconds, c.initial);
    EXPECT_EQ(silences.final_seconds, c.final);
  }
}

TEST(DurationSilencesTest, FillFirstAndLastWordsWithoutPauses) {
  struct Case {
    float initial, final;
    const char* words;
    const char* expected;
  } cases[] = {
      {0.2f, 0, "words {} words {}", "words { pause_length: 0.2 } words {}"},
      {0, -0.1f, "words {} words {}", "words {} words {}"},
      {0.2f, 0.5f, "words {} words { id: 'x' } words {}",
       "words { pause_length: 0.2 } words { id: 'x' } "
       "words { pause_length: 0.5 }"},
      // A word that has a pause length keeps it.
      {0.2f, 0.5f, "words { pause_length: 0 } words { pause_length: 1 }",
       "words { pause_length: 0 } words { pause_length: 1 }"},
      // One word: the initial silence comes first, the final finds it set.
      {0.2f, 0.5f, "words {}", "words { pause_length: 0.2 }"},
      {0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    LinguisticStructure structure = FromText<LinguisticStructure>(c.words);
    DurationSilences silences;
    silences.initial_seconds = c.initial;
    silences.final_seconds = c.final;
    EXPECT_TRUE(ApplyDurationSilences(silences, &structure));
    // Comparing serialized bytes tells an unset pause length from one set to 0, which a comparison
    // of values would treat as equal.
    EXPECT_EQ(structure.SerializeAsString(),
              FromText<LinguisticStructure>(c.expected).SerializeAsString())
        << structure.ShortDebugString();
  }
}

// An empty structure fails here because a final silence of 0.3 is asked for; with both silences 0,
// as in the last row of the table above, the call succeeds.
TEST(DurationSilencesTest, NoWordsForASilenceIsReported) {
  LinguisticStructure structure;
  DurationSilences silences;
  silences.final_seconds = 0.3f;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ApplyDurationSilences(silences, &structure));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("No words to carry"));
  EXPECT_EQ(structure.words_size(), 0);
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
