// Table-driven approximations of log2 and 2^x.
//
// FastMathDClass works in double precision: FastLog2 interpolates a 128-row
// table of log2(1 + i/128) over the 45 low mantissa bits; FastExp2
// interpolates 2^(i/128) over the fraction below 1/128. The Very* forms use
// the tables without interpolation. FastMathClass::FastExp2 is the single
// precision 2^x to a resolution of 2^-15. Results are bit-exact functions of
// the IEEE bits of the argument (the build never contracts a multiply and an
// add into one rounding).
//
// The objects carry no state; every instance reads the same constant tables.
// Out-of-range arguments fail an assertion.
#ifndef UTIL_MATH_FASTMATH_H_
#define UTIL_MATH_FASTMATH_H_

#include <cassert>
#include <cmath>
#include <cstring>

#include "base/integral_types.h"

class FastMathDClass {
 public:
  FastMathDClass() {}

  // log2(d) for d > 0.
  double FastLog2(double d) const;
  // log2(d) from the table row of d's top seven mantissa bits only.
  double VeryFastLog2(double d) const;
  // 2^d for |d| <= 1023, with d rounded to a multiple of 1/128 and the
  // result's mantissa cut to 20 bits.
  double VeryFastExp2(double d) const;
  // 2^d for |d| <= 1023.
  double FastExp2(double d) const;

  // Row i of each table belongs to the mantissa interval [i/128, (i+1)/128).
  // log2(1 + i/128).
  static const double kLogTable[128];
  // The rise of log2 over row i per unit of the 13 mantissa bits below the
  // row bits, and per unit of the 31 bits below those.
  static const double kCoarseSlope[128];
  static const double kFineSlope[128];
  // The top 20 mantissa bits of 2^(i/128).
  static const int32 kExpMantissa[128];
  // 2^(i/128).
  static const double kPowerTable[128];
  // (2^(1/128) - 1) * 2^-31: the rise of 2^x over one unit of the 31
  // fraction bits below 1/128, relative to the row's value.
  static const double kExpStep;
};

class FastMathClass {
 public:
  FastMathClass() {}

  // 2^f for |f| <= 126, with f rounded to a multiple of 2^-15.
  float FastExp2(float f) const {
    assert(fabs(f) <= 126);
    // 383 = 256 + 127: in [257, 509] the float spacing is 2^-15, so the
    // sum holds f + 127 in fixed point: the integer part in bits 15..22,
    // the 1/128 row in bits 8..14 and the finer fraction in bits 0..7.
    const float v = f + 383.0f;
    uint32 b;
    memcpy(&b, &v, sizeof(b));
    const uint32 bits = ((b << 8) & 0x7F800000u) |
                        static_cast<uint32>(kExpMantissa[(b >> 8) & 0x7F]);
    float coarse;
    memcpy(&coarse, &bits, sizeof(coarse));
    return coarse * kFineFactor[b & 0xFF];
  }

  // log2(1 + i/128) as float.
  static const float kLogTable[128];
  // (log2(1 + (i+1)/128) - kLogTable[i]) * 2^-16.
  static const float kLogSlope[128];
  // The 23 mantissa bits of 2^(i/128).
  static const int32 kExpMantissa[128];
  // 2^(j/32768).
  static const float kFineFactor[256];
};

#endif  // UTIL_MATH_FASTMATH_H_
