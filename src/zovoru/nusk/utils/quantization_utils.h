// 8-bit quantization: codes 0 to 255 standing for float values over a range
// (min, max), and the products of two matrices of such codes.
//
// Convention: R = max - min, replaced by -0.1 when it compares equal to 0;
// scale s = 255 / R; code offset o = round(min * s) (halves away from zero).
// A value x gets the code round(x * s) - o clamped to 0..255, and a code q
// stands for (q + o) / s.
#ifndef ZOVORU_NUSK_UTILS_QUANTIZATION_UTILS_H_
#define ZOVORU_NUSK_UTILS_QUANTIZATION_UTILS_H_

#include "base/integral_types.h"

namespace nusk {

// One value's deviation from the mean, as ComputeRange sorts them.
struct MeanDeviation {
  bool negative;
  float distance;
};

// True when `a` lies strictly nearer the mean than `b`.
bool LessByDistance(MeanDeviation a, MeanDeviation b);

// The range holding `percentile_in_range` percent of the `size` values,
// those nearest their mean; at 100 the plain minimum and maximum. Fatal when
// size <= 0 or the percentile is not in (0, 100].
void ComputeRange(const float* values, int size, float percentile_in_range,
                  float* min, float* max);

// Codes of `size` values against the range ComputeRange finds, which is left
// in *min and *max.
void QuantizeToUint8(const float* values, int size, float percentile_in_range,
                     uint8* codes, float* min, float* max);

// Values of `size` codes against [min, max]; nothing for size <= 0.
void DequantizeFromUint8(const uint8* codes, int64 size, float min, float max,
                         float* values);

// The same with the linear form: code round((x - min) / R * 255) and value
// q * R / 255 + min.
void QuantizeToUint8Linear(const float* values, int size,
                           float percentile_in_range, uint8* codes, float* min,
                           float* max);
void DequantizeFromUint8Linear(const uint8* codes, int64 size, float min,
                               float max, float* values);

// Matrix layouts of the two products (all dense): C (m x n) is row-major
// when transpose_c is true, column-major otherwise; A (m x k) and B (k x n)
// are stored in C's order unless their transpose flag is set, in which case
// they are stored in the other order.

// C = A x B as floats: the exact integer sum over p of (A(i, p) + o_a) x
// (B(p, j) + o_b), divided by s_a x s_b. The sums are exact whatever k and
// the offsets (formed in up to 128 bits).
void MultiplyQuantizedMatrices(bool transpose_a, bool transpose_b,
                               bool transpose_c, int m, int n, int k,
                               const uint8* a, float a_min, float a_max,
                               const uint8* b, float b_min, float b_max,
                               float* c);

// C = A x B as codes against [c_min, c_max]: code round((S + o_c) x c_mult /
// 2^21), halves upward, with S the exact sum above, o_c = -round(c_min /
// u), u = (R_a / 255) x (R_b / 255), and c_mult = round(u x 255 / R_c x
// 2^21). Results outside the range saturate at code 0 or 255. When o_c
// does not fit 32 bits (u tiny against c_min, where c_mult would round to
// 0), the code is round((S + o_c) x u x 255 / R_c) formed in double. Few
// columns
// go through a direct kernel; many go through gemmlowp's eight-bit entry
// (which serialises its calls with its own lock) when its 32-bit arithmetic
// is exact for the operands, through the direct kernel otherwise.
void MultiplyQuantizedMatricesOptimized(bool transpose_a, bool transpose_b,
                                        bool transpose_c, int m, int n, int k,
                                        const uint8* a, float a_min,
                                        float a_max, const uint8* b,
                                        float b_min, float b_max, uint8* c,
                                        float c_min, float c_max);

}  // namespace nusk

#endif  // ZOVORU_NUSK_UTILS_QUANTIZATION_UTILS_H_
