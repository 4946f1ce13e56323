/*
 * Tests the helper on small utterances written in text format, where the links between words,
 * tokens and say elements are spelled out. The dispatch tests cover the filtering by word index,
 * the removal of empty results, and links that lead nowhere. The span tests check how ids are
 * numbered and which words receive the two ends of a duration span.
 */
#include "zovoru/tts/engine/utterance/advanced_voice_mod_helper.h"

#include <string>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

Utterance ParseUtterance(const std::string& text) {
  Utterance utterance;
  // EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a function
  // that returns an Utterance.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &utterance));
  return utterance;
}

// Two say elements: the first unmodified (token 0, word 0), the second with
// a voice modification, verbalized into token 1 and words 1 and 2.
constexpr char kTwoSays[] = R"(
  sentence {
    say { text: "plain" }
    say {
      text: "loud"
      voicemod {
        dur_scale: 1.5
        advanced { word_index: 2 span_id: 4 }
        advanced { word_index: -1 span_id: 1 }
        advanced { word_index: 7 }
      }
    }
  }
  linguistic {
    tokens { links { parent: 0 } }
    tokens { links { parent: 1 } }
    words { links { parent: 0 } }
    words { links { parent: 1 } }
    words { links { parent: 1 } voice_mod { f0_scale: 3 } }
  }
)";

// The three advanced entries are split by word position: index 2 goes to word 2, -1 goes to both
// words of the element, and 7 matches no word here. The index counts words of the whole utterance,
// not of the say element.
TEST(AdvancedVoiceModHelperTest, CopiesEachWordItsShareOfTheSayVoiceMod) {
  Utterance utterance = ParseUtterance(kTwoSays);
  ASSERT_TRUE(AdvancedVoiceModHelper::DispatchVoiceModToWords(&utterance));
  const LinguisticStructure& structure = utterance.linguistic();
  // This word leads to the first say element, which has no voicemod, so no record is created for
  // it.
  EXPECT_FALSE(structure.words(0).has_voice_mod());

  const VoiceMod& first = structure.words(1).voice_mod();
  EXPECT_FLOAT_EQ(1.5f, first.dur_scale());
  // Word 1 gets the entry for -1 and not the one for index 2, which leaves a single entry with
  // span id 1.
  ASSERT_EQ(1, first.advanced_size());
  EXPECT_EQ(1u, first.advanced(0).span_id());

  // A word's earlier voice modification is replaced, not merged; entries
  // keep the say element's order.
  const VoiceMod& second = structure.words(2).voice_mod();
  // The f0_scale of 3 was set on the word before dispatch and is absent from the say element.
  EXPECT_FALSE(second.has_f0_scale());
  ASSERT_EQ(2, second.advanced_size());
  EXPECT_EQ(4u, second.advanced(0).span_id());
  EXPECT_EQ(1u, second.advanced(1).span_id());
}

// The sole entry names word 7 and the say element has no plain factors, so the copy for either
// word ends up empty and must be dropped, not left as a present but empty record.
TEST(AdvancedVoiceModHelperTest, WordWithNothingLeftGetsNoVoiceMod) {
  Utterance utterance = ParseUtterance(R"(
    sentence { say { voicemod { advanced { word_index: 7 } } } }
    linguistic {
      tokens { links { parent: 0 } }
      words { links { parent: 0 } }
      words { links { parent: 0 } }
    }
  )");
  ASSERT_TRUE(AdvancedVoiceModHelper::DispatchVoiceModToWords(&utterance));
  EXPECT_FALSE(utterance.linguistic().words(0).has_voice_mod());
  EXPECT_FALSE(utterance.linguistic().words(1).has_voice_mod());
}

