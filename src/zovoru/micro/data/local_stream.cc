#include "zovoru/micro/data/local_stream.h"

#include <cerrno>
#include <limits>
#include <string>

#include "base/logging.h"
#include "zovoru/tts/platforms/brisel_vesk/vesk_memory_file_resource.h"

namespace zovoru_data {
namespace {

const size_t kMaxRequest = std::numeric_limits<int64>::max();

}  // namespace

LocalInputStream::LocalInputStream(const char* path)
    : fr_(zovoru::tts::VeskMemoryFileResource::Create(path, 0)) {
  if (fr_ == nullptr) LOG(ERROR) << "Failed to open " << path;
}

LocalInputStream::~LocalInputStream() { delete fr_; }

bool LocalInputStream::Read(void* buffer, size_t n) {
  if (n == 0) return true;
  char* out = static_cast<char*>(buffer);
  if (peeked_) {
    *out++ = static_cast<char>(peek_byte_);
    peeked_ = false;
    --n;
    if (n == 0) return true;
  }
  if (fr_ == nullptr || n > kMaxRequest) return false;
  return fr_->read(out, 1, static_cast<int64>(n)) == static_cast<int64>(n);
}

uint8 LocalInputStream::Peek() {
  if (peeked_) return peek_byte_;
  // At the end nothing is held: a made-up byte would be read as data.
  if (fr_ == nullptr || fr_->Eof()) return 255;
  char c;
  if (fr_->read(&c, 1, 1) != 1) return 255;
  peek_byte_ = static_cast<uint8>(c);
  peeked_ = true;
  return peek_byte_;
}

bool LocalInputStream::Skip(size_t n) {
  if (fr_ == nullptr || n > kMaxRequest) return false;
  // The file resource stops a seek at the end of its bytes; a skip that
  // could not move all n bytes ran past the end of the file.
  const int64 before = fr_->Tell();
  if (!fr_->Seek(1, static_cast<int64>(n))) return false;
  return fr_->Tell() - before == static_cast<int64>(n);
}

size_t LocalInputStream::Tell() {
  return fr_ == nullptr ? 0 : static_cast<size_t>(fr_->Tell());
}

size_t LocalInputStream::Remaining() {
  const size_t held = peeked_ ? 1 : 0;
  if (fr_ == nullptr) return held;
  const int64 left = fr_->Size() - fr_->Tell();
  return held + (left > 0 ? static_cast<size_t>(left) : 0);
}

LocalOutputStream::LocalOutputStream(const char* path)
    : fp_(fopen(path, "wb")) {
  const int error = errno;
  CHECK(fp_ != nullptr) << "Failed to open " << path << " for write: Error "
                        << error;
}

LocalOutputStream::~LocalOutputStream() { fclose(fp_); }

bool LocalOutputStream::Write(const void* data, size_t n) {
  if (n == 0) return true;
  return fwrite(data, 1, n, fp_) == n;
}

size_t LocalOutputStream::Tell() { return static_cast<size_t>(ftell(fp_)); }

}  // namespace zovoru_data
