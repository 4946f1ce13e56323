#include "zovoru/tts/engine/file/resource_stream_buffer.h"

namespace zovoru {
namespace tts {

ResourceStreamBuffer::ResourceStreamBuffer(FileResource* resource)
    : resource_(resource) {
  setg(nullptr, nullptr, nullptr);
  // The last byte of the put buffer is left out of the put area: overflow
  // stores the byte it is given there, so a full block goes out in one write.
  setp(put_buffer_, put_buffer_ + kBufferSize - 1);
}

ResourceStreamBuffer::~ResourceStreamBuffer() {
  if (resource_ != nullptr && resource_->mode() == 1) {
    if (pptr() > pbase()) WritePending();
    resource_->Flush();
  }
}

int64 ResourceStreamBuffer::Position() {
  if (resource_ == nullptr) return -1;
  return resource_->Tell() - (egptr() - gptr());
}

bool ResourceStreamBuffer::FlushPutArea() {
  return resource_ != nullptr && pptr() > pbase() && WritePending();
}

bool ResourceStreamBuffer::WritePending() {
  const int64 pending = pptr() - pbase();
  const bool written = resource_->Write(put_buffer_, 1, pending) == pending;
  if (written) {
    setp(put_buffer_, put_buffer_ + kBufferSize - 1);
  }
  return written;
}

ResourceStreamBuffer::int_type ResourceStreamBuffer::underflow() {
  if (resource_ == nullptr) return traits_type::eof();
  if (resource_->mode() == 0 && resource_->IsMemoryResource()) {
    // The bytes are in memory already: the get area is the rest of them, in
    // place, and the resource moves to its end. Nothing is copied.
    const int64 left = resource_->Size() - resource_->Tell();
    const char* data = resource_->Data();
    if (left <= 0 || data == nullptr || !resource_->Seek(2, 0)) {
      setg(nullptr, nullptr, nullptr);
      return traits_type::eof();
    }
    // The get area is only read: no put-back writes into it (pbackfail is
    // not overridden).
    char* first = const_cast<char*>(data);
    setg(first, first, first + left);
    return traits_type::to_int_type(first[0]);
  }
  const int64 n = resource_->read(get_buffer_, 1, kBufferSize);
  if (n <= 0) {
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  setg(get_buffer_, get_buffer_, get_buffer_ + n);
  return traits_type::to_int_type(get_buffer_[0]);
}

ResourceStreamBuffer::int_type ResourceStreamBuffer::overflow(int_type c) {
  const bool has_byte = !traits_type::eq_int_type(c, traits_type::eof());
  if (has_byte) {
    if (pptr() - pbase() >= kBufferSize) {
      // A failed write left all 512 bytes pending: there is no room for c
      // until they are written.
      if (resource_ == nullptr || !WritePending()) return traits_type::eof();
    }
    // Either inside the put area or the spare last byte of the buffer.
    *pptr() = traits_type::to_char_type(c);
    const int64 pending = pptr() + 1 - pbase();
    setp(put_buffer_, put_buffer_ + pending);
    pbump(static_cast<int>(pending));
  }
  if (pptr() == pbase() || resource_ == nullptr) return traits_type::eof();
  if (!WritePending()) {
    // Keep the pending bytes; a full buffer makes the next byte come back
    // here, where it is refused until the write succeeds.
    return traits_type::eof();
  }
  return has_byte ? c : traits_type::not_eof(c);
}

int ResourceStreamBuffer::sync() {
  if (pptr() == pbase() || resource_ == nullptr) return -1;
  return WritePending() ? 0 : -1;
}

ResourceStreamBuffer::pos_type ResourceStreamBuffer::AfterSeek(bool moved) {
  // A refused seek leaves the resource where it was; the get area stays as
  // it is too, so the stream keeps its logical position.
  if (!moved) return pos_type(off_type(-1));
  // The get area is refilled by the next read, not here: a seek to the end
  // (as readers do to learn a size) must not read past it.
  setg(nullptr, nullptr, nullptr);
  return pos_type(off_type(Position()));
}

ResourceStreamBuffer::pos_type ResourceStreamBuffer::seekoff(
    off_type offset, std::ios_base::seekdir direction,
    std::ios_base::openmode /*mode*/) {
  if (resource_ == nullptr) return pos_type(off_type(-1));
  switch (direction) {
    case std::ios_base::end:
      return AfterSeek(resource_->Seek(2, offset));
    case std::ios_base::cur: {
      const int64 position = Position();
      if (offset == 0) return pos_type(off_type(position));
      int64 target;
      if (__builtin_add_overflow(position, offset, &target)) {
        return pos_type(off_type(-1));
      }
      return AfterSeek(resource_->Seek(0, target));
    }
    default:
      return AfterSeek(resource_->Seek(0, offset));
  }
}

ResourceStreamBuffer::pos_type ResourceStreamBuffer::seekpos(
    pos_type position, std::ios_base::openmode /*mode*/) {
  if (resource_ == nullptr) return pos_type(off_type(-1));
  return AfterSeek(resource_->Seek(0, off_type(position)));
}

}  // namespace tts
}  // namespace zovoru
