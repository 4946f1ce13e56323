#include "zovoru/nusk/utils/quantization_utils.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Eigen/Core"
#include "base/logging.h"
#include "gemmlowp/eight_bit_int_gemm/eight_bit_int_gemm.h"

namespace nusk {
namespace {

// max - min, with a range that compares equal to 0 widened to -0.1.
float Range(float min, float max) {
  float range = max - min;
  if (range == 0) range = static_cast<float>(static_cast<double>(range) - 0.1);
  return range;
}

// A float converted to int32 after clamping it to the int32 range (NaN
// becomes 0), so that no conversion is undefined.
int32 SaturatingToInt(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483520.0f) return 2147483520;  // largest float below 2^31
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32>(x);
}

// A code from its float value before clamping, clamped to 0..255 in float
// so that NaN and huge values convert safely.
uint8 ClampCode(float t) {
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 255) return 255;
  return static_cast<uint8>(static_cast<int>(t));
}

// The code offset o of a range: -(int) z with z the zero code.
int32 CodeOffset(float min, float scale) {
  const float zero =
      std::round(0.0f * scale) -
      static_cast<float>(SaturatingToInt(std::round(min * scale)));
  return -SaturatingToInt(zero);
}

template <typename T>
using IntMatrix = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
using Uint8ColMap =
    Eigen::Map<const Eigen::Matrix<uint8, Eigen::Dynamic, Eigen::Dynamic>>;
using Uint8RowMap =
    Eigen::Map<const Eigen::Matrix<uint8, Eigen::Dynamic, Eigen::Dynamic,
                                   Eigen::RowMajor>>;

// The rows x cols matrix of codes plus `offset`, widened to T.
template <typename T>
IntMatrix<T> OffsetMatrix(const uint8* codes, int rows, int cols,
                          bool row_major, int32 offset) {
  if (row_major) {
    return (Uint8RowMap(codes, rows, cols).cast<T>().array() + T{offset})
        .matrix();
  }
  return (Uint8ColMap(codes, rows, cols).cast<T>().array() + T{offset})
      .matrix();
}

// c = A' x B' / divisor in C's order, the exact sums formed in T; a single
// row or column takes the vector route.
template <typename T>
void ScaledProduct(const IntMatrix<T>& lhs, const IntMatrix<T>& rhs,
                   bool transpose_c, float divisor, float* c) {
  IntMatrix<T> product(lhs.rows(), rhs.cols());
  if (lhs.rows() == 1) {
    product.noalias() = lhs.row(0) * rhs;
  } else if (rhs.cols() == 1) {
    product.noalias() = lhs * rhs.col(0);
  } else {
    product.noalias() = lhs * rhs;
  }
  const int64 m = product.rows(), n = product.cols();
  for (int64 j = 0; j < n; ++j) {
    for (int64 i = 0; i < m; ++i) {
      c[transpose_c ? i * n + j : j * m + i] =
          static_cast<float>(product(i, j)) / divisor;
    }
  }
}

}  // namespace

bool LessByDistance(MeanDeviation a, MeanDeviation b) {
  return a.distance < b.distance;
}

void ComputeRange(const float* values, int size, float percentile_in_range,
                  float* min, float* max) {
  CHECK(size > 0);
  CHECK(percentile_in_range > 0);
  CHECK(percentile_in_range <= 100);
  const Eigen::Map<const Eigen::VectorXf> v(values, size);
  const int in_range =
      SaturatingToInt(percentile_in_range * static_cast<float>(size) / 100.0f);
  if (in_range >= size) {
    *min = v.minCoeff();
    *max = v.maxCoeff();
    return;
  }
  const float mean = v.sum() / static_cast<float>(size);
  std::vector<MeanDeviation> deviations;
  for (int i = 0; i < size; ++i) {
    const float d = values[i] - mean;
    deviations.push_back({d < 0, std::fabs(d)});
  }
  std::sort(deviations.begin(), deviations.end(), LessByDistance);
  auto signed_deviation = [](const MeanDeviation& e) {
    return e.negative ? -e.distance : e.distance;
  };
  float lo = signed_deviation(deviations[0]);
  float hi = lo;
  for (int i = 1; i < in_range; ++i) {
    const float d = signed_deviation(deviations[i]);
    if (d < lo) {
      lo = d;
    } else if (d > hi) {
      hi = d;
    }
  }
  *min = lo + mean;
  *max = hi + mean;
}

