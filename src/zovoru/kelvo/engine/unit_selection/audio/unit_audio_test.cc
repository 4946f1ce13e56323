/*
 * Covers the time warper's guard points and rejected input, then the unit record's copying,
 * clearing and description, and last the text form of a bit vector. The records are built by hand,
 * with no recordings involved.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/unit_audio.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace {

// The third pair is dropped because 0.15 falls below 0.2. The fourth is compared with that dropped
// pair, not with the last kept one, and stays. The end guard is the last pair times 1000, giving
// 300 and 400.
TEST(TimeWarperTest, GuardsAndDroppedPairs) {
  TimeWarper warper({0.1f, 0.2f, 0.15f, 0.3f}, {0.1f, 0.25f, 0.3f, 0.4f});
  ASSERT_TRUE(warper.valid);
  EXPECT_EQ(std::vector<float>({-1000.0f, 0.1f, 0.2f, 0.3f, 300.0f}),
            warper.analysis_instants);
  EXPECT_EQ(std::vector<float>({-1000.0f, 0.1f, 0.25f, 0.4f, 400.0f}),
            warper.synthesis_instants);
  EXPECT_FLOAT_EQ(0.25f, warper.analysis_to_synthesis->Interpolate(0.2f));
  EXPECT_FLOAT_EQ(0.2f, warper.synthesis_to_analysis->Interpolate(0.25f));
}

TEST(TimeWarperTest, UnequalListsStayInvalid) {
  // The empty callback takes the error that the constructor reports for unequal lengths, and it is
  // removed right after the construction.
  SetLogCallback([](int, const char*, const char*) {});
  TimeWarper warper({0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f, 0.4f});
  SetLogCallback(nullptr);
  EXPECT_FALSE(warper.valid);
  EXPECT_EQ(nullptr, warper.analysis_to_synthesis);
}

TEST(UnitAudioTest, CloneIsDeepAndClearKeepsTheNumbers) {
  auto audio = std::make_unique<UnitAudio>();
  audio->wave_start = 100;
  audio->samples = {1, 2, 3};
  audio->pitchmarks = {1};
  audio->voicing.Resize(1, true);
  audio->left_spectral_envelope = {0.5f};
  audio->time_warper = new TimeWarper({0.1f, 0.2f}, {0.1f, 0.3f});
  std::unique_ptr<UnitAudio> copy(audio->Clone());
  // The original is destroyed before the checks, so a copy that shared its warper or vectors would
  // be reading freed memory.
  audio.reset();
  EXPECT_EQ(100, copy->wave_start);
  EXPECT_EQ(std::vector<int16>({1, 2, 3}), copy->samples);
  ASSERT_NE(nullptr, copy->time_warper);
  EXPECT_TRUE(copy->time_warper->valid);
  // 0.2 is one of the given instants, so the map must return its partner 0.3.
  EXPECT_FLOAT_EQ(0.3f,
                  copy->time_warper->analysis_to_synthesis->Interpolate(0.2f));
  EXPECT_EQ("1", BitVectorToString(copy->voicing, " "));

  copy->Clear();
  EXPECT_TRUE(copy->samples.empty());
  EXPECT_EQ(0u, copy->voicing.size());
  EXPECT_EQ(nullptr, copy->time_warper);
  EXPECT_EQ(100, copy->wave_start);
  EXPECT_EQ(std::vector<float>({0.5f}), copy->left_spectral_envelope);
}

TEST(UnitAudioTest, DescriptionIsTheItemOrOneOfItsSets) {
  LinguisticUtterance utterance;
  LinguisticItem* item = utterance.Specification()->AppendItem();
  item->AddFeatureSet("path_0");
  UnitAudio audio;
  audio.SetUnitDescription(item, "");
  EXPECT_EQ(item, audio.spec_item);
  // Without a path the description is the item itself, seen as a feature set.
  EXPECT_EQ(item, audio.unit_description);
  audio.SetUnitDescription(item, "path_0");
  EXPECT_EQ(item->Get("path_0")->AsFeats(), audio.unit_description);
}

TEST(UnitAudioTest, BitVectorText) {
  BitVector bits;
  // A vector without bits gives no text and no stray separator.
  EXPECT_EQ("", BitVectorToString(bits, ", "));
  bits.Resize(3, false);
  // Setting only the middle bit shows both digits and that the separator stays between them.
  bits.Set(1);
  EXPECT_EQ("0, 1, 0", BitVectorToString(bits, ", "));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
