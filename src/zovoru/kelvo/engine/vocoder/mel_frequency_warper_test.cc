/*
 * Checks the warped-angle tables through their public accessors: row and angle counts at six
 * rates, chosen angles on both warping scales, and what a later Initialize replaces or refuses.
 * The counts pin single-precision rounding, so a table builder that worked in exact arithmetic
 * would fail them. The last test reaches the same table through the prerequisite data and checks
 * the order in which a refusal is logged.
 */
#include "zovoru/kelvo/engine/vocoder/mel_frequency_warper.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/vocoder/harlune_prerequisite_data.h"

namespace zovoru {
namespace kelvo {
namespace {

int64_t CountAngles(const MelFrequencyWarper& warper) {
  int64_t total = 0;
  for (int k = 0; k < warper.num_periods(); ++k) {
    total += warper.warped_harmonics(k).size();
  }
  return total;
}

struct TableSize {
  float rate;
  int rows;
  int64_t angles;
};

// An exact floor(k / 2) harmonics per row would sum to 380 over the 40 rows at 1000 Hz and to
// 102080 over the 640 rows at 16000 Hz. The expected 379 and 102060 are lower because rounding
// drops the harmonic at the Nyquist frequency from some even periods.
TEST(MelFrequencyWarperTest, TableSizesPerRate) {
  const TableSize kSizes[] = {{1000, 40, 379},       {8000, 320, 25432},
                              {16000, 640, 102060},  {22050, 882, 194031},
                              {44100, 1764, 777020}, {48000, 1920, 920599}};
  for (const TableSize& size : kSizes) {
    MelFrequencyWarper warper;
    ASSERT_TRUE(warper.Initialize(size.rate)) << size.rate;
    EXPECT_EQ(warper.sample_rate(), size.rate);
    EXPECT_EQ(warper.num_periods(), size.rows) << size.rate;
    EXPECT_EQ(CountAngles(warper), size.angles) << size.rate;
  }
}

TEST(MelFrequencyWarperTest, AllPassRowsAt16000) {
  MelFrequencyWarper warper;
  ASSERT_TRUE(warper.Initialize(16000.0f));
  EXPECT_TRUE(warper.warped_harmonics(0).empty());
  EXPECT_TRUE(warper.warped_harmonics(1).empty());
  // Period 2 puts its fundamental on the Nyquist frequency, 16000 / 2 = 8000 Hz, so its one angle
  // is pi. The size is asserted first because reading element 0 of an empty row is undefined.
  ASSERT_EQ(warper.warped_harmonics(2).size(), 1u);
  EXPECT_NEAR(warper.warped_harmonics(2)[0], M_PI, 1e-5);
  // The single-precision quotient gives period 26 one angle less.
  EXPECT_EQ(warper.warped_harmonics(26).size(), 12u);
  const std::vector<float>& row = warper.warped_harmonics(160);
  ASSERT_EQ(row.size(), 80u);
  EXPECT_NEAR(row.front(), 0.09608f, 1e-5);
  EXPECT_NEAR(row.back(), M_PI, 1e-5);
  for (int k = 2; k < warper.num_periods(); ++k) {
    const std::vector<float>& angles = warper.warped_harmonics(k);
    for (size_t i = 0; i < angles.size(); ++i) {
      EXPECT_GT(angles[i], 0.0f);
      // The bound is pi rounded to float, which is slightly above the double M_PI; a last angle
      // equal to float pi would fail against the double.
      EXPECT_LE(angles[i], static_cast<float>(M_PI));
      if (i > 0) {
        EXPECT_GT(angles[i], angles[i - 1]) << k << " " << i;
      }
    }
  }
}

// The two rates lie on either side of the switch between scales. For period 3 the all-pass angle
// is 2.72083 and the mel angle about 2.7224, so a tolerance of 1e-4 tells them apart.
TEST(MelFrequencyWarperTest, ScaleChoiceAtTheBoundary) {
  MelFrequencyWarper approx;
  ASSERT_TRUE(approx.Initialize(22050.0f));
  ASSERT_EQ(approx.warped_harmonics(3).size(), 1u);
  EXPECT_NEAR(approx.warped_harmonics(3)[0], 2.72083f, 1e-4);
  EXPECT_EQ(approx.warped_harmonics(78).size(), 38u);

  MelFrequencyWarper mel;
  ASSERT_TRUE(mel.Initialize(22051.0f));
  ASSERT_EQ(mel.warped_harmonics(3).size(), 1u);
  // Mel scale: pi ln(1 + f / 700) / ln(1 + fs / 1400).
  const double f = 22051.0 / 3;
  EXPECT_NEAR(mel.warped_harmonics(3)[0],
              M_PI * std::log(1 + f / 700) / std::log(1 + 22051.0 / 1400),
              1e-4);
}

TEST(MelFrequencyWarperTest, MelRowAt44100) {
  MelFrequencyWarper warper;
  ASSERT_TRUE(warper.Initialize(44100.0f));
  // Period 441 is a fundamental of 100 Hz. Its 220th harmonic, 22000 Hz, stays below the Nyquist
  // frequency of 22050 Hz, so the last angle ends just short of pi.
  const std::vector<float>& row = warper.warped_harmonics(441);
  ASSERT_EQ(row.size(), 220u);
  EXPECT_NEAR(row[0], 0.12050f, 1e-5);
  EXPECT_NEAR(row[1], 0.22679f, 1e-5);
  EXPECT_NEAR(row.back(), 3.13961f, 1e-5);
  EXPECT_EQ(warper.warped_harmonics(156).size(), 77u);
}

TEST(MelFrequencyWarperTest, ReinitializingReplacesTheTable) {
  MelFrequencyWarper fresh;
  ASSERT_TRUE(fresh.Initialize(16000.0f));
  MelFrequencyWarper warper;
  // Shrinking from 1920 rows to 640 would expose rows or angles left over from the larger table.
  ASSERT_TRUE(warper.Initialize(48000.0f));
  ASSERT_TRUE(warper.Initialize(16000.0f));
  ASSERT_EQ(warper.num_periods(), 640);
  for (int k = 0; k < 640; ++k) {
    ASSERT_EQ(warper.warped_harmonics(k), fresh.warped_harmonics(k)) << k;
  }
  // A refused rate leaves the table as it was.
  EXPECT_FALSE(warper.Initialize(999.0f));
  EXPECT_EQ(warper.num_periods(), 640);
  // Periods past the table read its last row, negative ones an empty row.
  EXPECT_EQ(warper.warped_harmonics(5000), warper.warped_harmonics(639));
  EXPECT_TRUE(warper.warped_harmonics(-1).empty());
}

TEST(HarlunePrerequisiteDataTest, BuildsTheWarperOnly) {
  HarlunePrerequisiteData<float> a;
  HarlunePrerequisiteData<float> b;
  hmm::VocoderPrerequisiteData* base = &a;
  // The call through the base pointer must still fill the table of a. The second arguments differ,
  // 13 against 40, and must not change any row.
  ASSERT_TRUE(base->Initialize(16000.0f, 13));
  ASSERT_TRUE(b.Initialize(16000.0f, 40));
  ASSERT_EQ(a.mel_warper().num_periods(), b.mel_warper().num_periods());
  for (int k = 0; k < a.mel_warper().num_periods(); ++k) {
    ASSERT_EQ(a.mel_warper().warped_harmonics(k),
              b.mel_warper().warped_harmonics(k));
  }
  testing::internal::CaptureStderr();
  EXPECT_FALSE(a.Initialize(500.0f, 13));
  const std::string log = testing::internal::GetCapturedStderr();
  // The failed check is logged first and each caller then logs its own failure, so the messages
  // run from the innermost call outwards.
  const size_t first = log.find(
      "condition failed: sample_rate_ (500) >= kMinAcceptableSampleRate "
      "(1000).");
  const size_t second =
      log.find("Error: !(mel_scale_converter_.Initialize(sample_rate))");
  const size_t third =
      log.find("Error: !(mel_warper_.Initialize(sample_rate))");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(second, std::string::npos) << log;
  ASSERT_NE(third, std::string::npos) << log;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

}  // namespace
}  // namespace kelvo
}  // namespace zovoru
