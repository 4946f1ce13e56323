#include "zovoru/nusk/utils/uint8_product_kernel.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"

// SSE2 is part of every x86-64 processor; AVX2 code is compiled for its
// own functions and chosen at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NUSK_HAVE_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace nusk {
namespace {

void PortableSums(const uint8* a, bool a_row_major, int32 m, int32 k,
                  const int16* x, int64* sums) {
  if (a_row_major) {
    for (int32 i = 0; i < m; ++i) {
      const uint8* row = a + static_cast<int64>(i) * k;
      int64 sum = 0;
      for (int32 p = 0; p < k; ++p) sum += int32{row[p]} * x[p];
      sums[i] = sum;
    }
    return;
  }
  std::fill(sums, sums + m, 0);
  for (int32 p = 0; p < k; ++p) {
    const uint8* column = a + static_cast<int64>(p) * m;
    const int32 xp = x[p];
    for (int32 i = 0; i < m; ++i) sums[i] += int32{column[i]} * xp;
  }
}

#ifdef NUSK_HAVE_X86_KERNELS

// Each 32-bit lane of _mm256_madd_epi16 gains at most 2 x 255 x 32768 per
// step; 128 steps stay below 2^31, after which the lanes are moved into
// 64-bit sums.
constexpr int32 kStepsPerSpan = 128;

__attribute__((target("avx2"))) inline int64 LaneSum(__m256i v) {
  const __m256i wide =
      _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)),
                       _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
  alignas(32) int64 t[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(t), wide);
  return t[0] + t[1] + t[2] + t[3];
}

__attribute__((target("avx2"))) inline __m256i Widen16(const uint8* p) {
  return _mm256_cvtepu8_epi16(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Dot products of four consecutive rows (row-major A, row length k) with
// x, in sums[0..3]. The accumulators are spelled out so that they stay in
// registers.
__attribute__((target("avx2"))) void DotFourRowsAvx2(const uint8* a, int32 k,
                                                     const int16* x,
                                                     int64* sums) {
  const uint8* r0 = a;
  const uint8* r1 = r0 + k;
  const uint8* r2 = r1 + k;
  const uint8* r3 = r2 + k;
  const int32 whole = k / 16 * 16;
  int64 t0 = 0, t1 = 0, t2 = 0, t3 = 0;
  for (int32 start = 0; start < whole; start += 16 * kStepsPerSpan) {
    const int32 end = std::min(whole, start + 16 * kStepsPerSpan);
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    for (int32 p = start; p < end; p += 16) {
      const __m256i xv =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + p));
      a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(Widen16(r0 + p), xv));
      a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(Widen16(r1 + p), xv));
      a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(Widen16(r2 + p), xv));
      a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(Widen16(r3 + p), xv));
    }
    t0 += LaneSum(a0);
    t1 += LaneSum(a1);
    t2 += LaneSum(a2);
    t3 += LaneSum(a3);
  }
  for (int32 p = whole; p < k; ++p) {
    t0 += int32{r0[p]} * x[p];
    t1 += int32{r1[p]} * x[p];
    t2 += int32{r2[p]} * x[p];
    t3 += int32{r3[p]} * x[p];
  }
  sums[0] = t0;
  sums[1] = t1;
  sums[2] = t2;
  sums[3] = t3;
}

__attribute__((target("avx2"))) int64 DotRowAvx2(const uint8* row, int32 k,
                                                 const int16* x) {
  const int32 whole = k / 16 * 16;
  int64 total = 0;
  for (int32 start = 0; start < whole; start += 16 * kStepsPerSpan) {
    const int32 end = std::min(whole, start + 16 * kStepsPerSpan);
    __m256i acc = _mm256_setzero_si256();
    for (int32 p = start; p < end; p += 16) {
      acc = _mm256_add_epi32(
          acc, _mm256_madd_epi16(Widen16(row + p),
                                 _mm256_loadu_si256(
                                     reinterpret_cast<const __m256i*>(x + p))));
    }
    total += LaneSum(acc);
  }
  for (int32 p = whole; p < k; ++p) total += int32{row[p]} * x[p];
  return total;
}

__attribute__((target("avx2"))) void RowMajorAvx2(const uint8* a, int32 m,
                                                  int32 k, const int16* x,
                                                  int64* sums) {
  int32 i = 0;
  for (; i + 4 <= m; i += 4) {
    DotFourRowsAvx2(a + static_cast<int64>(i) * k, k, x, sums + i);
  }
  for (; i < m; ++i) sums[i] = DotRowAvx2(a + static_cast<int64>(i) * k, k, x);
}

// The pair (x[p], x[p + 1]) in every 32-bit lane.
__attribute__((target("avx2"))) inline __m256i PairOf(const int16* x) {
  int32 pair;
  std::memcpy(&pair, x, sizeof pair);
  return _mm256_set1_epi32(pair);
}

// Adds the products of two columns (codes cp, cq of 32 rows, pair xv) to the
// four accumulators. Interleaving the two columns' bytes and widening them
// against zero gives 16-bit pairs (A(i, p), A(i, p + 1)); as the unpacks work
// within 128-bit halves, acc0 gets rows 0-3 and 16-19, acc1 rows 4-7 and
// 20-23, acc2 rows 8-11 and 24-27, acc3 rows 12-15 and 28-31.
__attribute__((target("avx2"))) inline void AddColumnPair(
    __m256i cp, __m256i cq, __m256i xv, __m256i* acc0, __m256i* acc1,
    __m256i* acc2, __m256i* acc3) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_unpacklo_epi8(cp, cq);
  const __m256i hi = _mm256_unpackhi_epi8(cp, cq);
  *acc0 = _mm256_add_epi32(
      *acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), xv));
  *acc1 = _mm256_add_epi32(
      *acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), xv));
  *acc2 = _mm256_add_epi32(
      *acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), xv));
  *acc3 = _mm256_add_epi32(
      *acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), xv));
}

// Moves the lanes of the four accumulators of AddColumnPair (32 rows) into
// total[0..31].
__attribute__((target("avx2"))) inline void AddLanes(__m256i acc0, __m256i acc1,
                                                     __m256i acc2, __m256i acc3,
                                                     int64* total) {
  alignas(32) int32 lanes[4][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), acc0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), acc1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), acc2);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), acc3);
  for (int v = 0; v < 4; ++v) {
    for (int r = 0; r < 4; ++r) {
      total[4 * v + r] += lanes[v][r];
      total[16 + 4 * v + r] += lanes[v][4 + r];
    }
  }
}

inline const __m256i* At(const uint8* p) {
  return reinterpret_cast<const __m256i*>(p);
}

// Rows [i, i + 32 x kGroups) of a column-major A (kGroups 1 or 2; with 2,
// each column's step reads a whole cache line). Each step takes two
// columns against the pair (x[p], x[p + 1]).
template <int kGroups>
__attribute__((target("avx2"))) void ColumnBlockAvx2(const uint8* a, int32 m,
                                                     int32 k, int32 i,
                                                     const int16* x,
                                                     int64* sums) {
  static_assert(kGroups == 1 || kGroups == 2, "one or two groups of 32 rows");
  const int32 pair_end = k / 2 * 2;
  int64 total[64] = {};
  for (int32 start = 0; start < pair_end; start += 2 * kStepsPerSpan) {
    const int32 end = std::min(pair_end, start + 2 * kStepsPerSpan);
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    __m256i a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    for (int32 p = start; p < end; p += 2) {
      const uint8* column = a + static_cast<int64>(p) * m + i;
      const __m256i xv = PairOf(x + p);
      AddColumnPair(_mm256_loadu_si256(At(column)),
                    _mm256_loadu_si256(At(column + m)), xv, &a0, &a1, &a2, &a3);
      if (kGroups == 2) {
        AddColumnPair(_mm256_loadu_si256(At(column + 32)),
                      _mm256_loadu_si256(At(column + m + 32)), xv, &a4, &a5,
                      &a6, &a7);
      }
    }
    AddLanes(a0, a1, a2, a3, total);
    if (kGroups == 2) AddLanes(a4, a5, a6, a7, total + 32);
  }
  if (pair_end < k) {
    const uint8* column = a + static_cast<int64>(pair_end) * m + i;
    for (int r = 0; r < 32 * kGroups; ++r) {
      total[r] += int32{column[r]} * x[pair_end];
    }
  }
  std::copy(total, total + 32 * kGroups, sums + i);
}

