/*
 * Checks the matrix class and its operations, mostly against Eigen on random inputs. Two
 * converters carry values between the two matrix types, and results are compared with a relative
 * tolerance because the arithmetic is in floats. Small hand-made matrices cover resizing, refused
 * shapes and singular inputs.
 */
#include "zovoru/kelvo/engine/hmm/math/matrix_ops.h"

#include <random>

#include "Eigen/Dense"
#include "gtest/gtest.h"

namespace zovoru {
namespace kelvo {
namespace hmm {
namespace {

// Copies by index, since Eigen's default storage is column-major and a raw copy would scramble the
// elements.
DenseMatrix FromEigen(const Eigen::MatrixXf& m) {
  DenseMatrix out(m.rows(), m.cols());
  for (int i = 0; i < m.rows(); ++i)
    for (int j = 0; j < m.cols(); ++j) out(i, j) = m(i, j);
  return out;
}

Eigen::MatrixXf ToEigen(const DenseMatrix& m) {
  Eigen::MatrixXf out(m.rows(), m.cols());
  for (uint32 i = 0; i < m.rows(); ++i)
    for (uint32 j = 0; j < m.cols(); ++j) out(i, j) = m(i, j);
  return out;
}

TEST(DenseMatrixTest, ResizeKeepsOverlapAndZeroesTheRest) {
  DenseMatrix m(2, 2);
  m(0, 0) = 1;
  m(0, 1) = 2;
  m(1, 0) = 3;
  m(1, 1) = 4;
  // Column 1 is dropped and row 2 is new, leaving 1, 3, 0.
  m.Resize(3, 1);
  EXPECT_EQ(m(0, 0), 1);
  EXPECT_EQ(m(1, 0), 3);
  EXPECT_EQ(m(2, 0), 0);
}

TEST(MatrixOpsTest, MultiplyMatchesEigenAndRefusesMismatch) {
  Eigen::MatrixXf a = Eigen::MatrixXf::Random(2, 3);
  Eigen::MatrixXf b = Eigen::MatrixXf::Random(3, 4);
  DenseMatrix c;
  ASSERT_TRUE(MultiplyMatrices(FromEigen(a), FromEigen(b), &c));
  EXPECT_TRUE(ToEigen(c).isApprox(a * b, 1e-5f));
  DenseMatrix untouched(1, 1);
  untouched(0, 0) = 7;
  // Three columns against two rows: refused before the output is resized.
  EXPECT_FALSE(MultiplyMatrices(FromEigen(a), FromEigen(a), &untouched));
  EXPECT_EQ(untouched.rows(), 1u);
  EXPECT_EQ(untouched(0, 0), 7);
}

TEST(MatrixOpsTest, DecompositionReconstructsTheInput) {
  Eigen::MatrixXf a = Eigen::MatrixXf::Random(4, 3);
  DenseMatrix u = FromEigen(a);
  std::vector<double> w;
  DenseMatrix v;
  SingularValueDecomposition(&u, &w, &v);
  ASSERT_EQ(w.size(), 3u);
  Eigen::MatrixXf s = Eigen::MatrixXf::Zero(3, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(w[i], 0.0);
    s(i, i) = w[i];
  }
  // Singular vectors are not unique in sign, so the product is compared rather than the factors.
  EXPECT_TRUE((ToEigen(u) * s * ToEigen(v).transpose()).isApprox(a, 1e-4f));
}

TEST(MatrixOpsTest, InvertMatrix) {
  DenseMatrix one(1, 1);
  one(0, 0) = 2;
  ASSERT_TRUE(InvertMatrix(one, &one));  // in place
  EXPECT_FLOAT_EQ(one(0, 0), 0.5f);

  DenseMatrix wide(2, 3), out;
  EXPECT_FALSE(InvertMatrix(wide, &out));

  DenseMatrix zero(3, 3);
  // With every singular value zero, no direction is inverted and the result is zero, still
  // reported as success.
  ASSERT_TRUE(InvertMatrix(zero, &out));
  EXPECT_TRUE(ToEigen(out).isZero());

  // Random entries lie in [-1, 1], so each diagonal entry is at least 3, which keeps the matrix
  // away from singular in practice.
  Eigen::MatrixXf a =
      Eigen::MatrixXf::Random(4, 4) + 4 * Eigen::MatrixXf::Identity(4, 4);
  ASSERT_TRUE(InvertMatrix(FromEigen(a), &out));
  EXPECT_TRUE(ToEigen(out).isApprox(a.inverse(), 1e-4f));

  // Rank one: the pseudo-inverse drops the null directions.
  Eigen::MatrixXf rank1(2, 2);
  // The singular values are 5 and 0, so the pseudo-inverse is the matrix divided by 25: 0.04,
  // 0.08, 0.08, 0.16.
  rank1 << 1, 2, 2, 4;
  ASSERT_TRUE(InvertMatrix(FromEigen(rank1), &out));
  Eigen::MatrixXf expected =
      rank1.completeOrthogonalDecomposition().pseudoInverse();
  EXPECT_TRUE(ToEigen(out).isApprox(expected, 1e-4f));
}

}  // namespace
}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
