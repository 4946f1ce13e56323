// ByteSource: a pull-style source of bytes, and CopyFromSource, which copies
// a given number of bytes out of one.
#ifndef DEBUG_BYTE_SOURCE_H_
#define DEBUG_BYTE_SOURCE_H_

#include <cstddef>

#include "strings/stringpiece.h"

class ByteSource {
 public:
  virtual ~ByteSource() {}
  // The number of bytes left.
  virtual size_t Available() const = 0;
  // The current contiguous piece of the remaining bytes; empty only when
  // none are left.
  virtual StringPiece Peek() = 0;
  // Consumes n bytes (at most Available()).
  virtual void Skip(size_t n) = 0;
};

// Copies n bytes from the source to dest and consumes them. False when the
// source runs out first; the bytes copied until then stay in dest and stay
// consumed.
bool CopyFromSource(ByteSource* source, char* dest, size_t n);

#endif  // DEBUG_BYTE_SOURCE_H_
