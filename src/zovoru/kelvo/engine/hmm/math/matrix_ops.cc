/*
 * Keeps float matrices in one heap block and multiplies, decomposes and inverts them. Inversion
 * factors a copy of its input into U, w and V, clears negligible singular values, then multiplies
 * V diag(1/w) by U transposed. Eigen does the factoring in double precision; U and V are narrowed
 * back to float, while w stays double.
 */
#include "zovoru/kelvo/engine/hmm/math/matrix_ops.h"

#include <algorithm>
#include <cstring>

#include "Eigen/Dense"
#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// The member defaults leave data_ null, so the assignment takes its allocating branch.
DenseMatrix::DenseMatrix(const DenseMatrix& other) { *this = other; }

DenseMatrix& DenseMatrix::operator=(const DenseMatrix& other) {
  if (this == &other) return *this;
  // A buffer of the same shape is reused. Otherwise the old one goes first, so Resize does not
  // copy values about to be overwritten.
  if (rows_ != other.rows_ || cols_ != other.cols_ || data_ == nullptr) {
    if (owns_) delete[] data_;
    data_ = nullptr;
    rows_ = cols_ = 0;
    owns_ = true;
    if (other.data_ != nullptr) Resize(other.rows_, other.cols_);
  }
  if (other.data_ != nullptr) {
    std::memcpy(data_, other.data_,
                sizeof(float) * static_cast<size_t>(rows_) * cols_);
  }
  return *this;
}

DenseMatrix::~DenseMatrix() {
  if (owns_) delete[] data_;
}

void DenseMatrix::Resize(uint32 rows, uint32 cols) {
  const size_t count = static_cast<size_t>(rows) * cols;
  if (data_ == nullptr) {
    // A zero count still allocates one float, so empty() is false for a 0 x n matrix.
    data_ = new float[count == 0 ? 1 : count]();
    rows_ = rows;
    cols_ = cols;
    return;
  }
  if (rows == rows_ && cols == cols_) return;
  float* fresh = new float[count == 0 ? 1 : count]();
  const uint32 keep_rows = std::min(rows, rows_);
  const uint32 keep_cols = std::min(cols, cols_);
  // Rows move one by one because the stride changes from cols_ to cols.
  for (uint32 i = 0; i < keep_rows; ++i) {
    std::memcpy(fresh + static_cast<size_t>(i) * cols,
                data_ + static_cast<size_t>(i) * cols_,
                sizeof(float) * keep_cols);
  }
  if (owns_) delete[] data_;
  data_ = fresh;
  rows_ = rows;
  cols_ = cols;
}

bool MultiplyMatrices(const DenseMatrix& a, const DenseMatrix& b,
                      DenseMatrix* c) {
  if (a.cols() != b.rows()) {
    KELVO_LOG_ERROR("Wrong matrix dimensions!");
    return false;
  }
  // c must be a different object from a and b, which are still read while c is filled.
  c->Resize(a.rows(), b.cols());
  for (uint32 i = 0; i < a.rows(); ++i) {
    for (uint32 j = 0; j < b.cols(); ++j) {
      float sum = 0.0f;
      for (uint32 k = 0; k < a.cols(); ++k) sum += a(i, k) * b(k, j);
      (*c)(i, j) = sum;
    }
  }
  return true;
}

void SingularValueDecomposition(DenseMatrix* a, std::vector<double>* w,
                                DenseMatrix* v) {
  const uint32 m = a->rows();
  const uint32 n = a->cols();
  if (w->empty()) w->resize(n);
  if (v->empty()) v->Resize(n, n);
  // A mismatch leaves a unchanged, and the caller gets no status, only the log.
  if (w->size() != n || v->rows() != n || v->cols() != n) {
    KELVO_LOG_ERROR("Wrong output dimensions for the decomposition");
    return;
  }
  if (m == 0 || n == 0) return;
  Eigen::MatrixXd input(m, n);
  for (uint32 i = 0; i < m; ++i) {
    for (uint32 j = 0; j < n; ++j) input(i, j) = (*a)(i, j);
  }
  // The thin form gives min(m, n) columns; pad U and V with zero columns
  // and w with zeros when m < n, so the shapes stay m x n and n x n.
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(
      input, Eigen::ComputeThinU | Eigen::ComputeFullV);
  const Eigen::MatrixXd& u = svd.matrixU();
  const Eigen::MatrixXd& vv = svd.matrixV();
  const Eigen::VectorXd& s = svd.singularValues();
  // For a 2 x 3 input U has two columns, so column 2 of a and w[2] become 0.
  for (uint32 i = 0; i < m; ++i) {
    for (uint32 j = 0; j < n; ++j) {
      (*a)(i, j) = j < u.cols() ? static_cast<float>(u(i, j)) : 0.0f;
    }
  }
  for (uint32 j = 0; j < n; ++j) {
    (*w)[j] = j < s.size() ? s(j) : 0.0;
    for (uint32 i = 0; i < n; ++i) (*v)(i, j) = static_cast<float>(vv(i, j));
  }
}

bool InvertMatrix(const DenseMatrix& input, DenseMatrix* output) {
  if (input.rows() != input.cols()) {
    KELVO_LOG_ERROR("Matrix inversion is only for square matrix");
    return false;
  }
  const uint32 n = input.rows();
  DenseMatrix u(input);
  if (u.empty()) u.Resize(n, n);
  std::vector<double> w;
  DenseMatrix v;
  SingularValueDecomposition(&u, &w, &v);
  double w_max = 0.0;
  for (double x : w) w_max = std::max(w_max, x);
  // The cutoff scales with the largest value. For an all-zero matrix it is 0 and clears nothing,
  // so the w[j] > 0.0 test below is what prevents a division by zero.
  for (double& x : w) {
    if (x < w_max * 1e-8) x = 0.0;
  }
  DenseMatrix t(n, n);
  for (uint32 i = 0; i < n; ++i) {
    for (uint32 j = 0; j < n; ++j) {
      t(i, j) = w[j] > 0.0 ? static_cast<float>(v(i, j) / w[j]) : 0.0f;
    }
  }
  if (output->empty() || output->rows() != n || output->cols() != n) {
    output->Resize(n, n);
  }
  // u(j, k) reads U transposed. The input was copied into u, so output may overwrite it here.
  for (uint32 i = 0; i < n; ++i) {
    for (uint32 j = 0; j < n; ++j) {
      float sum = 0.0f;
      for (uint32 k = 0; k < n; ++k) sum += t(i, k) * u(j, k);
      (*output)(i, j) = sum;
    }
  }
  return true;
}

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru
