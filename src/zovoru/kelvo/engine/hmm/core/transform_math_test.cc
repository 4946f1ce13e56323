/*
 * Exercises the transform math with small matrices whose results can be worked out by hand or with
 * Eigen, then the validity rules and the PDF copies. MakeTransform builds the inputs, including
 * deliberately malformed ones. Where the covariance stays diagonal, the same expectations are run
 * with the accurate flag off and on, since both routes must then agree.
 */
#include "zovoru/kelvo/engine/hmm/core/transform_math.h"

#include <limits>

#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Each inner list becomes one block, row by row, and nothing is checked, so lists of any length
// can stand for broken blocks.
LinearTransformProto MakeTransform(const std::vector<std::vector<float>>& blocks,
                                   const std::vector<float>& bias) {
  LinearTransformProto t;
  for (const auto& b : blocks) {
    auto* block = t.add_blocks();
    for (float v : b) block->add_vals(v);
  }
  for (float v : bias) t.add_bias(v);
  return t;
}

TEST(TransformMathTest, IdentityBlocksLeaveThePdf) {
  auto t = MakeTransform({{1}, {1}, {1}}, {0, 0, 0});
  for (bool accurate : {false, true}) {
    std::vector<float> mean = {1, -2, 3}, var = {0.5f, 2, 4};
    ASSERT_TRUE(ApplyLinearTransform(t, accurate, &mean, &var));
    EXPECT_EQ(mean, (std::vector<float>{1, -2, 3}));
    // A tolerance is used because the accurate route passes through a matrix inversion and two
    // reciprocals.
    EXPECT_NEAR(var[0], 0.5f, 1e-5);
    EXPECT_NEAR(var[1], 2.0f, 1e-5);
    EXPECT_NEAR(var[2], 4.0f, 1e-5);
  }
}

TEST(TransformMathTest, ScaledBlockWithBias) {
  auto t = MakeTransform({{2, 0, 0, 2}}, {1, -1});
  for (bool accurate : {false, true}) {
    std::vector<float> mean = {3, 4}, var = {1, 0.25f};
    ASSERT_TRUE(ApplyLinearTransform(t, accurate, &mean, &var));
    // The means are 2 * (3 - 1) = 4 and 2 * (4 + 1) = 10, and the variances grow by 2 * 2, giving
    // 4 and 1. Subtracting the bias after the scaling would give 5 and 9 instead.
    EXPECT_FLOAT_EQ(mean[0], 4);
    EXPECT_FLOAT_EQ(mean[1], 10);
    EXPECT_NEAR(var[0], 4.0f, 1e-5);
    EXPECT_NEAR(var[1], 1.0f, 1e-5);
  }
}

TEST(TransformMathTest, FullBlockMatchesEigen) {
  // The off-diagonal values mix the two dimensions, so a swapped row and column order would show.
  // The expected means are 4.5 and 6.25, the expected variances 14 and 27.5. Only the plain route
  // is run, because the accurate one gives other variances once dimensions are correlated.
  auto t = MakeTransform({{1, 2, 0.5f, 3}}, {0.5f, 0});
  std::vector<float> mean = {1, 2}, var = {2, 3};
  ASSERT_TRUE(ApplyLinearTransform(t, false, &mean, &var));
  Eigen::Matrix2f a;
  a << 1, 2, 0.5f, 3;
  Eigen::Vector2f mu = a * Eigen::Vector2f(0.5f, 2);
  Eigen::Matrix2f c = a * Eigen::Vector2f(2, 3).asDiagonal() * a.transpose();
  EXPECT_FLOAT_EQ(mean[0], mu(0));
  EXPECT_FLOAT_EQ(mean[1], mu(1));
  EXPECT_FLOAT_EQ(var[0], c(0, 0));
  EXPECT_FLOAT_EQ(var[1], c(1, 1));
}

