#include "zovoru/nusk/utils/quantization_utils.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nusk {
namespace {

// Offset of a range in the direct formula: round(min * 255 / R).
int64 Offset(float min, float max) {
  float r = max - min;
  if (r == 0) r = -0.1f;
  return static_cast<int64>(std::round(min * (255.0f / r)));
}

TEST(QuantizationUtilsTest, RangesAndCodes) {
  const float values[] = {1, 2, 3, 4, 100};
  float min, max;
  ComputeRange(values, 5, 50, &min, &max);
  EXPECT_EQ(3, min);
  EXPECT_EQ(4, max);
  ComputeRange(values, 5, 100, &min, &max);
  EXPECT_EQ(1, min);
  EXPECT_EQ(100, max);
  uint8 codes[5];
  QuantizeToUint8(values, 5, 50, codes, &min, &max);
  const uint8 expected[] = {0, 0, 0, 255, 255};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], codes[i]) << i;

  // Halves round away from zero (range 0 to 255: scale 1, offset 0).
  const float halves[] = {0, 255, 0.5f, 1.5f, 2.5f, 254.5f, 100.49999f, 7.5f};
  uint8 half_codes[8];
  QuantizeToUint8(halves, 8, 100, half_codes, &min, &max);
  const uint8 rounded[] = {0, 255, 1, 2, 3, 255, 100, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rounded[i], half_codes[i]) << i;

  // A collapsed range is -0.1 wide.
  const float same[] = {0.25f, 0.25f};
  QuantizeToUint8(same, 2, 100, codes, &min, &max);
  EXPECT_EQ(0, codes[0]);
  float back;
  DequantizeFromUint8(codes, 1, min, max, &back);
  EXPECT_NEAR(0.25f, back, 1.0f / 5100);

  const uint8 code = 200;
  DequantizeFromUint8(&code, 1, -1, 1, &back);
  EXPECT_FLOAT_EQ(72 / 127.5f, back);
  DequantizeFromUint8Linear(&code, 1, -1, 1, &back);
  EXPECT_FLOAT_EQ(200 * (2.0f / 255) - 1, back);
}

TEST(QuantizationUtilsTest, HugeValuesGetEndCodes) {
  // Values whose scaled code lies far beyond the integer range clamp to the
  // end codes instead of converting with undefined behaviour.
  const float values[] = {0, 1, 3e38f};
  uint8 codes[4];
  float min, max;
  QuantizeToUint8(values, 3, 66.7f, codes, &min, &max);
  EXPECT_EQ(0, codes[2]);
  const float wide[] = {-1, 1, 1e30f, -1e30f};
  QuantizeToUint8(wide, 4, 50, codes, &min, &max);
  EXPECT_EQ(255, codes[2]);
  EXPECT_EQ(0, codes[3]);
}

TEST(QuantizationUtilsDeathTest, RangeChecks) {
  const float v[] = {1};
  float min, max;
  EXPECT_DEATH(ComputeRange(v, 0, 100, &min, &max), "size > 0");
  EXPECT_DEATH(ComputeRange(v, 1, 0, &min, &max), "percentile_in_range > 0");
  EXPECT_DEATH(ComputeRange(v, 1, 100.5f, &min, &max),
               "percentile_in_range <= 100");
}

// The direct integer formula of C(i, j) for every layout combination.
struct Operands {
  int m, n, k;
  std::vector<uint8> a, b;
  float a_min, a_max, b_min, b_max;
};

int64 Code(const std::vector<uint8>& x, bool row_major, int r, int c, int rows,
           int cols) {
  return row_major ? x[r * cols + c] : x[r + c * rows];
}

double Direct(const Operands& o, bool ta, bool tb, bool tc, int i, int j) {
  const int64 oa = Offset(o.a_min, o.a_max), ob = Offset(o.b_min, o.b_max);
  int64 sum = 0;
  for (int p = 0; p < o.k; ++p) {
    sum += (Code(o.a, ta != tc, i, p, o.m, o.k) + oa) *
           (Code(o.b, tb != tc, p, j, o.k, o.n) + ob);
  }
  return static_cast<double>(sum);
}

Operands Random(int m, int n, int k, uint32 seed) {
  std::mt19937 rng(seed);
  Operands o{m, n, k, {}, {}, -0.7f, 1.3f, -2.0f, 0.5f};
  for (int i = 0; i < m * k; ++i) o.a.push_back(rng() & 0xFF);
  for (int i = 0; i < k * n; ++i) o.b.push_back(rng() & 0xFF);
  return o;
}

