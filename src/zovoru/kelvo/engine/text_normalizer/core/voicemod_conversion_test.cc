/*
 * Checks the voice modification conversion both through a word item under a token item and
 * directly on single advanced entries. Inputs are written as protobuf text, and results are read
 * back by dotted path, so the tests pin the exact key names and the order of the floats. Two
 * tables hold the accepted forms and the refused ones, and each row gets a fresh map.
 */
#include "zovoru/kelvo/engine/text_normalizer/core/voicemod_conversion.h"

#include <string>
#include <vector>

#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace {

// A text that does not parse marks the test as failed but still returns the message, so later
// checks may fail as a consequence.
template <typename T>
T Parse(const std::string& text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message));
  return message;
}

// The floats at a dotted path of the set, or {-1} when absent.
std::vector<float> Floats(const TreeMap& tree_map, const std::string& path) {
  // The mark {-1} differs from the lists expected below, so a missing path shows up as a mismatch.
  if (!tree_map.ContainsPath(path)) return {-1};
  return tree_map.GetPath(path)->AsFloatList();
}

// The daughter link makes token_ the parent of word_, which is what the copy to the parent
// follows.
class VoicemodConversionTest : public ::testing::Test {
 protected:
  // A token item with one word item under it.
  void SetUp() override {
    token_ = utterance_.Token()->AppendItem();
    word_ = utterance_.Word()->AppendItem();
    token_->first_daughter(word_);
  }

  LinguisticUtterance utterance_;
  LinguisticItem* token_ = nullptr;
  LinguisticItem* word_ = nullptr;
};

TEST_F(VoicemodConversionTest, ScalesReachWordAndToken) {
  const Word word = Parse<Word>("voice_mod { f0_scale: 1.2 dur_scale: 0.5 }");
  ASSERT_TRUE(ConvertVoicemodAtWordLevel(word, 0, false, word_));
  EXPECT_EQ(std::vector<float>({1.2f}), Floats(*word_, "voicemod.word.f0"));
  EXPECT_EQ(std::vector<float>({0.5f}), Floats(*word_, "voicemod.word.dur"));
  EXPECT_EQ(std::vector<float>({1.2f}), Floats(*token_, "voicemod.word.f0"));

  // A token that already has a set keeps it.
  LinguisticItem* other = utterance_.Word()->AppendItem();
  // Hangs the second word under the same token. Its scale of 3 must not displace the 1.2 that the
  // first word left there.
  token_->last_daughter(other);
  ASSERT_TRUE(ConvertVoicemodAtWordLevel(
      Parse<Word>("voice_mod { f0_scale: 3 }"), 1, false, other));
  EXPECT_EQ(std::vector<float>({1.2f}), Floats(*token_, "voicemod.word.f0"));
}

TEST_F(VoicemodConversionTest, AdvancedEntriesNeedPermissionAndTheirWord) {
  // The first entry lacks a factor, which makes it malformed for word 0. The second is well
  // formed, but its index -1 matches neither word tried here.
  const Word word = Parse<Word>(
      "voice_mod { advanced { word_index: 0 transform: MEAN } "
      "            advanced { word_index: -1 factor: F0 "
      "                       operator_params { time: 0 value: 1 } } }");
  // Not allowed: even the malformed entry is ignored, nothing is attached.
  ASSERT_TRUE(ConvertVoicemodAtWordLevel(word, 0, false, word_));
  EXPECT_FALSE(word_->Contains("voicemod"));
  // Allowed: the malformed entry of this word fails the whole word.
  EXPECT_FALSE(ConvertVoicemodAtWordLevel(word, 0, true, word_));
  EXPECT_FALSE(word_->Contains("voicemod"));
  // For another word both entries are skipped (-1 never matches).
  EXPECT_TRUE(ConvertVoicemodAtWordLevel(word, 1, true, word_));
  EXPECT_FALSE(word_->Contains("voicemod"));
}

TEST_F(VoicemodConversionTest, AdvancedEntryForms) {
  // Fields left out of an entry show the defaults at work: without an item the path starts with
  // "word", and without a transform the entry counts as OPERATOR. The empty piecewise_params gives
  // {1}, the default deviation with no samples before it. The DURATION row drops its deviation of
  // 2 and expects 0, and the SPAN_END row passes without a factor.
  const struct {
    std::string entry;
    std::string path;
    std::vector<float> values;
  } cases[] = {
      {"item: WORD factor: F0 operator_params { time: 0 value: 2 } "
       "operator_params { time: 1 value: 3 }",
       "word.f0",
       {0, 2, 1, 3}},
      {"item: PHRASE transform: RANDOM_OPERATOR factor: DIPLOPHONIA "
       "operator_params { time: 0.5 value: 1 }",
       "phrase.random_secpulse",
       {0.5f, 1}},
      {"item: PHONEME item_index: 3 transform: MEAN factor: F0 "
       "mean_params { mean: 120 deviation: 2 }",
       "phoneme.3.model_f0_mean",
       {120, 2}},
      {"item: SYLLABLE item_index: 0 transform: MEAN factor: DURATION "
       "mean_params { mean: 1.5 deviation: 2 }",
       "syllable.0.model_dur_mean",
       {1.5f, 0}},
      {"interval: SPAN_START span_id: 2 transform: PIECEWISE_LINEAR factor: F0 "
       "piecewise_params { sample { time: 0 value: 1 } deviation: 3 "
       "time_addressing: PHONEME_INDEX }",
       "word.span_2.model_f0_piecewiselinearWithPhonemeAddressing",
       {0, 1, 3}},
      {"transform: PIECEWISE_LINEAR factor: F0 piecewise_params { }",
       "word.model_f0_piecewiselinear",
       {1}},
      {"transform: COPYCAT factor: F0 copycat_params { sample { time: 1 "
       "value: 4 } }",
       "word.model_f0_CopyCat",
       {1, 4}},
      {"item: PHRASE interval: SPAN_END span_id: 5", "phrase.span_5.end", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    TreeMap voicemod;
    ASSERT_TRUE(ConvertVoicemodAdvanced(Parse<tts::AdvancedVoiceMod>(c.entry),
                                        true, &voicemod));
    EXPECT_EQ(c.values, Floats(voicemod, c.path));
  }
}

TEST_F(VoicemodConversionTest, MalformedAdvancedEntriesAreRefused) {
  // In order: a negative index, no factor, no operator samples, no mean parameters, a mean for
  // POWER, a piecewise curve for DURATION, no piecewise parameters, no copycat parameters, and
  // copycat for JITTER. Rows differ from an accepted form in as little as possible, so that the
  // intended check is the one that refuses.
  const char* const refused[] = {
      ("item: PHONEME item_index: -1 factor: F0 "
       "operator_params { time: 0 value: 1 }"),
      "operator_params { time: 0 value: 1 }",
      "factor: F0",
      "transform: MEAN factor: F0",
      "transform: MEAN factor: POWER mean_params { mean: 1 }",
      "transform: PIECEWISE_LINEAR factor: DURATION piecewise_params { }",
      "transform: PIECEWISE_LINEAR factor: F0",
      "transform: COPYCAT factor: F0",
      "transform: COPYCAT factor: JITTER copycat_params { }",
  };
  for (const char* entry : refused) {
    SCOPED_TRACE(entry);
    // A new map per row matters because a refused entry may already have created its level set.
    TreeMap voicemod;
    EXPECT_FALSE(ConvertVoicemodAdvanced(Parse<tts::AdvancedVoiceMod>(entry),
                                         true, &voicemod));
  }
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
