// Small dense single-precision matrices and the operations the speaker
// transforms need: products, the singular value decomposition and the
// pseudo-inverse built on it.
#ifndef ZOVORU_KELVO_ENGINE_HMM_MATH_MATRIX_OPS_H_
#define ZOVORU_KELVO_ENGINE_HMM_MATH_MATRIX_OPS_H_

#include <vector>

#include "base/integral_types.h"

namespace zovoru {
namespace kelvo {
namespace hmm {

// A row-major matrix of floats; element (i, j) at data[i * cols + j].
class DenseMatrix {
 public:
  DenseMatrix() = default;
  DenseMatrix(uint32 rows, uint32 cols) { Resize(rows, cols); }
  DenseMatrix(const DenseMatrix& other);
  DenseMatrix& operator=(const DenseMatrix& other);
  ~DenseMatrix();

  // Zero-filled on first allocation; otherwise keeps the overlapping block
  // and zeroes the rest. Same shape: nothing changes.
  void Resize(uint32 rows, uint32 cols);

  float& operator()(uint32 i, uint32 j) { return data_[i * cols_ + j]; }
  float operator()(uint32 i, uint32 j) const { return data_[i * cols_ + j]; }
  uint32 rows() const { return rows_; }
  uint32 cols() const { return cols_; }
  bool empty() const { return data_ == nullptr; }
  float* data() { return data_; }
  const float* data() const { return data_; }

 private:
  float* data_ = nullptr;
  uint32 rows_ = 0;
  uint32 cols_ = 0;
  bool owns_ = true;
};

// c = a * b. False (c unchanged) when a's columns differ from b's rows.
bool MultiplyMatrices(const DenseMatrix& a, const DenseMatrix& b,
                      DenseMatrix* c);

// The pseudo-inverse of a square matrix, singular values below 1e-8 of the
// largest dropped. `output` may be `input`.
bool InvertMatrix(const DenseMatrix& input, DenseMatrix* output);

// Decomposes the m x n matrix `a` as U diag(w) V^T: `a` is replaced by U
// (m x n), `w` gets the n non-negative singular values (unsorted) and `v`
// the n x n matrix V. A non-empty `w` or `v` must already have n values or
// n x n elements.
void SingularValueDecomposition(DenseMatrix* a, std::vector<double>* w,
                                DenseMatrix* v);

}  // namespace hmm
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_HMM_MATH_MATRIX_OPS_H_