// Column-major A: blocks of 64 rows, then one of 32, then single rows.
__attribute__((target("avx2"))) void ColumnMajorAvx2(const uint8* a, int32 m,
                                                     int32 k, const int16* x,
                                                     int64* sums) {
  int32 i = 0;
  for (; i + 64 <= m; i += 64) ColumnBlockAvx2<2>(a, m, k, i, x, sums);
  for (; i + 32 <= m; i += 32) ColumnBlockAvx2<1>(a, m, k, i, x, sums);
  for (; i < m; ++i) {
    int64 sum = 0;
    for (int32 p = 0; p < k; ++p) {
      sum += int32{a[static_cast<int64>(p) * m + i]} * x[p];
    }
    sums[i] = sum;
  }
}

// SSE2 forms of the same loops, 128 bits wide. Each 32-bit lane gains at
// most 2 x 255 x 32768 per _mm_madd_epi16, so the row-major loop (two per
// step) moves its lanes out every 64 steps, the column-major loop (one per
// step) every 128.
constexpr int32 kSse2RowSteps = 64;

inline int64 LaneSum(__m128i v) {
  alignas(16) int32 t[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(t), v);
  return int64{t[0]} + t[1] + t[2] + t[3];
}

// Adds the products of 16 codes at `row` with x[0..15] to acc.
inline __m128i AddRow16(__m128i acc, const uint8* row, const int16* x) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  const __m128i x_lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  const __m128i x_hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8));
  acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), x_lo));
  return _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), x_hi));
}

void RowMajorSse2(const uint8* a, int32 m, int32 k, const int16* x,
                  int64* sums) {
  const int32 whole = k / 16 * 16;
  int32 i = 0;
  for (; i + 4 <= m; i += 4) {
    const uint8* r0 = a + static_cast<int64>(i) * k;
    const uint8* r1 = r0 + k;
    const uint8* r2 = r1 + k;
    const uint8* r3 = r2 + k;
    int64 t0 = 0, t1 = 0, t2 = 0, t3 = 0;
    for (int32 start = 0; start < whole; start += 16 * kSse2RowSteps) {
      const int32 end = std::min(whole, start + 16 * kSse2RowSteps);
      __m128i a0 = _mm_setzero_si128(), a1 = a0, a2 = a0, a3 = a0;
      for (int32 p = start; p < end; p += 16) {
        a0 = AddRow16(a0, r0 + p, x + p);
        a1 = AddRow16(a1, r1 + p, x + p);
        a2 = AddRow16(a2, r2 + p, x + p);
        a3 = AddRow16(a3, r3 + p, x + p);
      }
      t0 += LaneSum(a0);
      t1 += LaneSum(a1);
      t2 += LaneSum(a2);
      t3 += LaneSum(a3);
    }
    for (int32 p = whole; p < k; ++p) {
      t0 += int32{r0[p]} * x[p];
      t1 += int32{r1[p]} * x[p];
      t2 += int32{r2[p]} * x[p];
      t3 += int32{r3[p]} * x[p];
    }
    sums[i] = t0;
    sums[i + 1] = t1;
    sums[i + 2] = t2;
    sums[i + 3] = t3;
  }
  for (; i < m; ++i) {
    const uint8* row = a + static_cast<int64>(i) * k;
    int64 total = 0;
    for (int32 start = 0; start < whole; start += 16 * kSse2RowSteps) {
      const int32 end = std::min(whole, start + 16 * kSse2RowSteps);
      __m128i acc = _mm_setzero_si128();
      for (int32 p = start; p < end; p += 16) {
        acc = AddRow16(acc, row + p, x + p);
      }
      total += LaneSum(acc);
    }
    for (int32 p = whole; p < k; ++p) total += int32{row[p]} * x[p];
    sums[i] = total;
  }
}