TEST(AdvancedVoiceModHelperTest, BrokenOrMissingLinksLeaveWordsUntouched) {
  // Word 0 has no token, word 1 a token without a say element, word 2 a
  // token naming a say element past the end of the sentence, word 3 a token
  // index past the token list.
  Utterance utterance = ParseUtterance(R"(
    sentence { say { voicemod { dur_scale: 2 } } }
    linguistic {
      tokens { links { parent: -1 } }
      tokens { links { parent: 5 } }
      tokens { }
      words { voice_mod { f0_scale: 9 } }
      words { links { parent: 0 } }
      words { links { parent: 1 } }
      words { links { parent: 9 } }
      words { links { parent: 2 } }
    }
  )");
  // The last word reaches token 2, which has no links at all; that counts as a parent of -1, just
  // like the explicit -1 of token 0.
  ASSERT_TRUE(AdvancedVoiceModHelper::DispatchVoiceModToWords(&utterance));
  const LinguisticStructure& structure = utterance.linguistic();
  // The word is skipped before anything is written, so its own factor survives. A say element with
  // a voicemod does exist, which shows that it is not applied without a link.
  EXPECT_FLOAT_EQ(9.0f, structure.words(0).voice_mod().f0_scale());
  for (int i = 1; i < structure.words_size(); ++i) {
    EXPECT_FALSE(structure.words(i).has_voice_mod()) << i;
  }
}

// Dispatch asks for the mutable structure before it looks at any word, so even an empty utterance
// ends up with a linguistic part.
TEST(AdvancedVoiceModHelperTest, CreatesAMissingStructure) {
  Utterance utterance;
  ASSERT_TRUE(AdvancedVoiceModHelper::DispatchVoiceModToWords(&utterance));
  EXPECT_TRUE(utterance.has_linguistic());
}

TEST(AdvancedVoiceModHelperTest, NextSpanIdFollowsTheLargestId) {
  Utterance utterance = ParseUtterance("linguistic { words {} words {} }");
  AdvancedVoiceModHelper helper(&utterance);
  // Words without a voice_mod contribute no ids, so numbering starts at 0.
  EXPECT_EQ(0u, helper.NextSpanId());
  Utterance with_spans = ParseUtterance(R"(
    linguistic {
      words { voice_mod { advanced { span_id: 0 } } }
      words { voice_mod { advanced { span_id: 5 } } }
    }
  )");
  // The ids 0 and 5 give 6: the result follows the largest id, and the gap between them is not
  // filled.
  EXPECT_EQ(6u, AdvancedVoiceModHelper(&with_spans).NextSpanId());
}

TEST(AdvancedVoiceModHelperTest, DurationSpanCoversTheInnerWords) {
  Utterance two = ParseUtterance("linguistic { words {} words {} }");
  // The serialized bytes are compared because two words are below the minimum of three, and the
  // call must not leave even an empty voice_mod behind.
  const std::string before = two.SerializeAsString();
  AdvancedVoiceModHelper(&two).AddDurationSpan(2.0f);
  EXPECT_EQ(before, two.SerializeAsString());

  // With five words the span starts at word 1 and ends at word 5 - 2 = 3. Word 2 lies inside it
  // but gets no entry, since the span is described by its two ends alone.
  Utterance five = ParseUtterance(
      "linguistic { words {} words {} words {} words {} words {} }");
  AdvancedVoiceModHelper(&five).AddDurationSpan(2.0f);
  const LinguisticStructure& structure = five.linguistic();
  ASSERT_EQ(1, structure.words(1).voice_mod().advanced_size());
  ASSERT_EQ(1, structure.words(3).voice_mod().advanced_size());
  EXPECT_FALSE(structure.words(2).has_voice_mod());
  const AdvancedVoiceMod& start = structure.words(1).voice_mod().advanced(0);
  const AdvancedVoiceMod& end = structure.words(3).voice_mod().advanced(0);
  EXPECT_EQ(SPAN_START, start.interval());
  EXPECT_EQ(1, start.word_index());
  EXPECT_EQ(DURATION, start.factor());
  EXPECT_EQ(OPERATOR, start.transform());
  ASSERT_EQ(2, start.operator_params_size());
  EXPECT_FLOAT_EQ(0.999f, start.operator_params(1).time());
  EXPECT_FLOAT_EQ(2.0f, start.operator_params(1).value());
  EXPECT_EQ(SPAN_END, end.interval());
  EXPECT_EQ(3, end.word_index());
  // The shared id is what pairs the two entries, as they sit on different words.
  EXPECT_EQ(start.span_id(), end.span_id());
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
