#include "zovoru/nusk/utils/quantization_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Eigen/Core"
#include "base/logging.h"
#include "gemmlowp/eight_bit_int_gemm/eight_bit_int_gemm.h"
#include "zovoru/nusk/utils/uint8_product_kernel.h"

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

// std::round without the library call for |v| < 2^23, where the
// truncation converts exactly and v minus it is exact (a zero result may
// differ in sign, which no code tells apart).
inline float RoundHalfAway(float v) {
  if (std::fabs(v) < 8388608.0f) {  // false for NaN
    const int32 t = static_cast<int32>(v);
    const float fraction = v - static_cast<float>(t);
    return static_cast<float>(fraction >= 0.5f    ? t + 1
                              : fraction <= -0.5f ? t - 1
                                                  : t);
  }
  return std::round(v);
}

// The code offset o of a range: -(int) z with z the zero code.
int32 CodeOffset(float min, float scale) {
  const float zero =
      std::round(0.0f * scale) -
      static_cast<float>(SaturatingToInt(std::round(min * scale)));
  return -SaturatingToInt(zero);
}

using int128 = __int128;

// Columns from which the optimised product hands the work to gemmlowp (when
// its 32-bit arithmetic is provably exact); for fewer columns the direct
// kernel wins, as gemmlowp packs both operands on every call.
constexpr int32 kGemmColumns = 16;

constexpr int64 kInt62 = int64{1} << 62;

// Hands every element of the m x n product to `sink`, as the exact sum over
// p < k of (A(i, p) + a_offset) x (B(p, j) + b_offset): column by column,
// sink(j, sums, term) with sums[i] + term for row i, where the sums fit 64
// bits; element by element, sink(i, j, total), otherwise. A is m x k, B is
// k x n, each row- or column-major.
template <typename Sink>
void ExactProductSums(bool a_row_major, bool b_row_major, int32 m, int32 n,
                      int32 k, const uint8* a, int32 a_offset, const uint8* b,
                      int32 b_offset, const Sink& sink) {
  auto b_code = [&](int32 p, int32 j) -> int32 {
    return b_row_major ? b[static_cast<int64>(p) * n + j]
                       : b[p + static_cast<int64>(j) * k];
  };
  if (b_offset >= -32768 && b_offset <= 32767 - 255) {
    // Column j of B plus its offset fits 16 bits: the kernel forms the sums
    // of A x B', and A's offset adds a_offset times the sum of B'.
    thread_local std::vector<int16> column;
    thread_local std::vector<int64> sums;
    column.resize(std::max(k, 1));
    sums.resize(std::max(m, 1));
    const ProductKernel kernel = BestProductKernel();
    for (int32 j = 0; j < n; ++j) {
      int64 code_sum = 0;
      int16* const x = column.data();
      if (b_row_major) {
        for (int32 p = 0; p < k; ++p) {
          const int32 code = b_code(p, j);
          x[p] = static_cast<int16>(code + b_offset);
          code_sum += code;
        }
      } else {
        const uint8* const codes = b + static_cast<int64>(j) * k;
        for (int32 p = 0; p < k; ++p) {
          x[p] = static_cast<int16>(codes[p] + b_offset);
          code_sum += codes[p];
        }
      }
      const int64 column_sum = code_sum + int64{k} * b_offset;
      Uint8ProductSums(kernel, a, a_row_major, m, k, column.data(),
                       sums.data());
      // |sums[i]| < k x 255 x 2^15 < 2^54: with an offset term below 2^62
      // the totals fit 64 bits.
      const int128 offset_term = int128{a_offset} * column_sum;
      if (offset_term > -kInt62 && offset_term < kInt62) {
        sink(j, sums.data(), static_cast<int64>(offset_term));
      } else {
        for (int32 i = 0; i < m; ++i) sink(i, j, sums[i] + offset_term);
      }
    }
    return;
  }
  // Ranges far from 0 give offsets beyond 16 bits: direct sums.
  for (int32 j = 0; j < n; ++j) {
    for (int32 i = 0; i < m; ++i) {
      int128 total = 0;
      for (int32 p = 0; p < k; ++p) {
        const int64 a_code = a_row_major ? a[static_cast<int64>(i) * k + p]
                                         : a[i + static_cast<int64>(p) * m];
        total += (a_code + a_offset) * int64{b_code(p, j) + b_offset};
      }
      sink(i, j, total);
    }
  }
}

