// Walking the chunks of a RIFF file (WAVE audio) through a file resource.
//
// A RIFF file is "RIFF", a 32-bit length, a 4-character form type ("WAVE")
// and then chunks: a 4-character id, a 32-bit little-endian body size and
// the body. Writers that follow the format put a zero pad byte after a body
// of odd size; some writers leave it out. The walker takes both: after an
// odd body it steps over one zero byte when one follows (a chunk id never
// starts with a zero byte).
//
// Every chunk size is checked against the bytes left in the resource before
// the caller reads or skips its body, so a damaged or hostile header never
// sizes anything by itself.
#ifndef ZOVORU_TTS_ENGINE_FILE_RIFF_CHUNKS_H_
#define ZOVORU_TTS_ENGINE_FILE_RIFF_CHUNKS_H_

#include <string>

#include "base/integral_types.h"
#include "zovoru/tts/engine/file/file_resource.h"

namespace zovoru {
namespace tts {

struct RiffChunk {
  char id[4] = {0, 0, 0, 0};
  uint32 size = 0;
  // Position of the body's first byte in the resource.
  int64 body = 0;

  bool Is(const char* tag) const;
  std::string Id() const { return std::string(id, 4); }
};

// The "fmt " chunk of a WAVE file (the first 16 bytes of its body).
struct WaveFormat {
  static constexpr uint16 kPcm = 1;
  static constexpr uint16 kFloat = 3;
  static constexpr uint16 kMuLaw = 7;

  uint16 format_tag = 0;
  uint16 channels = 0;
  uint32 sample_rate = 0;
  uint32 byte_rate = 0;
  uint16 block_align = 0;
  uint16 bits_per_sample = 0;
};

class RiffChunkWalker {
 public:
  enum Status {
    kChunk,      // A chunk header was read; its body lies within the file.
    kEnd,        // No further chunk: fewer than 8 bytes are left.
    kTruncated,  // The chunk's body would run past the end of the file.
  };

  // Walks from the resource's position, which is the first chunk header
  // (right after the RIFF header).
  explicit RiffChunkWalker(FileResource* file) : file_(file) {}

  // Reads the next chunk header and leaves the resource at its body. For
  // kTruncated, *chunk holds the header read.
  Status Next(RiffChunk* chunk);
  // Moves past the body of `chunk` and its pad byte; false when the seek
  // fails.
  bool Skip(const RiffChunk& chunk);
  // Reads the format chunk `chunk` (at least 16 bytes) and moves past it;
  // false when the body is shorter or cannot be read.
  bool ReadFormat(const RiffChunk& chunk, WaveFormat* format);

 private:
  FileResource* file_;
};

// Reads "RIFF", the length and the form type at the resource's position.
// False when fewer than 12 bytes come or the first four are not "RIFF";
// *form_type receives the form type otherwise.
bool ReadRiffHeader(FileResource* file, std::string* form_type);

// Bytes between the position and the end of the resource; -1 when the
// resource cannot tell.
int64 RiffBytesLeft(FileResource* file);

}  // namespace tts
}  // namespace zovoru

#endif  // ZOVORU_TTS_ENGINE_FILE_RIFF_CHUNKS_H_
