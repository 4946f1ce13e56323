/*
 * Checks the diphone cut point for all three argument forms, and the strict ordering demanded of
 * the times. Successful cases compare the computed midpoint; failing ones preset the output to 7
 * and expect it unchanged, with the reason found in the captured error log. The last test pins
 * down the wording and the number of the log records.
 */
#include "zovoru/tts/engine/specification/diphone_boundary_calculator.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(DiphoneBoundaryCalculatorTest, MiddleOfPhonemeOrOfCentralState) {
  struct Case {
    bool central;
    std::vector<float> sb;
    float expected;
  };
  // Without the central option, or without boundaries, the result is the middle of 0 to 1.
  // Otherwise it is the middle of the central state: four boundaries give (0.2 + 0.4) / 2 = 0.3,
  // and three make four states, of which the second gives (0.1 + 0.3) / 2 = 0.2.
  const Case cases[] = {
      {false, {}, 0.5f},
      {true, {}, 0.5f},
      {false, {0.1f, 0.2f, 0.4f, 0.5f}, 0.5f},
      {true, {0.4f}, 0.2f},
      {true, {0.1f, 0.3f}, 0.2f},
      {true, {0.1f, 0.3f, 0.5f}, 0.2f},
      {true, {0.1f, 0.2f, 0.4f, 0.5f}, 0.3f},
      {true, {0.1f, 0.2f, 0.4f, 0.5f, 0.6f}, 0.3f},
  };
  for (const Case& c : cases) {
    float boundary = -1.0f;
    ASSERT_TRUE(
        DiphoneBoundaryCalculator(c.central, c.sb, 0.0f, 1.0f, &boundary));
    EXPECT_FLOAT_EQ(c.expected, boundary) << c.sb.size();
  }
  // A start other than 0 shows that the midpoint is (1.0 + 1.2) / 2 and not half the duration.
  float boundary = 0.0f;
  ASSERT_TRUE(DiphoneBoundaryCalculator(true, std::vector<float>(), 1.0f, 1.2f,
                                        &boundary));
  EXPECT_FLOAT_EQ(1.1f, boundary);
}

TEST(DiphoneBoundaryCalculatorTest, FormsAgree) {
  Phoneme phoneme;
  phoneme.add_aligner_state_boundaries(0.1f);
  phoneme.add_aligner_state_boundaries(0.3f);
  const float array[] = {0.1f, 0.3f};
  float a = 0, b = 0;
  ASSERT_TRUE(DiphoneBoundaryCalculator(
      true, phoneme.aligner_state_boundaries(), 0.0f, 1.0f, &a));
  ASSERT_TRUE(DiphoneBoundaryCalculator(true, array, 2, 0.0f, 1.0f, &b));
  EXPECT_FLOAT_EQ(0.2f, a);
  EXPECT_FLOAT_EQ(0.2f, b);
  Phoneme empty;
  ASSERT_TRUE(DiphoneBoundaryCalculator(true, empty.aligner_state_boundaries(),
                                        0.0f, 1.0f, &a));
  EXPECT_FLOAT_EQ(0.5f, a);
}

TEST(DiphoneBoundaryCalculatorTest, OrderMustBeStrict) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> sb;
    float start, end;
  };
  // Equal times fail like reversed ones, both between phoneme start and end and where a boundary
  // touches its neighbour or an edge. The NaN cases put it last in the list, alone in it, and at
  // either end of the phoneme.
  const Case cases[] = {
      {{}, 1.0f, 1.0f},
      {{}, 1.2f, 1.0f},
      {{0.0f, 0.5f}, 0.0f, 1.0f},
      {{0.5f, 1.0f}, 0.0f, 1.0f},
      {{0.5f, 0.5f}, 0.0f, 1.0f},
      {{0.5f, nan}, 0.0f, 1.0f},
      {{nan}, 0.0f, 1.0f},
      {{}, nan, 1.0f},
      {{}, 0.0f, nan},
      {{0.5f}, 0.0f, nan},
  };
  for (const Case& c : cases) {
    float boundary = 7.0f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        DiphoneBoundaryCalculator(false, c.sb, c.start, c.end, &boundary));
    EXPECT_NE("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(7.0f, boundary);
  }
}

TEST(DiphoneBoundaryCalculatorTest, OneRecordPerBrokenRelation) {
  // start > sb[0], sb[2] <= sb[1], end <= sb[3].
  const std::vector<float> sb = {0.1f, 0.5f, 0.4f, 2.0f};
  float boundary = 7.0f;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(DiphoneBoundaryCalculator(true, sb, 0.2f, 1.0f, &boundary));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(7.0f, boundary);
  EXPECT_NE(std::string::npos,
            log.find("state_boundaries[0] <= phoneme_start (0.100000 <= "
                     "0.200000)"));
  EXPECT_NE(std::string::npos,
            log.find("state_boundaries[2] <= state_boundaries[1] (0.400000 "
                     "<= 0.500000)"));
  EXPECT_NE(std::string::npos,
            log.find("phoneme_end <= state_boundaries[3] (1.000000 <= "
                     "2.000000)"));
  size_t records = 0;
  // Moving on by one character after each hit keeps find from returning the same record again.
  for (size_t pos = 0; (pos = log.find("[ERROR]", pos)) != std::string::npos;
       ++pos) {
    ++records;
  }
  EXPECT_EQ(3u, records);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(DiphoneBoundaryCalculator(false, std::vector<float>(), 1.0f,
                                         1.0f, &boundary));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find(
                "phoneme_end <= phoneme_start (1.000000 <= 1.000000)"));
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
