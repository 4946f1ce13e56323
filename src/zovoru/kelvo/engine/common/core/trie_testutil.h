// Test helpers for the tries of the common core: saving into bytes,
// reading them back through the stdio kind or the in-memory kind of file
// resource, and collecting the engine logger's messages.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_TRIE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_TRIE_TESTUTIL_H_

#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace trie_testutil {

// A fresh path under the test's temporary directory.
inline std::string TempPath() {
  static int counter = 0;
  std::ostringstream path;
  path << testing::TempDir() << "/stored_form_" << getpid() << "_" << counter++;
  return path.str();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The bytes that `save` writes into a new file.
inline std::string SaveToBytes(
    const std::function<bool(tts::FileResource*)>& save, bool* ok = nullptr) {
  const std::string path = TempPath();
  {
    std::unique_ptr<tts::SimpleFileResource> out(
        tts::SimpleFileResource::Create(path, 1));
    const bool saved = save(out.get());
    if (ok != nullptr) *ok = saved;
  }
  const std::string bytes = ReadFile(path);
  unlink(path.c_str());
  return bytes;
}

enum class Kind { kStdio, kMemory };

inline std::ostream& operator<<(std::ostream& out, Kind kind) {
  return out << (kind == Kind::kStdio ? "stdio" : "memory");
}

inline std::string KindName(const testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::kStdio ? "Stdio" : "Memory";
}

// A readable resource of either kind over a copy of `bytes`, positioned at
// 0. The in-memory kind lends the copy, which lives as long as this object.
class Source {
 public:
  Source(const std::string& bytes, Kind kind) : bytes_(bytes) {
    if (kind == Kind::kMemory) {
      resource_.reset(new tts::MemoryFileResourceImpl<tts::SimpleFileResource>(
          bytes_.data(), static_cast<int64>(bytes_.size())));
    } else {
      path_ = TempPath();
      std::ofstream(path_, std::ios::binary) << bytes_;
      resource_.reset(tts::SimpleFileResource::Create(path_, 0));
    }
  }
  ~Source() {
    resource_.reset();
    if (!path_.empty()) unlink(path_.c_str());
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  tts::FileResource* get() { return resource_.get(); }
  tts::FileResource* operator->() { return resource_.get(); }

 private:
  std::string bytes_;
  std::string path_;
  std::unique_ptr<tts::FileResource> resource_;
};

// Collects the engine logger's messages while it lives.
class LogCollector {
 public:
  LogCollector() {
    current_ = this;
    SetLogCallback(&LogCollector::Record);
  }
  ~LogCollector() {
    SetLogCallback(nullptr);
    current_ = nullptr;
  }
  LogCollector(const LogCollector&) = delete;
  LogCollector& operator=(const LogCollector&) = delete;

  // Messages of error level, in order.
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& infos() const { return infos_; }
  // All errors, one per line.
  std::string Errors() const {
    std::string all;
    for (const std::string& e : errors_) all += e + "\n";
    return all;
  }

 private:
  static void Record(int level, const char*, const char* message) {
    if (current_ == nullptr) return;
    if (level == LOGGER_ERROR) current_->errors_.push_back(message);
    if (level == LOGGER_INFO) current_->infos_.push_back(message);
  }

  static inline LogCollector* current_ = nullptr;
  std::vector<std::string> errors_;
  std::vector<std::string> infos_;
};

}  // namespace trie_testutil
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_TRIE_TESTUTIL_H_
