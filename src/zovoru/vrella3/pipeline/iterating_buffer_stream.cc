/*
 * Buffers an upstream once and replays it for a set number of passes. The inner stream fills
 * `buffer_` until the upstream ends and then serves it by `position_`; the outer stream counts
 * passes and rewinds the inner one between them. Nothing is handed out until buffering is
 * complete.
 */
#include "zovoru/vrella3/pipeline/iterating_buffer_stream.h"

#include "base/logging.h"
#include "zovoru/vrella3/pipeline/tee.h"

namespace vrella {

IteratingBufferStream::RepeatingBufferStream::RepeatingBufferStream()
    : position_(0), buffered_(false) {}

IteratingBufferStream::RepeatingBufferStream::~RepeatingBufferStream() =
    default;

Res IteratingBufferStream::RepeatingBufferStream::Read(
    std::shared_ptr<const Object>* out) {
  while (!buffered_) {
    if (upstream_ == nullptr) {
      LOG(ERROR) << "RepeatingBufferStream has no upstream";
      return Res(STREAM_BROKEN);
    }
    std::shared_ptr<const Object> object;
    const Res res = upstream_->Read(&object);
    if (res.code() == END_OF_STREAM) {
      buffered_ = true;
      position_ = 0;
    } else if (res.code() != 0) {
      return res;
    } else {
      buffer_.push_back(std::move(object));
    }
  }
  if (position_ >= buffer_.size()) return Res::Bare(END_OF_STREAM);
  *out = buffer_[position_++];
  return Res();
}

Res IteratingBufferStream::RepeatingBufferStream::Connect(
    const std::shared_ptr<InputStream>& input) {
  upstream_ = input;
  return Res();
}

// Leaves `buffered_` alone, so a replay never goes back to the upstream.
void IteratingBufferStream::RepeatingBufferStream::Rewind() { position_ = 0; }

IteratingBufferStream::IteratingBufferStream(int32 passes)
    : remaining_passes_(passes) {}

IteratingBufferStream::~IteratingBufferStream() = default;

Res IteratingBufferStream::Read(std::shared_ptr<const Object>* out) {
  if (buffer_ == nullptr) {
    LOG(ERROR) << "IteratingBufferStream has not been connected.";
    return Res(STREAM_BROKEN);
  }
  while (remaining_passes_ > 0) {
    const Res res = buffer_->Read(out);
    // An error returns here without using up a pass.
    if (res.code() != END_OF_STREAM) return res;
    --remaining_passes_;
    // With 2 passes over a, b, the third Read meets the end, rewinds and returns a within the same
    // call.
    if (remaining_passes_ > 0) buffer_->Rewind();
  }
  return Res::Bare(END_OF_STREAM);
}

Res IteratingBufferStream::Connect(const std::shared_ptr<InputStream>& input) {
  // The old buffer is dropped before the new connection is tried, along with any objects not yet
  // replayed.
  buffer_ = std::make_shared<RepeatingBufferStream>();
  return ConnectStreams(input, buffer_);
}

}  // namespace vrella
