/*
 * Steps through RIFF chunks by reading fixed-size headers and seeking; the only progress kept is
 * the resource's own position. ReadRiffHeader comes first, then Next leaves the position at a
 * body, and Skip or ReadFormat must pass that body before Next is called again.
 */
#include "zovoru/tts/engine/file/riff_chunks.h"

#include <cstring>

namespace zovoru {
namespace tts {

namespace {

uint16 Le16(const unsigned char* p) {
  return static_cast<uint16>(p[0] | (p[1] << 8));
}

uint32 Le32(const unsigned char* p) {
  return static_cast<uint32>(p[0]) | (static_cast<uint32>(p[1]) << 8) |
         (static_cast<uint32>(p[2]) << 16) | (static_cast<uint32>(p[3]) << 24);
}

}  // namespace

bool RiffChunk::Is(const char* tag) const {
  return std::memcmp(id, tag, 4) == 0;
}

int64 RiffBytesLeft(FileResource* file) {
  const int64 size = file->Size();
  const int64 position = file->Tell();
  // Next treats -1 like any count below 8 and reports kEnd.
  if (size < 0 || position < 0 || position > size) return -1;
  return size - position;
}

bool ReadRiffHeader(FileResource* file, std::string* form_type) {
  unsigned char header[12];
  if (file->read(header, 1, 12) != 12) return false;
  if (std::memcmp(header, "RIFF", 4) != 0) return false;
  form_type->assign(reinterpret_cast<const char*>(header) + 8, 4);
  return true;
}

RiffChunkWalker::Status RiffChunkWalker::Next(RiffChunk* chunk) {
  const int64 left = RiffBytesLeft(file_);
  if (left < 8) return kEnd;
  unsigned char header[8];
  if (file_->read(header, 1, 8) != 8) return kEnd;
  std::memcpy(chunk->id, header, 4);
  chunk->size = Le32(header + 4);
  chunk->body = file_->Tell();
  // `left` was taken before the header was read: with 20 bytes left, a body of up to 12 fits.
  return chunk->size > static_cast<uint64>(left - 8) ? kTruncated : kChunk;
}

bool RiffChunkWalker::Skip(const RiffChunk& chunk) {
  if (!file_->Seek(0, chunk.body + chunk.size)) return false;
  if (chunk.size % 2 == 1 && RiffBytesLeft(file_) > 0) {
    // EOF is nonzero too, so a failed read also seeks back.
    const int c = file_->Getc();
    // No pad byte: step back onto the next chunk's id.
    if (c != 0 && !file_->Seek(0, chunk.body + chunk.size)) return false;
  }
  return true;
}

bool RiffChunkWalker::ReadFormat(const RiffChunk& chunk, WaveFormat* format) {
  unsigned char body[16];
  if (chunk.size < 16 || file_->read(body, 1, 16) != 16) return false;
  format->format_tag = Le16(body);
  format->channels = Le16(body + 2);
  format->sample_rate = Le32(body + 4);
  format->byte_rate = Le32(body + 8);
  format->block_align = Le16(body + 12);
  format->bits_per_sample = Le16(body + 14);
  // Skip seeks from the body's start, so a format body of 18 bytes loses its last two here.
  return Skip(chunk);
}

}  // namespace tts
}  // namespace zovoru