TEST(QuantizedProductTest, EveryLayoutMatchesTheIntegerFormula) {
  // Small shapes, and shapes long enough for the vector kernels (with
  // tails) in both the one-column and the few-column case.
  for (const auto& shape : {std::vector<int>{5, 3, 7},
                            {1, 4, 6},
                            {4, 1, 9},
                            {3, 2, 0},
                            {70, 1, 300},
                            {33, 3, 517}}) {
    const Operands o = Random(shape[0], shape[1], shape[2], 17);
    const float d =
        (255.0f / (o.a_max - o.a_min)) * (255.0f / (o.b_max - o.b_min));
    for (int flags = 0; flags < 8; ++flags) {
      const bool ta = flags & 1, tb = flags & 2, tc = flags & 4;
      std::vector<float> c(o.m * o.n, -1);
      MultiplyQuantizedMatrices(ta, tb, tc, o.m, o.n, o.k, o.a.data(), o.a_min,
                                o.a_max, o.b.data(), o.b_min, o.b_max,
                                c.data());
      for (int i = 0; i < o.m; ++i) {
        for (int j = 0; j < o.n; ++j) {
          const float got = tc ? c[i * o.n + j] : c[i + j * o.m];
          EXPECT_FLOAT_EQ(static_cast<float>(Direct(o, ta, tb, tc, i, j)) / d,
                          got)
              << flags << " " << i << " " << j;
        }
      }
    }
  }
  // The documented single example.
  const uint8 a = 200, b = 255;
  float c;
  MultiplyQuantizedMatrices(false, false, false, 1, 1, 1, &a, -1, 1, &b, 0, 1,
                            &c);
  EXPECT_FLOAT_EQ(18360 / 32512.5f, c);
}

TEST(QuantizedProductTest, LargeSumsAreExact) {
  // Ranges far from 0 make offsets of about 25000; with k = 4096 the sums
  // leave the 32-bit range.
  const int k = 4096;
  std::vector<uint8> a(k, 255), b(k, 255);
  float c;
  MultiplyQuantizedMatrices(false, false, false, 1, 1, k, a.data(), 100, 101,
                            b.data(), 100, 101, &c);
  const int64 oa = Offset(100, 101);
  const double sum = static_cast<double>(k) * (255 + oa) * (255 + oa);
  EXPECT_NEAR(sum / (255.0 * 255.0), c, 1e-6 * c);
  EXPECT_GT(sum, 4.0e9);
}

TEST(QuantizedProductTest, OptimizedMatchesTheIntegerFormula) {
  const uint8 a = 255, b = 255;
  uint8 c = 0;
  MultiplyQuantizedMatricesOptimized(false, false, false, 1, 1, 1, &a, 0, 1, &b,
                                     0, 2, &c, 0, 4);
  EXPECT_EQ(127, c);
  // Shapes as above; the wide result range on many columns gives a
  // multiplier small enough for gemmlowp's 32-bit arithmetic.
  struct Case {
    int m, n, k;
    float c_min, c_max;
  };
  for (const Case& shape :
       {Case{6, 3, 20, -3, 4}, Case{1, 5, 8, -3, 4}, Case{7, 1, 3, -3, 4},
        Case{70, 1, 300, -3, 4}, Case{5, 17, 9, -3, 4},
        Case{5, 17, 9, -3000, 4000}, Case{40, 20, 33, -3000, 4000}}) {
    const Operands o = Random(shape.m, shape.n, shape.k, 5);
    const float c_min = shape.c_min, c_max = shape.c_max;
    // Parameters as the product computes them.
    const float unit =
        ((o.a_max - o.a_min) / 255) * ((o.b_max - o.b_min) / 255);
    const int64 c_offset = -static_cast<int64>(std::round(c_min / unit));
    const int64 c_mult = static_cast<int64>(
        std::round((unit * 255 / (c_max - c_min)) * 2097152.0f));
    for (int flags = 0; flags < 8; ++flags) {
      const bool ta = flags & 1, tb = flags & 2, tc = flags & 4;
      std::vector<uint8> out(o.m * o.n);
      MultiplyQuantizedMatricesOptimized(ta, tb, tc, o.m, o.n, o.k, o.a.data(),
                                         o.a_min, o.a_max, o.b.data(), o.b_min,
                                         o.b_max, out.data(), c_min, c_max);
      for (int i = 0; i < o.m; ++i) {
        for (int j = 0; j < o.n; ++j) {
          const int64 acc = static_cast<int64>(Direct(o, ta, tb, tc, i, j));
          int64 code = ((acc + c_offset) * c_mult + (1 << 20)) >> 21;
          code = std::max<int64>(0, std::min<int64>(255, code));
          EXPECT_EQ(code, tc ? out[i * o.n + j] : out[i + j * o.m])
              << flags << " " << i << " " << j;
        }
      }
    }
  }
}

