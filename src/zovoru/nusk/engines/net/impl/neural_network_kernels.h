// Float kernels of the layers: matrix products on weight views stored in
// either order, block copies and additions, the LSTM element-wise steps and
// the dense element-wise operations. Matrices are column-major; a column is
// one batch slot, a row one unit.
#ifndef ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_KERNELS_H_
#define ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_KERNELS_H_

#include "Eigen/Core"
#include "base/integral_types.h"

namespace nusk {

// Dense float matrix with 16-byte-aligned storage.
using MatrixFloat = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic>;
// A block of a larger column-major matrix (its own outer stride).
using BlockFloat = Eigen::Map<MatrixFloat, 0, Eigen::OuterStride<>>;
using ConstBlockFloat = Eigen::Map<const MatrixFloat, 0, Eigen::OuterStride<>>;

// Parameter forms that accept maps and blocks alike.
using BlockRef = Eigen::Ref<MatrixFloat, 0, Eigen::OuterStride<>>;
using ConstBlockRef = Eigen::Ref<const MatrixFloat, 0, Eigen::OuterStride<>>;

inline BlockFloat MakeBlock(float* data, int64 rows, int64 cols, int64 stride) {
  return BlockFloat(data, rows, cols, Eigen::OuterStride<>(stride));
}
inline ConstBlockFloat MakeConstBlock(const float* data, int64 rows, int64 cols,
                                      int64 stride) {
  return ConstBlockFloat(data, rows, cols, Eigen::OuterStride<>(stride));
}

// A rows x cols weight matrix read in place: row-major (the weights of one
// output unit contiguous) or column-major.
struct WeightView {
  const float* data = nullptr;
  int32 rows = 0;
  int32 cols = 0;
  bool row_major = false;
};

// The clamped activations: the argument is clamped to [-30, 30].
float LogisticFloat(float x);
float TanhFloat(float x);

// D = rows [start, start + count) of W times X (X has W's column count of
// rows). With min and max given, they receive D's smallest and largest
// element (left unchanged when D is empty).
MatrixFloat ProductWithRange(const WeightView& w, int32 start, int32 count,
                             const ConstBlockRef& x, float* min, float* max);

// B += M element-wise (equal shapes).
void AddToBlockFloat(BlockRef b, const MatrixFloat& m);
// B1 = B2 element-wise (equal shapes).
void CopyBlockFloat(BlockRef dst, const ConstBlockRef& src);
// dst(i) = src(i), i < n.
void CopyVectorFloat(float* dst, const float* src, int64 n);

// D(i, j) = G(i, j) + p(i) * C(i, j); D is resized to G's shape.
void AddPeepholeFloat(const ConstBlockRef& g, const float* p,
                      const ConstBlockRef& c, MatrixFloat* d);
// C(i, j) = clamp(Logistic(I'(i, j)) * Tanh(Gc(i, j)) + F(i, j) * C(i, j),
// -L, L), the upper bound first.
void UpdateLstmCellFloat(const MatrixFloat& f, const MatrixFloat& i_prime,
                         const ConstBlockRef& g_cell, BlockRef c, float limit);
// H(i, j) = Logistic(O'(i, j)) * Tanh(C(i, j)).
void ComputeLstmOutputFloat(const MatrixFloat& o_prime, const ConstBlockRef& c,
                            BlockRef h);

// Sum over i of exp(x(i) - c); 0 for n == 0.
float SumShiftedExpFloat(const float* x, int64 n, float c);
// x(i) -= c.
void SubtractScalarFloat(float* x, int64 n, float c);
// B(i, j) = max(B(i, j), 0).
void RectifyBlockFloat(BlockRef b);

}  // namespace nusk

#endif  // ZOVORU_NUSK_ENGINES_NET_IMPL_NEURAL_NETWORK_KERNELS_H_
