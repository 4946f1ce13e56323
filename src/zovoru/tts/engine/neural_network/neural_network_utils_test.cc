/*
 * Checks the position code, the extra features, both FeatureToFrame overloads and the step test
 * against values worked out by hand. Targets are prefilled with marker numbers where a test must
 * show that neighbouring elements stay untouched.
 */
#include "zovoru/tts/engine/neural_network/neural_network_utils.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(NeuralNetworkUtilsTest, CoarseCodingTable) {
  struct Case {
    float value, max_value;
    int length;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {0, 2, 3, {1.0f, 0.5f, 0.0f}},
      {1, 2, 3, {0.5f, 1.0f, 0.5f}},
      {2, 2, 3, {0.0f, 0.5f, 1.0f}},
      {1, 2, 4, {0.146447f, 0.853553f, 0.853553f, 0.146447f}},
      // No maximum: the position is 1 whatever the value.
      {7, 0, 3, {0.0f, 0.5f, 1.0f}},
      // One unit stores the raw value.
      {5, 10, 1, {5.0f}},
      // A negative position is accepted.
      {-1, 2, 3, {0.5f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    // One element more than the code needs, set to 9 to reveal a write past the end.
    std::vector<float> code(c.expected.size() + 1, 9.0f);
    ASSERT_TRUE(
        NeuralNetworkUtils::CoarseCoding(c.value, c.max_value, c.length, &code))
        << c.value << "/" << c.max_value;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(code[i], c.expected[i], 1e-5) << c.value << " " << i;
    }
    EXPECT_EQ(code.back(), 9.0f);  // beyond the code: untouched
  }
}

TEST(NeuralNetworkUtilsTest, CoarseCodingRejects) {
  std::vector<float> code(3);
  // In order: position 1.5, not a number, a negative length, four units for three elements, and no
  // vector.
  EXPECT_FALSE(NeuralNetworkUtils::CoarseCoding(3, 2, 3, &code));
  EXPECT_FALSE(NeuralNetworkUtils::CoarseCoding(NAN, 2, 3, &code));
  EXPECT_FALSE(NeuralNetworkUtils::CoarseCoding(0, 2, -1, &code));
  EXPECT_FALSE(NeuralNetworkUtils::CoarseCoding(0, 2, 4, &code));
  EXPECT_FALSE(NeuralNetworkUtils::CoarseCoding(0, 2, 3, nullptr));
}

TEST(NeuralNetworkUtilsTest, ExtraFeatures) {
  const NeuralNetworkUtils utils(3);
  std::vector<float> extra(utils.ExtraFeaturesSize());
  ASSERT_EQ(extra.size(), 4u);
  ASSERT_TRUE(utils.SetExtraFeatures(1.0f, 1, 0, &extra));
  EXPECT_FLOAT_EQ(extra[2], 1.0f);  // one frame: position 1
  // The logistic of 1 second: 1 / (1 + e^-1).
  EXPECT_NEAR(extra[3], 0.731059f, 1e-6);
  ASSERT_TRUE(utils.SetExtraFeatures(0.2f, 3, 1, &extra));
  // Frame 1 of 3 has position 1 / 2, so the center 2 * 0.5 = 1 falls exactly on the middle unit.
  EXPECT_FLOAT_EQ(extra[1], 1.0f);
  // Frame 3 of 3 would have position 3 / 2, above 1.
  EXPECT_FALSE(utils.SetExtraFeatures(0.2f, 3, 3, &extra));
  EXPECT_FALSE(utils.SetExtraFeatures(0.0f, 3, 1, &extra));
  EXPECT_FALSE(utils.SetExtraFeatures(NAN, 3, 1, &extra));
  EXPECT_FALSE(utils.SetExtraFeatures(0.2f, 0, 0, &extra));
  // No room for the duration value.
  std::vector<float> short_extra(3);
  EXPECT_FALSE(utils.SetExtraFeatures(0.2f, 3, 1, &short_extra));
}

TEST(NeuralNetworkUtilsTest, FeatureToFrameFillsOneColumnExactly) {
  // The code length plays no part in FeatureToFrame, so 0 will do.
  const NeuralNetworkUtils utils(0);
  FeatureData data;
  data.add_bool_features(true);
  data.add_bool_features(false);
  data.add_int_features(0);
  data.add_float_features(2.5f);
  // String features are neither counted nor stored: 2 booleans, 1 integer, 1 float and 1 extra
  // value fill the 5 rows.
  data.add_string_features("ignored");
  Eigen::MatrixXf input = Eigen::MatrixXf::Constant(5, 2, 7.0f);
  ASSERT_TRUE(utils.FeatureToFrame(data, {0.25f}, 1, &input));
  EXPECT_EQ(input.col(1),
            (Eigen::VectorXf(5) << 1, 0, 0.5f, 2.5f, 0.25f).finished());
  // Column 0 keeps its marker because only column 1 was addressed.
  EXPECT_EQ(input(0, 0), 7.0f);
  // Too few values, too many values, no such column.
  EXPECT_FALSE(utils.FeatureToFrame(data, {}, 0, &input));
  EXPECT_FALSE(utils.FeatureToFrame(data, {1, 2}, 0, &input));
  EXPECT_FALSE(utils.FeatureToFrame(data, {1}, 2, &input));

  ParametricSynthesisOutput_AcousticFrame frame;
  frame.mutable_vocoder_param()->add_amplitude(3);
  frame.mutable_vocoder_param()->set_log_f0(4);
  Eigen::VectorXf v(3);
  // One extra value, one amplitude, no aperiodicity and log F0 make exactly 3 elements.
  ASSERT_TRUE(utils.FeatureToFrame(frame, {1}, &v));
  EXPECT_EQ(v, Eigen::Vector3f(1, 3, 4));
}

TEST(NeuralNetworkUtilsTest, LastFrameInStep) {
  // 5 % 3 is 2, the last place in a step of 3; 4 % 3 is 1.
  EXPECT_TRUE(NeuralNetworkUtils::IsLastFrameInStep(5, 3));
  EXPECT_FALSE(NeuralNetworkUtils::IsLastFrameInStep(4, 3));
  for (int i = 0; i < 4; ++i) {
    // With one frame per step each frame ends its own step.
    EXPECT_TRUE(NeuralNetworkUtils::IsLastFrameInStep(i, 1));
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