// The float nearest an exact sum.
float SumToFloat(int128 v) {
  if (v >= INT64_MIN && v <= INT64_MAX) {
    return static_cast<float>(static_cast<int64>(v));
  }
  return static_cast<float>(v);
}

// Element (i, j) of a dense m x n matrix, row-major when `row_major`.
template <typename T>
T* Element(T* c, int32 m, int32 n, bool row_major, int32 i, int32 j) {
  return c + (row_major ? static_cast<int64>(i) * n + j
                        : static_cast<int64>(j) * m + i);
}

// round(v x mult / 2^21), halves upward, saturated to 0..255; in 64 bits
// when the product fits, in 128 bits otherwise.
uint8 Saturate(int64 code) {
  return static_cast<uint8>(code < 0 ? 0 : code > 255 ? 255 : code);
}
uint8 ScaledCode(int128 v, int32 mult) {
  const int128 code = (v * mult + (int128{1} << 20)) >> 21;
  return Saturate(code < 0 ? -1 : code > 255 ? 256 : static_cast<int64>(code));
}
uint8 ScaledCode(int64 v, int32 mult) {
  if (v > -(int64{1} << 32) && v < (int64{1} << 32)) {
    return Saturate((v * mult + (int64{1} << 20)) >> 21);
  }
  return ScaledCode(int128{v}, mult);
}

// Writes each exact sum into C rounded to float.
struct FloatSink {
  float* c;
  int32 m, n;
  bool row_major;
  void operator()(int32 i, int32 j, int128 total) const {
    *Element(c, m, n, row_major, i, j) = SumToFloat(total);
  }
  void operator()(int32 j, const int64* sums, int64 term) const {
    if (row_major) {
      for (int32 i = 0; i < m; ++i) {
        c[static_cast<int64>(i) * n + j] = static_cast<float>(sums[i] + term);
      }
      return;
    }
    float* const column = c + static_cast<int64>(j) * m;
    for (int32 i = 0; i < m; ++i) {
      column[i] = static_cast<float>(sums[i] + term);
    }
  }
};

// Writes the code of each exact sum plus c_offset into C.
struct CodeSink {
  uint8* c;
  int32 m, n;
  bool row_major;
  int32 c_offset, c_mult;
  void operator()(int32 i, int32 j, int128 total) const {
    *Element(c, m, n, row_major, i, j) = ScaledCode(total + c_offset, c_mult);
  }
  void operator()(int32 j, const int64* sums, int64 term) const {
    // |term| < 2^62 and |sums[i]| < 2^54: no overflow.
    const int64 base = term + c_offset;
    if (row_major) {
      for (int32 i = 0; i < m; ++i) {
        c[static_cast<int64>(i) * n + j] = ScaledCode(sums[i] + base, c_mult);
      }
      return;
    }
    uint8* const column = c + static_cast<int64>(j) * m;
    for (int32 i = 0; i < m; ++i) {
      column[i] = ScaledCode(sums[i] + base, c_mult);
    }
  }
};

// Writes the code of each exact sum with the scaling in double: code
// floor((sum + offset) x mult + 0.5), saturated to 0..255. For results whose
// offset does not fit 32 bits (an operand range so narrow that one unit of
// the integer product is far below one result step).
struct WideCodeSink {
  uint8* c;
  int32 m, n;
  bool row_major;
  double offset, mult;
  uint8 Code(double sum) const {
    const double t = std::floor((sum + offset) * mult + 0.5);
    if (!(t > 0)) return 0;  // also NaN
    return t >= 255 ? 255 : static_cast<uint8>(t);
  }
  void operator()(int32 i, int32 j, int128 total) const {
    *Element(c, m, n, row_major, i, j) = Code(static_cast<double>(total));
  }
  void operator()(int32 j, const int64* sums, int64 term) const {
    for (int32 i = 0; i < m; ++i) {
      *Element(c, m, n, row_major, i, j) =
          Code(static_cast<double>(sums[i]) + static_cast<double>(term));
    }
  }
};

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
    codes[i] = ClampCode(RoundHalfAway(values[i] * scale) - offset);
  }
}

