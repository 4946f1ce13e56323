/*
 * Arithmetic behind the layers, written with Eigen. Weights and blocks are wrapped in maps and
 * refs over the caller's storage, so updates to a block land directly in the caller's buffer,
 * while products are returned as new matrices. The kernels keep no state between calls. The LSTM
 * steps build on the two clamped activations, and the caller has to supply matching shapes.
 */
#include "zovoru/nusk/engines/net/impl/neural_network_kernels.h"

#include <algorithm>
#include <cmath>

namespace nusk {
namespace {

using RowMajorMap =
    Eigen::Map<const Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic,
                                   Eigen::RowMajor>>;
using ColMajorMap = Eigen::Map<const MatrixFloat>;

template <typename W>
MatrixFloat Product(const W& w, const ConstBlockRef& x) {
  // The result is a fresh matrix that overlaps neither operand, which is what makes noalias()
  // valid in both branches.
  MatrixFloat d(w.rows(), x.cols());
  if (x.cols() == 1) {
    // Matrix-vector product.
    d.setZero();
    // This accumulates, so the column must have been zeroed first.
    d.col(0).noalias() += w * x.col(0);
  } else {
    d.noalias() = w * x;
  }
  return d;
}

}  // namespace

float LogisticFloat(float x) {
  // std::max returns its first argument when the comparison is false, so a NaN becomes -30 here.
  x = std::min(30.0f, std::max(-30.0f, x));
  return 1.0f / (1.0f + std::exp(-x));
}

float TanhFloat(float x) {
  // Without the clamp a large x would make e infinite and the quotient NaN. At x = 30, e is
  // exp(60), about 1.1e26, still finite in float, and the result rounds to 1.
  x = std::min(30.0f, std::max(-30.0f, x));
  const float e = std::exp(2 * x);
  return (e - 1) / (e + 1);
}

MatrixFloat ProductWithRange(const WeightView& w, int32 start, int32 count,
                             const ConstBlockRef& x, float* min, float* max) {
  MatrixFloat d;
  if (w.row_major) {
    // The map reads the weights in place, and middleRows limits the work to the requested output
    // units, so disjoint ranges can be computed separately.
    d = Product(RowMajorMap(w.data, w.rows, w.cols).middleRows(start, count),
                x);
  } else {
    d = Product(ColMajorMap(w.data, w.rows, w.cols).middleRows(start, count),
                x);
  }
  // Only min is tested, so max must be given whenever min is. Eigen's minCoeff needs at least one
  // element.
  if (min != nullptr && d.size() > 0) {
    *min = d.minCoeff();
    *max = d.maxCoeff();
  }
  return d;
}

// The ref is passed by value but points at the caller's storage, and it cannot be resized to fit
// m.
void AddToBlockFloat(BlockRef b, const MatrixFloat& m) { b += m; }

void CopyBlockFloat(BlockRef dst, const ConstBlockRef& src) { dst = src; }

// dst must not start inside the source range, as std::copy runs forward.
void CopyVectorFloat(float* dst, const float* src, int64 n) {
  std::copy(src, src + n, dst);
}

void AddPeepholeFloat(const ConstBlockRef& g, const float* p,
                      const ConstBlockRef& c, MatrixFloat* d) {
  d->resize(g.rows(), g.cols());
  const Eigen::Map<const Eigen::VectorXf> pv(p, g.rows());
  for (Eigen::Index j = 0; j < g.cols(); ++j) {
    d->col(j) = g.col(j) + pv.cwiseProduct(c.col(j));
  }
}

void UpdateLstmCellFloat(const MatrixFloat& f, const MatrixFloat& i_prime,
                         const ConstBlockRef& g_cell, BlockRef c, float limit) {
  for (Eigen::Index j = 0; j < c.cols(); ++j) {
    for (Eigen::Index i = 0; i < c.rows(); ++i) {
      // f is used as given, so it must already be activated, whereas i_prime and g_cell are raw
      // sums. With i_prime = 0, g_cell = 0, f = 0.5 and c = 4, v is 0.5 * 0 + 2 = 2, and a limit
      // of 1 stores 1.
      const float v = LogisticFloat(i_prime(i, j)) * TanhFloat(g_cell(i, j)) +
                      f(i, j) * c(i, j);
      c(i, j) = std::max(-limit, std::min(limit, v));
    }
  }
}

void ComputeLstmOutputFloat(const MatrixFloat& o_prime, const ConstBlockRef& c,
                            BlockRef h) {
  for (Eigen::Index j = 0; j < h.cols(); ++j) {
    for (Eigen::Index i = 0; i < h.rows(); ++i) {
      h(i, j) = LogisticFloat(o_prime(i, j)) * TanhFloat(c(i, j));
    }
  }
}

float SumShiftedExpFloat(const float* x, int64 n, float c) {
  if (n <= 0) return 0;
  if (n < 4) {
    float sum = std::exp(x[0] - c);
    for (int64 i = 1; i < n; ++i) sum += std::exp(x[i] - c);
    return sum;
  }
  // Largest multiple of 4 not above n: for n = 10 the array expression covers 8 elements and the
  // loop below adds the last 2.
  const int64 whole = n / 4 * 4;
  const Eigen::Map<const Eigen::ArrayXf> head(x, whole);
  float sum = (head - c).exp().sum();
  for (int64 i = whole; i < n; ++i) sum += std::exp(x[i] - c);
  return sum;
}

void SubtractScalarFloat(float* x, int64 n, float c) {
  Eigen::Map<Eigen::ArrayXf>(x, n) -= c;
}

void RectifyBlockFloat(BlockRef b) { b = b.cwiseMax(0.0f); }

}  // namespace nusk
