/*
 * Checks the cutting, scaling and refusals on a small hand-built utterance with three targets, of
 * which only the middle one is a statistical unit. The fixture supplies timings, marks, voicing
 * and a constant-level waveform, and each test reads them through its own collection into the
 * shared unit_.
 */
#include "zovoru/kelvo/engine/unit_selection/audio/statistical_audio_collection.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/ling_arch/linguistic_utterance.h"

namespace zovoru {
namespace kelvo {
namespace {

class StatisticalAudioCollectionTest : public ::testing::Test {
 protected:
  StatisticalAudioCollectionTest() {
    // Item 1 needs a successor, since its range ends in the middle of item 2.
    for (int i = 0; i < 3; ++i) ling_.Specification()->AppendItem();
    utterance_.mutable_statistical_concatenative_data()
        ->add_unit_specification()
        ->set_spec_id(1);
    auto* output = utterance_.mutable_parametric_synthesis_data()->add_output();
    const float times[] = {0.0f, 0.1f, 0.1f, 0.2f, 0.2f, 0.3f};
    for (int t = 0; t < 3; ++t) {
      auto* timing = output->add_timing();
      timing->set_start_seconds(times[2 * t]);
      timing->set_end_seconds(times[2 * t + 1]);
    }
    for (int mark : {2000, 2300, 2500, 2900, 3400, 3900, 4100}) {
      output->add_pitchmark(mark);
      // The single unvoiced mark, 2900, shows whether flags stay aligned with their marks.
      output->add_voicing(mark != 2900);
    }
    std::vector<int16> samples(5000);
    // Alternating -3 and 3 gives an RMS of exactly 3 for any non-empty cut.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = i % 2 ? 3 : -3;
    utterance_.mutable_audio()->set_samples(std::string(
        reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    unit_.spec_item = ling_.Specification()->GetItem(1);
    // These sizes ask for four extra samples on each side.
    unit_.extra_samples_start.resize(4);
    unit_.extra_samples_end.resize(4);
  }
  LinguisticUtterance ling_;
  tts::Utterance utterance_;
  UnitAudio unit_;
};

// The fixture sets no sample rate, so the range rests on the message's default. The expected marks
// need a start from 2301 to 2500 and an end from 3901 to 4100.
TEST_F(StatisticalAudioCollectionTest, CutsTheUnitBetweenMiddles) {
  StatisticalAudioCollection collection(&utterance_);
  ASSERT_TRUE(collection.ReadSamplesAndPitchmarks(&unit_));
  EXPECT_EQ(2300, unit_.wave_start);
  EXPECT_EQ((std::vector<int32>{200, 600, 1100, 1600}), unit_.pitchmarks);
  EXPECT_EQ(200, unit_.first_frame_centre);
  EXPECT_EQ(1600, unit_.last_frame_centre);
  EXPECT_EQ(1800, unit_.last_frame_end);
  EXPECT_EQ(600, unit_.mid_frame_centre);
  EXPECT_EQ(1801u, unit_.samples.size());
  EXPECT_EQ("1 0 1 1", BitVectorToString(unit_.voicing, " "));
  EXPECT_EQ(4u, unit_.extra_samples_end.size());
  EXPECT_FLOAT_EQ(3.0f, StatisticalAudioCollection::ComputeUnitEnergy(unit_));
}

TEST_F(StatisticalAudioCollectionTest, ScalingSaturatesAndRefusesQuietUnits) {
  StatisticalAudioCollection collection(&utterance_);
  // Energy 3 and target 6 give a gain of 2, so the first sample goes from -3 to -6.
  collection.unit_target_energy_ = 6.0f;
  ASSERT_TRUE(collection.ReadSamplesAndPitchmarks(&unit_));
  EXPECT_EQ(-6, unit_.samples[0]);
  // The samples are now at level 6, so the gain is 50000 and both signs run past the 16-bit
  // limits.
  collection.unit_target_energy_ = 3e5f;
  ASSERT_TRUE(collection.ScaleSamples(&unit_));
  EXPECT_EQ(-32768, unit_.samples[0]);
  EXPECT_EQ(32767, unit_.samples[1]);
  // The unit is loud by now, so it is the target below the threshold of 1 that causes the refusal.
  collection.unit_target_energy_ = 0.5f;
  EXPECT_FALSE(collection.ScaleSamples(&unit_));
}

TEST_F(StatisticalAudioCollectionTest, RefusesWhatTheUtteranceLacks) {
  StatisticalAudioCollection collection(&utterance_);
  unit_.spec_item = ling_.Specification()->GetItem(2);  // no unit, no timing
  EXPECT_FALSE(collection.ReadSamplesAndPitchmarks(&unit_));
  // Too few marks around the range.
  EXPECT_FALSE(collection.ReadPitchmarksAndVoicing(1000, 2600, &unit_));
  // Mark 3900 is the only one inside this range, so first and last are both 5. The call before
  // fails differently: no mark precedes 1000, so first is 0.
  EXPECT_FALSE(collection.ReadPitchmarksAndVoicing(3500, 4050, &unit_));
  // The extra byte makes the length odd. The geometry is still read, and the failure comes from
  // the sample conversion.
  utterance_.mutable_audio()->mutable_samples()->push_back('x');
  unit_.spec_item = ling_.Specification()->GetItem(1);
  EXPECT_FALSE(collection.ReadSamplesAndPitchmarks(&unit_));
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