void DequantizeFromUint8(const uint8* codes, int64 size, float min, float max,
                         float* values) {
  const float scale = 255.0f / Range(min, max);
  const int64 offset = SaturatingToInt(std::round(min * scale));
  if (size <= 0) return;
  if (offset >= INT32_MIN && offset <= INT32_MAX - 255) {
    // The same sums in 32 bits convert faster.
    const int32 offset32 = static_cast<int32>(offset);
    for (int64 i = 0; i < size; ++i) {
      values[i] = static_cast<float>(codes[i] + offset32);
    }
  } else {
    for (int64 i = 0; i < size; ++i) {
      values[i] = static_cast<float>(codes[i] + offset);
    }
  }
  // Divided in a second pass, so that the divisions run as vector
  // operations (the same quotients).
  Eigen::Map<Eigen::ArrayXf>(values, size) /= scale;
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
  ExactProductSums(a_row_major, b_row_major, m, n, k, a, offset_a, b, offset_b,
                   FloatSink{c, m, n, transpose_c});
  // Each element is its sum rounded to float, then divided (one pass, so
  // that the divisions run as vector operations).
  Eigen::Map<Eigen::ArrayXf>(c, static_cast<int64>(m) * n) /= divisor;
}

void MultiplyQuantizedMatricesOptimized(bool transpose_a, bool transpose_b,
                                        bool transpose_c, int m, int n, int k,
                                        const uint8* a, float a_min,
                                        float a_max, const uint8* b,
                                        float b_min, float b_max, uint8* c,
                                        float c_min, float c_max) {
  if (m <= 0 || n <= 0) return;
  k = std::max(k, 0);
  const float range_a = Range(a_min, a_max);
  const float range_b = Range(b_min, b_max);
  const int32 a_offset = CodeOffset(a_min, 255.0f / range_a);
  const int32 b_offset = CodeOffset(b_min, 255.0f / range_b);
  const float unit = (range_a / 255.0f) * (range_b / 255.0f);
  const float rounded_offset = std::round(c_min / unit);
  const float range_c = Range(c_min, c_max);
  const bool a_row_major = transpose_a != transpose_c;
  const bool b_row_major = transpose_b != transpose_c;
  if (std::isfinite(rounded_offset) &&
      std::fabs(rounded_offset) >= 2147483648.0f) {
    // The result offset needs more than 32 bits: one unit of the product is
    // so small against c_min (an operand whose values are all tiny, such as
    // the block outputs of an LSTM whose output gates are shut) that the
    // fixed-point multiplier below would round to 0 and every result would
    // read as c_min. The same codes are formed with the scaling in double.
    ExactProductSums(
        a_row_major, b_row_major, m, n, k, a, a_offset, b, b_offset,
        WideCodeSink{c, m, n, transpose_c, -static_cast<double>(rounded_offset),
                     static_cast<double>(unit) * 255.0 / range_c});
    return;
  }
  // Negated in 64 bits: a saturated offset of -2^31 has no 32-bit
  // negation, and is clamped to the largest one instead.
  const int32 c_offset = static_cast<int32>(std::min<int64>(
      -static_cast<int64>(SaturatingToInt(rounded_offset)), 2147483647));
  // The multiplier is clamped in float before it is converted.
  const int32 c_mult =
      SaturatingToInt(std::round((unit * 255.0f / range_c) * 2097152.0f));
  // gemmlowp forms (sum + c_offset) x c_mult in 32-bit arithmetic, which is
  // exact only while every such value fits; past that it wraps around.
  const double bound = (static_cast<double>(k) *
                            (255.0 + std::abs(static_cast<double>(a_offset))) *
                            (255.0 + std::abs(static_cast<double>(b_offset))) +
                        std::abs(static_cast<double>(c_offset))) *
                       std::abs(static_cast<double>(c_mult));
  if (n >= kGemmColumns && bound < 2147483647.0) {
    // The library computes the transpose of C as B^T x A^T.
    gemmlowp::eight_bit_int_gemm::EightBitIntGemm(
        transpose_b == transpose_c, transpose_a == transpose_c, !transpose_c, n,
        m, k, b, b_offset, b_row_major ? n : k, a, a_offset,
        a_row_major ? k : m, c, c_offset, c_mult, 21, transpose_c ? n : m,
        gemmlowp::eight_bit_int_gemm::BitDepthSetting::A8B8);
    return;
  }
  // Code round((sum + c_offset) x c_mult / 2^21), halves upward, saturated
  // to 0..255; formed in 128 bits where 64 could overflow, so that results
  // far outside the range saturate on the correct side.
  ExactProductSums(a_row_major, b_row_major, m, n, k, a, a_offset, b, b_offset,
                   CodeSink{c, m, n, transpose_c, c_offset, c_mult});
}

}  // namespace nusk
