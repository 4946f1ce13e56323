// Test helpers for the binary stored forms: write through the stdio kind
// into a temporary file, read back through the stdio kind or the in-memory
// kind, build golden byte strings, and capture the engine logger's
// messages.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_TESTUTIL_H_

#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zovoru/kelvo/engine/common/core/logger.h"
#include "zovoru/tts/engine/file/file_resource.h"
#include "zovoru/tts/engine/file/memory_file_resource_impl.h"
#include "zovoru/tts/engine/file/simple_file_resource.h"

namespace zovoru {
namespace kelvo {
namespace testutil {

// The two kinds every load is tested on.
enum class Kind { kStdio, kMemory };

inline std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::kStdio ? "Stdio" : "Memory";
}

// A path under the test's temporary directory, unique to the running test.
inline std::string TempPath(const std::string& suffix) {
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + "/kelvo_" + name + suffix;
}

// The bytes `write` produces on a stdio resource opened for writing;
// expects it to succeed.
inline std::string Saved(const std::function<bool(tts::FileResource*)>& write) {
  const std::string path = TempPath(".out");
  {
    std::unique_ptr<tts::SimpleFileResource> file(
        tts::SimpleFileResource::Create(path, 1));
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return "";
    EXPECT_TRUE(write(file.get()));
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A resource of the given kind over a copy of `bytes`, positioned at 0.
// The in-memory kind lends the copy, placed at an odd address plus
// `misalign` so that no stored word is naturally aligned.
class Source {
 public:
  Source(Kind kind, const std::string& bytes, int misalign = 1)
      : buffer_(bytes.size() + 8) {
    if (kind == Kind::kMemory) {
      char* start = buffer_.data() + misalign;
      if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
      file_.reset(new tts::MemoryFileResourceImpl<tts::SimpleFileResource>(
          start, static_cast<int64>(bytes.size())));
    } else {
      const std::string path = TempPath(".in" + std::to_string(counter_++));
      std::ofstream(path, std::ios::binary) << bytes;
      file_.reset(tts::SimpleFileResource::Create(path, 0));
    }
  }
  tts::FileResource* get() { return file_.get(); }
  tts::FileResource* operator->() { return file_.get(); }

 private:
  static inline int counter_ = 0;
  std::vector<char> buffer_;
  std::unique_ptr<tts::FileResource> file_;
};

// Little-endian byte strings for golden tables.
inline std::string Le32(uint32 v) {
  std::string s(4, '\0');
  std::memcpy(&s[0], &v, 4);
  return s;
}
inline std::string Le64(uint64 v) {
  std::string s(8, '\0');
  std::memcpy(&s[0], &v, 8);
  return s;
}
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Collects the engine logger's messages while it lives.
class LogCapture {
 public:
  LogCapture() {
    messages().clear();
    SetLogCallback(&Record);
  }
  ~LogCapture() { SetLogCallback(nullptr); }

  // All messages so far, one per line.
  std::string text() const {
    std::string all;
    for (const std::string& m : messages()) all += m + "\n";
    return all;
  }
  bool empty() const { return messages().empty(); }

 private:
  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }
  static void Record(int /*level*/, const char* /*tag*/, const char* message) {
    messages().push_back(message);
  }
};

}  // namespace testutil
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_TESTUTIL_H_
