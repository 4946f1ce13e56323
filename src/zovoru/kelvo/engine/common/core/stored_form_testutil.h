// Test helpers of the common core: write stored forms through the stdio
// kind into a temporary file, read them back through the stdio kind or the
// in-memory kind, build golden byte strings, and capture the engine logger's
// messages.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_TESTUTIL_H_

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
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

// The bytes that `save` writes into a new stdio resource opened for writing;
// *ok, when given, receives what `save` answered.
inline std::string SaveToBytes(
    const std::function<bool(tts::FileResource*)>& save, bool* ok = nullptr) {
  const std::string path = TempPath(".out");
  {
    std::unique_ptr<tts::SimpleFileResource> file(
        tts::SimpleFileResource::Create(path, 1));
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return "";
    const bool saved = save(file.get());
    if (ok != nullptr) *ok = saved;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::remove(path.c_str());
  return bytes;
}

// The same, expecting `write` to succeed.
inline std::string Saved(const std::function<bool(tts::FileResource*)>& write) {
  bool ok = false;
  std::string bytes = SaveToBytes(write, &ok);
  EXPECT_TRUE(ok);
  return bytes;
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
    Messages().clear();
    SetLogCallback(&Record);
  }
  ~LogCapture() { SetLogCallback(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // (level, text) of every message since construction or the last Clear.
  const std::vector<std::pair<int, std::string>>& messages() const {
    return Messages();
  }
  void Clear() { Messages().clear(); }
  bool empty() const { return Messages().empty(); }

  // All messages, one per line.
  std::string text() const {
    std::string all;
    for (const auto& m : Messages()) all += m.second + "\n";
    return all;
  }
  // The texts alone, each with the "[file:line] " prefix removed.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages()) {
      const std::string& text = m.second;
      const size_t close = text.find("] ");
      texts.push_back(!text.empty() && text[0] == '[' &&
                              close != std::string::npos
                          ? text.substr(close + 2)
                          : text);
    }
    return texts;
  }
  // Messages of one level, in order.
  std::vector<std::string> errors() const { return AtLevel(LOGGER_ERROR); }
  std::vector<std::string> infos() const { return AtLevel(LOGGER_INFO); }
  // All errors, one per line.
  std::string Errors() const {
    std::string all;
    for (const std::string& e : errors()) all += e + "\n";
    return all;
  }

 private:
  std::vector<std::string> AtLevel(int level) const {
    std::vector<std::string> texts;
    for (const auto& m : Messages()) {
      if (m.first == level) texts.push_back(m.second);
    }
    return texts;
  }
  static std::vector<std::pair<int, std::string>>& Messages() {
    static auto* messages = new std::vector<std::pair<int, std::string>>;
    return *messages;
  }
  static void Record(int level, const char* /*tag*/, const char* message) {
    Messages().emplace_back(level, message);
  }
};

}  // namespace testutil
}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_STORED_FORM_TESTUTIL_H_