// Column-major A in blocks of 16 rows, two columns per step as in the AVX2
// form: acc0 gets rows 0-3, acc1 rows 4-7, acc2 rows 8-11, acc3 rows 12-15.
void ColumnMajorSse2(const uint8* a, int32 m, int32 k, const int16* x,
                     int64* sums) {
  const __m128i zero = _mm_setzero_si128();
  const int32 pair_end = k / 2 * 2;
  int32 i = 0;
  for (; i + 16 <= m; i += 16) {
    int64 total[16] = {};
    for (int32 start = 0; start < pair_end; start += 2 * kStepsPerSpan) {
      const int32 end = std::min(pair_end, start + 2 * kStepsPerSpan);
      __m128i acc[4];
      for (__m128i& v : acc) v = _mm_setzero_si128();
      for (int32 p = start; p < end; p += 2) {
        const uint8* column = a + static_cast<int64>(p) * m + i;
        int32 pair;
        std::memcpy(&pair, x + p, sizeof pair);
        const __m128i xv = _mm_set1_epi32(pair);
        const __m128i cp =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column));
        const __m128i cq =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + m));
        const __m128i lo = _mm_unpacklo_epi8(cp, cq);
        const __m128i hi = _mm_unpackhi_epi8(cp, cq);
        acc[0] = _mm_add_epi32(acc[0],
                               _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), xv));
        acc[1] = _mm_add_epi32(acc[1],
                               _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), xv));
        acc[2] = _mm_add_epi32(acc[2],
                               _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), xv));
        acc[3] = _mm_add_epi32(acc[3],
                               _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), xv));
      }
      for (int v = 0; v < 4; ++v) {
        alignas(16) int32 lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc[v]);
        for (int r = 0; r < 4; ++r) total[4 * v + r] += lanes[r];
      }
    }
    if (pair_end < k) {
      const uint8* column = a + static_cast<int64>(pair_end) * m + i;
      for (int r = 0; r < 16; ++r) total[r] += int32{column[r]} * x[pair_end];
    }
    std::copy(total, total + 16, sums + i);
  }
  for (; i < m; ++i) {
    int64 sum = 0;
    for (int32 p = 0; p < k; ++p) {
      sum += int32{a[static_cast<int64>(p) * m + i]} * x[p];
    }
    sums[i] = sum;
  }
}

#endif  // NUSK_HAVE_X86_KERNELS

}  // namespace

bool ProductKernelSupported(ProductKernel kernel) {
  switch (kernel) {
    case ProductKernel::kPortable:
      return true;
    case ProductKernel::kSse2:
#ifdef NUSK_HAVE_X86_KERNELS
      return true;
#else
      return false;
#endif
    case ProductKernel::kAvx2:
#ifdef NUSK_HAVE_X86_KERNELS
      // Safe also from static initialisers, which may run before the
      // processor's features are otherwise known.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

ProductKernel BestProductKernel() {
  static const ProductKernel best =
      ProductKernelSupported(ProductKernel::kAvx2)   ? ProductKernel::kAvx2
      : ProductKernelSupported(ProductKernel::kSse2) ? ProductKernel::kSse2
                                                     : ProductKernel::kPortable;
  return best;
}

void Uint8ProductSums(ProductKernel kernel, const uint8* a, bool a_row_major,
                      int32 m, int32 k, const int16* x, int64* sums) {
  if (m <= 0) return;
  if (k <= 0) {
    std::fill(sums, sums + m, 0);
    return;
  }
  CHECK(ProductKernelSupported(kernel));
#ifdef NUSK_HAVE_X86_KERNELS
  if (kernel == ProductKernel::kAvx2) {
    if (a_row_major) {
      RowMajorAvx2(a, m, k, x, sums);
    } else {
      ColumnMajorAvx2(a, m, k, x, sums);
    }
    return;
  }
  if (kernel == ProductKernel::kSse2) {
    if (a_row_major) {
      RowMajorSse2(a, m, k, x, sums);
    } else {
      ColumnMajorSse2(a, m, k, x, sums);
    }
    return;
  }
#endif
  PortableSums(a, a_row_major, m, k, x, sums);
}

}  // namespace nusk
