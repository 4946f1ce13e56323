#include "halffloat/halffloat.h"

#include <cstring>

namespace {

// Biased exponent of a float minus biased exponent of a half (127 - 15).
const uint32 kExponentOffset = 112;

uint32 FloatBits(float f) {
  uint32 bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

float BitsToFloat(uint32 bits) {
  float f;
  memcpy(&f, &bits, sizeof(f));
  return f;
}

}  // namespace

uint16 FloatToHalf(float f) {
  const uint32 bits = FloatBits(f);
  const uint32 sign = (bits >> 16) & 0x8000;
  const uint32 exponent = (bits >> 23) & 0xFF;
  const uint32 fraction = (bits >> 13) & 0x3FF;  // the low 13 bits drop
  if (exponent == 0) return static_cast<uint16>(sign);
  if (exponent <= kExponentOffset) {
    // Below the normal range: a subnormal, or zero once every bit is gone.
    const uint32 shift = kExponentOffset + 1 - exponent;
    if (shift >= 11) return static_cast<uint16>(sign);
    return static_cast<uint16>(sign | ((fraction | 0x400) >> shift));
  }
  if (exponent <= kExponentOffset + 30) {
    return static_cast<uint16>(sign | ((exponent - kExponentOffset) << 10) |
                               fraction);
  }
  if (exponent < 255) return static_cast<uint16>(sign | 0x7C00);
  // Infinity, or a NaN with its top fraction bits.
  return static_cast<uint16>(sign | 0x7C00 | fraction);
}

float HalfToFloat(uint16 h) {
  const uint32 sign = static_cast<uint32>(h & 0x8000) << 16;
  const uint32 exponent = (h >> 10) & 0x1F;
  uint32 fraction = h & 0x3FF;
  if (exponent == 0) {
    if (fraction == 0) return BitsToFloat(sign);
    // Subnormal: normalise the fraction.
    uint32 shifts = 0;
    while ((fraction & 0x400) == 0) {
      fraction <<= 1;
      ++shifts;
    }
    return BitsToFloat(sign | ((kExponentOffset + 1 - shifts) << 23) |
                       ((fraction & 0x3FF) << 13));
  }
  if (exponent == 31) return BitsToFloat(sign | 0x7F800000 | (fraction << 13));
  return BitsToFloat(sign | ((exponent + kExponentOffset) << 23) |
                     (fraction << 13));
}

float HalfToFloatFlushSubnormals(uint16 h) {
  if ((h & 0x7C00) == 0) {
    return BitsToFloat(static_cast<uint32>(h & 0x8000) << 16);
  }
  return HalfToFloat(h);
}
