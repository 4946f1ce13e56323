/*
 * Counts bits through a 256-entry table, one byte at a time, and finds bit positions by halving
 * the searched range with shifts. The 64-bit forms pick the half that decides and reuse the 32-bit
 * ones. The rounded-up logarithms take the rounded-down one and add 1 unless the value is a power
 * of two. Nothing here keeps state between calls.
 */
#include "util/bits/bits.h"

// clang-format off
const unsigned char Bits::kPopCount[256] = {
    0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    1, 2, 2, 3, 2, 3, 3, 4, 2, 3, 3, 4, 3, 4, 4, 5,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    2, 3, 3, 4, 3, 4, 4, 5, 3, 4, 4, 5, 4, 5, 5, 6,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    3, 4, 4, 5, 4, 5, 5, 6, 4, 5, 5, 6, 5, 6, 6, 7,
    4, 5, 5, 6, 5, 6, 6, 7, 5, 6, 6, 7, 6, 7, 7, 8,
};
// clang-format on

int Bits::CountBits(const void* buffer, int num_bytes) {
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  int count = 0;
  for (int i = 0; i < num_bytes; ++i) count += kPopCount[p[i]];
  return count;
}

int Bits::HammingDistance(const void* a, const void* b, int num_bytes) {
  const unsigned char* pa = static_cast<const unsigned char*>(a);
  const unsigned char* pb = static_cast<const unsigned char*>(b);
  int distance = 0;
  for (int i = 0; i < num_bytes; ++i) distance += kPopCount[pa[i] ^ pb[i]];
  return distance;
}

int Bits::CappedHammingDistance(const void* a, const void* b, int num_bytes,
                                int cap) {
  if (cap < 0) return 0;
  const unsigned char* pa = static_cast<const unsigned char*>(a);
  const unsigned char* pb = static_cast<const unsigned char*>(b);
  int distance = 0;
  for (int i = 0; i < num_bytes; ++i) {
    distance += kPopCount[pa[i] ^ pb[i]];
    // Tested after the whole byte is added, so the result can exceed cap by up to 8 bits; a sum
    // equal to cap goes on.
    if (distance > cap) return distance;
  }
  return distance;
}

// Binary search for the top set bit: whenever the upper part is nonzero it is kept and its shift
// is added. For n = 40 the shift by 4 leaves 2 and the shift by 1 leaves 1, giving 4 + 1 = 5.
int Bits::Log2Floor_Portable(uint32 n) {
  if (n == 0) return -1;
  int log = 0;
  for (int shift = 16; shift > 0; shift >>= 1) {
    const uint32 x = n >> shift;
    if (x != 0) {
      n = x;
      log += shift;
    }
  }
  return log;
}

int Bits::Log2Floor64_Portable(uint64 n) {
  const uint32 high = static_cast<uint32>(n >> 32);
  if (high != 0) return 32 + Log2Floor_Portable(high);
  return Log2Floor_Portable(static_cast<uint32>(n));
}

int Bits::Log2Ceil(uint32 n) {
  const int floor = Log2Floor_Portable(n);
  // Clearing the lowest set bit leaves 0 for a power of two. It does so for 0 as well, which
  // therefore keeps the floor's -1.
  return (n & (n - 1)) == 0 ? floor : floor + 1;
}

int Bits::Log2Ceil64(uint64 n) {
  const int floor = Log2Floor64_Portable(n);
  return (n & (n - 1)) == 0 ? floor : floor + 1;
}

int Bits::Log2Ceil128(uint64 low, uint64 high) {
  const int floor =
      high != 0 ? 64 + Log2Floor64_Portable(high) : Log2Floor64_Portable(low);
  // n - 1 across both halves: the borrow reaches the high half when the low
  // half is zero.
  const uint64 low_minus_one = low - 1;
  const uint64 high_minus_one = low == 0 ? high - 1 : high;
  const bool power_of_two =
      (low & low_minus_one) == 0 && (high & high_minus_one) == 0;
  return power_of_two ? floor : floor + 1;
}

// Shifts left while a set bit survives, which moves the lowest one to bit 31. For 0x80 the shifts
// by 16 and 8 succeed, so the index is 31 - 24 = 7.
int Bits::LowestSetBit_Portable(uint32 n) {
  int index = 31;
  for (int shift = 16; shift > 0; shift >>= 1) {
    const uint32 x = n << shift;
    if (x != 0) {
      n = x;
      index -= shift;
    }
  }
  return index;
}

int Bits::LeadingZeros32_Portable(uint32 n) {
  if (n == 0) return 32;
  // Starts one too high and takes the top bit off at the end, which saves a last branch. For n = 1
  // the four steps add 30, giving 31, and the top bit is then still clear.
  int zeros = 1;
  if ((n >> 16) == 0) {
    zeros += 16;
    n <<= 16;
  }
  if ((n >> 24) == 0) {
    zeros += 8;
    n <<= 8;
  }
  if ((n >> 28) == 0) {
    zeros += 4;
    n <<= 4;
  }
  if ((n >> 30) == 0) {
    zeros += 2;
    n <<= 2;
  }
  return zeros - static_cast<int>(n >> 31);
}

int Bits::LeadingZeros64_Portable(uint64 n) {
  const uint32 high = static_cast<uint32>(n >> 32);
  if (high != 0) return LeadingZeros32_Portable(high);
  return 32 + LeadingZeros32_Portable(static_cast<uint32>(n));
}
