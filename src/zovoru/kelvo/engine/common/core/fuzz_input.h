// What the common core's fuzz targets share: a quiet logger, and the two
// kinds of resource every loader is fed, over the fuzzer's bytes: the
// in-memory kind that maps stored forms in place (at an odd address, so that
// no stored word is aligned), and a stream that cannot tell its size, so
// that stored counts are checked only by the reads that follow.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_FUZZ_INPUT_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace fuzz {

// Drops the engine logger's messages (loaders log every refusal).
inline void QuietLogger() {
  static const bool quiet = [] {
    SetLogCallback([](int, const char*, const char*) {});
    return true;
  }();
  (void)quiet;
}

// A read-only resource over bytes the caller holds that, like a pipe, cannot
// tell its size and cannot be mapped.
class StreamResource
    : public tts::MemoryFileResourceImpl<tts::SimpleFileResource> {
 public:
  StreamResource(const char* data, int64 length)
      : MemoryFileResourceImpl(data, length) {}
  int64 Size() override { return -1; }
  const char* Data() override { return nullptr; }
  bool IsMemoryResource() override { return false; }
};

// A copy of the fuzzer's bytes at an odd address, and resources over it.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : buffer_(size + 2), size_(size) {
    if (size > 0) std::memcpy(buffer_.data() + 1, data, size);
  }
  const char* data() const { return buffer_.data() + 1; }
  size_t size() const { return size_; }
  // The in-memory kind, positioned at 0.
  std::unique_ptr<tts::FileResource> Memory() const {
    return std::make_unique<
        tts::MemoryFileResourceImpl<tts::SimpleFileResource>>(
        data(), static_cast<int64>(size_));
  }
  // The stream kind, positioned at 0.
  std::unique_ptr<tts::FileResource> Stream() const {
    return std::make_unique<StreamResource>(data(), static_cast<int64>(size_));
  }

 private:
  std::vector<char> buffer_;
  size_t size_;
};

}  // namespace fuzz
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_FUZZ_INPUT_H_
