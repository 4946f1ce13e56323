// Fixed-width integer names used across the engine (int8 .. uint64).
//
// OpenFst declares the same names in the global namespace; taking them from
// its header keeps the two declarations identical in every file.
#ifndef BASE_INTEGRAL_TYPES_H_
#define BASE_INTEGRAL_TYPES_H_

#include <fst/types.h>

#include <cstdint>

static_assert(sizeof(int64) == 8 && sizeof(uint64) == 8, "64-bit words");

// Every stored form of the engine is little-endian.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "stored forms are little-endian; this target is not");

#endif  // BASE_INTEGRAL_TYPES_H_