TEST(TransformMathTest, FailuresAndSingularAccurateDiagonal) {
  // A five-value block has size 2.
  EXPECT_EQ(BlockSize(MakeTransform({{1, 2, 3, 4, 5}}, {}).blocks(0)), 2);
  // Short bias: the mean is untouched.
  auto short_bias = MakeTransform({{1}, {1}}, {0});
  std::vector<float> mean = {1, 2}, var = {1, 1};
  // The blocks fit the two dimensions, so the covariance step passes and the refusal comes from
  // the bias length check, before any mean is written.
  EXPECT_FALSE(ApplyLinearTransform(short_bias, false, &mean, &var));
  EXPECT_EQ(mean, (std::vector<float>{1, 2}));
  // Blocks overrunning the dimension.
  auto too_big = MakeTransform({{1, 0, 0, 1}, {1}}, {0, 0});
  // Sizes 2 and 1 need three dimensions where the PDF has two, so this already fails while the
  // matrix is being built.
  EXPECT_FALSE(ApplyLinearTransform(too_big, false, &mean, &var));
  // A zero block: the pseudo-inverse gives 0 there, clamped to 1e-30.
  auto singular = MakeTransform({{0}, {1}}, {0, 0});
  // The variances count as invalid after the failed calls above, so they are set afresh.
  var = {1, 2};
  ASSERT_TRUE(ApplyLinearTransform(singular, true, &mean, &var));
  EXPECT_FLOAT_EQ(var[0], 1.0f / 1e-30f);
  EXPECT_NEAR(var[1], 2.0f, 1e-5);
}

TEST(TransformMathTest, AcceptHmmTransformRefusesBadCases) {
  struct Case {
    const char* name;
    std::vector<std::vector<float>> blocks;
    std::vector<float> bias;
    bool valid;
  };
  const Case cases[] = {
      {"good", {{1, 0, 0, 1}, {2}}, {0, 0, 0}, true},
      {"empty", {}, {}, false},
      {"non-square block", {{1, 2, 3}}, {0}, false},
      {"empty block", {{}, {1}}, {0}, false},
      {"blocks short of bias", {{1}}, {0, 0}, false},
      {"blocks past bias", {{1}, {1}}, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidLinearTransform(MakeTransform(c.blocks, c.bias), -1),
              c.valid);
    // The case under test takes position 1 and a good transform position 2. The good one keeps the
    // set acceptable even when the case is dropped, and class 1 still naming transform 2 shows
    // that positions do not shift.
    HmmTransform set;
    *set.add_transforms() = MakeTransform(c.blocks, c.bias);
    *set.add_transforms() = MakeTransform({{1}}, {0});
    set.add_classes_to_xforms(1);
    set.add_classes_to_xforms(2);
    set.add_classes_to_xforms(0);
    ASSERT_TRUE(AcceptHmmTransform(3, &set));
    EXPECT_EQ(set.classes_to_xforms(0), c.valid ? 1u : 0u);
    EXPECT_EQ(set.classes_to_xforms(1), 2u);
  }
  // One block of size 1 covers one dimension, so asking for two is refused.
  EXPECT_FALSE(IsValidLinearTransform(MakeTransform({{1}}, {0}), 2));

  HmmTransform bad_index;
  *bad_index.add_transforms() = MakeTransform({{1}}, {0});
  // Entry 5 exceeds the single transform and is reset to 0, while the second entry stays valid.
  // Two entries satisfy two classes but not the three asked for below.
  bad_index.add_classes_to_xforms(5);
  bad_index.add_classes_to_xforms(1);
  ASSERT_TRUE(AcceptHmmTransform(2, &bad_index));
  EXPECT_EQ(bad_index.classes_to_xforms(0), 0u);
  EXPECT_FALSE(AcceptHmmTransform(3, &bad_index));  // a class not covered

  HmmTransform nothing_usable;
  // A transform without blocks is not usable, so the set is refused although its class map is long
  // enough.
  nothing_usable.add_transforms();
  nothing_usable.add_classes_to_xforms(1);
  EXPECT_FALSE(AcceptHmmTransform(1, &nothing_usable));
}

TEST(TransformMathTest, PdfMatrixCopies) {
  Pdf pdf = {{1, 2}, {3, 4}, {5, 6}};
  Eigen::MatrixXd mean, var;
  ASSERT_TRUE(CopyPdfToMatrices(pdf, &mean, &var));
  EXPECT_EQ(mean.rows(), 3);
  EXPECT_EQ(var(2, 0), 6.0);
  // The target starts with one pair, to show that the copy resizes it and replaces the old
  // content.
  Pdf out = {{9, 9}};
  ASSERT_TRUE(CopyMatricesToPdf(mean, var, &out));
  EXPECT_EQ(out, pdf);
  // Two variance rows against three mean rows must be refused with the target left untouched.
  Eigen::MatrixXd short_var(2, 1);
  EXPECT_FALSE(CopyMatricesToPdf(mean, short_var, &out));
  EXPECT_EQ(out, pdf);
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
