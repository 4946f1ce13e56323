// The byte streams that the binary data structures of the neural model files
// are read from and written to.
#ifndef ZOVORU_MICRO_DATA_DATA_STREAM_H_
#define ZOVORU_MICRO_DATA_DATA_STREAM_H_

#include <cstddef>

#include "base/integral_types.h"

namespace zovoru_data {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Delivers exactly n bytes (a byte held by Peek first); true when all n
  // arrived. n = 0 succeeds.
  virtual bool Read(void* buffer, size_t n) = 0;
  // The next byte without consuming it; 255 when there is none.
  virtual uint8 Peek() = 0;
  // Moves n bytes forward; true when the stream moved all n bytes.
  virtual bool Skip(size_t n) = 0;
  // Current position in bytes from the start of the stream.
  virtual size_t Tell() = 0;
  // How many bytes Read could still deliver (a byte held by Peek included):
  // the bound that array counts read from the stream are checked against
  // before they size anything.
  virtual size_t Remaining() = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // True when all n bytes were written.
  virtual bool Write(const void* data, size_t n) = 0;
  // Current position in bytes from the start of the stream.
  virtual size_t Tell() = 0;
};

}  // namespace zovoru_data

#endif  // ZOVORU_MICRO_DATA_DATA_STREAM_H_
