// Streams over local files: LocalInputStream reads a file of the host's
// in-memory file table, LocalOutputStream writes a file through stdio.
#ifndef ZOVORU_MICRO_DATA_LOCAL_STREAM_H_
#define ZOVORU_MICRO_DATA_LOCAL_STREAM_H_

#include <cstdio>

#include "base/integral_types.h"
#include "zovoru/micro/data/data_stream.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru_data {

class LocalInputStream : public InputStream {
 public:
  // Opens `path` in the host's in-memory file table. When it is not there the
  // stream stays closed (is_open() false, with an ERROR record) and every
  // Read, Skip and Peek fails.
  explicit LocalInputStream(const char* path);
  LocalInputStream(const LocalInputStream&) = delete;
  LocalInputStream& operator=(const LocalInputStream&) = delete;
  ~LocalInputStream() override;

  bool is_open() const { return fr_ != nullptr; }

  bool Read(void* buffer, size_t n) override;
  // The byte is held for the next Read. At the end of the file nothing is
  // held and 255 is returned, so the next Read reports the end.
  uint8 Peek() override;
  // Skip and Tell work on the file alone: after a Peek, Tell reports the
  // position after the held byte, and Skip moves past it while the held byte
  // stays pending. Skip fails when fewer than n bytes are left.
  bool Skip(size_t n) override;
  size_t Tell() override;
  size_t Remaining() override;

 private:
  bool peeked_ = false;
  uint8 peek_byte_ = 255;
  zovoru::tts::FileResource* fr_;  // owned; null when the open failed
};

class LocalOutputStream : public OutputStream {
 public:
  // Opens `path` for writing ("wb"); a failure is fatal.
  explicit LocalOutputStream(const char* path);
  LocalOutputStream(const LocalOutputStream&) = delete;
  LocalOutputStream& operator=(const LocalOutputStream&) = delete;
  ~LocalOutputStream() override;

  bool Write(const void* data, size_t n) override;
  size_t Tell() override;

 private:
  FILE* fp_;
};

}  // namespace zovoru_data

#endif  // ZOVORU_MICRO_DATA_LOCAL_STREAM_H_