TEST(QuantizedProductTest, OptimizedSaturatesFarOutsideTheRange) {
  // Products thousands of times beyond the result range: formed in 32 bits,
  // (sum + offset) x multiplier would wrap around and give arbitrary codes.
  const int k = 64;
  for (int n : {1, 16}) {
    const std::vector<uint8> a(k, 255), b(static_cast<size_t>(k) * n, 255);
    std::vector<uint8> c(n, 7);
    MultiplyQuantizedMatricesOptimized(false, false, false, 1, n, k, a.data(),
                                       0, 1, b.data(), 0, 1, c.data(), 0,
                                       0.001f);
    for (uint8 code : c) EXPECT_EQ(255, code) << n;
    // With A's values all -1 the products lie far below the range.
    MultiplyQuantizedMatricesOptimized(false, false, false, 1, n, k, a.data(),
                                       -2, -1, b.data(), 0, 1, c.data(), 0,
                                       0.001f);
    for (uint8 code : c) EXPECT_EQ(0, code) << n;
  }
}

TEST(QuantizedProductTest, RangesFarFromZeroAreExact) {
  // B's offset beyond 16 bits (about 2.6e5); both offsets about 2.6e8, so
  // that the sums leave the 64-bit range; A's offset about 2e9 against
  // B values near 2^15 over a long k, so that the offset term does.
  struct Case {
    float a_min, b_min;
    int m, k;
  };
  std::mt19937 rng(3);
  for (const Case& t : {Case{-1, 1000, 3, 4096}, Case{1e6f, 1e6f, 3, 4096},
                        Case{8e6f, 125.5f, 1, 80000}}) {
    std::vector<uint8> a(static_cast<size_t>(t.m) * t.k), b(t.k);
    for (uint8& x : a) x = rng() & 0xFF;
    for (uint8& x : b) x = rng() & 0xFF;
    const float a_max = t.a_min + (t.a_min < 0 ? 2 : 1), b_max = t.b_min + 1;
    const int64 oa = Offset(t.a_min, a_max), ob = Offset(t.b_min, b_max);
    std::vector<float> c(t.m);
    MultiplyQuantizedMatrices(false, false, false, t.m, 1, t.k, a.data(),
                              t.a_min, a_max, b.data(), t.b_min, b_max,
                              c.data());
    const double d = (255.0 / (a_max - t.a_min)) * 255.0;
    for (int i = 0; i < t.m; ++i) {
      double sum = 0;
      for (int p = 0; p < t.k; ++p) {
        sum += static_cast<double>(a[i + static_cast<size_t>(p) * t.m] + oa) *
               static_cast<double>(b[p] + ob);
      }
      EXPECT_NEAR(sum / d, c[i], 1e-6 * std::fabs(sum / d))
          << t.a_min << " " << i;
    }
  }
}

TEST(QuantizedProductTest, OptimizedTinyOperandRangeKeepsItsScale) {
  // B's values are all below 1e-14 (LSTM block outputs with shut output
  // gates): one unit of the integer product is about 1e-19, so the result
  // offset -c_min / unit is far beyond 32 bits. The products are about 0
  // and must read back as such, not as c_min; a larger c_min moves the
  // codes by its share of the range.
  struct Case {
    float c_min, c_max;
  };
  for (const Case& r : {Case{-8.5f, 4.1f}, Case{-4, 4}, Case{-1, 100}}) {
    for (int n : {1, 17}) {
      const int m = 4, k = 8;
      Operands w{m, n, k, {}, {}, -0.5f, 0.75f, -6e-17f, 8.8e-15f};
      std::mt19937 rng(n);
      for (int i = 0; i < m * k; ++i) w.a.push_back(rng() & 0xFF);
      for (int i = 0; i < k * n; ++i) w.b.push_back(rng() & 0xFF);
      std::vector<uint8> codes(m * n);
      MultiplyQuantizedMatricesOptimized(
          false, false, false, m, n, k, w.a.data(), w.a_min, w.a_max,
          w.b.data(), w.b_min, w.b_max, codes.data(), r.c_min, r.c_max);
      std::vector<float> got(m * n);
      DequantizeFromUint8(codes.data(), m * n, r.c_min, r.c_max, got.data());
      // Half a step of rounding and half a step between where the product
      // places a code and where the reading puts it.
      const float step = (r.c_max - r.c_min) / 255;
      for (int i = 0; i < m * n; ++i) {
        EXPECT_NEAR(0, got[i], step) << r.c_min << " " << n << " " << i;
      }
    }
  }
}

TEST(QuantizedProductTest, OptimizedHugeMultiplierIsClamped) {
  // A tiny result range asks for a multiplier far beyond 32 bits; it is
  // clamped in float before the conversion (which would be undefined), so
  // a zero product still gives code 0.
  const uint8 a[] = {0, 0}, b[] = {0, 0};
  uint8 c[4] = {9, 9, 9, 9};
  MultiplyQuantizedMatricesOptimized(false, false, false, 2, 2, 1, a, 0, 1, b,
                                     0, 1, c, 0, 1e-9f);
  for (uint8 code : c) EXPECT_EQ(0, code);
}

}  // namespace
}  // namespace nusk
