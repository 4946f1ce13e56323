// Builders of record-format field tables (for the record definitions only).
#ifndef ZOVORU_NUSK_ENGINES_NET_RECORD_FIELDS_H_
#define ZOVORU_NUSK_ENGINES_NET_RECORD_FIELDS_H_

#include <cstring>
#include <initializer_list>
#include <limits>

#include "zovoru/nusk/engines/net/record_format.h"

namespace nusk {
namespace record {

// The bits of a float default.
inline uint64 F(float value) {
  // memcpy copies the bit pattern without converting the number, and the result is zero-extended:
  // 1.0f becomes 0x3F800000. NUSK_F32 uses the same form, so a default can go straight to the
  // field's setter.
  uint32 bits;
  memcpy(&bits, &value, 4);
  return bits;
}

// A count field's value as an element count: -1 when negative.
inline int64 Count(int64 value) { return value < 0 ? -1 : value; }

// The product of two dimension fields in 64 bits: -1 when either is
// negative.
inline int64 Prod(int64 a, int64 b) { return a < 0 || b < 0 ? -1 : a * b; }

// A dimension as a 32-bit element count: -1 when negative or too large.
inline int32 Dim(int64 value) {
  // The range test must come before the cast, since narrowing could turn an oversized value into a
  // plausible dimension. 2147483647 passes unchanged and 2147483648 gives -1.
  return value < 0 || value > std::numeric_limits<int32>::max()
             ? -1
             : static_cast<int32>(value);
}

// These types mirror the function pointers in Field. The accessor macros below expand to lambdas
// that capture nothing, which is what lets them convert to plain function pointers.
typedef uint64 (*GetFn)(const void*);
typedef void (*SetFn)(void*, uint64);
typedef void* (*GetPtrFn)(const void*);
typedef void (*SetPtrFn)(void*, void*);
typedef int64 (*CountFn)(const void*);
typedef bool (*PresentFn)(const void*);

// Fills a fixed array of n slots and pads it with 0, so {3, 7} with n = 5 becomes 3, 7, 0, 0, 0.
// ReadRecord stops at the first 0 in deps, so 0 cannot name a dependency. Ids beyond the n-th are
// dropped.
inline void CopyIds(std::initializer_list<uint8> ids, uint8* out, int n) {
  int i = 0;
  for (uint8 id : ids) {
    if (i < n) out[i++] = id;
  }
  for (; i < n; ++i) out[i] = 0;
}

// The empty initializer leaves get_ptr, set_ptr and count null, so code that handles buffers has
// to test the kind before it touches such a field.
inline Field ScalarField(uint8 id, const char* name, Kind kind, Default dflt,
                         uint64 default_bits, GetFn get, SetFn set) {
  Field f = {};
  f.id = id;
  f.name = name;
  f.kind = kind;
  f.dflt = dflt;
  f.default_bits = default_bits;
  f.get = get;
  f.set = set;
  return f;
}

// The deps must have been read before this field, while implicit ids only bar a scalar from
// recurring after it. A null present means the array is unconditional, and then count alone
// decides its size.
inline Field ArrayField(uint8 id, const char* name, int elem_size, Default dflt,
                        CountFn count, PresentFn present,
                        std::initializer_list<uint8> deps,
                        std::initializer_list<uint8> implicit,
                        const char* nonzero_message, GetPtrFn get_ptr,
                        SetPtrFn set_ptr) {
  Field f = {};
  f.id = id;
  f.name = name;
  f.kind = Kind::kArray;
  f.dflt = dflt;
  f.elem_size = elem_size;
  f.count = count;
  f.present = present;
  CopyIds(deps, f.deps, 5);
  CopyIds(implicit, f.implicit, 2);
  f.nonzero_message = nonzero_message;
  f.get_ptr = get_ptr;
  f.set_ptr = set_ptr;
  return f;
}

// There is no presence condition and elem_size stays 0, because each matrix reads and writes
// itself through its own record. The default is fixed to kNullIfZero: leaving the field out is
// accepted only while its count is 0.
inline Field MatrixArrayField(uint8 id, const char* name, CountFn count,
                              std::initializer_list<uint8> deps,
                              std::initializer_list<uint8> implicit,
                              const char* nonzero_message,
                              NuskMatrixShapeFn rows, NuskMatrixShapeFn cols,
                              NuskMatrixShapeFn size, GetPtrFn get_ptr,
                              SetPtrFn set_ptr) {
  Field f = {};
  f.id = id;
  f.name = name;
  f.kind = Kind::kMatrixArray;
  f.dflt = Default::kNullIfZero;
  f.count = count;
  CopyIds(deps, f.deps, 5);
  CopyIds(implicit, f.implicit, 2);
  f.nonzero_message = nonzero_message;
  f.rows = rows;
  f.cols = cols;
  f.size = size;
  f.get_ptr = get_ptr;
  f.set_ptr = set_ptr;
  return f;
}

// Has no count: whether the matrix exists is decided by the pointer alone, and a field that does
// not occur leaves that pointer null.
inline Field OptMatrixField(uint8 id, const char* name,
                            std::initializer_list<uint8> deps,
                            NuskMatrixShapeFn rows, NuskMatrixShapeFn cols,
                            NuskMatrixShapeFn size, GetPtrFn get_ptr,
                            SetPtrFn set_ptr) {
  Field f = {};
  f.id = id;
  f.name = name;
  f.kind = Kind::kOptMatrix;
  f.dflt = Default::kNull;
  CopyIds(deps, f.deps, 5);
  f.rows = rows;
  f.cols = cols;
  f.size = size;
  f.get_ptr = get_ptr;
  f.set_ptr = set_ptr;
  return f;
}

}  // namespace record
}  // namespace nusk

// Accessors of one member of record type R.
#define NUSK_INT(R, member)                                             \
  [](const void* r) -> uint64 {                                         \
    return static_cast<uint64>(                                         \
        static_cast<int64>(static_cast<const R*>(r)->member));          \
  },                                                                    \
      [](void* r, uint64 bits) {                                        \
        static_cast<R*>(r)->member =                                    \
            static_cast<decltype(R::member)>(static_cast<int64>(bits)); \
      }

// Expands to a getter and a setter separated by a comma, so one use fills two arguments of a
// builder. The float moves as its bits; a numeric conversion would turn 1.5 into 1.
#define NUSK_F32(R, member)                              \
  [](const void* r) -> uint64 {                          \
    uint32 bits;                                         \
    memcpy(&bits, &static_cast<const R*>(r)->member, 4); \
    return bits;                                         \
  },                                                     \
      [](void* r, uint64 bits) {                         \
        const uint32 value = static_cast<uint32>(bits);  \
        memcpy(&static_cast<R*>(r)->member, &value, 4);  \
      }

// The setter only overwrites the pointer and frees nothing, so whatever the member held must be
// released first.
#define NUSK_PTR(R, member)                                               \
  [](const void* r) -> void* {                                            \
    return static_cast<void*>(static_cast<const R*>(r)->member);          \
  },                                                                      \
      [](void* r, void* p) {                                              \
        static_cast<R*>(r)->member = static_cast<decltype(R::member)>(p); \
      }

#endif  // ZOVORU_NUSK_ENGINES_NET_RECORD_FIELDS_H_
