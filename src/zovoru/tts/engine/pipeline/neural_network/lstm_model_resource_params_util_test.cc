/*
 * Checks the position code's values and its refusals with tables of cases. Each case starts from a
 * vector that already holds one value, so overwriting it shows up as well as a wrong number.
 */
#include "zovoru/tts/engine/pipeline/neural_network/lstm_model_resource_params_util.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::Pointwise;

TEST(FramePositionCodeTest, CodesThePositionInThePhoneme) {
  struct Case {
    int32 length, frame, frames;
    std::vector<float> expected;
  } cases[] = {
      {0, 2, 5, {}},
      {1, 3, 5, {3}},
      // Length 3: d = 2p - i. First frame p = 0, middle p = 0.5, last p = 1.
      {3, 0, 5, {1, 0.5f, 0}},
      {3, 2, 5, {0.5f, 1, 0.5f}},
      {3, 4, 5, {0, 0.5f, 1}},
      // A single frame sits at the end (p = 1).
      {3, 0, 1, {0, 0.5f, 1}},
      // Length 5, p = 0.25: d = 1 - i; inputs at d <= -2 are 0.
      {5, 1, 5, {0.5f, 1, 0.5f, 0, 0}},
      // Length 2, p = 1/3: d = 1/3 and -2/3.
      {2, 1, 4, {0.9330127f, 0.75f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.length << " " << c.frame << "/" << c.frames);
    std::vector<float> inputs = {7};
    EXPECT_TRUE(AppendFramePositionCode(c.length, c.frame, c.frames, &inputs));
    // This check is fatal because reading inputs[0] and erasing the first element below need a
    // vector that is not empty.
    ASSERT_EQ(inputs.size(), c.expected.size() + 1);
    EXPECT_EQ(inputs[0], 7);  // appended, not replaced
    inputs.erase(inputs.begin());
    // The tolerance absorbs rounding, since cos(pi / 2) does not come out as exactly 0 in floating
    // point.
    EXPECT_THAT(inputs, Pointwise(FloatNear(1e-6), c.expected));
  }
}

TEST(FramePositionCodeTest, RefusesNegativeLengthsAndFramesOutside) {
  // The last case has length 0, which would append nothing anyway. It is still refused because the
  // frame range is checked before the early return for length 0.
  struct Case {
    int32 length, frame, frames;
    const char* error;
  } cases[] = {
      {-1, 0, 3, "must not be negative: -1"},
      {3, 3, 3, "Frame 3 is not one of the 3 frames"},
      {3, -1, 3, "Frame -1 is not one of the 3 frames"},
      {0, 0, 0, "Frame 0 is not one of the 0 frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<float> inputs = {7};
    ::testing::internal::CaptureStderr();
    // The call has to stand between starting the capture and reading it. gtest allows one stderr
    // capture at a time, so each case collects its own before the next begins.
    EXPECT_FALSE(AppendFramePositionCode(c.length, c.frame, c.frames, &inputs));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.error));
    EXPECT_THAT(inputs, ElementsAreArray({7.0f}));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
