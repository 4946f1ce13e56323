// Conversion between 32-bit floats and the bit patterns of 16-bit IEEE 754
// binary16 values (halves). Float to half truncates toward zero in magnitude
// and never rounds up; half to float is exact. Branches and shifts only: the
// compact FSTs convert every stored weight on read.
#ifndef HALFFLOAT_HALFFLOAT_H_
#define HALFFLOAT_HALFFLOAT_H_

#include "base/integral_types.h"

// The half bit pattern of f. Magnitudes below the smallest half subnormal
// give signed zero, magnitudes above the largest finite half infinity; a
// NaN keeps the top ten bits of its fraction (and so may become infinity).
uint16 FloatToHalf(float f);

// The exact float value of a half bit pattern.
float HalfToFloat(uint16 h);

// The same, except that half subnormals become signed zero.
float HalfToFloatFlushSubnormals(uint16 h);

#endif  // HALFFLOAT_HALFFLOAT_H_
