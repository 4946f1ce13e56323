// Aligned buffers and the stored encodings of the array fields of the binary
// data structures.
//
// A primitive array of n elements of e bytes, with k preceding elements,
// alignment A and pad multiple m, starting at stream position P, is stored as
//   zero fill up to the next position where P + fill + k*e is a multiple of A,
//   the k elements lying in memory directly in front of the array,
//   the n elements byte for byte (little-endian on the target),
//   (round_up(n, m) - n) * e zero bytes.
// No count, size or tag is stored; an empty array takes no bytes at all. In
// memory the array is an aligned buffer (AlignedMalloc with alignment A and
// offset k*e) holding round_up(n, m) elements, the padding ones zero.
//
// Struct arrays and struct pointer arrays are their n elements back to back,
// each in its own encoding; a null element of a pointer array is one zero
// byte. The pad multiple only affects how many elements (or slots) the
// reader allocates.
//
// Every function returns true on success and stops at the first failure with
// one ERROR record and false. Buffers stored through array pointers belong to
// the caller, also after a failure: primitive arrays are released with
// AlignedFree, struct arrays with the helper's DeleteArray, pointer arrays
// element by element and then with delete[].
#ifndef ZOVORU_MICRO_DATA_DATA_STRUCT_UTIL_H_
#define ZOVORU_MICRO_DATA_DATA_STRUCT_UTIL_H_

#include <cstddef>

#include "zovoru/micro/data/data_stream.h"
#include "zovoru/micro/data/data_struct.h"

namespace zovoru_data {

// `size` bytes at an address aligned to `alignment` (a power of two) with
// `offset` usable bytes in front of it; null when size is 0 or the
// allocation fails.
void* AlignedMalloc(size_t size, size_t alignment, size_t offset);
// Frees a buffer of AlignedMalloc given the same alignment and offset and
// sets *pointer to null; nothing when *pointer is null.
void AlignedFree(void** pointer, size_t alignment, size_t offset);

bool ReadPrimitiveArray(InputStream* stream, void** array, size_t count,
                        size_t element_size, size_t alignment, size_t preceding,
                        size_t pad_multiple);
bool WritePrimitiveArray(OutputStream* stream, const void* array, size_t count,
                         size_t element_size, size_t alignment,
                         size_t preceding, size_t pad_multiple);

// *array receives the first element of a helper-made array of
// round_up(count, pad_multiple) elements, of which the first count are read.
bool ReadStructArray(InputStream* stream, DataStruct** array, size_t count,
                     size_t pad_multiple, const DataStructHelper* helper);
// `stride` is the size in bytes of one element.
bool WriteStructArray(OutputStream* stream, const DataStruct* first_element,
                      size_t count, size_t stride);

// *array receives a new[]-allocated array of round_up(count, pad_multiple)
// slots; the first count hold elements made by the helper's New, the rest
// are null.
bool ReadStructPointerArray(InputStream* stream, DataStruct*** array,
                            size_t count, size_t pad_multiple,
                            const DataStructHelper* helper);
bool WriteStructPointerArray(OutputStream* stream, DataStruct* const* array,
                             size_t count);

}  // namespace zovoru_data

#endif  // ZOVORU_MICRO_DATA_DATA_STRUCT_UTIL_H_
