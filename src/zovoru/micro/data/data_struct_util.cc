/*
 * Implements aligned buffers and the reading and writing of primitive, struct and struct pointer
 * arrays. Readers clear the caller's pointer, compare the count with what the stream still holds,
 * allocate, and then fill; the buffer is stored through the pointer before any element is read, so
 * the caller can release it after a failure. Writers check that pointer and count agree and then
 * produce the bytes their reader expects. Reader and writer of a primitive array must be given the
 * same element size, alignment, preceding count and pad multiple, since none of these is stored.
 */
#include "zovoru/micro/data/data_struct_util.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/logging.h"
#include "strings/stringprintf.h"

namespace zovoru_data {
namespace {

// The smallest multiple of m that is not below x; false when m is 0 or the
// result does not fit.
bool RoundUp(size_t x, size_t m, size_t* result) {
  size_t sum;
  // The test for 0 comes first because m - 1 would wrap and the remainder below would divide by 0.
  // With m = 4, x = 5 gives 8 - 0 = 8, and x = 8 gives 11 - 3 = 8.
  if (m == 0 || __builtin_add_overflow(x, m - 1, &sum)) return false;
  *result = sum - sum % m;
  return true;
}

// count * size, false on overflow.
bool Multiply(size_t count, size_t size, size_t* result) {
  return !__builtin_mul_overflow(count, size, result);
}

// The array-pointer checks shared by the writers.
bool CheckArrayToWrite(const void* array, size_t count) {
  // Readers leave a null pointer for a count of 0, so an empty array that was read can be written
  // again unchanged.
  if (count == 0 && array != nullptr) {
    LOG(ERROR) << "Trying to write an array of size zero, but the pointer to "
                  "the array is valid";
    return false;
  }
  if (count != 0 && array == nullptr) {
    LOG(ERROR) << "Trying to write an array with some size, but the pointer "
                  "to the array is null";
    return false;
  }
  return true;
}

// Whether the stream still holds the bytes that a struct array of `count`
// elements needs at the least; an ERROR record when it does not. Every
// element takes one byte or more: the generated
// structures start with their field count, and a pointer array's null
// element is one zero byte.
bool CheckBytesLeft(InputStream* stream, size_t count) {
  // Stops a huge count before it sizes an allocation: 1000 elements with 40 bytes left are refused
  // here. Padding elements are not counted, as they take nothing from the stream.
  const size_t left = stream->Remaining();
  if (count <= left) return true;
  LOG(ERROR) << StringPrintf(
      "A struct array of %zu elements needs %zu bytes or more, but only %zu "
      "are left",
      count, count, left);
  return false;
}

}  // namespace

// Rounds the offset up to the alignment and returns the address that far into the block. For size
// 64, alignment 16 and offset 20, pad is 32 and the block has 96 bytes; the result stays aligned
// because pad is a multiple of 16, and the 20 bytes lie within the 32 in front.
void* AlignedMalloc(size_t size, size_t alignment, size_t offset) {
  size_t pad, total;
  if (size == 0 || !RoundUp(offset, alignment, &pad) ||
      __builtin_add_overflow(size, pad, &total)) {
    return nullptr;
  }
  // posix_memalign needs a multiple of the pointer size; a block aligned to
  // that is aligned to every smaller power of two as well.
  const size_t block_alignment =
      alignment < sizeof(void*) ? sizeof(void*) : alignment;
  void* block = nullptr;
  if (posix_memalign(&block, block_alignment, total) != 0) return nullptr;
  return static_cast<char*>(block) + pad;
}

// free needs the start of the block, which is found by computing the same pad again. Another
// alignment or offset than at allocation could give a wrong address.
void AlignedFree(void** pointer, size_t alignment, size_t offset) {
  if (*pointer == nullptr) return;
  size_t pad = 0;
  RoundUp(offset, alignment, &pad);
  free(static_cast<char*>(*pointer) - pad);
  *pointer = nullptr;
}

bool ReadPrimitiveArray(InputStream* stream, void** array, size_t count,
                        size_t element_size, size_t alignment, size_t preceding,
                        size_t pad_multiple) {
  *array = nullptr;
  if (count == 0) return true;
  size_t padded_count, total, pre, payload, stored;
  // For 5 elements of 4 bytes, 2 preceding ones and a pad multiple of 4: padded_count is 8, total
  // 32, pre 8, payload 20 and stored 28. A total of 0 means an element size of 0.
  if (!RoundUp(count, pad_multiple, &padded_count) ||
      !Multiply(padded_count, element_size, &total) ||
      !Multiply(preceding, element_size, &pre) ||
      !Multiply(count, element_size, &payload) || total == 0 ||
      __builtin_add_overflow(pre, payload, &stored)) {
    LOG(ERROR) << "Failed to allocate memory for primitive array";
    return false;
  }
  // The count comes from the stream: the elements it asks for must be there
  // before it sizes the buffer.
  if (stored > stream->Remaining()) {
    LOG(ERROR) << "Failed to read in primitive array.";
    return false;
  }
  // The offset is pre, so AlignedFree must later be given preceding * element_size as well.
  if ((*array = AlignedMalloc(total, alignment, pre)) == nullptr) {
    LOG(ERROR) << "Failed to allocate memory for primitive array";
    return false;
  }
  char* const first = static_cast<char*>(*array);

  // Zero fill up to the position where the payload is aligned.
  const size_t position = stream->Tell();
  size_t aligned_end = 0, fill = 0;
  const bool fill_known =
      !__builtin_add_overflow(position, pre, &aligned_end) &&
      RoundUp(aligned_end, alignment, &aligned_end);
  // At position 30 with pre = 8 and alignment 16, the payload would start at 38 and moves to 48,
  // so fill is 48 - 8 - 30 = 10.
  if (fill_known) fill = aligned_end - pre - position;
  if (!fill_known || !stream->Skip(fill)) {
    LOG(ERROR) << StringPrintf("Failed to skip %zu bytes", fill);
    return false;
  }
  // One read is enough, as the preceding elements lie directly before the payload both in the
  // stream and in memory.
  if (!stream->Read(first - pre, pre + payload)) {
    LOG(ERROR) << "Failed to read in primitive array.";
    return false;
  }
  const size_t tail = total - payload;
  // The stored padding is passed over without a look at its values; the memory for it is cleared
  // below, because posix_memalign leaves it uninitialised.
  if (!stream->Skip(tail)) {
    LOG(ERROR) << StringPrintf("Failed to skip %zu bytes of padding", tail);
    return false;
  }
  memset(first + payload, 0, tail);
  return true;
}

bool WritePrimitiveArray(OutputStream* stream, const void* array, size_t count,
                         size_t element_size, size_t alignment,
                         size_t preceding, size_t pad_multiple) {
  if (!CheckArrayToWrite(array, count)) return false;
  if (count == 0) return true;
  size_t padded_count, pre, payload, tail;
  // The alignment is a divisor in the loop below. The next four lines also set the sizes used from
  // here on, so the argument of ENSURE has to be evaluated in every build.
  ENSURE(alignment != 0);
  ENSURE(RoundUp(count, pad_multiple, &padded_count));
  ENSURE(Multiply(preceding, element_size, &pre));
  ENSURE(Multiply(count, element_size, &payload));
  ENSURE(Multiply(padded_count - count, element_size, &tail));

  const char zero = 0;
  // Relies on Tell moving on with each byte written. At position 30 with pre = 8 and alignment 16
  // it writes ten zeros, the same fill that the reader skips.
  while ((stream->Tell() + pre) % alignment != 0) {
    if (!stream->Write(&zero, 1)) {
      LOG(ERROR) << "Unknown error while writing array alignment";
      return false;
    }
  }
  const char* const first = static_cast<const char*>(array);
  // Reads memory in front of the array, so the caller must own `preceding` elements there.
  if (!stream->Write(first - pre, pre)) {
    LOG(ERROR) << "Failed to write array preceding elements";
    return false;
  }
  if (!stream->Write(first, payload)) {
    LOG(ERROR) << "Failed to write array payload";
    return false;
  }
  // The zeros do not come from the array, which therefore needs only `count` elements in memory.
  for (size_t i = 0; i < tail; ++i) {
    if (!stream->Write(&zero, 1)) {
      LOG(ERROR) << "Unknown error while writing array padding";
      return false;
    }
  }
  return true;
}

bool ReadStructArray(InputStream* stream, DataStruct** array, size_t count,
                     size_t pad_multiple, const DataStructHelper* helper) {
  *array = nullptr;
  if (count == 0) return true;
  if (!CheckBytesLeft(stream, count)) return false;
  size_t padded_count;
  // Elements from count up to padded_count stay default-constructed.
  if (!RoundUp(count, pad_multiple, &padded_count) ||
      (*array = helper->NewArray(padded_count)) == nullptr) {
    LOG(ERROR) << "Failed to allocate array";
    return false;
  }
  char* const first = reinterpret_cast<char*>(*array);
  const size_t stride = helper->Size();
  for (size_t i = 0; i < count; ++i) {
    // Steps by the size of the concrete type; indexing a DataStruct pointer would step by the size
    // of the base class and miss the elements.
    if (!reinterpret_cast<DataStruct*>(first + i * stride)->Read(stream)) {
      LOG(ERROR) << StringPrintf("Failed to read element %zu of a struct array",
                                 i);
      return false;
    }
  }
  return true;
}

// The stride must be the size of the concrete type. Padding elements are not stored, so count is
// the number without them.
bool WriteStructArray(OutputStream* stream, const DataStruct* first_element,
                      size_t count, size_t stride) {
  if (!CheckArrayToWrite(first_element, count)) return false;
  const char* const first = reinterpret_cast<const char*>(first_element);
  for (size_t i = 0; i < count; ++i) {
    if (!reinterpret_cast<const DataStruct*>(first + i * stride)
             ->Write(stream)) {
      LOG(ERROR) << StringPrintf(
          "Failed to write element %zu of a struct array", i);
      return false;
    }
  }
  return true;
}

bool ReadStructPointerArray(InputStream* stream, DataStruct*** array,
                            size_t count, size_t pad_multiple,
                            const DataStructHelper* helper) {
  *array = nullptr;
  if (count == 0) return true;
  if (!CheckBytesLeft(stream, count)) return false;
  size_t slots;
  // The second test keeps the byte size of the slot array within size_t.
  if (!RoundUp(count, pad_multiple, &slots) ||
      slots > SIZE_MAX / sizeof(DataStruct*)) {
    LOG(ERROR) << "Failed to allocate array";
    return false;
  }
  *array = new DataStruct*[slots]();
  // All slots start out null and each element is in its slot before it is read, so after a failure
  // the caller finds every element made so far, including the one that failed.
  for (size_t i = 0; i < count; ++i) {
    (*array)[i] = helper->New();
    // The zero byte of a null element is read by a new element like any other, so such a slot does
    // not come back as null.
    if (!(*array)[i]->Read(stream)) {
      LOG(ERROR) << StringPrintf("Failed to read element %zu of a struct array",
                                 i);
      return false;
    }
  }
  return true;
}

bool WriteStructPointerArray(OutputStream* stream, DataStruct* const* array,
                             size_t count) {
  if (!CheckArrayToWrite(array, count)) return false;
  const char zero = 0;
  for (size_t i = 0; i < count; ++i) {
    // A null still takes one byte, which keeps the elements in step and meets the minimum of one
    // byte each that CheckBytesLeft assumes.
    if (array[i] != nullptr) {
      if (!array[i]->Write(stream)) {
        LOG(ERROR) << StringPrintf(
            "Failed to write element %zu of a struct array", i);
        return false;
      }
    } else if (!stream->Write(&zero, 1)) {
      LOG(ERROR) << "Failed to write out null pointer";
      return false;
    }
  }
  return true;
}

}  // namespace zovoru_data