void QuantizeToUint8(const float* values, int size, float percentile_in_range,
                     uint8* codes, float* min, float* max) {
  ComputeRange(values, size, percentile_in_range, min, max);
  const float scale = 255.0f / Range(*min, *max);
  const float offset =
      static_cast<float>(SaturatingToInt(std::round(*min * scale)));
  for (int i = 0; i < size; ++i) {
    codes[i] = ClampCode(std::round(values[i] * scale) - offset);
  }
}

void DequantizeFromUint8(const uint8* codes, int64 size, float min, float max,
                         float* values) {
  const float scale = 255.0f / Range(min, max);
  const int64 offset = SaturatingToInt(std::round(min * scale));
  for (int64 i = 0; i < size; ++i) {
    values[i] = static_cast<float>(codes[i] + offset) / scale;
  }
}

void QuantizeToUint8Linear(const float* values, int size,
                           float percentile_in_range, uint8* codes, float* min,
                           float* max) {
  ComputeRange(values, size, percentile_in_range, min, max);
  const float range = Range(*min, *max);
  for (int i = 0; i < size; ++i) {
    codes[i] = ClampCode(std::round((values[i] - *min) / range * 255.0f));
  }
}

void DequantizeFromUint8Linear(const uint8* codes, int64 size, float min,
                               float max, float* values) {
  const float step = Range(min, max) / 255.0f;
  for (int64 i = 0; i < size; ++i) {
    values[i] = static_cast<float>(codes[i]) * step + min;
  }
}

void MultiplyQuantizedMatrices(bool transpose_a, bool transpose_b,
                               bool transpose_c, int m, int n, int k,
                               const uint8* a, float a_min, float a_max,
                               const uint8* b, float b_min, float b_max,
                               float* c) {
  if (m <= 0 || n <= 0) return;
  const float scale_a = 255.0f / Range(a_min, a_max);
  const float scale_b = 255.0f / Range(b_min, b_max);
  const int32 offset_a = CodeOffset(a_min, scale_a);
  const int32 offset_b = CodeOffset(b_min, scale_b);
  const float divisor = scale_a * scale_b;
  if (k <= 0) {
    std::fill(c, c + static_cast<int64>(m) * n, 0.0f);
    return;
  }
  // A is row-major exactly when its flag differs from C's, B likewise.
  const bool a_row_major = transpose_a != transpose_c;
  const bool b_row_major = transpose_b != transpose_c;
  // Every sum lies within k x max|A'| x max|B'|: 32-bit sums only when that
  // bound fits, 64-bit sums otherwise, so no sum can overflow.
  const double bound = static_cast<double>(k) *
                       (255.0 + std::abs(static_cast<double>(offset_a))) *
                       (255.0 + std::abs(static_cast<double>(offset_b)));
  if (bound < 2147483647.0) {
    ScaledProduct(OffsetMatrix<int32>(a, m, k, a_row_major, offset_a),
                  OffsetMatrix<int32>(b, k, n, b_row_major, offset_b),
                  transpose_c, divisor, c);
  } else {
    ScaledProduct(OffsetMatrix<int64>(a, m, k, a_row_major, offset_a),
                  OffsetMatrix<int64>(b, k, n, b_row_major, offset_b),
                  transpose_c, divisor, c);
  }
}

void MultiplyQuantizedMatricesOptimized(bool transpose_a, bool transpose_b,
                                        bool transpose_c, int m, int n, int k,
                                        const uint8* a, float a_min,
                                        float a_max, const uint8* b,
                                        float b_min, float b_max, uint8* c,
                                        float c_min, float c_max) {
  const float range_a = Range(a_min, a_max);
  const float range_b = Range(b_min, b_max);
  const int32 a_offset = CodeOffset(a_min, 255.0f / range_a);
  const int32 b_offset = CodeOffset(b_min, 255.0f / range_b);
  const float unit = (range_a / 255.0f) * (range_b / 255.0f);
  const int32 c_offset = -SaturatingToInt(std::round(c_min / unit));
  const float range_c = Range(c_min, c_max);
  // The multiplier is clamped in float before it is converted.
  const int32 c_mult =
      SaturatingToInt(std::round((unit * 255.0f / range_c) * 2097152.0f));
  const bool b_row_major = transpose_b != transpose_c;
  const bool a_row_major = transpose_a != transpose_c;
  // The library computes the transpose of C as B^T x A^T.
  gemmlowp::eight_bit_int_gemm::EightBitIntGemm(
      transpose_b == transpose_c, transpose_a == transpose_c, !transpose_c, n,
      m, k, b, b_offset, b_row_major ? n : k, a, a_offset, a_row_major ? k : m,
      c, c_offset, c_mult, 21, transpose_c ? n : m,
      gemmlowp::eight_bit_int_gemm::BitDepthSetting::A8B8);
}

}  // namespace nusk
