// Bit utilities: integer logarithms, leading and trailing bit positions and
// bit counts over byte buffers. The _Portable forms use plain shifts and
// compares only.
#ifndef UTIL_BITS_BITS_H_
#define UTIL_BITS_BITS_H_

#include "base/integral_types.h"

class Bits {
 public:
  Bits() = delete;

  // The number of set bits in the first num_bytes bytes of the buffer; 0
  // when num_bytes <= 0.
  static int CountBits(const void* buffer, int num_bytes);

  // The number of bits in which the first num_bytes bytes of a and b
  // differ; 0 when num_bytes <= 0.
  static int HammingDistance(const void* a, const void* b, int num_bytes);

  // The Hamming distance when it is at most cap; otherwise the first running
  // sum (byte by byte) that exceeds cap. 0 when cap < 0 or num_bytes <= 0.
  static int CappedHammingDistance(const void* a, const void* b, int num_bytes,
                                   int cap);

  // floor(log2 n); -1 for 0.
  static int Log2Floor_Portable(uint32 n);
  static int Log2Floor64_Portable(uint64 n);

  // ceil(log2 n); -1 for 0, 0 for 1.
  static int Log2Ceil(uint32 n);
  static int Log2Ceil64(uint64 n);
  // The same for the 128-bit value high * 2^64 + low.
  static int Log2Ceil128(uint64 low, uint64 high);

  // The index (0..31) of the lowest set bit of n; 31 for 0.
  static int LowestSetBit_Portable(uint32 n);

  // The number of leading zero bits; 32 (64) for 0.
  static int LeadingZeros32_Portable(uint32 n);
  static int LeadingZeros64_Portable(uint64 n);

 private:
  // Entry i: the number of set bits of the byte i.
  static const unsigned char kPopCount[256];
};

#endif  // UTIL_BITS_BITS_H_
