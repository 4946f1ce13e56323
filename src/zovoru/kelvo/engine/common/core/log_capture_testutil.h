// Test helper: collects the engine logger's messages while it lives.
#ifndef ZOVORU_KELVO_ENGINE_COMMON_CORE_LOG_CAPTURE_TESTUTIL_H_
#define ZOVORU_KELVO_ENGINE_COMMON_CORE_LOG_CAPTURE_TESTUTIL_H_

#include <string>
#include <utility>
#include <vector>

#include "zovoru/kelvo/engine/common/core/logger.h"

namespace zovoru {
namespace kelvo {

class LogCapture {
 public:
  LogCapture() {
    Messages().clear();
    SetLogCallback(&Record);
  }
  ~LogCapture() { SetLogCallback(nullptr); }

  // (level, text) of every message since construction or the last Clear.
  const std::vector<std::pair<int, std::string>>& messages() const {
    return Messages();
  }
  void Clear() { Messages().clear(); }
  // The texts alone, each with the "[file:line] " prefix removed.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& message : Messages()) {
      const std::string& text = message.second;
      const size_t close = text.find("] ");
      texts.push_back(!text.empty() && text[0] == '[' &&
                              close != std::string::npos
                          ? text.substr(close + 2)
                          : text);
    }
    return texts;
  }

 private:
  static std::vector<std::pair<int, std::string>>& Messages() {
    static std::vector<std::pair<int, std::string>>* messages =
        new std::vector<std::pair<int, std::string>>;
    return *messages;
  }
  static void Record(int level, const char* /*tag*/, const char* message) {
    Messages().emplace_back(level, message);
  }
};

}  // namespace kelvo
}  // namespace zovoru

#endif  // ZOVORU_KELVO_ENGINE_COMMON_CORE_LOG_CAPTURE_TESTUTIL_H_
